// Starting programs: the Run family, RunShell, RunEnviron, RunWithLogon, Print and the two ShellExecute built-ins.
// The launcher tries, in order, the program's App Paths entry, the program quoted (and, on the oldest shell,
// unquoted), the open command of its document type, and a shortcut of that name; the first start that works wins.
#include <shellapi.h>

#include "base/handles.h"
#include "base/paths.h"
#include "builtins/files/launch.h"
#include "builtins/system/launch_lookup.h"
#include "builtins/system/process_start.h"
#include "engine/builtin.h"
#include "engine/messages.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

enum WaitMode : int32_t { kNoWait = 33, kWait = 34, kGetProcessId = 35, kGetExitCode = 36 };

// RunWithLogon's logon flags that ask for no log-on at all.
constexpr DWORD kNoLogonFlags = static_cast<DWORD>(-1);

constexpr size_t kLongestDetail = 8392;
constexpr size_t kLongestShellMessage = 4196;
constexpr int kDetailInserts = 16;

// The show command of a display mode in the Run family and Print.
std::optional<int> RunShowCommand(int32_t display) {
    switch (display) {
        case -1: return SW_HIDE;
        case 1: return SW_MINIMIZE;
        case 2: return SW_SHOWNORMAL;
        case 3: return SW_SHOWMAXIMIZED;
        case 4: return SW_SHOWNOACTIVATE;
        default: return std::nullopt;
    }
}

// ... and in ShellExecute and ShellExecuteWait, which take anything.
int ShellShowCommand(int32_t display) {
    return display == 2 ? SW_SHOW : RunShowCommand(display).value_or(SW_SHOWNORMAL);
}

template <class Char>
struct Attempt {
    Text<Char> commandLine;
    DWORD error = 0;
    bool ran = false;
};

template <class Char>
struct Launch {
    Context& ctx;
    CText<Char> program;
    CText<Char> parameters;
    CText<Char> directory;
    int showCommand;
    const LogonRequest* logon;
    bool wait;

    StartupInfo<Char> startup = MakeStartupInfo<Char>(showCommand);
    PROCESS_INFORMATION process{};
    Attempt<Char> appPaths, quoted, unquoted, association, shortcut;
    Attempt<Char>* last = nullptr;
    std::optional<DWORD> shortcutProcessId;  // the shortcut runner started the program (and waited when asked)

    const Char* Directory() const { return directory.empty() ? nullptr : directory.c_str(); }

    Text<Char> WithParameters(Text<Char> line) const {
        if (!parameters.empty()) line.append(1, Char(' ')).append(parameters);
        return line;
    }

