// The desktop's wallpaper: through the shell's Active Desktop object where it works, else through the registry and
// the system parameter. The built-in answers 0 whatever happened.
#include "base/handles.h"
#include "engine/builtin.h"

namespace tav {

struct WallpaperOptions {
    DWORD size;
    DWORD style;
};

// The methods of the shell's IActiveDesktop that are used here, in the order of its table. It stays outside the
// anonymous namespace: there the optimiser would see that no class of ours implements it, and drop every call.
struct ActiveDesktop : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ApplyChanges(DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWallpaper(PWSTR wallpaper, UINT size, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWallpaper(PCWSTR wallpaper, DWORD reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWallpaperOptions(WallpaperOptions* options, DWORD reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWallpaperOptions(const WallpaperOptions* options, DWORD reserved) = 0;
};

namespace {

enum WallpaperStyle : int32_t { kCentre = 0, kTile = 1, kStretch = 2 };

constexpr CLSID kActiveDesktopClass = {0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
constexpr IID kActiveDesktopInterface = {0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
constexpr DWORD kApplyAll = 7;  // AD_APPLY_ALL

bool SetActiveDesktopWallpaper(CStr file, int32_t style) {
    const std::wstring wide(Truncate(Widen(file), MAX_PATH - 1));
    const HRESULT initialised = CoInitialize(nullptr);
    bool applied = false;
    ActiveDesktop* desktop = nullptr;
    if (SUCCEEDED(CoCreateInstance(kActiveDesktopClass, nullptr, CLSCTX_INPROC_SERVER, kActiveDesktopInterface,
                                   reinterpret_cast<void**>(&desktop))) &&
        desktop) {
        const WallpaperOptions options{sizeof options, static_cast<DWORD>(style == kTile      ? 1
                                                                          : style == kStretch ? 2
                                                                                              : 0)};
        desktop->SetWallpaperOptions(&options, 0);
        desktop->SetWallpaper(wide.c_str(), 0);
        applied = SUCCEEDED(desktop->ApplyChanges(kApplyAll));
        desktop->Release();
    }
    if (SUCCEEDED(initialised)) CoUninitialize();
    return applied;
}

BOOL CALLBACK RepaintIcon(HWND window, LPARAM) {
    if (IsIconic(window)) InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

void SetRegistryValue(HKEY key, const char* name, char digit) {
    const char text[2] = {digit, 0};
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
}

bool Wallpaper(Call& call) {
    const CStr file = call.Str(1);
    const int32_t style = call.Int(2);
    const char tile = style == kTile ? '1' : '0';
    const char stretch = style == kStretch ? '2' : '0';
    if (SetActiveDesktopWallpaper(file, style)) return call.Return(0);
    if (g_system.osNtFamily && g_system.major == 3) {
        WriteProfileStringA("DESKTOP", "TileWallpaper", tile == '1' ? "1" : "0");
        WriteProfileStringA("DESKTOP", "WALLPAPER", file.c_str());
    } else if (RegistryKey desktop; RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE,
                                                  desktop.out()) == ERROR_SUCCESS) {
        SetRegistryValue(desktop.get(), "TileWallpaper", tile);
        SetRegistryValue(desktop.get(), "WallpaperStyle", stretch);
    }
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(file.c_str()),
                          SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
    if (file.empty()) {
        InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
        EnumWindows(RepaintIcon, 0);
    }
    return call.Return(0);
}

}  // namespace

extern const BuiltinTable kWallpaperBuiltins = {
    {Keyword::Wallpaper, Wallpaper},
};

// Exported for hosts: repaints an iconic window.
extern "C" BOOL __stdcall WinEnumXXXIcon(HWND window, LPARAM parameter) { return RepaintIcon(window, parameter); }

}  // namespace tav
