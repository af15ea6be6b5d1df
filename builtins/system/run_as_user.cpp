#include "builtins/system/run_as_user.h"

#include <vector>

#include "base/handles.h"
#include "builtins/system/launch_lookup.h"
#include "builtins/system/privileges.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr DWORD kWindowStationAccess = READ_CONTROL | WRITE_DAC;
constexpr DWORD kDesktopAccess = READ_CONTROL | WRITE_DAC | DESKTOP_WRITEOBJECTS | DESKTOP_READOBJECTS;
constexpr DWORD kGenericAll = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
constexpr DWORD kWindowStationAll = 0xF037F;  // WINSTA_ALL_ACCESS and STANDARD_RIGHTS_REQUIRED
constexpr DWORD kDesktopAll = 0xF01FF;        // every desktop right and STANDARD_RIGHTS_REQUIRED
constexpr size_t kSidTextSize = 256;
constexpr char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

// A zeroed block of the process heap.
class HeapBlock : Pinned {
public:
    explicit HeapBlock(size_t size) : data_(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)) {}
    ~HeapBlock() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    explicit operator bool() const { return data_ != nullptr; }
    template <class T = void>
    T* get() const {
        return static_cast<T*>(data_);
    }

private:
    void* data_;
};

bool Report(Context& ctx, DWORD code, std::string_view step) {
    ReportApiError(ctx, code, step, true);
    return false;
}

std::optional<SidBlock> CopySidBlock(Context& ctx, PSID sid, const std::string& prefix) {
    const DWORD length = GetLengthSid(sid);
    SidBlock copy;
    copy.sid = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length);
    if (!copy.sid) return Report(ctx, 0, prefix + "HeapAlloc (2)"), std::nullopt;
    if (!CopySid(length, copy.sid, sid)) return Report(ctx, GetLastError(), prefix + "CopySid"), std::nullopt;
    return copy;
}

// The token information of a class, in a block of its own size. `sizeStep` and `readStep` name the two calls.
std::optional<std::vector<BYTE>> TokenInformation(Context& ctx, HANDLE token, TOKEN_INFORMATION_CLASS type,
                                                  const std::string& sizeStep, const std::string& allocStep,
                                                  const std::string& readStep) {
    DWORD size = 0;
    if (GetTokenInformation(token, type, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        Report(ctx, GetLastError(), sizeStep);
        return std::nullopt;
    }
    std::vector<BYTE> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        Report(ctx, 0, allocStep);
        return std::nullopt;
    }
    if (!GetTokenInformation(token, type, block.data(), size, &size)) {
        Report(ctx, GetLastError(), readStep);
        return std::nullopt;
    }
    return block;
}

// The new ACL: the old one's ACEs in their order, then room for `extra` bytes of new ones.
struct DaclCopy {
    std::unique_ptr<HeapBlock> oldDescriptor;
    std::unique_ptr<HeapBlock> newDescriptor;
    std::unique_ptr<HeapBlock> acl;
    bool open = false;  // the object has no DACL: everyone may use it
};

std::optional<DaclCopy> CopyDacl(Context& ctx, HANDLE object, DWORD extra, const std::string& prefix,
                                 const char* addStep) {
    SECURITY_INFORMATION information = DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    if (GetUserObjectSecurity(object, &information, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return Report(ctx, GetLastError(), prefix + "GetUserObjectSecurity (2)"), std::nullopt;
    }
    DaclCopy copy;
    copy.oldDescriptor = std::make_unique<HeapBlock>(needed);
    if (!*copy.oldDescriptor) return Report(ctx, 0, prefix + "HeapAlloc (1)"), std::nullopt;
    copy.newDescriptor = std::make_unique<HeapBlock>(needed);
    if (!*copy.newDescriptor) return Report(ctx, 0, prefix + "HeapAlloc (2)"), std::nullopt;
    const auto oldDescriptor = copy.oldDescriptor->get<SECURITY_DESCRIPTOR>();
    if (!GetUserObjectSecurity(object, &information, oldDescriptor, needed, &needed))
        return Report(ctx, GetLastError(), prefix + "GetUserObjectSecurity (1)"), std::nullopt;
    if (!InitializeSecurityDescriptor(copy.newDescriptor->get(), SECURITY_DESCRIPTOR_REVISION))
        return Report(ctx, GetLastError(), prefix + "InitializeSecurityDescriptor"), std::nullopt;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* oldAcl = nullptr;
    if (!GetSecurityDescriptorDacl(oldDescriptor, &present, &oldAcl, &defaulted))
        return Report(ctx, GetLastError(), prefix + "GetSecurityDescriptorDacl"), std::nullopt;
    // A null DACL lets everyone in; a DACL of the new ACEs alone would shut everyone else out.
    if (!present || !oldAcl) {
        copy.open = true;
        return copy;
    }
    ACL_SIZE_INFORMATION sizes{};
    if (!GetAclInformation(oldAcl, &sizes, sizeof sizes, AclSizeInformation))
        return Report(ctx, GetLastError(), prefix + "GetAclInformation"), std::nullopt;
    const DWORD aclSize = sizes.AclBytesInUse + extra;
    copy.acl = std::make_unique<HeapBlock>(aclSize);
    if (!*copy.acl) return Report(ctx, 0, prefix + "HeapAlloc (3)"), std::nullopt;
    ACL* acl = copy.acl->get<ACL>();
    if (!InitializeAcl(acl, aclSize, ACL_REVISION))
        return Report(ctx, GetLastError(), prefix + "InitializeAcl"), std::nullopt;
    for (DWORD i = 0; i < sizes.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(oldAcl, i, &ace)) return Report(ctx, GetLastError(), prefix + "GetAce"), std::nullopt;
        if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, reinterpret_cast<ACE_HEADER*>(ace)->AceSize))
            return Report(ctx, GetLastError(), prefix + addStep), std::nullopt;
    }
    return copy;
}

