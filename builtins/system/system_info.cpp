// What the machine and the process are: network clients, the computer's name, processors and memory, the Windows
// directories, the kind of a program file and the interpreter's version.
#include "builtins/system/system_info.h"

#include "base/handles.h"
#include "base/number_text.h"
#include "builtins/files/special_folders.h"
#include "builtins/system/registry_paths.h"
#include "engine/messages.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kComputerNameSize = 2050;
constexpr int32_t kExFormats = 100;  // formats 100 and up name a COMPUTER_NAME_FORMAT

// ---- Network clients

std::string NetworkClients(char delimiter) {
    std::string list;
    if (g_system.os9xFamily) {
        RegistryKey network;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\Network", 0, KEY_READ, network.out()) != ERROR_SUCCESS) return {};
        char name[MAX_PATH];
        for (DWORD index = 0; RegEnumKeyA(network.get(), index, name, sizeof name) == ERROR_SUCCESS; ++index) {
            RegistryKey client;
            if (RegOpenKeyExA(network.get(), name, 0, KEY_READ, client.out()) != ERROR_SUCCESS) continue;
            char instance[MAX_PATH];
            for (DWORD sub = 0; RegEnumKeyA(client.get(), sub, instance, sizeof instance) == ERROR_SUCCESS; ++sub) {
                RegistryKey key;
                char type[64] = {};
                DWORD bytes = sizeof type - 1;
                if (RegOpenKeyExA(client.get(), instance, 0, KEY_QUERY_VALUE, key.out()) == ERROR_SUCCESS &&
                    RegQueryValueExA(key.get(), "Class", nullptr, nullptr, reinterpret_cast<BYTE*>(type), &bytes) ==
                        ERROR_SUCCESS &&
                    EqualsNoCase(CStr(type), "NetClient")) {
                    list.append(name).push_back(delimiter);
                    break;
                }
            }
        }
    } else {
        RegistryKey order;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\NetworkProvider\\Order", 0,
                          KEY_QUERY_VALUE, order.out()) != ERROR_SUCCESS) {
            return {};
        }
        char providers[1281] = {};
        DWORD size = sizeof providers - 1;
        if (RegQueryValueExA(order.get(), "ProviderOrder", nullptr, nullptr, reinterpret_cast<BYTE*>(providers),
                             &size) != ERROR_SUCCESS) {
            return {};
        }
        list.assign(providers, strnlen(providers, size));
        std::replace(list.begin(), list.end(), ',', delimiter);
    }
    if (!list.empty() && list.back() == delimiter) list.pop_back();
    return list;
}

bool NetInfo(Call& call) {
    if (call.Int(1) == 0) return call.Return(std::string_view("WINNT"));
    return call.Return(NetworkClients(call.ctx.options.fileListDelimiter));
}

// ---- Computer name

template <class Char>
bool ComputerNameGet(Call& call) {
    const int32_t format = call.Int(1);
    Char name[kComputerNameSize];
    DWORD size = kComputerNameSize;
    bool found;
    if (format == 0 || !g_system.osWin2000OrLater) {
        found = TAV_AW(GetComputerName)(name, &size);
    } else if (format >= kExFormats && format <= kExFormats + 7) {
        found = TAV_AW(GetComputerNameEx)(static_cast<COMPUTER_NAME_FORMAT>(format - kExFormats), name, &size);
    } else {
        return call.Fail(Error::InvalidFormat);
    }
    if (!found) return call.Fail(Error::ComputerNameGetFailed);
    return call.Return(TextView<Char>(name, size));
}

template <class Char>
bool ComputerNameSet(Call& call) {
    const CText<Char> name = call.Text<Char>(1);
    if (name.empty()) return call.Return(0);
    // The name reaches the system as a counted wide string: a longer one was cut to another name, and the call
    // still succeeded.
    if (!WideFits(name, kLongestCountedText)) return call.Fail(Error::ComputerNameSetFailed);
    BOOL result;
    if (!g_system.osWin2000OrLater) {
        result = TAV_AW(SetComputerName)(name.c_str());
    } else {
        COMPUTER_NAME_FORMAT type;
        switch (call.Int(2)) {
            case 0: type = ComputerNamePhysicalDnsHostname; break;
            case 104: type = ComputerNamePhysicalNetBIOS; break;
            case 105: type = ComputerNamePhysicalDnsHostname; break;
            case 106: type = ComputerNamePhysicalDnsDomain; break;
            default: return call.Fail(Error::InvalidFormat);
        }
        result = TAV_AW(SetComputerNameEx)(type, name.c_str());
    }
    if (!result) return call.Fail(Error::ComputerNameSetFailed);
    return call.Return(result);
}

