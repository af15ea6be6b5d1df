// What scripts cannot set up for the launcher: file associations, App Paths entries, WIN.INI documents, run-as
// tokens, performance data blocks and window-station security.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "builtins/system/launch_lookup.h"
#include "builtins/system/process_search.h"
#include "builtins/system/process_start.h"
#include "builtins/system/run_as_user.h"
#include "builtins/system/run_data_file.h"
#include "tests/support/test_host.h"

#include <shlobj.h>
#include <winperf.h>

namespace tav::test {
namespace {

void SetRegistryText(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY opened = nullptr;
    REQUIRE(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) == ERROR_SUCCESS);
    RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
}

std::string ReadFile(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Cmd() { return EnvironmentValue<char>("ComSpec"); }

TEST_CASE("command templates take the document and the words of the parameters") {
    struct Row {
        const char* pattern;
        const char* parameters;
        const char* expanded;
    };
    const Row rows[] = {
        {"%2 %*", "a \"b c\" d", "a \"b c\" d"},
        {"%3", "a \"b c\" d", "\"b c\""},
        {"%1 %*", "x  y", "doc x  y"},
        {"%* after", "x y", " after"},
        {"%9 %*", "x y", " "},
        {"%1 %* %*", "p q", "doc p q "},
        {"100%% %x %", "", "100%% %x %"},
        {"\"%1\" /x", "", "\"doc\" /x"},
        {"%2%3%4", "1 2", "12"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.pattern);
        CHECK(ExpandShellCommand<char>(row.pattern, "doc", row.parameters) == row.expanded);
        CHECK(ExpandShellCommand<wchar_t>(Widen(row.pattern), L"doc", Widen(row.parameters)) == Widen(row.expanded));
    }
}

TEST_CASE("path separators and the file name part") {
    CHECK(HasPathSeparator<char>("a/b"));
    CHECK(HasPathSeparator<char>("c:x"));
    CHECK_FALSE(HasPathSeparator<char>("notepad.exe"));
    CHECK(FindFileNamePart<char>("c:\\dir\\file.txt").value() == "file.txt");
    CHECK(FindFileNamePart<wchar_t>(L"file").value() == L"file");
    CHECK_FALSE(FindFileNamePart<char>("c:\\dir\\"));
    CHECK_FALSE(FindFileNamePart<char>(""));
    CHECK(IsSameProgram<char>("NOTEPAD", "C:\\windows\\notepad.exe", ".EXE"));
    CHECK_FALSE(IsSameProgram<char>("notepad.exe", "C:\\windows\\regedit.exe", ".EXE"));
    CHECK(IsSameProgram<char>("C:\\windows\\notepad", "c:\\WINDOWS\\NOTEPAD.EXE", ".EXE"));
}

TEST_CASE("a document runs its open command, with a quoted program path that holds blanks") {
    namespace fs = std::filesystem;
    fs::create_directory("tav blank dir");
    const std::string program = fs::absolute("tav blank dir\\cmd.exe").string();
    fs::copy_file(Cmd(), program, fs::copy_options::overwrite_existing);
    WriteTestFile("doc.tavassoc", "text");
    SetRegistryText(HKEY_CLASSES_ROOT, ".tavassoc", nullptr, "TavAssocTest");
    SetRegistryText(HKEY_CLASSES_ROOT, "TavAssocTest\\shell\\open\\command", nullptr,
                    "\"" + program + "\"   /c copy \"%1\" copied.txt & exit %2");
    TestHost host;
    CHECK(host.Output("Echo(RunShell(\"doc.tavassoc\", \"21\", \"\", @HIDDEN, @GETEXITCODE))") == "21");
    CHECK(ReadFile("copied.txt") == "text");
    // No open command of its own: the class's, then the extension's.
    SetRegistryText(HKEY_CLASSES_ROOT, ".tavassoc", nullptr, "TavNoSuchClass");
    SetRegistryText(HKEY_CLASSES_ROOT, ".tavassoc\\shell\\open\\command", nullptr, Cmd() + " /c exit %2 %1");
    CHECK(host.Output("Echo(RunShell(\"doc.tavassoc\", \"22\", \"\", @HIDDEN, @GETEXITCODE))") == "22");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".tavassoc");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TavAssocTest");
}

TEST_CASE("an App Paths entry names the program and puts its Path before PATH while it starts") {
    constexpr char kKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TAVAPPTEST.EXE";
    SetRegistryText(HKEY_LOCAL_MACHINE, kKey, nullptr, Cmd());
    SetRegistryText(HKEY_LOCAL_MACHINE, kKey, "Path", "C:\\tav path prefix");
    const std::string path = EnvironmentValue<char>("PATH");
    TestHost host;
    CHECK(host.Output("Echo(RunShell(\"tavapptest\", \"/c set > env.txt\", \"\", @HIDDEN, @WAIT))") == "1");
    const std::string environment = ReadFile("env.txt");
    CHECK(environment.find("PATH=C:\\tav path prefix;" + path) != std::string::npos);
    CHECK(EnvironmentValue<char>("PATH") == path);
    CHECK(GetAppPath<char>("tavapptest", false).value() == Cmd());
    CHECK(GetAppPath<char>("TavAppTest.exe", true).value() == "C:\\tav path prefix");
    // Given with a path, the entry counts only for that very program.
    CHECK(GetAppPath<char>("C:\\elsewhere\\tavapptest.exe", true) == std::nullopt);
    CHECK(GetAppPath<char>("C:\\elsewhere\\tavapptest.exe", false).value() == "C:\\elsewhere\\tavapptest.exe");
    // A PATH that begins with the value already is left alone.
    SetEnvironmentVariableA("PATH", ("C:\\tav path prefix;" + path).c_str());
    CHECK(host.Output("Echo(RunShell(\"tavapptest\", \"/c set > env2.txt\", \"\", @HIDDEN, @WAIT))") == "1");
    CHECK(ReadFile("env2.txt").find("PATH=C:\\tav path prefix;" + path) != std::string::npos);
    SetEnvironmentVariableA("PATH", path.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
}

TEST_CASE("the host runs a program or a document as WIN.INI names it") {
    struct Row {
        const char* text;
        const char* program;
        const char* extension;
        const char* arguments;
    };
    const Row rows[] = {
        {"prog.exe a b", "prog.", "exe", "a b"},
        {"notepad", "notepad", "", ""},
        {"C:\\a.b\\doc.html", "C:\\a.b\\doc.", "html", ""},
        // The arguments may name files of their own.
        {"notepad.exe c:\\docs\\readme.txt", "notepad.", "exe", "c:\\docs\\readme.txt"},
        {"notepad readme.txt", "notepad", "", "readme.txt"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.text);
        const DataFileCommand parts = SplitDataFileCommand(row.text);
        CHECK(parts.program == row.program);
        CHECK(parts.extension == row.extension);
        CHECK(parts.arguments == row.arguments);
    }

    std::filesystem::create_directory("a.b");
    WriteTestFile("a.b\\doc.tvdf", "document");
    WriteProfileStringA("Extensions", "tvdf", (Cmd() + " /c copy ^.tvdf copied.txt").c_str());
    TestHost host;
    Context& ctx = host.context();
    CHECK(RunDataFile(ctx, SW_HIDE, "a.b\\doc.tvdf", false, true) == 1);
    CHECK(ReadFile("copied.txt") == "document");
    CHECK(RunDataFile(ctx, SW_HIDE, (Cmd() + " /c copy a.b\\doc.tvdf copied2.txt").c_str(), false, true) == 1);
    CHECK(ReadFile("copied2.txt") == "document");
    CHECK(RunDataFile(ctx, SW_HIDE, "", false, true) == 0);
    CHECK_FALSE(ctx.Failed());
    // A line too long for the buffer is not cut and run.
    const std::string longPath = std::string(2100, 'a') + ".tvdf";
    CHECK(RunDataFile(ctx, SW_HIDE, longPath.c_str(), false, true) == 0);
    CHECK(ctx.error.number == Error::WinExecFailed);
    ctx.ClearError();
    WriteProfileStringA("Extensions", "tvdf", "x ^");
    CHECK(RunDataFile(ctx, SW_HIDE, "a.b\\doc.tvdf", false, true) == 0);
    CHECK(ctx.error.number == Error::WinExecNoApplication);
    ctx.ClearError();
    WriteProfileStringA("Extensions", "tvdf", "notepad.txt ^.tvdf");
    CHECK(RunDataFile(ctx, SW_HIDE, "a.b\\doc.tvdf", false, true) == 0);
    CHECK(ctx.error.number == Error::WinExecNoApplication);
    ctx.ClearError();
    WriteProfileStringA("Extensions", "tvdf", nullptr);
    CHECK(RunDataFile(ctx, SW_HIDE, (Cmd().substr(0, Cmd().size() - 4) + " /c exit 0").c_str(), true, true) == 1);
}

TEST_CASE("programs start with the context's run-as token") {
    HANDLE own = nullptr;
    REQUIRE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
    HANDLE primary = nullptr;
    REQUIRE(DuplicateTokenEx(own, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary));
    CloseHandle(own);
    TestHost host;
    Context& ctx = host.context();
    SetRunAsUser(ctx, primary, 0);
    CHECK(ctx.host.runAsToken == primary);
    CHECK(host.Output("Echo(RunShell(\"cmd.exe\", \"/c exit 13\", \"\", @HIDDEN, @GETEXITCODE))") == "13");
    SetRunAsUser(ctx, nullptr, 0);
    CHECK(ctx.host.runAsToken == nullptr);
    CHECK(ctx.host.savedWindowStation == nullptr);
    // The revert with no user set only reverts.
    CHECK(ImpersonateUser<char>(ctx, "", "", "", 0, 0));
    // Only the four logon types log on; the others report nothing.
    CHECK_FALSE(ImpersonateUser<char>(ctx, ".", "someone", "x", 1, 0));
    CHECK_FALSE(ImpersonateUser<char>(ctx, ".", "someone", "x", 6, 0));
    CHECK(ctx.host.runAsToken == nullptr);
}

TEST_CASE("the log-on after a refused start gives the host's run-as user back") {
    TestHost host;
    Context& ctx = host.context();
    HANDLE own = nullptr;
    REQUIRE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
    HANDLE primary = nullptr;
    REQUIRE(DuplicateTokenEx(own, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary));
    CloseHandle(own);
    SetRunAsUser(ctx, primary, kRunAsLoadsProfile);
    std::wstring commandLine = Widen(Cmd()) + L" /c exit 0";
    StartupInfo<wchar_t> startup = MakeStartupInfo<wchar_t>(SW_HIDE);
    PROCESS_INFORMATION process{};
    const LogonRequest logon{L"tav_nobody", L".", L"secret", 1};
    // Whether the system lets that user on or not, the host's token is back afterwards.
    if (StartAsLoggedOnUser<wchar_t>(ctx, nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     startup, process, logon)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        CHECK(GetLastError() == ERROR_ACCESS_DENIED);  // the refusal that led to the log-on
    }
    CHECK(ctx.host.runAsToken == primary);
    CHECK(ctx.host.runAsOptions == kRunAsLoadsProfile);
    HANDLE threadToken = nullptr;
    CHECK_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken));  // not impersonating
    SetRunAsUser(ctx, nullptr, 0);
}

