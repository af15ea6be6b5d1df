// The registry built-ins that work on keys: open, create, close, delete, test, connect, load hives, list subkeys,
// and the script's default view.
#include "builtins/files/file_times.h"
#include "builtins/system/privileges.h"
#include "builtins/system/registry_paths.h"
#include "engine/messages.h"
#include "engine/system_info.h"

namespace tav {
namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr size_t kSubkeyNameSize = 1281;
constexpr DWORD kListedNameSize = 2050;

// The new key is entered with its parent's remote view, so that keys below it keep that view.
bool ReturnNewKey(Call& call, HKEY key, uint32_t remoteView) {
    if (remoteView && !AddOpenKey(call.ctx, key, remoteView)) {
        RegCloseKey(key);
        return false;
    }
    return call.Return(PointerToInt(key));
}

template <class Char>
bool OpenOrCreate(Call& call, HKEY parent, const Text<Char>& subkey, int32_t request) {
    const bool create = call.keyword == Keyword::RegCreateKey;
    const uint32_t remoteView = LookupOpenKey(call.ctx, parent);
    const auto flags = CheckWow6432Node<Char>(call.ctx, request, subkey, remoteView);
    if (!flags) return false;
    HKEY key = nullptr;
    LONG result;
    if (*flags) {
        result = create ? TAV_AW(RegCreateKeyEx)(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 kReadWrite | *flags, nullptr, &key, nullptr)
                        : TAV_AW(RegOpenKeyEx)(parent, subkey.c_str(), 0, kReadWrite | *flags, &key);
    } else {
        result = create ? TAV_AW(RegCreateKey)(parent, subkey.c_str(), &key)
                        : TAV_AW(RegOpenKey)(parent, subkey.c_str(), &key);
    }
    if (result != ERROR_SUCCESS) {
        ReportApiError(call.ctx, result, create ? "RegCreateKey" : "RegOpenKey", true);
        return call.Fail(create ? Error::RegCreateKeyFailed : Error::RegOpenKeyFailed);
    }
    return ReturnNewKey(call, key, remoteView);
}

// Deletes the key with every key below it; answers the first error.
LONG DeleteKeyRecursiveW(Context& ctx, HKEY parent, const std::wstring& subkey, REGSAM flags) {
    if (subkey.empty()) return ERROR_BADKEY;
    RegistryKey key;
    LONG result = RegOpenKeyExW(parent, subkey.c_str(), 0, DELETE | KEY_ENUMERATE_SUB_KEYS | flags, key.out());
    if (result != ERROR_SUCCESS) return result;
    for (;;) {
        wchar_t name[256];
        DWORD length = std::size(name);
        result = RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) return result;
        // A child that stays would be taken again at index 0 for ever.
        if ((result = DeleteKeyRecursiveW(ctx, key.get(), name, flags)) != ERROR_SUCCESS) return result;
    }
    const auto deleteKeyEx = ctx.system->regDeleteKeyExW;
    result =
        flags && deleteKeyEx ? deleteKeyEx(parent, subkey.c_str(), flags, 0) : RegDeleteKeyW(parent, subkey.c_str());
    return result;
}

template <class Char>
bool DeleteKey(Call& call, HKEY parent, const Text<Char>& subkey, int32_t request) {
    const auto flags = CheckWow6432Node<Char>(call.ctx, request, subkey, LookupOpenKey(call.ctx, parent));
    if (!flags) return false;
    LONG result;
    if constexpr (kIsWide<Char>) {
        if (subkey.empty()) return call.Fail(Error::RegDeleteKeyBlank);
        result = DeleteKeyRecursiveW(call.ctx, parent, subkey, *flags);
    } else {
        result = RegDeleteKeyA(parent, subkey.c_str());
    }
    if (result != ERROR_SUCCESS) {
        ReportApiError(call.ctx, result, "RegDeleteKey", true);
        return call.Fail(Error::RegDeleteKeyFailed);
    }
    return call.Return(1);
}

template <class Char>
bool ExistKey(Call& call, HKEY parent, const Text<Char>& subkey, int32_t request) {
    const auto flags = CheckWow6432Node<Char>(call.ctx, request, subkey, LookupOpenKey(call.ctx, parent));
    if (!flags) return false;
    RegistryKey key;
    return call.Return(TAV_AW(RegOpenKeyEx)(parent, subkey.c_str(), 0, KEY_QUERY_VALUE | *flags, key.out()) ==
                       ERROR_SUCCESS);
}

