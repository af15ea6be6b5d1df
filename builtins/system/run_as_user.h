// Acting as another Windows user: a primary token in the context, with which every program starts. Logging a user
// on impersonates it on the host's thread, may load its profile hive under HKEY_USERS, and may let its logon SID use
// the interactive window station and desktop, so that its programs can show windows. The hive and those grants
// outlive the revert.
#pragma once

#include <optional>

#include "engine/context.h"

namespace tav {

enum RunAsOption : uint32_t {
    kRunAsOnUserDesktop = 1,  // grant the desktop and start programs on "winsta0\default" in a new console
    kRunAsLoadsProfile = 2,
};

// What the host's user-token request does. A token replaces the one set before (which is not closed) and saves the
// process window station; a null token closes the set one and gives the saved window station back.
void SetRunAsUser(Context& ctx, HANDLE token, uint32_t options);

// A non-empty user logs on and impersonates; an empty user reverts. Failures are recorded in the settings file.
template <class Char>
bool ImpersonateUser(Context& ctx, CText<Char> domain, CText<Char> user, CText<Char> password, DWORD logonType,
                     uint32_t options);

// A SID block of the process heap.
struct SidBlock {
    SidBlock() = default;
    SidBlock(SidBlock&& other) noexcept : sid(std::exchange(other.sid, nullptr)) {}
    ~SidBlock() {
        if (sid) HeapFree(GetProcessHeap(), 0, sid);
    }
    PSID sid = nullptr;
};

std::optional<SidBlock> ObtainUserSid(Context& ctx, HANDLE token);
// The logon SID of the token; nothing for a token without a logon session.
std::optional<SidBlock> ObtainLoginSid(Context& ctx, HANDLE token);
// A copy of the first group that marks a logon session; nothing when there is none.
std::optional<SidBlock> LogonSidOf(Context& ctx, const TOKEN_GROUPS& groups);

// "S-1-5-21-...", or nothing when it does not fit in `outputSize` characters with its terminator.
template <class Char>
std::optional<Text<Char>> ConvertMySidToText(Context& ctx, PSID sid, size_t outputSize);

// The profile hive file of the user of that SID text.
template <class Char>
std::optional<Text<Char>> GetProfileHivePath(Context& ctx, CText<Char> sidText, size_t outputSize);

// Let the SID use the window station, and the desktop. An object without a DACL (open to everyone) stays so.
bool AddTheAceWindowStation(Context& ctx, HWINSTA station, PSID sid);
bool AddTheAceDesktop(Context& ctx, HDESK desktop, PSID sid);

}  // namespace tav