Context* g_breakContext = nullptr;

// Stands for the user's Ctrl+Break, which the pumping wait lets in.
void CALLBACK PressBreak(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    g_breakContext->run.abortFlag = true;
}

TEST_CASE("Ctrl+Break ends the wait for a program, which is still running") {
    WriteTestFile("tavbreak.txt", "x");  // a title of its own, for other tests run notepad too
    TestHost host;
    g_breakContext = &host.context();
    SetTimer(nullptr, 0, 1500, PressBreak);
    host.Output("RunShell(\"notepad.exe\", \"tavbreak.txt\", \"\", @HIDDEN, @GETEXITCODE)");
    CHECK(host.context().run.abortFlag);
    CHECK(host.context().options.lastExitCode == STILL_ACTIVE);
    TestHost other;
    CHECK(other.Output("Echo(TerminateApp(\"tavbreak\", 2, 0))") == "1");
}

// CreateProcessWithLogonW refuses every log-on here, so a stand-in refuses as told and records what it was given.
TEST_CASE("a refused log-on is tried again under the computer's name, or without a password") {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    REQUIRE(GetComputerNameW(name, &size));
    const std::wstring computer(name, size);
    constexpr DWORD kLocked = ERROR_ACCOUNT_LOCKED_OUT;  // what the stand-in answers to a second try
    struct Row {
        DWORD refusal;
        std::wstring domain;
        std::wstring password;
        std::vector<std::wstring> tries;  // domain and password of each try, "(none)" for no password
    };
    const Row rows[] = {
        {ERROR_LOGON_FAILURE, L".", L"pw", {L". pw", computer + L" pw"}},
        {ERROR_NO_LOGON_SERVERS, L".", L"", {L". ", computer + L" "}},
        {ERROR_LOGON_FAILURE, L"DOM", L"", {L"DOM ", L"DOM (none)"}},
        {ERROR_LOGON_FAILURE, L"DOM", L"pw", {L"DOM pw"}},
        {ERROR_NO_LOGON_SERVERS, L"DOM", L"", {L"DOM "}},
        {ERROR_ACCESS_DENIED, L".", L"", {L". "}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.refusal);
        std::vector<std::wstring> tries;
        const auto refuse = [&](const wchar_t* domain, const wchar_t* password) {
            tries.push_back(std::wstring(domain) + L" " + (password ? password : L"(none)"));
            SetLastError(tries.size() == 1 ? row.refusal : kLocked);
            return false;
        };
        CHECK_FALSE(StartWithLogonRetries(refuse, row.domain, row.password));
        CHECK(tries == row.tries);
        CHECK(GetLastError() == row.refusal);
    }
    // A second try that works is a start.
    int count = 0;
    const auto secondWorks = [&](const wchar_t*, const wchar_t*) {
        SetLastError(ERROR_LOGON_FAILURE);
        return ++count == 2;
    };
    CHECK(StartWithLogonRetries(secondWorks, L".", L"pw"));
    CHECK(count == 2);
}

