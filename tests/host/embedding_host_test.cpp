// A host written with nothing but the public header and docs/embedding.md: it starts and stops tavcore.dll as the
// page does, runs scripts, prints FILE:LINE for an error, and reads and sets array elements through the services. If
// this needs more than the pages say, the pages are wrong.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tav/host_interface.h"

#include <doctest/doctest.h>

namespace tav::test {
namespace {

// ---- Copied from docs/embedding.md, "From an offset to a line".

struct SourcePlace {
    std::string file;
    int line = 0;
};

// An included file: the path that its marker carries, and its bytes.
struct IncludedFile {
    std::string path;
    std::string bytes;
};

// Finds an included file by its name as the #include line writes it.
using IncludeReader = std::function<std::optional<IncludedFile>(const std::string& name)>;

std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Looks where the interpreter looks. `folder` is that of a script run by `Call`, ending with its backslash, or empty.
std::optional<IncludedFile> FindInclude(const std::string& folder, const std::string& name) {
    const bool rooted = (name.size() > 2 && name[1] == ':' && name[2] == '\\') || name.starts_with("\\\\");
    if (!folder.empty() && !rooted) {
        if (auto bytes = ReadBytes(folder + name)) return IncludedFile{folder + name, *bytes};
    }
    if (auto bytes = ReadBytes(name)) return IncludedFile{name, *bytes};
    if (name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
    std::vector<std::string> candidates;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    for (size_t start = 0, end; start < path.size(); start = end + 1) {
        end = std::min(path.find(';', start), path.size());
        std::string directory = path.substr(start, end - start);
        std::erase(directory, '"');
        if (directory.empty()) continue;
        if (!directory.ends_with('\\')) directory += '\\';
        char full[MAX_PATH] = "";
        if (GetFullPathNameA((directory + name).c_str(), MAX_PATH, full, nullptr)) candidates.push_back(full);
    }
    char found[MAX_PATH] = "";
    if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr)) candidates.push_back(found);
    for (const std::string& candidate : candidates) {
        if (auto bytes = ReadBytes(candidate)) return IncludedFile{candidate, *bytes};
    }
    return std::nullopt;
}

bool StartsNoCase(const std::string& text, const char* word) {
    return _strnicmp(text.c_str(), word, strlen(word)) == 0;
}

// Takes `bytes` off `left`; false when fewer are left, as when the offset lies among them.
bool Pass(uint32_t& left, size_t bytes) {
    if (left < bytes) return false;
    left -= bytes;
    return true;
}

// Walks one file of the prepared text, taking `left` down line by line. False once the place is found, or lost.
bool WalkToOffset(std::string text, const std::string& file, const IncludeReader& read, uint32_t& left,
                  SourcePlace& place) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') text[i] = i + 1 < text.size() && text[i + 1] == '\n' ? ' ' : '\n';
    }
    const size_t marker = 9 + file.size();
    if (!Pass(left, marker)) return false;
    int number = 1;
    for (size_t start = 0, end; start < text.size(); start = end, ++number) {
        end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, end - start);
        const std::string words = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (StartsNoCase(words, "#include") && (words[8] == ' ' || words[8] == '\t')) {
            std::string name = words.substr(9);
            name = name.substr(std::min(name.find_first_not_of(" \t"), name.size()));
            name = name.substr(0, name.find_last_not_of(" \t\n") + 1);
            if (!name.empty() && (name[0] == '"' || name[0] == '\'' || name[0] == '`')) {
                name = name.substr(1, name.find(name[0], 1) - 1);
            }
            const std::optional<IncludedFile> included = read(name);
            if (!included || !WalkToOffset(included->bytes, included->path, read, left, place)) return false;
        } else if (!Pass(left, line.size() + (line.back() != '\n'))) {
            place = {file, number};
            return false;
        }
        const bool marked = StartsNoCase(words, "#include") || StartsNoCase(words, "#DefineFunction") ||
                            StartsNoCase(words, "#DefineSubroutine");
        if (marked && line.back() == '\n' && !Pass(left, marker)) return false;
    }
    return true;
}

