// The IntControl requests that reach the system: a move at the next restart, the clock, broadcasts and the power of
// the machine. Those that end the session are never run by the tests.
#include "base/paths.h"
#include "base/system_time.h"
#include "builtins/files/name_mask.h"
#include "builtins/files/transfer.h"
#include "builtins/system/code_signing.h"
#include "builtins/system/privileges.h"
#include "builtins/system/system_info.h"
#include "host/int_control.h"

namespace tav {
namespace {

constexpr DWORD kShutdownReason = 0x80040001;  // planned, application, maintenance

bool SameVolume(std::wstring_view a, std::wstring_view b) {
    const auto root = [](std::wstring_view path) {
        if (!IsNetworkPath(path)) return std::wstring(path.substr(0, 2));
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring_view::npos ? server : path.find(L'\\', server + 1);
        return std::wstring(path.substr(0, share));
    };
    return EqualsNoCase(root(a), root(b));
}

bool EndSession(IntRequest& r, UINT how) {
    Context& ctx = r.ctx;
    if (how != EWX_LOGOFF && g_system.osNtFamily && !EnablePrivilege(ctx, SE_SHUTDOWN_NAME)) {
        return ctx.Fail(Error::ShutdownPrivilegeRefused);
    }
    r.answer = "0";
    if (!ExitWindowsEx(how | (r.n[2] ? EWX_FORCE : 0), kShutdownReason)) return true;
    return ctx.Fail(Error::Stopped);
}

bool Broadcast(IntRequest& r, UINT message) {
    HWND window = IntToPointer<HWND>(r.n[1]);
    if (r.n[1] == -1 || r.n[1] == 0xFFFF) {
        window = HWND_BROADCAST;
    } else if (!IsWindow(window)) {
        return r.ctx.Fail(Error::IntControlWindowNotFound);
    }
    const LRESULT answer = SendUnlessHung(window, message, 0, reinterpret_cast<LPARAM>(r.p[2].c_str()));
    r.answer = LongToString(static_cast<int32_t>(answer));
    return true;
}

}  // namespace

bool MoveAtRestart(IntRequest& r) {
    Context& ctx = r.ctx;
    const auto source = LocateFile<wchar_t>(Widen(r.p[1], ctx.options.codePage));
    if (!source) return ctx.Fail(Error::DelayedMoveSourceNotFound);
    std::optional<std::wstring> target;
    if (!r.p[2].empty()) {
        // The target is built as FileMove builds it.
        const auto mask = MakeTargetMask(ctx, Widen(r.p[2], ctx.options.codePage));
        if (mask) target = MapFileNameToMask(ctx, *source, *mask);
        if (!target) {
            ctx.ClearError();
            return ctx.Fail(Error::DelayedMoveBadTarget);
        }
        if (!SameVolume(*source, ExpandFullPath<wchar_t>(*target))) return ctx.Fail(Error::DelayedMoveOtherDrive);
        if (!CheckTargetSpace(ctx, *source, *target, false)) return ctx.FailUnlessFailed(Error::FileMoveNoRoom);
    }
    const wchar_t* to = target ? target->c_str() : nullptr;
    if (MoveFileExW(source->c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
        r.answer = "1";
    } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED && to) {
        // Without the delayed move the file moves at once.
        r.answer = FileCopyMoveAppend(ctx, Keyword::FileMove, *source, *target, false) ? "2" : "0";
        ctx.ClearError();
    } else {
        r.answer = "0";
    }
    return true;
}

bool ScreenSaverRunning(IntRequest& r) {
    r.answer = "0";
    if (r.n[1] != 0 && r.n[1] != 1) return true;
    BOOL old = FALSE;
    r.answer = LongToString(SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, r.n[1], &old, 0));
    return true;
}

bool SetTime(IntRequest& r) {
    Context& ctx = r.ctx;
    const auto time = ParseYmdHms(r.p[1], YmdMode::DateTime, true);
    if (!time) return ctx.Fail(Error::SetTimeBadTime);
    if (g_system.osNtFamily && !EnablePrivilege(ctx, SE_SYSTEMTIME_NAME)) return ctx.Fail(Error::PrivilegeRefused);
    const SYSTEMTIME local = SystemTimeOf(*time);
    // The second call sees the daylight-saving state that the first has brought.
    SetLocalTime(&local);
    r.answer = LongToString(SetLocalTime(&local));
    return true;
}

bool BroadcastIniChange(IntRequest& r) { return Broadcast(r, WM_WININICHANGE); }

bool BroadcastDeviceChange(IntRequest& r) {
    if (r.p[2].empty()) return r.ctx.Fail(Error::DeviceNameMissing);
    return Broadcast(r, WM_DEVMODECHANGE);
}

bool LogOff(IntRequest& r) { return EndSession(r, EWX_LOGOFF); }

bool Restart(IntRequest& r) { return EndSession(r, EWX_REBOOT); }

bool ShutDown(IntRequest& r) { return EndSession(r, EWX_SHUTDOWN | (r.n[3] == 0 || r.n[3] == 2 ? EWX_POWEROFF : 0)); }

bool PowerState(IntRequest& r) {
    Context& ctx = r.ctx;
    if (g_system.osNtFamily && !EnablePrivilege(ctx, SE_SHUTDOWN_NAME)) return ctx.Fail(Error::PrivilegeRefused);
    r.answer = LongToString(SetSystemPowerState(r.n[1], r.n[2]));
    return true;
}

bool CodeSigning(IntRequest& r) {
    Context& ctx = r.ctx;
    r.answer = "0";
    int32_t result = 0;
    switch (r.n[1]) {
        case 0: result = SignFileCryptUI(ctx, r.p[2]); break;
        case 1: {
            const auto certificate = GetSignerCertificate(ctx, r.p[2]);
            if (certificate) {
                r.answer = *certificate;
                return true;
            }
            break;
        }
        case 2: result = SetCertFriendlyName(ctx, r.p[2], r.p[3]); break;
        case 3:
            if (!g_system.osWin8OrLater) return ctx.Fail(Error::NotOnThisPlatform);
            result = SignFileSignerEx(ctx, r.p[2]);
            break;
        default: return ctx.Fail(Error::InvalidRequest);
    }
    if (result == 0) return ctx.FailUnlessFailed(Error::FunctionFailed);
    r.answer = LongToString(result);
    return true;
}

bool Wow64Redirection(IntRequest& r) {
    r.answer = LongToString(Wow64FsRedirection(r.p[1], r.n[2]));
    return true;
}

}  // namespace tav