struct SidOwner {
    PSID sid = nullptr;
    ~SidOwner() { FreeSid(sid); }
};

TEST_CASE("SIDs as text") {
    TestHost host;
    Context& ctx = host.context();
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    SidOwner admins;
    REQUIRE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins.sid));
    CHECK(ConvertMySidToText<char>(ctx, admins.sid, 256).value() == "S-1-5-32-544");
    CHECK(ConvertMySidToText<wchar_t>(ctx, admins.sid, 53).value() == L"S-1-5-32-544");
    CHECK_FALSE(ConvertMySidToText<char>(ctx, admins.sid, 52));
    CHECK_FALSE(ConvertMySidToText<char>(ctx, admins.sid, 0));

    SID_IDENTIFIER_AUTHORITY wide = {{1, 2, 3, 4, 5, 0xAB}};
    SidOwner odd;
    REQUIRE(AllocateAndInitializeSid(&wide, 1, 7, 0, 0, 0, 0, 0, 0, 0, &odd.sid));
    CHECK(ConvertMySidToText<char>(ctx, odd.sid, 256).value() == "S-1-0x0102030405ab-7");

    // Fifteen sub-authorities need more than 208 characters.
    std::vector<BYTE> many(8 + 15 * 4, 0);
    many[0] = SID_REVISION;
    many[1] = 15;
    many[7] = 5;
    for (size_t i = 0; i < 15; ++i) memcpy(&many[8 + 4 * i], "\x00\x28\x6B\xEE", 4);  // 4000000000
    CHECK_FALSE(ConvertMySidToText<char>(ctx, many.data(), 208));
    CHECK(ConvertMySidToText<char>(ctx, many.data(), 209).value().size() ==
          5 + 15 * 11);  // "S-1-5" and fifteen "-4000000000"

    // The group of the process token that marks its logon session.
    HANDLE own = nullptr;
    REQUIRE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own));
    const auto session = ObtainLoginSid(ctx, own);
    CloseHandle(own);
    REQUIRE(session);
    CHECK(ConvertMySidToText<char>(ctx, session->sid, 256).value().starts_with("S-1-5-5-"));
}