    bool Try(Attempt<Char>& attempt, Text<Char> commandLine) {
        attempt.commandLine = std::move(commandLine);
        attempt.ran = true;
        last = &attempt;
        // A line that Windows would have to cut runs nothing rather than something else.
        if (attempt.commandLine.size() > kLongestCommandLine) {
            attempt.error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        Text<Char> line = attempt.commandLine;
        if (StartProcess<Char>(ctx, nullptr, line.data(), nullptr, nullptr, FALSE, ctx.options.processCreationFlags,
                               nullptr, Directory(), startup, process, logon))
            return true;
        attempt.error = GetLastError();
        return false;
    }

    bool LastFailedWith(DWORD a, DWORD b) const { return last && (last->error == a || last->error == b); }
};

// The PATH of the process, with the App Paths "Path" of a program in front while the program starts.
template <class Char>
class [[nodiscard]] PathPrefix : Pinned {
public:
    explicit PathPrefix(TextView<Char> program) {
        auto prefix = GetAppPath<Char>(program, true);
        if (!prefix) return;
        if (LastChar(*prefix) != ';') prefix->push_back(';');
        const Char name[] = {'P', 'A', 'T', 'H', 0};
        if (!TAV_AW(GetEnvironmentVariable)(name, nullptr, 0)) return;
        Text<Char> current = EnvironmentValue<Char>(name);
        if (StartsWithNoCase(Truncate(current, 2049), Truncate(*prefix, 2049))) return;
        Text<Char> changed = *prefix + Text<Char>(current.starts_with(Char(';')) ? current.substr(1) : current);
        if (TAV_AW(SetEnvironmentVariable)(name, changed.c_str())) saved_ = std::move(current);
    }
    ~PathPrefix() {
        const Char name[] = {'P', 'A', 'T', 'H', 0};
        if (saved_) TAV_AW(SetEnvironmentVariable)(name, saved_->c_str());
    }

private:
    std::optional<Text<Char>> saved_;
};

// The document's open command: its program part, and its arguments with the document and parameters filled in.
template <class Char>
bool TryAssociation(Launch<Char>& launch) {
    const TextView<Char> extension = SplitPath<Char>(launch.program).extension;
    const Text<Char> dotExtension = Text<Char>(1, Char('.')) + Text<Char>(extension);
    Text<Char> commandLine;
    if (auto command = GetAssociatedCommand<Char>(dotExtension)) {
        // A quoted program ends with its closing quote, blanks and all; another at its first blank.
        size_t end = command->find(Char(' '));
        if (command->starts_with(Char('"'))) {
            const size_t close = command->find(Char('"'), 1);
            end = close == kNotFound ? kNotFound : close + 1;
        }
        const TextView<Char> whole(*command);
        const TextView<Char> programPart = whole.substr(0, std::min(end, whole.size()));
        TextView<Char> pattern = end < whole.size() ? whole.substr(end) : TextView<Char>();
        while (pattern.starts_with(Char(' '))) pattern.remove_prefix(1);
        const Char one[] = {'%', '1', 0};
        const Text<Char> arguments = pattern.find(one) != kNotFound
                                         ? ExpandShellCommand<Char>(pattern, launch.program, launch.parameters)
                                         : Quoted<Char>(launch.program);
        commandLine = Text<Char>(programPart) + Char(' ') + arguments;
    } else {
        Char executable[MAX_PATH] = {};
        const auto found =
            reinterpret_cast<intptr_t>(TAV_AW(FindExecutable)(launch.program.c_str(), launch.Directory(), executable));
        if (found <= 32 || !executable[0]) return false;
        // Both quoted: a blank in either would pick another program or split the document's name.
        commandLine =
            launch.WithParameters(Quoted<Char>(CText<Char>(executable)) + Char(' ') + Quoted<Char>(launch.program));
    }
    return launch.Try(launch.association, std::move(commandLine));
}

// A shortcut of the program's name on the search path, opened by the shell.
template <class Char>
bool TryShortcut(Launch<Char>& launch, bool& shellStarted) {
    const Char lnk[] = {'.', 'L', 'N', 'K', 0};
    Text<Char> found = AskText<Char>([&](Char* buffer, DWORD size) {
        return TAV_AW(SearchPath)(nullptr, launch.program.c_str(), lnk, size, buffer, nullptr);
    });
    if (found.empty()) return false;
    launch.shortcut.commandLine = found;
    launch.shortcut.ran = true;
    launch.last = &launch.shortcut;
    DWORD processId = 0;
    const ShortcutRun<Char> run =
        RunShortcut<Char>(launch.ctx, found, launch.parameters, launch.directory, launch.wait, &processId);
    if (run.result == 0) {
        launch.shortcutProcessId = processId;
        return true;
    }
    // -1: the link could not be read.
    launch.shortcut.error = static_cast<DWORD>(run.result);
    TAV_AW_TYPE(SHELLEXECUTEINFO) info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = launch.ctx.host.window;
    const Char open[] = {'o', 'p', 'e', 'n', 0};
    info.lpVerb = open;
    info.lpFile = found.c_str();
    info.lpParameters = launch.parameters.empty() ? nullptr : launch.parameters.c_str();
    info.lpDirectory = launch.Directory();
    info.nShow = launch.showCommand;
    if (!TAV_AW(ShellExecuteEx)(&info)) {
        launch.shortcut.error = GetLastError();
        return false;
    }
    launch.process = PROCESS_INFORMATION{info.hProcess, nullptr, 0, 0};
    shellStarted = true;
    return true;
}

// The shell opens a file name of up to MAX_PATH - 1 characters and an address ("scheme:...") of up to 2083; some
// shells copy a longer text into a buffer of such a size, past its end.
template <class Char>
bool ShellTakesFile(TextView<Char> file) {
    constexpr size_t kLongestUrl = 2083;
    const auto schemeChar = [](Char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '+' || c == '-' || c == '.';
    };
    size_t scheme = 0;
    while (scheme < file.size() && schemeChar(file[scheme])) ++scheme;
    const bool url = scheme >= 2 && scheme < file.size() && file[scheme] == ':';
    return file.size() <= (url ? kLongestUrl : MAX_PATH - 1);
}

// No command line or folder is longer than a counted string holds. The shell passes longer parameters or a longer
// folder on with a wrapped count, so that the program started with a cut line, or not at all, and the start still
// counted as done.
template <class Char>
bool ShellTakesTexts(TextView<Char> parameters, TextView<Char> directory) {
    return WideFits(parameters, kLongestCountedText) && WideFits(directory, kLongestCountedText);
}

template <class Char>
Text<Char> SystemMessage(DWORD code, const Text<Char>& insert) {
    // Some system texts name more than one insert: the others are empty.
    const Char empty[] = {0};
    DWORD_PTR inserts[kDetailInserts];
    inserts[0] = reinterpret_cast<DWORD_PTR>(insert.c_str());
    for (int i = 1; i < kDetailInserts; ++i) inserts[i] = reinterpret_cast<DWORD_PTR>(empty);
    Text<Char> text(kLongestDetail + 1, 0);
    const DWORD length =
        TAV_AW(FormatMessage)(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, code, 0, text.data(),
                              static_cast<DWORD>(text.size()), reinterpret_cast<va_list*>(inserts));
    text.resize(length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// Tells under "More Error Info" why the start that says most about the failure did not work.
template <class Char>
void ExplainFailedStart(Launch<Char>& launch) {
    const auto telling = [](const Attempt<Char>& a) {
        return a.ran && a.error != 0 && a.error != ERROR_FILE_NOT_FOUND && a.error != ERROR_BAD_EXE_FORMAT;
    };
    const Char lnk[] = {'L', 'N', 'K', 0};
    const Attempt<Char>* chosen = &launch.quoted;
    if (launch.association.ran) {
        chosen = &launch.association;
    } else if (telling(launch.quoted)) {
        chosen = &launch.quoted;
    } else if (telling(launch.unquoted)) {
        chosen = &launch.unquoted;
    } else if (EqualsNoCase(SplitPath<Char>(launch.program).extension, lnk)) {
        chosen = &launch.shortcut;  // a link that is not on the search path has nothing to tell
    } else if (launch.appPaths.ran) {
        chosen = &launch.appPaths;
    }
    if (chosen->error == 0) return;
    constexpr DWORD kUnreadableShortcut = static_cast<DWORD>(-1);
    Text<Char> detail;
    if (chosen == &launch.shortcut && chosen->error == kUnreadableShortcut) {
        if constexpr (kIsWide<Char>) {
            detail = LoadMyStringW(launch.ctx, Msg::InvalidShortcut);
        } else {
            detail = LoadMyString(Msg::InvalidShortcut);
        }
    } else {
        detail = SystemMessage<Char>(chosen->error, chosen->commandLine);
    }
    if (chosen->error == kErrorElevationRequired) {
        detail += ToWidth<Char>(std::string_view("  ")) + ModuleFileName<Char>(nullptr) +
                  ToWidth<Char>(std::string_view(" does not have sufficient elevation to run ")) + chosen->commandLine +
                  ToWidth<Char>(std::string_view(".  Use ShellExecute?"));
    }
    if (detail.empty()) return;
    Text<Char> label;
    if constexpr (kIsWide<Char>) {
        label = LoadMyStringW(launch.ctx, Msg::WinExecErrorLabel);
    } else {
        label = LoadMyString(Msg::WinExecErrorLabel);
    }
    AppendErrorInfo(launch.ctx, TextView<Char>(label + ToWidth<Char>(std::string_view("\n\n    ")) + detail));
}

template <class Char>
bool Launched(Launch<Char>& launch, bool& shellStarted) {
    if (auto path = GetAppPath<Char>(launch.program, false)) {
        const PathPrefix<Char> prefix(launch.program);
        if (launch.Try(launch.appPaths, launch.WithParameters(Quoted<Char>(*path)))) return true;
    }
    if (launch.Try(launch.quoted, launch.WithParameters(Quoted<Char>(launch.program)))) return true;
    if (!g_system.osNewShell && launch.quoted.error == ERROR_FILE_NOT_FOUND && !launch.program.starts_with(Char('"'))) {
        if (launch.Try(launch.unquoted, launch.WithParameters(Text<Char>(launch.program)))) return true;
    }
    if constexpr (!kIsWide<Char>) {
        Options& options = launch.ctx.options;
        if (options.newConsoleOption && !(options.processCreationFlags & DETACHED_PROCESS))
            options.processCreationFlags |= CREATE_NEW_CONSOLE;
    }
    if (launch.LastFailedWith(ERROR_BAD_EXE_FORMAT, ERROR_BAD_EXE_FORMAT) &&
        !SplitPath<Char>(launch.program).extension.empty() && TryAssociation(launch))
        return true;
    return g_system.osNewShell && launch.LastFailedWith(ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT) &&
           TryShortcut(launch, shellStarted);
}

// What Print's shell error is called, where the string table names it.
Error ShellStartError(intptr_t result) {
    const auto error = static_cast<Error>(Number(Error::WinExec0) + result);
    return LoadMyString(error).empty() ? Error::WinExecFailed : error;
}

// The launcher core: the built-in's result, or 0 with an error.
template <class Char>
int32_t RunProgram(Context& ctx, CText<Char> program, CText<Char> parameters, CText<Char> directory, int32_t display,
                   int32_t waitMode, Keyword keyword, const LogonRequest* logon = nullptr) {
    const bool print = keyword == Keyword::Print;
    if (!print && (waitMode < kNoWait || waitMode > kGetExitCode)) return ctx.Fail(Error::RunBadWaitMode);
    const bool wantProcessId = !print && waitMode == kGetProcessId;
    const bool wantExitCode = !print && waitMode == kGetExitCode;
    const bool wait = !print && (waitMode == kWait || waitMode == kGetExitCode);
    const auto showCommand = RunShowCommand(display);
    if (!showCommand) return ctx.Fail(Error::RunBadShowMode);

    BeginLaunch(ctx, *showCommand);
    if (logon && logon->flags == kNoLogonFlags) {
        // Flags -1 start as the script's own user, which must not pass for the one the script names.
        if (!logon->user.empty()) return ctx.Fail(Error::WinExecFailed);
        logon = nullptr;
    }
    if (print) {
        if constexpr (!kIsWide<Char>) {
            if (!ShellTakesFile<char>(program)) return ctx.Fail(Error::WinExecFailed);
            const intptr_t result = reinterpret_cast<intptr_t>(
                ShellExecuteA(ctx.host.window, "print", program.c_str(), parameters.c_str(),
                              directory.empty() ? nullptr : directory.c_str(), *showCommand));
            if (result <= 32) return ctx.Fail(ShellStartError(result));
        }
        return 1;
    }

    try {
        Launch<Char> launch{ctx, program, parameters, directory, *showCommand, logon, wait};
        if constexpr (kIsWide<Char>) {
            Options& options = ctx.options;
            if (options.newConsoleOption && !(options.processCreationFlags & DETACHED_PROCESS))
                options.processCreationFlags |= CREATE_NEW_CONSOLE;
        }
        bool shellStarted = false;
        if (!Launched(launch, shellStarted)) {
            ctx.Fail(Error::WinExecFailed);
            if (ctx.options.errorMode != ErrorMode::Off) ExplainFailedStart(launch);
            return 0;
        }
        if (launch.shortcutProcessId) {
            if (wantProcessId) return static_cast<int32_t>(*launch.shortcutProcessId);
            return wantExitCode ? ctx.options.lastExitCode : 1;
        }
        const KernelHandle processHandle(launch.process.hProcess);
        const KernelHandle threadHandle(launch.process.hThread);
        if (processHandle) {
            if (ctx.options.inputIdleWaitMs != 0) WaitForInputIdle(processHandle.get(), ctx.options.inputIdleWaitMs);
            if (wait) ctx.options.lastExitCode = static_cast<int32_t>(WaitForProcessEnd(ctx, processHandle.get()));
        }
        if (wantProcessId) return shellStarted ? 1 : static_cast<int32_t>(launch.process.dwProcessId);
        return wantExitCode ? ctx.options.lastExitCode : 1;
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::NoMemory);
    }
}

template <class Char>
bool StoreRun(Call& call, int32_t result) {
    return call.ctx.Failed() ? false : call.Return(result);
}

// Run, RunWait and their Hide, Icon and Zoom forms.
template <class Char>
bool RunFamily(Call& call) {
    int32_t display = 2;
    bool wait = false;
    switch (call.keyword) {
        case Keyword::RunWait: wait = true; break;
        case Keyword::RunHideWait: wait = true; [[fallthrough]];
        case Keyword::RunHide: display = -1; break;
        case Keyword::RunIconWait: wait = true; [[fallthrough]];
        case Keyword::RunIcon: display = 1; break;
        case Keyword::RunZoomWait: wait = true; [[fallthrough]];
        case Keyword::RunZoom: display = 3; break;
        default: break;
    }
    return StoreRun<Char>(call, RunProgram<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), {}, display,
                                                 wait ? kWait : kNoWait, Keyword::RunShell));
}

