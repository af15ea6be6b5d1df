#include "builtins/files/launch.h"

#include "base/handles.h"
#include "builtins/files/shell_link.h"
#include "engine/message_pump.h"

namespace tav {

DWORD WaitForProcessEnd(Context& ctx, HANDLE process) {
    constexpr DWORD kPauseAfterPump = 20;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1) break;  // ended, or the handle cannot be waited on
        PumpMessages(ctx);
        if (ctx.run.abortFlag) break;
        Sleep(kPauseAfterPump);
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

template <class Char>
DWORD LaunchProgram(Context& ctx, TextView<Char> commandLine, TextView<Char> directory, int show, bool wait,
                    DWORD* processId) {
    ctx.options.lastExitCode = 99999;
    if (show != 0) PlayEventSound(ctx, "StartProgram");
    TAV_AW_TYPE(STARTUPINFO) startup{};
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    const Text<Char> workingDirectory(directory);
    Text<Char> command(commandLine);
    if (!StartCommandLine<Char>(ctx, command.data(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
                                ctx.options.processCreationFlags, startup, process)) {
        return GetLastError();
    }
    const KernelHandle processHandle(process.hProcess), thread(process.hThread);
    if (processId) *processId = process.dwProcessId;
    if (ctx.options.inputIdleWaitMs != 0) WaitForInputIdle(process.hProcess, ctx.options.inputIdleWaitMs);
    if (wait) ctx.options.lastExitCode = static_cast<int32_t>(WaitForProcessEnd(ctx, process.hProcess));
    return 0;
}

template <class Char>
ShortcutRun<Char> RunShortcut(Context& ctx, TextView<Char> link, TextView<Char> parameters, TextView<Char> directory,
                              bool wait, DWORD* processId) {
    ShortcutRun<Char> run;
    Text<Char> target, arguments, workingDirectory;
    int show = SW_SHOWNORMAL;
    {
        ShellLink shortcut;
        if (shortcut.Create(ShellLink::Kind::File) != Error::None ||
            !shortcut.Load(ToWidth<wchar_t>(link, ctx.options.codePage))) {
            return run;
        }
        const auto text = [&](std::string narrow) { return ToWidth<Char>(narrow, ctx.options.codePage); };
        target = text(LinkText([&](char* buffer, int size) { return shortcut->GetPath(buffer, size, nullptr, 0); }));
        if (target.empty()) return run;
        arguments = text(LinkText([&](char* buffer, int size) { return shortcut->GetArguments(buffer, size); }));
        workingDirectory =
            text(LinkText([&](char* buffer, int size) { return shortcut->GetWorkingDirectory(buffer, size); }));
        if (FAILED(shortcut->GetShowCmd(&show))) show = SW_SHOWNORMAL;
    }
    if (arguments.empty()) arguments = parameters;
    if (workingDirectory.empty()) workingDirectory = directory;
    // Quoted, or "C:\Program Files\x.exe" could start C:\Program.exe.
    run.commandLine = TAV_TEXT("\"") + target + TAV_TEXT("\"");
    if (!arguments.empty()) run.commandLine += TAV_TEXT(" ") + arguments;
    run.result =
        static_cast<int32_t>(LaunchProgram<Char>(ctx, run.commandLine, workingDirectory, show, wait, processId));
    return run;
}

template DWORD LaunchProgram(Context&, std::string_view, std::string_view, int, bool, DWORD*);
template DWORD LaunchProgram(Context&, std::wstring_view, std::wstring_view, int, bool, DWORD*);
template ShortcutRun<char> RunShortcut(Context&, std::string_view, std::string_view, std::string_view, bool, DWORD*);
template ShortcutRun<wchar_t> RunShortcut(Context&, std::wstring_view, std::wstring_view, std::wstring_view, bool,
                                          DWORD*);

}  // namespace tav