// ---- Processors and memory

bool WinSysInfo(Call& call) {
    SYSTEM_INFO info{};
    using GetNative = void(WINAPI*)(SYSTEM_INFO*);
    const auto native = g_system.osWow64 && g_system.osXpOrLater
                            ? FindProc<GetNative>(GetModuleHandleW(L"KERNEL32.DLL"), "GetNativeSystemInfo")
                            : nullptr;
    native ? native(&info) : GetSystemInfo(&info);
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return call.Return(Format("%s\t%u\t%lu\t%lu\t%lu\t%lu\t%lu\t%u\t%u", name, info.wProcessorArchitecture,
                              info.dwPageSize, static_cast<unsigned long>(info.dwActiveProcessorMask),
                              info.dwNumberOfProcessors, info.dwProcessorType, info.dwAllocationGranularity,
                              info.wProcessorLevel, info.wProcessorRevision));
}

// The figure of a request, or null for a request that has none.
std::optional<uint64_t> MemoryFigure(int32_t request) {
    MEMORYSTATUSEX status{sizeof status};
    if (!g_system.osWin2000OrLater || !GlobalMemoryStatusEx(&status)) {
        MEMORYSTATUS old{sizeof old};
        GlobalMemoryStatus(&old);
        status = {sizeof status,      old.dwMemoryLoad,    old.dwTotalPhys,
                  old.dwAvailPhys,    old.dwTotalPageFile, old.dwAvailPageFile,
                  old.dwTotalVirtual, old.dwAvailVirtual,  0};
    }
    switch (request) {
        case 0: return status.ullAvailPhys + status.ullAvailPageFile;
        case 1:
        case 16: return status.ullAvailVirtual;
        case 2:
        case 3:
        case 4: return 100 - status.dwMemoryLoad;
        case 10: return status.dwMemoryLoad;
        case 11: return status.ullTotalPhys;
        case 12: return status.ullAvailPhys;
        case 13: return status.ullTotalPageFile;
        case 14: return status.ullAvailPageFile;
        case 15: return status.ullTotalVirtual;
        case 17: return status.ullAvailExtendedVirtual;
        default: return std::nullopt;
    }
}

bool WinResources(Call& call) {
    const auto figure = MemoryFigure(static_cast<int16_t>(call.Int(1)));
    if (!figure) return call.Fail(Error::WinResourcesBadRequest);
    if (*figure <= 0x7FFFFFFF) return call.Return(static_cast<int32_t>(*figure));
    if (call.Int(2) == 1) return call.Return(UInt64ToDecimal(*figure));
    return call.Return(static_cast<double>(*figure));
}

// ---- Directories

template <class Char>
bool DirWindows(Call& call) {
    Char path[MAX_PATH + 1];
    UINT length;
    switch (call.Int(1)) {
        case 0: length = TAV_AW(GetWindowsDirectory)(path, MAX_PATH); break;
        case 1: length = TAV_AW(GetSystemDirectory)(path, MAX_PATH); break;
        case 2:
            length = g_system.osWin2000OrLater ? TAV_AW(GetSystemWindowsDirectory)(path, MAX_PATH)
                                               : TAV_AW(GetWindowsDirectory)(path, MAX_PATH);
            break;
        default: return call.Fail(Error::DirWindowsBadRequest);
    }
    if (length == 0 || length >= MAX_PATH) return call.Return(TextView<Char>());
    Text<Char> directory = Uppercase(TextView<Char>(path, length));
    if (directory.size() > 3 && directory.back() != '\\') directory.push_back('\\');
    return call.Return(TextView<Char>(directory));
}

// ---- Program files

enum ExeType : int32_t { kNotExe = 0, kDos = 1, kLe = 2, kNe = 3, kPe = 10, kPe64 = 20, kUnknown = 99 };

bool ExeTypeInfo(Call& call) {
    const KernelHandle file(CreateFileA(call.Str(1).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file) return call.Fail(Error::ProgramNotLocated);
    BYTE header[64];
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr) || read < sizeof header || header[0] != 'M' ||
        header[1] != 'Z') {
        return call.Return(kNotExe);
    }
    const auto word = [](const BYTE* at) { return static_cast<uint32_t>(at[0] | at[1] << 8); };
    if (word(header + 0x18) < 0x40) return call.Return(kDos);
    const uint32_t offset = word(header + 0x3C) | word(header + 0x3E) << 16;
    BYTE next[64];
    if (SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file.get(), next, sizeof next, &read, nullptr) || read < sizeof next) {
        return call.Return(kDos);
    }
    switch (const uint32_t signature = word(next)) {
        case 'L' | 'E' << 8: return call.Return(kLe);
        case 'N' | 'E' << 8: return call.Return(kNe);
        case 'P' | 'E' << 8: return call.Return(ProbeBinaryType(call.Str(1).c_str()) ? kPe64 : kPe);
        default:
            MessageBoxOrLog(call.ctx, call.ctx.host.window, LongToString(signature), LoadMyString(Msg::UnrecognizedExe),
                            MB_OK);
            return call.Return(kUnknown);
    }
}