template <class Char>
bool RunShell(Call& call) {
    return StoreRun<Char>(call, RunProgram<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), call.Text<Char>(3),
                                                 call.Int(4), call.Int(5), Keyword::RunShell));
}

template <class Char>
bool RunEnviron(Call& call) {
    return StoreRun<Char>(call, RunProgram<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), {}, call.Int(3),
                                                 call.Int(4), Keyword::RunShell));
}

bool RunWithLogon(Call& call) {
    if (!g_system.osWin2000OrLater) return call.Fail(Error::RunWithLogonUnsupported);
    const LogonRequest logon{std::wstring(call.Wide(6)), std::wstring(call.Wide(7)), std::wstring(call.Wide(8)),
                             static_cast<DWORD>(call.Int(9))};
    return StoreRun<wchar_t>(call, RunProgram<wchar_t>(call.ctx, call.Wide(1), call.Wide(2), call.Wide(3), call.Int(4),
                                                       call.Int(5), Keyword::RunWithLogon, &logon));
}

// The fourth argument has no meaning.
bool Print(Call& call) {
    return StoreRun<char>(call,
                          RunProgram<char>(call.ctx, call.Str(1), "", call.Str(2), call.Int(3), 0, Keyword::Print));
}

bool ShellExecuteBuiltin(Call& call) {
    const CStr file = call.Str(1);
    if (file.empty() || !ShellTakesFile<char>(file) || !ShellTakesTexts<char>(call.Str(2), call.Str(3)))
        return call.Fail(Error::ShellExecuteFailed);
    const CStr verb = call.Str(5);
    const intptr_t result = reinterpret_cast<intptr_t>(
        ShellExecuteA(call.ctx.host.window, verb.empty() ? nullptr : verb.c_str(), file.c_str(), call.Str(2).c_str(),
                      call.Str(3).c_str(), ShellShowCommand(call.Int(4))));
    return call.Return(result > 32);
}

