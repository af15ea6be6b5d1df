// The IntControl requests that reach the system: a move at the next restart, the clock, broadcasts and the power of
// the machine. Those that end the session are never run by the tests.
#include "base/calendar.h"
#include "base/paths.h"
#include "builtins/system/privileges.h"
#include "builtins/system/system_info.h"
#include "host/int_control.h"

namespace tav {
namespace {

constexpr DWORD kShutdownReason = 0x80040001;  // planned, application, maintenance
constexpr UINT kBroadcastTimeout = 5000;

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
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, 0, reinterpret_cast<LPARAM>(r.p[2].c_str()), SMTO_ABORTIFHUNG,
                        kBroadcastTimeout, &result);
    r.answer = LongToString(static_cast<int32_t>(result));
    return true;
}

}  // namespace

bool MoveAtRestart(IntRequest& r) {
    Context& ctx = r.ctx;
    const auto source = LocateFile<wchar_t>(Widen(r.p[1], ctx.options.codePage));
    if (!source) return ctx.Fail(Error::DelayedMoveSourceNotFound);
    std::wstring target;
    if (!r.p[2].empty()) {
        target = ExpandFullPath<wchar_t>(Widen(r.p[2], ctx.options.codePage));
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (LastChar(target) == L'\\' ||
            (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
            target = WithTrailingBackslash(target) + std::wstring(FileNameOf(*source));
        }
        if (!IsAbsolutePath(target) || FileNameOf(target).empty()) return ctx.Fail(Error::DelayedMoveBadTarget);
        if (!SameVolume(*source, target)) return ctx.Fail(Error::DelayedMoveOtherDrive);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ULARGE_INTEGER room{};
        const std::wstring directory(DirectoryOf(target));
        if (GetFileAttributesExW(source->c_str(), GetFileExInfoStandard, &data) &&
            GetDiskFreeSpaceExW(directory.c_str(), &room, nullptr, nullptr) &&
            room.QuadPart < (static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow)) {
            return ctx.Fail(Error::FileMoveNoRoom);
        }
    }
    const wchar_t* to = target.empty() ? nullptr : target.c_str();
    if (MoveFileExW(source->c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
        r.answer = "1";
    } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED && to &&
               MoveFileExW(source->c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        r.answer = "2";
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
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(time->year);
    local.wMonth = static_cast<WORD>(time->month);
    local.wDay = static_cast<WORD>(time->day);
    local.wHour = static_cast<WORD>(time->hour);
    local.wMinute = static_cast<WORD>(time->minute);
    local.wSecond = static_cast<WORD>(time->second);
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

bool Wow64Redirection(IntRequest& r) {
    r.answer = LongToString(Wow64FsRedirection(r.p[1], r.n[2]));
    return true;
}

}  // namespace tav
