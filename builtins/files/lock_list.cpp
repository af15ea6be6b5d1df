// FileLockItemize: the processes that hold a file open.
#include "builtins/files/lock_list.h"

#include <vector>

#include "base/number_text.h"
#include "base/paths.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr DWORD kLongestImageName = 259;

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The process's image path, or else the name the Restart Manager gave it; nothing when the process is not the one
// that was listed (gone, or its id reused) or cannot be opened.
std::optional<std::wstring> HolderName(const RestartManagerState& manager, const RM_PROCESS_INFO& holder) {
    const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder.Process.dwProcessId));
    FILETIME created, exited, kernel, user;
    if (!process || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user) ||
        !SameTime(created, holder.Process.ProcessStartTime)) {
        return std::nullopt;
    }
    wchar_t image[kLongestImageName + 1];
    DWORD length = kLongestImageName;
    if (manager.queryImageName && manager.queryImageName(process.get(), 0, image, &length))
        return std::wstring(image, length);
    return std::wstring(holder.strAppName);
}

bool Failed(Call& call, DWORD code) {
    ReportSystemError(call.ctx, code, "FileLockItemize");
    return call.Fail(Error::FunctionFailed);
}

bool FileLockItemize(Call& call) {
    Context& ctx = call.ctx;
    if (g_system.major < 6) return call.Fail(Error::NotInThisWindowsVersion);
    const RestartManagerState& manager = *ctx.restartManager;
    if (!manager.loaded) return call.Fail(Error::NotInThisWindowsVersion);
    const auto file = LocateFile(call.Wide(1));
    if (!file) {
        const bool report = StringToLong(call.Str(2)) != 0;
        return report ? call.Fail(Error::FileNotFound) : call.Return(std::wstring_view());
    }

    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    if (const DWORD code = manager.startSession(&session, 0, key); code != ERROR_SUCCESS) return Failed(call, code);
    const wchar_t* resources[] = {file->c_str()};
    if (const DWORD code = manager.registerResources(session, 1, resources, 0, nullptr, 0, nullptr);
        code != ERROR_SUCCESS) {
        manager.endSession(session);
        return Failed(call, code);
    }
    std::vector<RM_PROCESS_INFO> holders(4);
    DWORD code;
    for (;;) {
        UINT needed = 0, count = static_cast<UINT>(holders.size());
        DWORD reasons = 0;
        code = manager.getList(session, &needed, &count, holders.data(), &reasons);
        if (code == ERROR_MORE_DATA && needed > holders.size()) {
            holders.resize(needed);
            continue;
        }
        holders.resize(code == ERROR_SUCCESS ? count : 0);
        break;
    }
    std::wstring list;
    if (code == ERROR_SUCCESS) {
        for (const RM_PROCESS_INFO& holder : holders) {
            const auto name = HolderName(manager, holder);
            if (!name) continue;
            if (!list.empty()) list += ctx.options.fileListDelimiterW;
            list += *name;
        }
    }
    const DWORD ended = manager.endSession(session);
    if (code != ERROR_SUCCESS) return Failed(call, code);
    if (ended != ERROR_SUCCESS) return Failed(call, ended);
    return call.Return(std::wstring_view(list));
}

}  // namespace

RestartManagerState::RestartManagerState() {
    QuietSystemErrors quiet;
    library = LoadSystemLibrary(L"Rstrtmgr.dll");
    startSession = FindProc<decltype(startSession)>(library.get(), "RmStartSession");
    registerResources = FindProc<decltype(registerResources)>(library.get(), "RmRegisterResources");
    getList = FindProc<decltype(getList)>(library.get(), "RmGetList");
    endSession = FindProc<decltype(endSession)>(library.get(), "RmEndSession");
    queryImageName = FindProc<decltype(queryImageName)>(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameW");
    loaded = startSession && registerResources && getList && endSession && queryImageName;
}

extern const BuiltinTable kLockListBuiltins = {
    {Keyword::FileLockItemize, FileLockItemize},
};

}  // namespace tav