// `text` is the ANSI text of the script as it was run, `file` the name that its first marker carries, and `folder`
// that of a script run by `Call` (empty for the main text).
SourcePlace PlaceOfOffset(const std::string& text, const std::string& file, const std::string& folder,
                          uint32_t offset) {
    SourcePlace place;
    const IncludeReader read = std::bind_front(FindInclude, folder);
    WalkToOffset(text, file, read, offset, place);
    return place;
}

// ---- The start and stop of docs/embedding.md, "Start and stop", with one run between.

int32_t __stdcall Callback(HWND, HINSTANCE, uint32_t, int32_t, ResultCallback*, ExtenderServices*, uint32_t*,
                           ExtenderValue*, int32_t, ExtenderValue*) {
    return 0;
}

TEST_CASE("the page's start-up code starts tavcore.dll, grows its heap and shuts it down") {
    const HWND window = CreateWindowExA(0, "STATIC", "myhost", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    const HMODULE module = GetModuleHandleA(nullptr);
    const HMODULE found = LoadLibraryA("tavcore.dll");  // beside the test program
    REQUIRE(found);
    struct CoreExports {
        decltype(&DoDaDllInit) init;
        decltype(&ProcessDaBatBuffer) run;
        decltype(&DLLServices) services;
    };
    const HMODULE library = LoadLibraryA("tavcore.dll");
    // Through void*: a cast from FARPROC straight to another function type is a warning of -Wextra.
    const CoreExports core = {
        reinterpret_cast<decltype(&DoDaDllInit)>(reinterpret_cast<void*>(GetProcAddress(library, "DoDaDllInit"))),
        reinterpret_cast<decltype(&ProcessDaBatBuffer)>(
            reinterpret_cast<void*>(GetProcAddress(library, "ProcessDaBatBuffer"))),
        reinterpret_cast<decltype(&DLLServices)>(reinterpret_cast<void*>(GetProcAddress(library, "DLLServices"))),
    };
    const int32_t size = core.init(window, nullptr, kInterfaceVersion, kInitVersion, 0, "myhost", nullptr);
    HGLOBAL state = GlobalAlloc(GHND, size);
    const int32_t rowSize = core.init(window, state, 0, kInitContext, intptr_t(module), "myhost", nullptr);
    HGLOBAL variables = GlobalAlloc(GHND, rowSize * 8000);
    core.init(window, state, intptr_t(variables), kInitVariables, 8000, "myhost", nullptr);

    HostHeapRecord heap{.present = 1};
    heap.base = VirtualAlloc(nullptr, 256 << 20, MEM_RESERVE, PAGE_READWRITE);
    VirtualAlloc(heap.base, 256 << 10, MEM_COMMIT, PAGE_READWRITE);
    heap.committed = 256 << 10;
    core.init(window, state, intptr_t(heap.base), kInitHeap, heap.committed, "myhost", &heap);
    // Two texts of a million characters each do not fit in the 256 KB committed at first.
    const char text[] = "x = StrFix('', 'a', 1000000)\ny = StrFix('', 'b', 1000000)\nz = StrLen(x) + StrLen(y)\n";
    const HGLOBAL script = GlobalAlloc(GHND, sizeof text);
    memcpy(GlobalLock(script), text, sizeof text);
    GlobalUnlock(script);
    CHECK(core.run(window, state, script, Callback, nullptr) == 1);
    GlobalFree(script);
    char z[16] = "";
    CHECK(core.services(state, kServiceGetVariable, "z", z, sizeof z, 0) == 1);
    CHECK(std::string(z) == "2000000");
    CHECK(heap.committed > 2000000);
    const uint32_t counters[2] = {0, 0};
    core.init(window, state, 0, kInitShutDown, intptr_t(counters), nullptr, reinterpret_cast<void*>(Callback));
    GlobalFree(state);
    GlobalFree(variables);
    VirtualFree(heap.base, 0, MEM_RELEASE);
    FreeLibrary(found);
    DestroyWindow(window);
}

// ---- The host.

class SmallHost {
public:
    using Function = std::function<int32_t(ExtenderServices&, ExtenderValue*, int32_t, ResultCallback*)>;

    SmallHost() {
        window_ = CreateWindowExA(0, "STATIC", "smallhost", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        const int32_t size = DoDaDllInit(window_, nullptr, kInterfaceVersion, kInitVersion, 0, "smallhost", nullptr);
        REQUIRE(size > 0);
        state_ = GlobalAlloc(GHND, size);
        const int32_t rowSize =
            DoDaDllInit(window_, state_, 0, kInitContext, intptr_t(GetModuleHandleA(nullptr)), "smallhost", nullptr);
        REQUIRE(rowSize > 0);
        variables_ = GlobalAlloc(GHND, rowSize * kRows);
        REQUIRE(DoDaDllInit(window_, state_, intptr_t(variables_), kInitVariables, kRows, "smallhost", nullptr) == 1);
        heap_.present = 1;
        heap_.base = VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_READWRITE);
        REQUIRE(VirtualAlloc(heap_.base, kCommit, MEM_COMMIT, PAGE_READWRITE));
        heap_.committed = kCommit;
        REQUIRE(DoDaDllInit(window_, state_, intptr_t(heap_.base), kInitHeap, kCommit, "smallhost", &heap_) == 1);

        Add("?exit", 0, 0, [this](ExtenderServices&, ExtenderValue*, int32_t, ResultCallback*) {
            ++exits;
            return 0;
        });
        Add("?version", 0, 0, [](ExtenderServices& services, ExtenderValue*, int32_t, ResultCallback* answer) {
            const ExtenderValue value{.flags = VF_STRING, .text = "smallhost 0.1"};
            return answer(0, 0, &services, &value);
        });
        Add("echo", AT_STRING, 1, [this](ExtenderServices&, ExtenderValue* arguments, int32_t, ResultCallback*) {
            output += arguments[0].text;
            output += '\n';
            return 0;
        });
        Add("fail", 0, 0, [](ExtenderServices& services, ExtenderValue*, int32_t, ResultCallback* answer) {
            const ExtenderValue value{.flags = VF_STRING, .text = "4321: broken"};
            return answer(kAnswerModerateError, 0, &services, &value);
        });
        Add("minor", 0, 0, [](ExtenderServices& services, ExtenderValue*, int32_t, ResultCallback* answer) {
            const ExtenderValue value{.flags = VF_STRING, .text = "77: small"};
            return answer(kAnswerMinorError, 0, &services, &value);
        });
        Add("halt", 0, 0, [](ExtenderServices& services, ExtenderValue*, int32_t, ResultCallback*) {
            return services.dllServices(services.state, kServiceStop, nullptr, nullptr, 0, 0) - 1;
        });
        DLLServices(state_, kServiceErrorLog, "", nullptr, 1, 0);  // errors into the log, not into boxes
        DLLServices(state_, kServiceChangeOptions, nullptr, nullptr, kWantErrors, 1);
    }

    ~SmallHost() {
        const uint32_t counters[2] = {1, 0};  // the test program has other contexts
        DoDaDllInit(window_, state_, 0, kInitShutDown, intptr_t(counters), nullptr,
                    reinterpret_cast<const void*>(&Callback));
        GlobalFree(state_);
        GlobalFree(variables_);
        VirtualFree(heap_.base, 0, MEM_RELEASE);
        DestroyWindow(window_);
    }

    void Add(const char* name, uint64_t argTypes, uint8_t required, Function function) {
        KeywordRow row{.code = uint32_t(PARENTSTART + functions_.size()),
                       .kind = KW_FUNCTION,
                       .argTypes = argTypes,
                       .required = required};
        row.nameLength = strlen(strcpy(row.name, name));
        rows_.insert(rows_.end() - 1, row);
        functions_.push_back(std::move(function));
    }

    // "" when the script ended well, else "FILE:LINE: error NUMBER: TEXT", or "FILE: error NUMBER: TEXT" when it
    // could not start.
    std::string Run(const std::string& text, const std::string& file) {
        lastError_ = {};
        DLLServices(state_, kServiceScriptFileName, file.c_str(), nullptr, 0, 0);
        const HGLOBAL script = GlobalAlloc(GHND, text.size() + 1);
        memcpy(GlobalLock(script), text.data(), text.size());
        GlobalUnlock(script);
        current_ = this;
        const int32_t ran = ProcessDaBatBuffer(window_, state_, script, &Callback, rows_.data());
        GlobalFree(script);
        if (!ran) {
            char notes[300] = "", caption[300] = "";
            DLLServices(state_, kServiceLastBox, notes, caption, sizeof notes, 0);
            return file + ": error " + caption;
        }
        lastText_ = text;
        lastFile_ = file;
        // Stopped, and not by `exit`.
        const bool failed = DLLServices(state_, kServiceLastOutcome, nullptr, nullptr, 0, 0) == 0 &&
                            DLLServices(state_, kServiceLastError, nullptr, nullptr, 0, 0) != 9000;
        return failed ? LastErrorEvent() : "";
    }

    // "FILE:LINE: error NUMBER: TEXT" of the last error that the interpreter announced.
    std::string LastErrorEvent() const {
        if (lastError_.text.empty()) return "";
        // An error in a script run by Call is placed in that file's text, whose includes are sought beside it.
        const bool called = lastError_.file != lastFile_;
        const std::string text = called ? ReadBytes(lastError_.file).value_or("") : lastText_;
        const std::string folder = called ? lastError_.file.substr(0, lastError_.file.rfind('\\') + 1) : "";
        const SourcePlace place = PlaceOfOffset(text, lastError_.file, folder, lastError_.offset);
        return place.file + ":" + std::to_string(place.line) + ": error " + lastError_.text;
    }

    int32_t Service(int32_t request, const void* s1, const void* s2, int32_t n, intptr_t data) {
        return DLLServices(state_, request, s1, s2, n, data);
    }

    std::string output;
    std::function<int32_t(uint32_t offset)> onStatement;  // for the statement events, when asked for
    bool eventsInOutput = false;                          // each error event as a line "-7 NUMBER"
    int exits = 0;

private:
    static constexpr uint16_t kRows = 1000;
    static constexpr uint32_t kReserve = 64 << 20;
    static constexpr uint32_t kCommit = 256 << 10;

    static int32_t __stdcall Callback(HWND, HINSTANCE, uint32_t, int32_t selector, ResultCallback* answer,
                                      ExtenderServices* services, uint32_t*, ExtenderValue* arguments, int32_t count,
                                      ExtenderValue*) {
        SmallHost& host = *current_;
        if (selector == kEventError) {
            host.lastError_ = {arguments[0].text, uint32_t(reinterpret_cast<uintptr_t>(arguments[1].text)),
                               arguments[2].text};
            if (host.eventsInOutput) host.output += "-7 " + host.lastError_.text.substr(0, 4) + "\n";
            return 0;
        }
        if (selector == kEventStep && host.onStatement && *arguments[0].text != '1') {
            return host.onStatement(uint32_t(reinterpret_cast<uintptr_t>(arguments[2].text)));
        }
        if (selector < 0 || size_t(selector) >= host.functions_.size()) return 0;
        return host.functions_[selector](*services, arguments, count, answer);
    }

    struct ErrorEvent {
        std::string file;
        uint32_t offset = 0;
        std::string text;
    };

    static inline SmallHost* current_ = nullptr;
    HWND window_ = nullptr;
    HGLOBAL state_ = nullptr;
    HGLOBAL variables_ = nullptr;
    HostHeapRecord heap_{};
    std::vector<KeywordRow> rows_{1};
    std::vector<Function> functions_;
    ErrorEvent lastError_;
    std::string lastText_;
    std::string lastFile_;
};

TEST_CASE("a host of its own prints the file and line of an error") {
    SmallHost host;
    {
        std::ofstream("parts.tav", std::ios::binary) << "Echo('in parts')\r\n\r\ny = 1 / 0\r\n";
        std::ofstream("library.tav", std::ios::binary) << "#DefineFunction half(a)\nreturn a / 0\n#EndFunction\n";
    }
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"Echo('a')\r\nx = )\r\n", "main.tav:2: error 3061:  Illegal Syntax"},
        {"Echo('a')\n  x = )", "main.tav:2: error 3061:  Illegal Syntax"},
        {"#DefineFunction f(a)\n  b = a\n  return b / 0\n#EndFunction\n\nEcho(f(2))\n",
         "main.tav:3: error 3062:  Attempt to divide by zero"},
        {"#DefineSubroutine s()\nreturn\n#EndSubroutine\ns()\nx = )\n", "main.tav:5: error 3061:  Illegal Syntax"},
        {"Echo('one')\n#include \"parts.tav\"\nEcho('two')\n", "parts.tav:3: error 3062:  Attempt to divide by zero"},
        {"#include parts.tav\n", "parts.tav:3: error 3062:  Attempt to divide by zero"},
        {"Echo('one')\r\n\t#include 'parts.tav'\r\n", "parts.tav:3: error 3062:  Attempt to divide by zero"},
        {"Echo(Version())\nz = )\n", "main.tav:2: error 3061:  Illegal Syntax"},
        {"x = 1 / 0\n", "main.tav:1: error 3062:  Attempt to divide by zero"},
        {"#include library.tav\nEcho(half(4))\n", "library.tav:2: error 3062:  Attempt to divide by zero"},
        {"ErrorMode(@OFF)\nIniReadPvt('386Enh', 'Device', '', '.\\none.ini')\nexit\n", ""},
        {"Echo('a')\n#include \"nowhere.tav\"\n",
         "main.tav: error 217:  Unable to access or process specified #include file"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.script);
        CHECK(host.Run(c.script, "main.tav") == c.report);
    }
    CHECK(host.output.find("smallhost 0.1\n") != std::string::npos);
    CHECK(host.Run("Echo('fine')\n", "main.tav") == "");

    // An included file found beside a script run by Call, or on the search path, is named in its marker by the path
    // under which it was found.
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string here = std::string(folder) + "\\";
    CreateDirectoryA("elsewhere", nullptr);
    CreateDirectoryA("called", nullptr);
    {
        std::ofstream("elsewhere\\onpath.tav", std::ios::binary) << "Echo('on the path')\nw = 1 / 0\n";
        std::ofstream("called\\script.tav", std::ios::binary) << "Echo('called')\n\n#include beside.tav\n";
        std::ofstream("called\\beside.tav", std::ios::binary) << "Echo('beside')\nv = )\n";
    }
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    SetEnvironmentVariableA("PATH", (here + "elsewhere;" + path).c_str());
    _putenv_s("PATH", (here + "elsewhere;" + path).c_str());
    const std::pair<std::string, std::string> found[] = {
        {"Echo(1)\n#include onpath.tav\n", here + "elsewhere\\onpath.tav:2: error 3062:  Attempt to divide by zero"},
        {"Echo(1)\nCall('called\\script.tav', '')\n", here + "called\\beside.tav:2: error 3061:  Illegal Syntax"},
    };
    for (const auto& [script, report] : found) {
        CAPTURE(script);
        CHECK(host.Run(script, "main.tav") == report);
    }
    SetEnvironmentVariableA("PATH", path.c_str());
    _putenv_s("PATH", path.c_str());

    // A run that could not start did not end by `exit`, even when the run before it did.
    CHECK(host.Run("exit\n", "main.tav") == "");
    host.Run("#include \"nowhere.tav\"\n", "main.tav");
    CHECK(host.Service(kServiceLastError, nullptr, nullptr, 0, 0) == 217);

    // Request 6 after a run: the line of the main text where it stopped, which for an error in a function is the
    // line that called it. During a run: the current line, also inside a function.
    const std::string calling = "#DefineFunction quarter(a)\nreturn a / 0\n#EndFunction\nEcho(1)\nEcho(quarter(1))\n";
    CHECK(host.Run(calling, "main.tav") == "main.tav:2: error 3062:  Attempt to divide by zero");
    CHECK(PlaceOfOffset(calling, "main.tav", "", host.Service(kServiceErrorOffset, nullptr, nullptr, 0, 0)).line == 5);
    host.Add("where", 0, 0, [&host](ExtenderServices& services, ExtenderValue*, int32_t, ResultCallback* answer) {
        const int32_t offset = host.Service(kServiceErrorOffset, nullptr, nullptr, 0, 0);
        const ExtenderValue value{.integer = offset, .flags = VF_INT};
        return answer(0, 0, &services, &value);
    });
    const std::string asking = "#DefineFunction here()\n\nreturn where()\n#EndFunction\nEcho(here())\nEcho(where())\n";
    host.output.clear();
    CHECK(host.Run(asking, "main.tav") == "");
    std::string lines;
    for (size_t start = 0, end; (end = host.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const uint32_t offset = std::stoul(host.output.substr(start, end - start));
        lines += std::to_string(PlaceOfOffset(asking, "main.tav", "", offset).line) + " ";
    }
    CHECK(lines == "3 6 ");

    // Row 0 is called by IntControl 8, and the script stops without a box.
    host.output.clear();
    CHECK(host.Run("Echo(1)\nIntControl(8, 0, 0, 0, 0)\nEcho(2)\n", "main.tav") == "");
    CHECK(host.exits == 1);
    CHECK(host.output == "1\n");
    CHECK(host.Service(kServiceLastOutcome, nullptr, nullptr, 0, 0) == 0);
    CHECK(host.Service(kServiceLastError, nullptr, nullptr, 0, 0) == 0);

    // A statement event's offset is counted as an error's; the answer -6 stops the script before the statement.
    const std::string stepped =
        "Echo(1)\n#DefineFunction four()\nreturn 4\n#EndFunction\nEcho(four())\nEcho(2)\nEcho(3)\n";
    std::string seen;
    host.onStatement = [&](uint32_t offset) {
        const int line = PlaceOfOffset(stepped, "main.tav", "", offset).line;
        seen += std::to_string(line) + " ";
        return line == 6 ? int32_t{kAnswerStopQuietly} : 0;
    };
    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements, 1);
    host.output.clear();
    CHECK(host.Run(stepped, "main.tav") == "");
    CHECK(seen == "1 5 3 6 ");
    CHECK(host.output == "1\n4\n");
    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements, 0);

    // Another negative answer is an error without a text, and the statement runs all the same.
    host.onStatement = [](uint32_t) { return int32_t{kAnswerModerateError}; };
    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements, 1);
    host.output.clear();
    CHECK(host.Run("Echo('ran')\n", "main.tav") == "");
    CHECK(host.output == "ran\n");
    CHECK(host.LastErrorEvent() == "main.tav:1: error TAV Extender Error:  Extender Error: Undefined error occurred");
    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements, 0);

    // What a host reads after a run, in order: each row's run follows the one above it.
    struct After {
        const char* script;
        ServiceRequest request;
        int32_t answer;
    };
    const After afters[] = {
        {"return\n", kServiceLastOutcome, -1},
        {"#include \"nowhere.tav\"\n", kServiceLastOutcome, -1},  // it could not start: the run before counts
        {"ErrorMode(@OFF)\nMinor()\n", kServiceLastError, 1213},
        {"ErrorMode(@OFF)\nMinor()\n", kServiceLastOutcome, 1},
        {"ErrorMode(@OFF)\nMinor()\nx = LastError()\n", kServiceLastError, 0},  // reading it clears it
        {"ErrorEvent(-2, 7002, 'shown')\n", kServiceLastError, 0},
        {"ErrorMode(@OFF)\nErrorEvent(-1, 7001, 'passed')\n", kServiceLastError, 1668},
        {"Echo(1)\nHalt()\nEcho(2)\n", kServiceAbortFlag, 1},  // until the next run starts
        {"Echo(3)\n", kServiceAbortFlag, 0},
    };
    for (const After& after : afters) {
        CAPTURE(after.script);
        host.Run(after.script, "main.tav");
        CHECK(host.Service(after.request, nullptr, nullptr, 0, 0) == after.answer);
    }

    // A minor error of a host function that passes under @OFF shows no box, but its event comes.
    CHECK(host.Run("ErrorMode(@OFF)\nMinor()\n", "main.tav") == "");
    CHECK(host.LastErrorEvent() == "main.tav:2: error 1213:  Cmd Extender: Minor error occurred");

    // The error of a host function comes with the text of its box; the last error is not set for it.
    CHECK(host.Run("Fail()\n", "main.tav") == "main.tav:1: error TAV Extender Error:  4321: broken");
    CHECK(host.Service(kServiceLastError, nullptr, nullptr, 0, 0) == 0);

    // The event comes for an error that the script survives too; the run's outcome says that it did.
    CHECK(host.Run("ErrorMode(@OFF)\n\nIniReadPvt('386Enh', 'Device', '', '.\\none.ini')\n", "main.tav") == "");
    CHECK(host.LastErrorEvent() ==
          "main.tav:3: error 1335:  IniPrivate functions: Illegal to access [386Enh] Device= keywords");
    CHECK(host.Service(kServiceLastError, nullptr, nullptr, 0, 0) == 1335);
}

