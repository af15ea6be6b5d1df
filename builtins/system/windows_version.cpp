// Which Windows this is and what its display is like: WinVersion, DosVersion, WinConfig and WinMetrics.
#include "base/handles.h"
#include "engine/builtin.h"
#include "engine/messages.h"

namespace tav {
namespace {

bool DosVersion(Call& call) { return call.Return(call.Int(1) ? g_system.major : g_system.minor); }

// The flags of a protected-mode 486 in enhanced mode, which is what every 32-bit system answers.
constexpr int32_t kWinFlags = 45;

bool WinConfig(Call& call) { return call.Return(kWinFlags); }

enum PlatformCode : int32_t { kPlatformOther = 0, kPlatformWin32s = 3, kPlatformNt = 4, kPlatform9x = 5 };

PlatformCode PlatformOf(DWORD platformId) {
    switch (platformId) {
        case VER_PLATFORM_WIN32_WINDOWS: return kPlatform9x;
        case VER_PLATFORM_WIN32_NT: return kPlatformNt;
        case VER_PLATFORM_WIN32s: return kPlatformWin32s;
        default: return kPlatformOther;
    }
}

// The record is asked for anew each time: a compatibility setting may change what it says.
template <class Record>
std::optional<Record> AskVersion() {
    Record version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return std::nullopt;
    return version;
}

int32_t GetPlatformCode() {
    const auto version = AskVersion<OSVERSIONINFOA>();
    return version ? PlatformOf(version->dwPlatformId) : kPlatformOther;
}

// The levels of WinVersion that need more than the plain version record.
enum VersionLevel : int32_t {
    kServicePackMajor = 6,
    kServicePackMinor = 7,
    kSuiteMask = 8,
    kProductType = 9,
    kReleaseId = 11,
    kHighestLevel = kReleaseId,
};

bool GetVersionField(Call& call, int32_t level) {
    const auto version = AskVersion<OSVERSIONINFOEXA>();
    if (!version) return call.Return(std::string_view());
    switch (level) {
        case kServicePackMajor: return call.Return(version->wServicePackMajor);
        case kServicePackMinor: return call.Return(version->wServicePackMinor);
        case kSuiteMask: return call.Return(version->wSuiteMask);
        default: return call.Return(version->wProductType);
    }
}

bool GetReleaseId(Call& call) {
    char value[kLineSize] = "";
    if (g_system.osWin10OrLater) {
        RegistryKey key;
        DWORD size = sizeof value - 1;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                          key.out()) != ERROR_SUCCESS ||
            RegQueryValueExA(key.get(), "ReleaseId", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS) {
            value[0] = 0;
        }
    }
    return call.Return(CStr(value));
}

bool WinVersion(Call& call) {
    const int32_t level = call.Int(1);
    if (level >= kServicePackMajor && level <= kProductType) return GetVersionField(call, level);
    if (level == kReleaseId) return GetReleaseId(call);
    if (level < 0 || level > kHighestLevel) return call.Fail(Error::WinVersionBadLevel);
    const auto version = AskVersion<OSVERSIONINFOA>();
    const OSVERSIONINFOA known = version.value_or(OSVERSIONINFOA{});
    const int32_t platform = PlatformOf(known.dwPlatformId);
    switch (level) {
        case 0: return call.Return(known.dwMinorVersion);
        case 1: return call.Return(known.dwMajorVersion);
        case 2: return call.Return(platform == kPlatform9x ? LOWORD(known.dwBuildNumber) : known.dwBuildNumber);
        case 3: return call.Return(TrimLeft(CStr(known.szCSDVersion)));
        case 4: return call.Return(platform);
        case 5:
            return call.Return(Format("%d-%d-%d", platform, static_cast<int>(known.dwMajorVersion),
                                      static_cast<int>(known.dwMinorVersion)));
        default: return call.Return(g_system.osWow64 ? 2 : 1);
    }
}

int32_t DisplayColours() {
    const DeviceContext display(CreateICA("DISPLAY", nullptr, nullptr, nullptr));
    const int colours = GetDeviceCaps(display.get(), NUMCOLORS);
    if (colours <= 16 && colours != -1) return colours;
    const int bits = GetDeviceCaps(display.get(), BITSPIXEL);
    if (bits >= 31) return INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(GetDeviceCaps(display.get(), PLANES)) << std::max(bits, 0));
}

bool WinMetrics(Call& call) {
    enum Request : int32_t {
        kWow64 = -7,
        kDialogUnitX = -6,
        kDialogUnitY = -5,
        kPlatform = -4,
        kAlwaysOne = -3,
        kAlwaysTwo = -2,
        kColours = -1,
        kShowSounds = 70,
    };
    switch (const int32_t request = call.Int(1)) {
        case kWow64: return call.Return(g_system.osWow64 ? 2 : 0);
        case kDialogUnitX: return call.Return(LOWORD(GetDialogBaseUnits()) / 4.0);
        case kDialogUnitY: return call.Return(HIWORD(GetDialogBaseUnits()) / 8.0);
        case kPlatform: return call.Return(GetPlatformCode());
        case kAlwaysOne: return call.Return(1);
        case kAlwaysTwo: return call.Return(2);
        case kColours: return call.Return(DisplayColours());
        case kShowSounds: {
            BOOL on = FALSE;
            return call.Return(SystemParametersInfoA(SPI_GETSHOWSOUNDS, 0, &on, 0) ? on : 0);
        }
        default:
            if (request < kWow64) return call.Fail(Error::WinMetricsBadCode);
            return call.Return(GetSystemMetrics(LOWORD(request)));
    }
}

}  // namespace

extern const BuiltinTable kWindowsVersionBuiltins = {
    {Keyword::DosVersion, DosVersion},
    {Keyword::WinConfig, WinConfig},
    {Keyword::WinMetrics, WinMetrics},
    {Keyword::WinVersion, WinVersion},
};

}  // namespace tav
