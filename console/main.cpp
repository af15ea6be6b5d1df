// tavrun: runs one script from the command line.
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "console/script_host.h"

namespace tav {
namespace {

enum ExitCode { kSucceeded = 0, kScriptFailed = 1, kBadUsage = 2, kCrashed = 3 };

constexpr char kUsage[] = "usage: tavrun [--boxes] SCRIPT [ARG...]";
constexpr char kHelp[] = R"(
Runs a TAV script. The arguments become param1, param2... and their count param0.
Echo(text) writes a line to standard output.

  --boxes    show errors in the interpreter's own boxes
  --help     show this text
  --version  show the version

Exit code: 0 when the script ends well, 1 after an error in it, 2 when it cannot be run, 3 when the
interpreter crashed.)";

// The host's own output and error. The programs that a script starts see no standard handles of the host, so that
// they do not write into its output, nor keep it open after the host has ended. With no input and no output either,
// Wine starts them apart from the host's terminal, which may then close without taking them along.
struct Stream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;  // a console takes UTF-16; a file or a pipe gets UTF-8
};
Stream g_output;
Stream g_error;

void TakeStreams() {
    for (auto [number, kept] : {std::pair(STD_OUTPUT_HANDLE, &g_output), std::pair(STD_ERROR_HANDLE, &g_error)}) {
        const HANDLE handle = GetStdHandle(number);
        const HANDLE process = GetCurrentProcess();
        if (!DuplicateHandle(process, handle, process, &kept->handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            kept->handle = handle;
        }
        DWORD mode;
        kept->console = GetConsoleMode(kept->handle, &mode);
        SetStdHandle(number, INVALID_HANDLE_VALUE);
    }
    SetStdHandle(STD_INPUT_HANDLE, INVALID_HANDLE_VALUE);
}

void WriteLine(DWORD number, const std::wstring& text) {
    const Stream& stream = number == STD_OUTPUT_HANDLE ? g_output : g_error;
    const HANDLE handle = stream.handle;
    const std::wstring line = text + L'\n';
    DWORD unused;
    if (stream.console) {
        WriteConsoleW(handle, line.data(), line.size(), &unused, nullptr);
    } else {
        const std::string bytes = FromUtf16(line, CP_UTF8);
        WriteFile(handle, bytes.data(), bytes.size(), &unused, nullptr);
    }
}

int Print(const std::string& text) {
    WriteLine(STD_OUTPUT_HANDLE, ToUtf16(text));
    return kSucceeded;
}

int Refuse(const std::wstring& reason) {
    WriteLine(STD_ERROR_HANDLE, reason);
    return kBadUsage;
}

std::string FullPath(const std::wstring& path) {
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), 0);
    full.resize(GetFullPathNameW(path.c_str(), full.size(), full.data(), nullptr));
    return FromUtf16(full);
}

// What the crash report needs of the run.
struct Running {
    const ScriptHost* host = nullptr;
    std::wstring path;  // as the user gave it
    std::string fullPath;
};
Running g_running;

// The report names no host that has gone.
struct Watched {
    Watched(const ScriptHost& host, const std::string& fullPath) {
        g_running.host = &host;
        g_running.fullPath = fullPath;
    }
    ~Watched() { g_running.host = nullptr; }
};

// An exception that nothing caught: one line that names it, and where the script was when that is certain.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* crash) {
    // A fault while the report is made ends the process without a second one.
    static bool reporting = false;
    if (std::exchange(reporting, true)) TerminateProcess(GetCurrentProcess(), kCrashed);
    std::wstring place = g_running.path;
    if (g_running.host) {
        // No destructor runs after this, so the host's error log goes here.
        if (!g_running.host->logFile().empty()) DeleteFileA(g_running.host->logFile().c_str());
        if (const auto line = g_running.host->TopLevelLine()) {
            place =
                (line->file == g_running.fullPath ? place : ToUtf16(line->file)) + L':' + std::to_wstring(line->number);
        }
    }
    wchar_t code[9];
    swprintf(code, std::size(code), L"%08lX", crash->ExceptionRecord->ExceptionCode);
    WriteLine(STD_ERROR_HANDLE, place + L": crashed: exception " + code);
    TerminateProcess(GetCurrentProcess(), kCrashed);
    return EXCEPTION_EXECUTE_HANDLER;
}

void Report(const ScriptError& error, const std::wstring& file) {
    const std::string place = error.lineNumber ? ':' + std::to_string(*error.lineNumber) : "";
    WriteLine(STD_ERROR_HANDLE, file + ToUtf16(place + ": error " + std::to_string(error.number) + ": " + error.text));
    if (!error.line.empty()) WriteLine(STD_ERROR_HANDLE, ToUtf16(error.line));
}

int RunScript(const std::wstring& path, const std::vector<std::wstring>& parameters, bool boxes) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return Refuse(L"tavrun: cannot read " + path);
    const auto core = CoreExports::Load();
    if (!core) return Refuse(L"tavrun: cannot load tavcore.dll");

    ScriptHost host(*core);
    const std::string fullPath = FullPath(path);
    const Watched watched(host, fullPath);
    host.AddFunction("echo", AT_STRING, 1, 0, [](const HostCall& call) { return Print(call.arguments[0].text); });
    host.SetParameters(parameters);
    if (boxes) host.ShowBoxes();
    const auto error = host.Run(*bytes, fullPath);
    if (error) Report(*error, error->file == fullPath ? path : ToUtf16(error->file));
    return error ? kScriptFailed : kSucceeded;
}

int Main(std::vector<std::wstring> arguments) {
    bool boxes = false;
    for (; !arguments.empty() && arguments[0].starts_with(L"--"); arguments.erase(arguments.begin())) {
        if (arguments[0] == L"--help") return Print(std::string(kUsage) + '\n' + kHelp);
        if (arguments[0] == L"--version") return Print(std::string("tavrun ") + kHostVersion);
        if (arguments[0] != L"--boxes") return Refuse(L"tavrun: unknown option " + arguments[0]);
        boxes = true;
    }
    if (arguments.empty()) return Refuse(ToUtf16(kUsage));
    g_running.path = arguments[0];
    SetUnhandledExceptionFilter(ReportCrash);
    try {
        return RunScript(arguments[0], {arguments.begin() + 1, arguments.end()}, boxes);
    } catch (const std::exception& failure) {
        return Refuse(L"tavrun: " + ToUtf16(failure.what()));
    }
}

}  // namespace
}  // namespace tav

int wmain(int count, wchar_t** arguments) {
    tav::TakeStreams();
    return tav::Main({arguments + 1, arguments + count});
}
