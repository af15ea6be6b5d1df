// Running programs as scripts see them: AppExist and AppWaitClose wait for a program to appear or to end,
// TerminateApp closes a window or ends a process, and the two elevation built-ins ask about administrator rights.
#include "builtins/system/process_control.h"
#include "base/handles.h"
#include "builtins/system/privileges.h"
#include "builtins/system/process_search.h"
#include "builtins/system/process_start.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr int64_t kSearchPause = 500;
constexpr WPARAM kCloseCommand = 0x540;  // the system command that asks a program to quit
constexpr UINT kCloseMessage = WM_USER + 24;

enum AppSearchFlags : int32_t { kSessionFirst = 1, kById = 2 };

// The result of AppExist, or with `waitForEnd` of AppWaitClose.
int32_t AppExist(Context& ctx, CStr name, bool waitForEnd, int32_t flags, int32_t retries) {
    const bool session = flags & kSessionFirst;
    const bool byId = flags & kById;
    const int32_t searches = byId ? 1 : std::max(retries, 0) + 1;
    bool found = false;
    for (int32_t i = 0; i < searches && !found; ++i) {
        const int32_t id = FindProcessIdA(ctx, name, session, byId);
        if (id < 0) return 0;
        found = id > 0;
        if (!found) {
            WaitPumping(ctx, kSearchPause);
            if (ctx.run.abortFlag) return 0;
        }
    }
    if (!found) return 0;
    if (!waitForEnd) return 1;
    for (;;) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return 1;
        WaitPumping(ctx, kSearchPause);
        if (ctx.run.abortFlag) return 0;
        const int32_t id = FindProcessIdA(ctx, name, session, byId);
        if (id < 0) return 0;
        if (id == 0) return 1;
    }
}

bool AppExistBuiltin(Call& call) {
    return call.Return(
        AppExist(call.ctx, call.Str(1), call.keyword == Keyword::AppWaitClose, call.Int(2, 0), call.Int(3, 7)));
}

enum NameType : int32_t { kCloseCommandType = 0, kCloseMessageType = 1, kEndWindowProcess = 2, kEndProgram = 3 };

bool EndProcess(Context& ctx, DWORD processId) {
    // Without the privilege only our own user's processes can be ended; try anyway.
    if (g_system.osNtFamily) EnablePrivilege(ctx, "SeDebugPrivilege");
    const KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    return process && TerminateProcess(process.get(), 0);
}

}  // namespace

template <class Char>
int32_t TerminateApp(Context& ctx, CText<Char> name, int32_t nameType, int32_t flags) {
    if (nameType < 0 || nameType > kEndProgram) return ctx.Fail(Error::TerminateAppBadNameType);
    HWND window = nullptr;
    if (nameType != kEndProgram) {
        window = FindWindowByTitle<Char>(ctx, name, 0);
        if (!window || !IsWindow(window)) return ctx.Fail(Error::IntControlWindowNotFound);
    }
    if (nameType == kCloseCommandType || nameType == kCloseMessageType) {
        if (nameType == kCloseCommandType && window == ctx.host.mainWindow) {
            ctx.Fail(Error::Exit);  // the script's own window: the script ends as with Exit
            return 1;
        }
        if (nameType == kCloseCommandType) {
            SendMessageA(window, WM_SYSCOMMAND, kCloseCommand, 0);
        } else {
            SendMessageA(window, kCloseMessage, 0, 0);
        }
        PumpMessages(ctx);
        WaitPumping(ctx, kSearchPause);
        return !ctx.run.abortFlag && !IsWindow(window);
    }
    DWORD processId = 0;
    if (nameType == kEndWindowProcess) {
        GetWindowThreadProcessId(window, &processId);
    } else {
        int32_t found = 0;
        if constexpr (kIsWide<Char>) {
            found = FindProcessIdW(ctx, name, flags == 1);
        } else {
            found = FindProcessIdA(ctx, name, flags == 1, false);
        }
        if (found <= 0) return 0;
        processId = static_cast<DWORD>(found);
    }
    return processId != 0 && EndProcess(ctx, processId);
}

template int32_t TerminateApp(Context&, CText<char>, int32_t, int32_t);
template int32_t TerminateApp(Context&, CText<wchar_t>, int32_t, int32_t);

int32_t UacElevationLevel() {
    if (!g_system.osVistaOrLater) return 0;
    KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return 0;
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size)) return 0;
    return static_cast<int32_t>(type);
}

namespace {

template <class Char>
bool TerminateAppBuiltin(Call& call) {
    const int32_t result = TerminateApp<Char>(call.ctx, call.Text<Char>(1), call.Int(2), call.Int(3));
    if (call.ctx.Failed()) {
        if (call.ctx.error.number == Error::Exit) call.Return(result);
        return false;
    }
    return call.Return(result);
}

bool UacElevationLevelBuiltin(Call& call) { return call.Return(UacElevationLevel()); }

// Starts the program suspended to learn whether Windows would ask for elevation, and ends it at once.
bool UacExePromptTest(Call& call) {
    if (!g_system.osVistaOrLater) return call.Return(-1);
    std::wstring commandLine(call.Wide(1));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return call.Return(GetLastError() == kErrorElevationRequired ? 1 : -1);
    const KernelHandle processHandle(process.hProcess);
    const KernelHandle threadHandle(process.hThread);
    if (process.dwProcessId != 0) {
        const KernelHandle ending(OpenProcess(PROCESS_TERMINATE, FALSE, process.dwProcessId));
        if (ending) TerminateProcess(ending.get(), 0);
    }
    return call.Return(0);
}

}  // namespace

extern const BuiltinTable kProcessBuiltins = {
    {Keyword::AppExist, AppExistBuiltin},
    {Keyword::AppWaitClose, AppExistBuiltin},
    {Keyword::TerminateApp, TAV_SYSTEM_TWINS(TerminateAppBuiltin)},
    {Keyword::UacElevationLevel, UacElevationLevelBuiltin},
    {Keyword::UacExePromptTest, UacExePromptTest},
};

}  // namespace tav