// ---- Special folders

std::optional<std::string> ShellFolderPath(int32_t csidl) {
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    for (const wchar_t* name : {L"SHELL32.DLL", L"SHFOLDER.DLL"}) {
        const Library library = LoadSystemLibrary(name);
        const auto get = FindProc<GetFolderPath>(library.get(), "SHGetFolderPathA");
        char path[MAX_PATH] = {};
        if (get && SUCCEEDED(get(nullptr, csidl, nullptr, 0, path)) && path[0]) return std::string(path);
        if (get) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> RegisteredFolder(std::string_view name, bool common) {
    RegistryKey key;
    if (RegOpenKeyExA(common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0, KEY_QUERY_VALUE,
                      key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char path[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key.get(), std::string(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(path),
                         &size) != ERROR_SUCCESS ||
        !path[0]) {
        return std::nullopt;
    }
    return std::string(path, strnlen(path, size));
}

// A known-folder GUID, a special-folder name or CSIDL, or a name of the shell's folder list; the second argument
// is not used.
bool ShortcutDir(Call& call) {
    const CStr name = call.Str(1);
    if (name.empty()) return call.Fail(Error::ShortcutDirNameMissing);
    std::optional<std::string> path;
    if (g_system.osVistaOrLater) path = GetKnownFolderPath(call.ctx, name);
    const FolderId folder = FolderNameToCsidl(name);
    if (!path && folder.csidl >= 0) path = ShellFolderPath(folder.csidl);
    if (!path) path = RegisteredFolder(name, folder.common);
    if (!path) return call.Return(std::string_view());
    if (call.Int(3) != 0 && path->back() != '\\') path->push_back('\\');
    return call.Return(*path);
}

bool VersionDll(Call& call) { return call.Return(LoadMyString(Msg::Version)); }

// The host's version: its function of row 1, called with five empty texts.
bool Version(Call& call) {
    constexpr int32_t kHostVersionRow = 1;
    return CallHost(call.ctx, kHostVersionRow, kNoHostTexts, call.result) && !call.ctx.Failed();
}

}  // namespace

bool ProbeBinaryType(const char* file) {
    if (!g_system.osNtFamily) return false;
    using GetBinaryType = BOOL(WINAPI*)(const char*, DWORD*);
    static const auto get = FindProc<GetBinaryType>(GetModuleHandleW(L"KERNEL32.DLL"), "GetBinaryTypeA");
    DWORD type = 0;
    constexpr DWORD k64BitBinary = 6;
    return get && get(file, &type) && type == k64BitBinary;
}

int32_t Wow64FsRedirection(CStr request, int32_t value) {
    if (!g_system.osWow64) return -1;
    const HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
    if (EqualsNoCase(request, "Disable")) {
        using Disable = BOOL(WINAPI*)(void**);
        const auto disable = FindProc<Disable>(kernel, "Wow64DisableWow64FsRedirection");
        void* old = nullptr;
        return disable && disable(&old) ? PointerToInt(old) : -1;
    }
    if (EqualsNoCase(request, "Revert")) {
        using Revert = BOOL(WINAPI*)(void*);
        const auto revert = FindProc<Revert>(kernel, "Wow64RevertWow64FsRedirection");
        const BOOL result = revert ? revert(IntToPointer<void*>(value)) : FALSE;
        return result ? result : -1;
    }
    return -1;
}

extern const BuiltinTable kSystemInfoBuiltins = {
    {Keyword::ComputerNameGet, TAV_SYSTEM_TWINS(ComputerNameGet)},
    {Keyword::ComputerNameSet, TAV_SYSTEM_TWINS(ComputerNameSet)},
    {Keyword::DirWindows, TAV_SYSTEM_TWINS(DirWindows)},
    {Keyword::ExeTypeInfo, ExeTypeInfo},
    {Keyword::NetInfo, NetInfo},
    {Keyword::ShortcutDir, ShortcutDir},
    {Keyword::Version, Version},
    {Keyword::VersionDll, VersionDll},
    {Keyword::WinResources, WinResources},
    {Keyword::WinSysInfo, WinSysInfo},
};

}  // namespace tav