TEST_CASE("a token without a logon session has no logon SID") {
    TestHost host;
    Context& ctx = host.context();
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    SidOwner everyone;
    REQUIRE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone.sid));
    TOKEN_GROUPS groups{1, {{everyone.sid, SE_GROUP_ENABLED | SE_GROUP_MANDATORY}}};
    CHECK_FALSE(LogonSidOf(ctx, groups));

    // Both bits of the logon mark are needed.
    groups.Groups[0].Attributes = SE_GROUP_ENABLED | 0x40000000;
    CHECK_FALSE(LogonSidOf(ctx, groups));
    groups.Groups[0].Attributes = SE_GROUP_ENABLED | SE_GROUP_LOGON_ID;
    const auto copied = LogonSidOf(ctx, groups);
    REQUIRE(copied);
    REQUIRE(copied->sid != nullptr);
    CHECK(copied->sid != everyone.sid);
    CHECK(EqualSid(copied->sid, everyone.sid));
}

TEST_CASE("the profile hive of a SID") {
    constexpr char kKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1-2-3-1000";
    TestHost host;
    Context& ctx = host.context();
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    SetRegistryText(HKEY_LOCAL_MACHINE, kKey, "ProfileImagePath", "%SystemRoot%\\tav no profile");
    CHECK(GetProfileHivePath<char>(ctx, "S-1-5-21-1-2-3-1000", 256).value() ==
          std::string(windows) + "\\tav no profile\\ntuser.dat");
    SetRegistryText(HKEY_LOCAL_MACHINE, kKey, "ProfileImagePath", "%SystemRoot%\\win.ini");
    CHECK(GetProfileHivePath<wchar_t>(ctx, L"S-1-5-21-1-2-3-1000", 256).value() == Widen(windows) + L"\\win.ini");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
    CHECK_FALSE(GetProfileHivePath<char>(ctx, "S-1-5-21-1-2-3-1000", 256));
}