bool WriteDacl(Context& ctx, HANDLE object, DaclCopy& copy, const std::string& prefix) {
    const auto descriptor = copy.newDescriptor->get<SECURITY_DESCRIPTOR>();
    if (!SetSecurityDescriptorDacl(descriptor, TRUE, copy.acl->get<ACL>(), FALSE))
        return Report(ctx, GetLastError(), prefix + "SetSecurityDescriptorDacl");
    SECURITY_INFORMATION information = DACL_SECURITY_INFORMATION;
    if (!SetUserObjectSecurity(object, &information, descriptor))
        return Report(ctx, GetLastError(), prefix + "SetUserObjectSecurity");
    return true;
}

bool AddAllowedAce(Context& ctx, ACL* acl, BYTE flags, DWORD mask, PSID sid, const std::string& prefix,
                   const char* copyStep, const char* addStep) {
    const DWORD sidLength = GetLengthSid(sid);
    const DWORD size = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidLength;
    HeapBlock block(size);
    if (!block) return Report(ctx, 0, prefix + "HeapAlloc (4)");
    auto* ace = block.get<ACCESS_ALLOWED_ACE>();
    ace->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
    ace->Header.AceFlags = flags;
    ace->Header.AceSize = static_cast<WORD>(size);
    ace->Mask = mask;
    if (!CopySid(sidLength, &ace->SidStart, sid)) return Report(ctx, GetLastError(), prefix + copyStep);
    if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, size)) return Report(ctx, GetLastError(), prefix + addStep);
    return true;
}

bool GrantLogonSidAccess(Context& ctx, HANDLE token) {
    const HWINSTA saved = GetProcessWindowStation();
    if (!saved) return Report(ctx, GetLastError(), "GetProcessWindowStation");
    const Owned<HWINSTA, CloseWindowStation> station(OpenWindowStationA("winsta0", FALSE, kWindowStationAccess));
    if (!station) return Report(ctx, GetLastError(), "OpenWindowStation");
    if (!SetProcessWindowStation(station.get())) return Report(ctx, GetLastError(), "SetProcessWindowStation");
    const auto restore = ScopeExit([&] { SetProcessWindowStation(saved); });
    const Owned<HDESK, CloseDesktop> desktop(OpenDesktopA("default", 0, FALSE, kDesktopAccess));
    if (!desktop) return Report(ctx, GetLastError(), "OpenDesktop");
    const auto sid = ObtainLoginSid(ctx, token);
    return sid && AddTheAceWindowStation(ctx, station.get(), sid->sid) &&
           AddTheAceDesktop(ctx, desktop.get(), sid->sid);
}

template <class Char>
bool LoadUserHive(Context& ctx, const Text<Char>& subkey, const Text<Char>& file) {
    const LONG status = TAV_AW(RegLoadKey)(HKEY_USERS, subkey.c_str(), file.c_str());
    if (status == ERROR_SUCCESS || status == ERROR_SHARING_VIOLATION) return true;
    return Report(ctx, status, kIsWide<Char> ? "RegLoadKeyW" : "RegLoadKey");
}