// RegDelValue and RegExistValue: a missing key or value is only a result of 0.
template <class Char>
bool DelOrExistValue(Call& call, HKEY parent, const Text<Char>& text, int32_t request) {
    const bool remove = call.keyword == Keyword::RegDelValue;
    KeyPath<Char> path;
    if (!SplitKeyValue<Char>(call.ctx, text, path) && call.ctx.Failed()) return false;
    RegistryKey opened;
    HKEY key = parent;
    if (!path.subkey.empty()) {
        const auto flags = CheckWow6432Node<Char>(call.ctx, request, path.subkey, LookupOpenKey(call.ctx, parent));
        if (!flags) return false;
        const REGSAM access = (remove ? KEY_SET_VALUE : KEY_QUERY_VALUE) | *flags;
        if (TAV_AW(RegOpenKeyEx)(parent, path.subkey.c_str(), 0, access, opened.out()) != ERROR_SUCCESS) {
            return remove ? call.Fail(Error::RegSubkeyCreateFailed) : call.Return(0);
        }
        key = opened.get();
    }
    const LONG result = remove ? TAV_AW(RegDeleteValue)(key, path.value.c_str())
                               : TAV_AW(RegQueryValueEx)(key, path.value.c_str(), nullptr, nullptr, nullptr, nullptr);
    return call.Return(result == ERROR_SUCCESS);
}

struct HiveError {
    LONG code;
    Error load, unload;
};
constexpr HiveError kHiveErrors[] = {
    {ERROR_ACCESS_DENIED, Error::HiveAccessDenied, Error::HiveAccessDenied},
    {ERROR_INVALID_HANDLE, Error::HiveBadKeyHandle, Error::HiveBadKeyHandle},
    {ERROR_SHARING_VIOLATION, Error::HiveFileInUse, Error::HiveFailed},
    {ERROR_INVALID_PARAMETER, Error::HiveFailed, Error::HiveUnloadInvalidSubkey},
    {ERROR_BADDB, Error::HiveFileInvalid, Error::HiveFailed},
    {ERROR_BADKEY, Error::HiveLoadBadKey, Error::HiveUnloadBadKey},
    {ERROR_REGISTRY_IO_FAILED, Error::HiveFileNotFound, Error::HiveFailed},
};

bool FailHive(Call& call, LONG code, bool load) {
    ReportApiError(call.ctx, code, load ? "RegLoadKey" : "RegUnLoadKey", true);
    for (const HiveError& row : kHiveErrors) {
        if (row.code == code) return call.Fail(load ? row.load : row.unload);
    }
    return call.Fail(Error::HiveFailed);
}

bool RestorePrivilege(Call& call) {
    return !g_system.osNtFamily || EnablePrivilege(call.ctx, "SeRestorePrivilege") ||
           call.Fail(Error::HivePrivilegeRefused);
}

template <class Char>
bool UnloadHive(Call& call, HKEY parent, const Text<Char>& subkey) {
    if (!CheckSubkey<Char>(call.ctx, subkey) || !RestorePrivilege(call)) return false;
    const LONG result = TAV_AW(RegUnLoadKey)(parent, subkey.c_str());
    return result == ERROR_SUCCESS ? call.Return(1) : FailHive(call, result, false);
}

// RegCreateKey, RegDeleteKey, RegDelValue, RegExistKey, RegExistValue, RegOpenKey and RegUnloadHive.
template <class Char>
bool RegKeyOp(Call& call) {
    const HKEY parent = KeyArgument(call, 1);
    const Text<Char> text(call.Text<Char>(2));
    const int32_t request = call.Int(3);
    switch (call.keyword) {
        case Keyword::RegOpenKey:
        case Keyword::RegCreateKey: return OpenOrCreate(call, parent, text, request);
        case Keyword::RegDeleteKey: return DeleteKey(call, parent, text, request);
        case Keyword::RegExistKey: return ExistKey(call, parent, text, request);
        case Keyword::RegDelValue:
        case Keyword::RegExistValue: return DelOrExistValue(call, parent, text, request);
        default: return UnloadHive(call, parent, text);
    }
}