// A performance data block of one object, the counters `counters` (name index, offset) and the instances.
std::vector<BYTE> PerfBlock(const std::vector<std::pair<DWORD, DWORD>>& counters,
                            const std::vector<std::pair<const wchar_t*, DWORD>>& instances) {
    std::vector<BYTE> block(sizeof(PERF_DATA_BLOCK) + sizeof(PERF_OBJECT_TYPE));
    auto* data = reinterpret_cast<PERF_DATA_BLOCK*>(block.data());
    data->HeaderLength = sizeof(PERF_DATA_BLOCK);
    data->NumObjectTypes = 1;
    const size_t objectAt = sizeof(PERF_DATA_BLOCK);
    for (const auto& [index, offset] : counters) {
        PERF_COUNTER_DEFINITION counter{};
        counter.ByteLength = sizeof counter;
        counter.CounterNameTitleIndex = index;
        counter.CounterOffset = offset;
        counter.CounterSize = 4;
        const auto* bytes = reinterpret_cast<const BYTE*>(&counter);
        block.insert(block.end(), bytes, bytes + sizeof counter);
    }
    const size_t definitionLength = block.size() - objectAt;
    for (const auto& [name, id] : instances) {
        const size_t nameBytes = (wcslen(name) + 1) * sizeof(wchar_t);
        std::vector<BYTE> instance(sizeof(PERF_INSTANCE_DEFINITION) + nameBytes + 16);
        auto* definition = reinterpret_cast<PERF_INSTANCE_DEFINITION*>(instance.data());
        definition->ByteLength = static_cast<DWORD>(sizeof(PERF_INSTANCE_DEFINITION) + nameBytes);
        definition->NameOffset = sizeof(PERF_INSTANCE_DEFINITION);
        definition->NameLength = static_cast<DWORD>(nameBytes);
        const auto* nameData = reinterpret_cast<const BYTE*>(name);
        std::copy(nameData, nameData + nameBytes, instance.begin() + sizeof(PERF_INSTANCE_DEFINITION));
        const size_t countersAt = definition->ByteLength;
        instance.resize(countersAt + 16);
        auto* counterBlock = reinterpret_cast<PERF_COUNTER_BLOCK*>(instance.data() + countersAt);
        counterBlock->ByteLength = 16;
        memcpy(instance.data() + countersAt + 8, &id, sizeof id);
        block.insert(block.end(), instance.begin(), instance.end());
    }
    auto* object = reinterpret_cast<PERF_OBJECT_TYPE*>(block.data() + objectAt);
    object->HeaderLength = sizeof(PERF_OBJECT_TYPE);
    object->DefinitionLength = static_cast<DWORD>(definitionLength);
    object->NumCounters = static_cast<DWORD>(counters.size());
    object->NumInstances = static_cast<LONG>(instances.size());
    object->TotalByteLength = static_cast<DWORD>(block.size() - objectAt);
    data = reinterpret_cast<PERF_DATA_BLOCK*>(block.data());
    data->TotalByteLength = static_cast<DWORD>(block.size());
    return block;
}