template <class Char>
bool LoadProfileHive(Context& ctx, HANDLE token) {
    const auto sid = ObtainUserSid(ctx, token);
    if (!sid) return false;
    const auto text = ConvertMySidToText<Char>(ctx, sid->sid, kSidTextSize);
    if (!text) return false;
    const auto hive = GetProfileHivePath<Char>(ctx, *text, kSidTextSize);
    return hive && EnablePrivilege(ctx, "SeRestorePrivilege") && LoadUserHive<Char>(ctx, *text, *hive);
}

}  // namespace

void SetRunAsUser(Context& ctx, HANDLE token, uint32_t options) {
    HostBinding& host = ctx.host;
    if (token) {
        if (!host.savedWindowStation) host.savedWindowStation = GetProcessWindowStation();
        host.runAsToken = token;
        host.runAsOptions = options;
        return;
    }
    if (host.savedWindowStation) SetProcessWindowStation(host.savedWindowStation);
    if (host.runAsToken) CloseHandle(host.runAsToken);
    host.runAsToken = nullptr;
    host.runAsOptions = 0;
    host.savedWindowStation = nullptr;
}

template <class Char>
bool ImpersonateUser(Context& ctx, CText<Char> domain, CText<Char> user, CText<Char> password, DWORD logonType,
                     uint32_t options) {
    if (user.empty()) {
        RevertToSelf();
        SetRunAsUser(ctx, nullptr, 0);
        return true;
    }
    if (logonType < LOGON32_LOGON_INTERACTIVE || logonType > LOGON32_LOGON_SERVICE) return false;
    KernelHandle token;
    if (!TAV_AW(LogonUser)(user.c_str(), domain.c_str(), password.c_str(), logonType, LOGON32_PROVIDER_DEFAULT,
                           token.out()))
        return Report(ctx, GetLastError(), kIsWide<Char> ? "LogonUserW" : "LogonUser");
    if ((options & kRunAsLoadsProfile) && !LoadProfileHive<Char>(ctx, token.get())) return false;
    if (!ImpersonateLoggedOnUser(token.get())) return Report(ctx, GetLastError(), "ImpersonateLoggedOnUser");
    const HANDLE installed = token.release();
    SetRunAsUser(ctx, installed, options);
    return !(options & kRunAsOnUserDesktop) || GrantLogonSidAccess(ctx, installed);
}

template bool ImpersonateUser(Context&, CText<char>, CText<char>, CText<char>, DWORD, uint32_t);
template bool ImpersonateUser(Context&, CText<wchar_t>, CText<wchar_t>, CText<wchar_t>, DWORD, uint32_t);

std::optional<SidBlock> ObtainUserSid(Context& ctx, HANDLE token) {
    const std::string prefix = "ObtainUserSid: ";
    const auto block = TokenInformation(ctx, token, TokenUser, prefix + "GetTokenInformation (2)",
                                        prefix + "HeapAlloc (1)", prefix + "GetTokenInformation (1)");
    if (!block) return std::nullopt;
    return CopySidBlock(ctx, reinterpret_cast<const TOKEN_USER*>(block->data())->User.Sid, prefix);
}

std::optional<SidBlock> ObtainLoginSid(Context& ctx, HANDLE token) {
    const std::string prefix = "ObtainLoginSid: ";
    const auto block = TokenInformation(ctx, token, TokenGroups, prefix + "GetTokenInformation (1)",
                                        prefix + "HeapAlloc (1)", prefix + "GetTokenInformation (2)");
    if (!block) return std::nullopt;
    return LogonSidOf(ctx, *reinterpret_cast<const TOKEN_GROUPS*>(block->data()));
}