TEST_CASE("a host hears of an error once, before the statement's handlers see it") {
    const auto handler = [](const char* answer) {
        return std::string("#DefineFunction h(e)\necho('handler ' : e[0])\nreturn ") + answer + "\n#EndFunction\n";
    };
    struct Case {
        const char* name;
        std::string script;
        const char* output;
    };
    const Case cases[] = {
        {"@OFF", "ErrorMode(@OFF)\nx = 2 ** -1\necho('on')\n", "-7 1351\non\n"},
        {"goto", "IntControl(73, 1, 0, '', 0)\nx = 2 ** -1\nexit\n:TMERRORHANDLER\necho('handler')\n",
         "-7 1351\nhandler\n"},
        {"gosub",
         "IntControl(73, 2, 0, '', 0)\nx = 2 ** -1\necho('back')\nexit\n:TMERRORHANDLER\necho('handler')\nreturn\n",
         "-7 1351\nhandler\nback\n"},
        {"function, for a statement", handler("1") + "IntControl(73, 3, 0, 'h', 0)\necho(2 ** -1)\necho('on')\n",
         "-7 1351\nhandler 1351\non\n"},
        // The function settles an assignment's error as the value is assigned: the statement is done, untold.
        {"function, for an assignment", handler("1") + "IntControl(73, 3, 0, 'h', 0)\nx = 2 ** -1\necho('on')\n",
         "handler 1351\non\n"},
        {"function inside a function",
         handler("1") + "#DefineFunction f()\nIntControl(73, 3, 0, 'h', 0)\nx = 2 ** -1\nreturn x\n#EndFunction\n"
                        "echo(f())\n",
         "handler 1351\n0\n"},
        // Declined there, the error reaches the statement, which tells the host and offers it to a function that
        // stayed set once more; then the box.
        {"function that declines", handler("2") + "IntControl(73, 3, 0, 'h', 0)\nx = 2 ** -1\necho('on')\n",
         "handler 1351\n-7 1351\n"},
        {"function that declines and stays", handler("3") + "IntControl(73, 3, 0, 'h', 0)\nx = 2 ** -1\necho('on')\n",
         "handler 1351\n-7 1351\nhandler 1351\n"},
        // A host function's error comes with the number of its weight; the handler gets the function's own.
        {"function, for a host function's error", handler("1") + "IntControl(73, 3, 0, 'h', 0)\nfail()\necho('on')\n",
         "-7 2214\nhandler 4321\non\n"},
        {"function, for a host function's error in an assignment",
         handler("1") + "IntControl(73, 3, 0, 'h', 0)\nx = fail()\necho('on')\n", "handler 4321\non\n"},
        // A script's own error comes with the number of its weight too, and is settled in an assignment alike.
        {"function, for a script's own error",
         handler("1") + "IntControl(73, 3, 0, 'h', 0)\nErrorEvent(-2, 7002, 'mine')\necho('on')\n",
         "-7 2669\nhandler 7002\non\n"},
        {"function, for a script's own error in an assignment",
         handler("1") + "IntControl(73, 3, 0, 'h', 0)\nx = ErrorEvent(-2, 7002, 'mine')\necho('on')\n",
         "handler 7002\non\n"},
        // A script's own error has no event while its box shows; passed or handled, it comes with its weight.
        {"ErrorEvent with its box", "ErrorEvent(-2, 7002, 'middle')\necho('on')\n", ""},
        {"IntControl 79 with its box", "IntControl(79, '-2', '7002', 'middle', '')\necho('on')\n", ""},
        {"ErrorEvent under @OFF", "ErrorMode(@OFF)\nErrorEvent(-1, 7001, 'small')\necho('on')\n", "-7 1668\non\n"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        // Handlers and functions outlast a run: each case has a host of its own.
        SmallHost host;
        host.eventsInOutput = true;
        host.Run(c.script, "main.tav");
        CHECK(host.output == c.output);
    }
}

TEST_CASE("a host of its own reads and sets array elements") {
    SmallHost host;
    // By name, between runs.
    REQUIRE(host.Run("grid = ArrDimension(2, 3)\ngrid[1, 2] = 'old'\n", "main.tav") == "");
    char buffer[16] = "";
    CHECK(host.Service(kServiceGetElement, "grid", "1, 2", sizeof buffer, intptr_t(buffer)) == 4);
    CHECK(std::string(buffer) == "old");
    CHECK(host.Service(kServiceSetElement, "grid", "1,2", 0, intptr_t("new")) == 4);

    // Through the element service, in a host function: bump(array, row, column) appends "+" to a cell's text.
    host.Add("bump", AT_ARRAY | AT_INT << 4 | AT_INT << 8, 3,
             [](ExtenderServices& services, ExtenderValue* arguments, int32_t, ResultCallback*) {
                 ExtenderValue cell{};
                 const int32_t row = arguments[1].integer, column = arguments[2].integer;
                 if (services.arrayElement(services.state, &arguments[0], row, column, 0, 0, 0, &cell, sizeof cell,
                                           1) != 0) {
                     return int32_t{kAnswerModerateError};
                 }
                 // The cell's text lives in the string heap: copy it before storing it anywhere.
                 const std::string text = std::string(cell.text) + "+";
                 cell = {.flags = VF_STRING, .text = text.c_str()};
                 return services.arrayElement(services.state, &arguments[0], row, column, 0, 0, 0, &cell, sizeof cell,
                                              2) == 0
                            ? 0
                            : int32_t{kAnswerModerateError};
             });
    // keep(array, text) stores its argument's own text into cell 0, 0, which the service refuses with 17, and by name
    // into cell 0, 1, which DLLServices copies.
    host.Add("keep", AT_ARRAY | AT_STRING << 4, 2,
             [](ExtenderServices& services, ExtenderValue* arguments, int32_t, ResultCallback* answer) {
                 services.dllServices(services.state, kServiceSetElement, "grid", "0, 1", 0,
                                      intptr_t(arguments[1].text));
                 const ExtenderValue code{.integer = services.arrayElement(services.state, &arguments[0], 0, 0, 0, 0, 0,
                                                                           &arguments[1], sizeof(ExtenderValue), 2),
                                          .flags = VF_INT};
                 return answer(0, 0, &services, &code);
             });
    // flags(array, row, column): the flags of a cell, 0 for one that never had a value.
    host.Add("flags", AT_ARRAY | AT_INT << 4 | AT_INT << 8, 3,
             [](ExtenderServices& services, ExtenderValue* arguments, int32_t, ResultCallback* answer) {
                 ExtenderValue cell{};
                 services.arrayElement(services.state, &arguments[0], arguments[1].integer, arguments[2].integer, 0, 0,
                                       0, &cell, sizeof cell, 1);
                 const ExtenderValue flags{.integer = int32_t(cell.flags), .flags = VF_INT};
                 return answer(0, 0, &services, &flags);
             });
    host.output.clear();
    CHECK(host.Run("bump(grid, 1, 2)\nbump(grid, 1, 2)\nEcho(grid[1, 2])\nEcho(keep(grid, 'mine'))\n"
                   "Echo(grid[0, 1])\nEcho(flags(grid, 0, 2) : ' ' : flags(grid, 1, 2))\n",
                   "main.tav") == "");
    CHECK(host.output == "new++\n17\nmine\n0 2\n");
}

}  // namespace
}  // namespace tav::test