// A word of "READ", "WRITE" or "FULL", or a decimal number.
std::optional<REGSAM> AccessOfWord(CStr word) {
    if (EqualsNoCase(word, "READ")) return KEY_READ;
    if (EqualsNoCase(word, "WRITE")) return KEY_WRITE;
    if (EqualsNoCase(word, "FULL")) return KEY_ALL_ACCESS;
    if (IsWholeNumberText(word)) return static_cast<REGSAM>(StringToLong(word));
    return std::nullopt;
}

template <class Char>
bool MyRegOpenKeyEx(Call& call) {
    const HKEY parent = KeyArgument(call, 1);
    const Text<Char> subkey(call.Text<Char>(2));
    const auto access = AccessOfWord(call.Str(3));
    if (!access) return call.Fail(Error::RegOpenKeyExBadMode);
    const CStr viewText = call.Str(4);
    if (!viewText.empty() && !IsWholeNumberText(viewText)) return call.Fail(Error::InvalidFlags);
    const uint32_t remoteView = LookupOpenKey(call.ctx, parent);
    const auto flags = CheckWow6432Node<Char>(call.ctx, StringToLong(viewText), subkey, remoteView);
    if (!flags) return false;
    HKEY key = nullptr;
    if (TAV_AW(RegOpenKeyEx)(parent, subkey.c_str(), 0, *access | *flags, &key) != ERROR_SUCCESS) {
        return call.Fail(Error::RegOpenKeyFailed);
    }
    return ReturnNewKey(call, key, remoteView);
}

bool MyRegCloseKey(Call& call) {
    const HKEY key = KeyArgument(call, 1);
    if (RegCloseKey(key) != ERROR_SUCCESS) return call.Fail(Error::RegCloseKeyFailed);
    RemoveOpenKey(call.ctx, key);
    return call.Return(1);
}

Error ConnectError(LONG code) {
    switch (code) {
        case ERROR_DLL_INIT_FAILED: return Error::RegConnectNoService;
        case ERROR_INVALID_HANDLE: return Error::RegConnectBadHandle;
        case ERROR_INVALID_COMPUTERNAME:
        case ERROR_BAD_NETPATH: return Error::RegConnectBadComputer;
        default: return Error::RegConnectFailed;
    }
}

bool RegConnect(Call& call) {
    uint32_t remoteView = 0;
    const CStr width = call.Str(3);
    if (EqualsNoCase(width, "REMOTEOS32")) {
        remoteView = kView32Bit;
    } else if (EqualsNoCase(width, "REMOTEOS64")) {
        remoteView = kView64Bit;
    } else if (!width.empty()) {
        return call.Fail(Error::InvalidFlags);
    }
    // The name goes to the system as a counted wide string: a longer one has its count wrapped, and one of 65536
    // characters would connect to this computer's own registry.
    if (!WideFits(call.Str(1), kLongestCountedText)) return call.Fail(Error::RegConnectBadComputer);
    HKEY key = nullptr;
    const LONG result = RegConnectRegistryA(call.Str(1).c_str(), KeyArgument(call, 2), &key);
    if (result != ERROR_SUCCESS) {
        ReportApiError(call.ctx, result, "RegConnectRegistry", true);
        return call.Fail(ConnectError(result));
    }
    return ReturnNewKey(call, key, remoteView);
}

template <class Char>
bool RegLoadHive(Call& call) {
    if (!CheckSubkey<Char>(call.ctx, call.Text<Char>(2)) || !RestorePrivilege(call)) return false;
    const LONG result =
        TAV_AW(RegLoadKey)(KeyArgument(call, 1), call.Text<Char>(2).c_str(), call.Text<Char>(3).c_str());
    return result == ERROR_SUCCESS ? call.Return(1) : FailHive(call, result, true);
}

template <class Char>
bool RegQueryKey(Call& call) {
    Char name[kSubkeyNameSize];
    if (TAV_AW(RegEnumKey)(KeyArgument(call, 1), call.Int(2), name, kSubkeyNameSize) != ERROR_SUCCESS) name[0] = 0;
    return call.Return(TextView<Char>(name));
}

template <class Char>
bool RegQueryKeys(Call& call) {
    const HKEY key = KeyArgument(call, 1);
    Text<Char> names;
    Char name[kListedNameSize];
    for (DWORD index = 0; TAV_AW(RegEnumKey)(key, index, name, kListedNameSize) == ERROR_SUCCESS; ++index) {
        names.append(name).push_back('\t');
    }
    if (!names.empty()) names.pop_back();
    return call.Return(TextView<Char>(names));
}