std::optional<SidBlock> LogonSidOf(Context& ctx, const TOKEN_GROUPS& groups) {
    for (DWORD i = 0; i < groups.GroupCount; ++i) {
        if ((groups.Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID)
            return CopySidBlock(ctx, groups.Groups[i].Sid, "ObtainLoginSid: ");
    }
    // Without a logon session its programs could not be let onto the desktop: the log-on fails.
    return std::nullopt;
}

template <class Char>
std::optional<Text<Char>> ConvertMySidToText(Context& ctx, PSID sid, size_t outputSize) {
    if (outputSize == 0) return std::nullopt;
    if (!IsValidSid(sid)) return Report(ctx, GetLastError(), "IsValidSid() : ConvertMySidToText()"), std::nullopt;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    const DWORD count = *GetSidSubAuthorityCount(sid);
    if (outputSize <= 28 + 12 * static_cast<size_t>(count)) return std::nullopt;
    std::string text = Format("S-%lu-", static_cast<unsigned long>(SID_REVISION));
    const BYTE* value = authority->Value;
    if (value[0] != 0 || value[1] != 0) {
        text += Format("0x%02hx%02hx%02hx%02hx%02hx%02hx", static_cast<unsigned short>(value[0]),
                       static_cast<unsigned short>(value[1]), static_cast<unsigned short>(value[2]),
                       static_cast<unsigned short>(value[3]), static_cast<unsigned short>(value[4]),
                       static_cast<unsigned short>(value[5]));
    } else {
        const unsigned long low = static_cast<unsigned long>(value[5]) | static_cast<unsigned long>(value[4]) << 8 |
                                  static_cast<unsigned long>(value[3]) << 16 |
                                  static_cast<unsigned long>(value[2]) << 24;
        text += Format("%lu", low);
    }
    for (DWORD i = 0; i < count; ++i) text += Format("-%lu", static_cast<unsigned long>(*GetSidSubAuthority(sid, i)));
    return ToWidth<Char>(text);
}

template std::optional<Text<char>> ConvertMySidToText(Context&, PSID, size_t);
template std::optional<Text<wchar_t>> ConvertMySidToText(Context&, PSID, size_t);

template <class Char>
std::optional<Text<Char>> GetProfileHivePath(Context& ctx, CText<Char> sidText, size_t outputSize) {
    const Text<Char> keyName = ToWidth<Char>(std::string_view(kProfileList)) + Text<Char>(sidText);
    RegistryKey key;
    LONG status = TAV_AW(RegOpenKeyEx)(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, key.out());
    if (status != ERROR_SUCCESS) return Report(ctx, status, "RegOpenKeyEx"), std::nullopt;
    Text<Char> stored(outputSize, 0);
    DWORD size = static_cast<DWORD>(stored.size() * sizeof(Char));
    const Char valueName[] = {'P', 'r', 'o', 'f', 'i', 'l', 'e', 'I', 'm', 'a', 'g', 'e', 'P', 'a', 't', 'h', 0};
    status =
        TAV_AW(RegQueryValueEx)(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(stored.data()), &size);
    if (status != ERROR_SUCCESS) return Report(ctx, status, "RegQueryValueEx"), std::nullopt;
    stored.resize(std::min<size_t>(size / sizeof(Char), stored.size()));
    stored.resize(std::min(stored.find(Char(0)), stored.size()));
    Text<Char> path(outputSize, 0);
    const DWORD expanded =
        TAV_AW(ExpandEnvironmentStrings)(stored.c_str(), path.data(), static_cast<DWORD>(path.size()));
    if (expanded == 0 || expanded > path.size())
        return Report(ctx, expanded == 0 ? GetLastError() : 0, "ExpandEnvironmentStrings"), std::nullopt;
    path.resize(expanded - 1);
    const DWORD attributes = TAV_AW(GetFileAttributes)(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        path += ToWidth<Char>(std::string_view("\\ntuser.dat"));
    if (const LONG closed = RegCloseKey(key.release()); closed != ERROR_SUCCESS)
        return Report(ctx, closed, "RegCloseKey"), std::nullopt;
    return path;
}

template std::optional<Text<char>> GetProfileHivePath(Context&, CText<char>, size_t);
template std::optional<Text<wchar_t>> GetProfileHivePath(Context&, CText<wchar_t>, size_t);

bool AddTheAceWindowStation(Context& ctx, HWINSTA station, PSID sid) {
    const std::string prefix = "AddTheAceWindowStation: ";
    const DWORD sidLength = GetLengthSid(sid);
    auto copy = CopyDacl(ctx, station, 2 * sidLength + 16, prefix, "AddAce (1)");
    if (!copy) return false;
    if (copy->open) return true;
    ACL* acl = copy->acl->get<ACL>();
    return AddAllowedAce(ctx, acl, CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE, kGenericAll, sid,
                         prefix, "CopySid", "AddAce (2)") &&
           AddAllowedAce(ctx, acl, NO_PROPAGATE_INHERIT_ACE, kWindowStationAll, sid, prefix, "CopySid", "AddAce (3)") &&
           WriteDacl(ctx, station, *copy, prefix);
}

bool AddTheAceDesktop(Context& ctx, HDESK desktop, PSID sid) {
    const std::string prefix = "AddTheAceDesktop: ";
    auto copy = CopyDacl(ctx, desktop, GetLengthSid(sid) + 8, prefix, "AddAce");
    if (!copy) return false;
    if (copy->open) return true;
    if (!AddAccessAllowedAce(copy->acl->get<ACL>(), ACL_REVISION, kDesktopAll, sid))
        return Report(ctx, GetLastError(), prefix + "AddAccessAllowedAce");
    return WriteDacl(ctx, desktop, *copy, prefix);
}

}  // namespace tav