const wchar_t* NullIfEmpty(CWStr text) { return text.empty() ? nullptr : text.c_str(); }

bool ShellExecuteWait(Call& call) {
    Context& ctx = call.ctx;
    const CWStr file = call.Wide(1);
    if (file.empty() || !ShellTakesFile<wchar_t>(file) || !ShellTakesTexts<wchar_t>(call.Wide(2), call.Wide(3)))
        return call.Fail(Error::ShellExecuteFailed);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ctx.host.window;
    info.lpVerb = NullIfEmpty(call.Wide(5));
    info.lpFile = file.c_str();
    info.lpParameters = NullIfEmpty(call.Wide(2));
    info.lpDirectory = NullIfEmpty(call.Wide(3));
    info.nShow = ShellShowCommand(call.Int(4));
    if (!ShellExecuteExW(&info)) {
        const DWORD error = GetLastError();
        if (error != 0) {
            std::wstring text(kLongestShellMessage + 1, 0);
            text.resize(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                                       static_cast<DWORD>(text.size()), nullptr));
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
            AppendErrorInfo(ctx, LoadMyStringW(ctx, Msg::WinExecErrorLabel) + L"\n\n    " + text);
        }
        return call.Fail(Error::WinExecFailed);
    }
    if (!info.hProcess) return call.Return(0);
    const KernelHandle process(info.hProcess);
    WaitForProcessEnd(ctx, process.get());
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kLaunchBuiltins = {
    {Keyword::Run, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunWait, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunHide, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunHideWait, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunIcon, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunIconWait, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunZoom, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunZoomWait, TAV_SYSTEM_TWINS(RunFamily)},
    {Keyword::RunShell, TAV_SYSTEM_TWINS(RunShell)},
    {Keyword::RunEnviron, TAV_SYSTEM_TWINS(RunEnviron)},
    {Keyword::RunWithLogon, RunWithLogon},
    // Documents and files, through the shell.
    {Keyword::Print, Print},
    {Keyword::ShellExecute, ShellExecuteBuiltin},
    {Keyword::ShellExecuteWait, NtOnly<ShellExecuteWait>},
};

}  // namespace tav