TEST_CASE("process ids and names from a performance data block") {
    const auto block = PerfBlock({{6, 12}, {784, 8}}, {{L"notepad", 1234}, {L"", 77}, {L"cmd", 42}});
    std::vector<PerfProcess> processes;
    REQUIRE(ParsePerfProcesses(block, 784, processes) == PerfParse::Ok);
    REQUIRE(processes.size() == 3);
    CHECK(processes[0].id == 1234);
    CHECK(processes[0].name == L"notepad");
    CHECK(processes[1].name.empty());
    CHECK(processes[2].id == 42);
    CHECK(processes[2].name == L"cmd");

    processes.clear();
    CHECK(ParsePerfProcesses(block, 999, processes) == PerfParse::CounterNotFound);
    CHECK(ParsePerfProcesses(PerfBlock({{784, MAXDWORD}}, {{L"x", 1}}), 784, processes) == PerfParse::CounterNotFound);
    CHECK(processes.empty());

    // Cut short: the instances that lie whole in the block are kept.
    const std::vector<BYTE> cut(block.begin(), block.end() - 20);
    CHECK(ParsePerfProcesses(cut, 784, processes) == PerfParse::Ok);
    CHECK(processes.size() == 2);
}

TEST_CASE("the logon SID is added to a window station's and a desktop's DACL") {
    TestHost host;
    Context& ctx = host.context();
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    SidOwner logon;
    REQUIRE(AllocateAndInitializeSid(&nt, 3, SECURITY_LOGON_IDS_RID, 0, 4242, 0, 0, 0, 0, 0, &logon.sid));
    const auto aceCount = [](HANDLE object) -> std::optional<DWORD> {
        SECURITY_INFORMATION information = DACL_SECURITY_INFORMATION;
        std::vector<BYTE> descriptor(4096);
        DWORD needed = 0;
        if (!GetUserObjectSecurity(object, &information, descriptor.data(), 4096, &needed)) return std::nullopt;
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        ACL* acl = nullptr;
        GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted);
        if (!present || !acl) return std::nullopt;
        return acl->AceCount;
    };
    const HWINSTA station = GetProcessWindowStation();
    const auto before = aceCount(station);
    CHECK(AddTheAceWindowStation(ctx, station, logon.sid));
    const auto after = aceCount(station);
    if (before) {
        CHECK(after.value() == *before + 2);
    } else {
        CHECK_FALSE(after);  // open to everyone, and left so
    }
    const HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    const auto desktopBefore = aceCount(desktop);
    CHECK(AddTheAceDesktop(ctx, desktop, logon.sid));
    if (desktopBefore) CHECK(aceCount(desktop).value() == *desktopBefore + 1);
}