// The key's last write time as year:month:day:hour:minute:second, local time. Wide systems only.
bool RegDoQueryKeyLastWriteTime(Call& call) {
    if (!g_system.osNtFamily) return call.Fail(Error::NotOnThisPlatform);
    const HKEY parent = KeyArgument(call, 1);
    const std::wstring subkey(call.Wide(2));
    RegistryKey opened;
    HKEY key = parent;
    if (!subkey.empty()) {
        const auto flags = CheckWow6432Node<wchar_t>(call.ctx, call.Int(3), subkey, LookupOpenKey(call.ctx, parent));
        if (!flags) return false;
        if (RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_QUERY_VALUE | *flags, opened.out()) != ERROR_SUCCESS) {
            return call.Fail(Error::RegSubkeyOpenFailed);
        }
        key = opened.get();
    }
    FILETIME written{};
    const LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, &written);
    if (result != ERROR_SUCCESS) {
        ReportApiError(call.ctx, result, "RegQueryInfoKey", true);
        return call.Fail(Error::RegLastWriteTimeFailed);
    }
    return call.Return(FileTimeToYmdHms(call.ctx, written));
}

bool RegOpenFlags(Call& call) {
    int32_t& view = call.ctx.registry->defaultView;
    const int32_t previous = view;
    switch (const int32_t wanted = call.Int(1)) {
        case kViewOfScript: view = kView64Bit; break;
        case kView32Bit:
        case kView64Bit:
        case kExplicit32Bit:
        case kExplicit64Bit: view = wanted; break;
        default: return call.Fail(Error::InvalidFlags);
    }
    return call.Return(previous);
}

template <class Char>
bool RegApp(Call& call) {
    Char found[MAX_PATH];
    Char* name = nullptr;
    const DWORD length =
        TAV_AW(SearchPath)(nullptr, call.Text<Char>(1).c_str(), TAV_TEXT(".EXE"), MAX_PATH, found, &name);
    if (length == 0 || length >= MAX_PATH || !name) return call.Fail(Error::RegAppNotFound);
    const int32_t request = call.Int(3);
    if (request != kViewOfScript && request != kExplicit32Bit && request != kExplicit64Bit) {
        return call.Fail(Error::InvalidFlags);
    }
    REGSAM flags = 0;
    if (g_system.osWow64) {
        const int32_t view = request == kViewOfScript ? call.ctx.registry->defaultView : request;
        flags = view == kView32Bit || view == kExplicit32Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    }
    const Text<Char> subkey =
        TAV_TEXT("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + Uppercase(TextView<Char>(name));
    RegistryKey key;
    if (TAV_AW(RegCreateKeyEx)(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE | flags, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
        return call.Fail(Error::RegAppWriteFailed);
    }
    const auto setText = [&](const Char* value, TextView<Char> text) {
        return TAV_AW(RegSetValueEx)(key.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(Char))) == ERROR_SUCCESS;
    };
    const CText<Char> path = call.Text<Char>(2);
    if (!setText(nullptr, TextView<Char>(found, length)) || (!path.empty() && !setText(TAV_TEXT("Path"), path))) {
        return call.Fail(Error::RegAppWriteFailed);
    }
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kRegistryKeyBuiltins = {
    {Keyword::RegApp, TAV_SYSTEM_TWINS(RegApp)},
    {Keyword::RegCloseKey, MyRegCloseKey},
    {Keyword::RegConnect, RegConnect},
    {Keyword::RegCreateKey, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegDeleteKey, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegDelValue, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegExistKey, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegExistValue, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegLoadHive, TAV_SYSTEM_TWINS(RegLoadHive)},
    {Keyword::RegOpenFlags, RegOpenFlags},
    {Keyword::RegOpenKey, TAV_SYSTEM_TWINS(RegKeyOp)},
    {Keyword::RegOpenKeyEx, TAV_SYSTEM_TWINS(MyRegOpenKeyEx)},
    {Keyword::RegQueryKey, TAV_SYSTEM_TWINS(RegQueryKey)},
    {Keyword::RegQueryKeyLastWriteTime, RegDoQueryKeyLastWriteTime},
    {Keyword::RegQueryKeys, TAV_SYSTEM_TWINS(RegQueryKeys)},
    {Keyword::RegUnloadHive, TAV_SYSTEM_TWINS(RegKeyOp)},
};

}  // namespace tav
