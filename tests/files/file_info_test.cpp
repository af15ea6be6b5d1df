// What a script cannot set up: processes that hold a file (through a stand-in for the Restart Manager, which lists
// nobody here) and an INI file whose list of names is larger than the first block.
#include <vector>

#include "base/scope.h"
#include "builtins/files/lock_list.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Runs the lock list, INI, digest and install built-ins from scripts while the test decides what
// the system answers. The fake Restart Manager functions share two globals: the test fills this
// list before a script runs and FakeGetList copies it out, while g_sessionsOpen rises with each
// start and falls with each end, so zero afterwards shows that they were paired. Tests that alter
// g_system or g_ansi put the old value back, since later tests share them.
std::vector<RM_PROCESS_INFO> g_holders;
int g_sessionsOpen = 0;

DWORD WINAPI FakeStartSession(DWORD* session, DWORD, WCHAR*) {
    ++g_sessionsOpen;
    *session = 7;
    return ERROR_SUCCESS;
}
DWORD WINAPI FakeRegisterResources(DWORD, UINT files, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT, LPCWSTR[]) {
    return files == 1 ? ERROR_SUCCESS : ERROR_BAD_ARGUMENTS;
}
DWORD WINAPI FakeGetList(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO list[], DWORD* reasons) {
    *needed = static_cast<UINT>(g_holders.size());
    *reasons = 0;
    // On entry the count is the room in the caller's list. Five holders against room for four copy
    // nothing and set needed to 5, so the caller has to ask again with a larger list.
    if (*count < g_holders.size()) return ERROR_MORE_DATA;
    std::copy(g_holders.begin(), g_holders.end(), list);
    *count = static_cast<UINT>(g_holders.size());
    return ERROR_SUCCESS;
}
DWORD WINAPI FakeEndSession(DWORD) {
    --g_sessionsOpen;
    return ERROR_SUCCESS;
}

RM_PROCESS_INFO Holder(DWORD id, FILETIME started, const wchar_t* name) {
    RM_PROCESS_INFO holder{};
    holder.Process.dwProcessId = id;
    holder.Process.ProcessStartTime = started;
    wcscpy(holder.strAppName, name);
    return holder;
}

TEST_CASE("FileLockItemize lists the holders that are still the processes that were listed") {
    WriteTestFile("held.txt", "x");
    TestHost host;
    RestartManagerState& manager = *host.context().restartManager;
    manager.loaded = true;
    manager.startSession = FakeStartSession;
    manager.registerResources = FakeRegisterResources;
    manager.getList = FakeGetList;
    manager.endSession = FakeEndSession;

    FILETIME created, exited, kernel, user;
    REQUIRE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    // One tick of 100 nanoseconds is enough: the same id with another start time means a different
    // process.
    FILETIME other = created;
    ++other.dwLowDateTime;
    // The same process twice, once under an id that has been reused since, and one that cannot be opened: more
    // than the four rows of a first answer.
    g_holders = {Holder(GetCurrentProcessId(), created, L"first"), Holder(GetCurrentProcessId(), other, L"reused"),
                 Holder(0xFFFFFFF0, created, L"gone"), Holder(0xFFFFFFF4, created, L"gone too"),
                 Holder(GetCurrentProcessId(), created, L"second")};
    wchar_t image[MAX_PATH];
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    // Only the two rows with matching id and start time remain, shown by image path instead of
    // application name. A path of 20 characters would give 2 * 20 + 1 = 41 bytes, the 1 being the
    // tab between them.
    CHECK(host.Output("a = FileLockItemize(\"held.txt\")\nEcho(StrByteCount(a, 0))\nEcho(a)") ==
          std::to_string(2 * Narrow(image).size() + 1) + "|" + Narrow(image) + "\t" + Narrow(image));
    CHECK(g_sessionsOpen == 0);

    g_holders.clear();
    CHECK(host.Output("Echo(FileLockItemize(\"held.txt\"))") == "");
    CHECK(g_sessionsOpen == 0);
}

TEST_CASE("IniItemizePvt grows its block until every name fits") {
    std::string text = "[Many]\r\n";
    // Counting from 10000 to 12999 keeps every number at five digits, so the names are equally
    // long and the total can be computed.
    for (int i = 0; i < 3000; ++i) text += "key_number_" + std::to_string(10000 + i) + "=1\r\n";
    WriteTestFile("many.ini", text);
    TestHost host;
    const std::string names = host.Output("Echo(IniItemizePvt(\"Many\", \".\\many.ini\"))");
    // No tab follows the last name, hence the 1 taken off: 50999 characters.
    CHECK(names.size() == 3000 * 17 - 1);  // 16 characters and a tab each
    CHECK(std::ranges::count(names, '\t') == 2999);
    CHECK(names.ends_with("\tkey_number_12999"));
}

TEST_CASE("before Windows 6 digests take the CryptoAPI path, which knows no SHA-256") {
    WriteTestFile("abc.txt", "abc\r\n");
    TestHost host;
    const Restore older(g_system.major, 5u);
    // The values are Python's hashlib's.
    CHECK(host.Output("Echo(FileDigest(\"abc.txt\", \"MD5\", 0))") == "C13B6AFECF97EA6B38D21A8F5167FA1E");
    CHECK(host.Output("Echo(FileDigest(\"abc.txt\", \"SHA1\", 1))") == "34D4150A DC3347F1 DD8CE19F DF65B74D 971AB602");
    CHECK(host.Output("Echo(FileDigest(\"abc.txt\", \"SHA256\", 0))") == "error 1772");
    CHECK(host.Output("Echo(FileLockItemize(\"abc.txt\"))") == "error 1193");
}

TEST_CASE("InstallFile takes a double-byte character whose trail byte is a backslash for no path") {
    const bool saved = g_ansi.leadByte[0x83];
    g_ansi.leadByte[0x83] = true;
    const ScopeExit restore([&] { g_ansi.leadByte[0x83] = saved; });
    WriteTestFile("src.txt", "x");
    TestHost host;
    CHECK(host.Output("Echo(InstallFile(\"src.txt\", \"a\\\", \".\", 0, 0))") == "error 1435");
    // The name ends in the same byte as the one refused above, but here it is the second half of a
    // character, so the answer is a result with a bar in it instead of an error.
    const std::string answer = host.Output("Echo(InstallFile(\"src.txt\", \"\x83\\\", \".\", 0, 0))");
    CHECK(answer.find('|') != std::string::npos);
}

}  // namespace
}  // namespace tav::test