TEST_CASE("a failed start says why under More Error Info, unless errors are off") {
    constexpr char kHandler[] =
        "#DefineFunction h(e)\n"
        "   Echo(e[0] : \" \" : e[6])\n"
        "   return 1\n"
        "#EndFunction\n";
    TestHost host;
    host.context().error.handlers.error = {HandlerMode::Function, "h"};
    const std::string failed = host.Output(std::string(kHandler) + "Run(\"tav_missing_program.exe\", \"a\")\n");
    CHECK(failed.starts_with("1932 WinExec Error:\n\n    "));
    CHECK(failed.find('\r') == std::string::npos);
    // A command line that Windows would have to cut runs nothing.
    host.context().error.handlers.error = {HandlerMode::Function, "h"};
    const std::string cut = host.Output(std::string(kHandler) +
                                        "s = \"x\"\n"
                                        "For i = 1 To 14\n"
                                        "   s = s : s\n"
                                        "Next\n"
                                        "RunShell(\"cmd.exe\", \"/c exit 0 \" : s, \"\", @HIDDEN, @WAIT)\n");
    CHECK(cut.starts_with("1932 WinExec Error:"));
    // A link that is on no search path: that it is missing says it all.
    TestHost linkHost;
    linkHost.context().error.handlers.error = {HandlerMode::Function, "h"};
    const std::string link = linkHost.Output(std::string(kHandler) + "Run(\"tav_missing_link.lnk\", \"\")\n");
    CHECK(link.starts_with("1932"));
    CHECK(link.find("WinExec Error:") == std::string::npos);
    TestHost quiet;
    CHECK(quiet.Output("ErrorMode(@OFF)\nRun(\"tav_missing_program.exe\", \"\")\nEcho(LastError())") == "1932");
    CHECK(quiet.context().error.additionalInfo.find("WinExec Error:") == std::string::npos);
}

TEST_CASE("a shortcut of the program's name on the search path starts its target") {
    REQUIRE(SUCCEEDED(CoInitialize(nullptr)));
    {
        IShellLinkA* link = nullptr;
        REQUIRE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&link))));
        link->SetPath(Cmd().c_str());
        link->SetArguments("/c echo x> started.txt");
        IPersistFile* file = nullptr;
        REQUIRE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        CHECK(SUCCEEDED(file->Save(std::filesystem::absolute("tavshortcut.lnk").wstring().c_str(), TRUE)));
        file->Release();
        link->Release();
    }
    TestHost host;
    // The shortcut runner starts the target itself, so the process id is the program's.
    CHECK(host.Output("Echo(RunShell(\"tavshortcut\", \"\", \"\", @HIDDEN, @GETPROCID) > 1)") == "1");
    for (int i = 0; i < 50 && !std::filesystem::exists("started.txt"); ++i) Sleep(100);
    CHECK(std::filesystem::exists("started.txt"));
    CoUninitialize();
}

TEST_CASE("the program behind a window") {
    TestHost host;
    Context& ctx = host.context();
    const HWND window =
        CreateWindowExA(0, "STATIC", "tav exe name", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window);
    const std::string own = ModuleFileName<char>(nullptr);
    const std::string expected(SplitPath<char>(own).name);
    CHECK(EqualsNoCase(GetWindowExeName(ctx, window), expected));
    DestroyWindow(window);
    CHECK(GetWindowExeName(ctx, window).empty());
    CHECK_FALSE(IsWindowProcess64Bit(window));
}

}  // namespace
}  // namespace tav::test
