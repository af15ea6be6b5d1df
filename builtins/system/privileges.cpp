#include "builtins/system/privileges.h"

#include "base/handles.h"
#include "engine/messages.h"

namespace tav {

bool EnablePrivilege(Context& ctx, const char* privilege) {
    TOKEN_PRIVILEGES wanted{1, {{{}, SE_PRIVILEGE_ENABLED}}};
    if (!LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid)) return false;
    KernelHandle token;
    if (ctx.host.runAsToken) {
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES, TRUE, token.out())) {
            ReportApiError(ctx, GetLastError(), "OpenThreadToken", false);
            return false;
        }
    } else if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.out())) {
        ReportApiError(ctx, GetLastError(), "OpenProcessToken", false);
        return false;
    }
    if (!AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr)) {
        ReportApiError(ctx, GetLastError(), "AdjustTokenPrivileges", false);
        return false;
    }
    // Success that enabled nothing: the token does not hold the privilege.
    return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

}  // namespace tav
