// AskColor and AskFont: the system's colour and font boxes, which remember their choices in the registry under a
// name that the script gives.
#include "base/handles.h"

#include "dialogs/box_frame.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr char kSettingsKey[] = "Software\\Brenlow Paneworks\\";
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr int32_t kLargestFontFlags = 127;

// Empty when the name is: a box without a name neither reads nor writes.
std::string SettingsKey(CStr name, const char* box) {
    return name.empty() ? std::string() : std::string(kSettingsKey).append(name).append("\\").append(box);
}

// The value when it has exactly this type and size.
bool ReadSetting(const std::string& key, const char* value, DWORD type, void* data, DWORD size) {
    if (key.empty()) return false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    const RegistryKey owned(opened);
    DWORD foundType = 0;
    DWORD foundSize = size;
    std::vector<BYTE> buffer(size);
    if (RegQueryValueExA(opened, value, nullptr, &foundType, buffer.data(), &foundSize) != ERROR_SUCCESS ||
        foundType != type || foundSize != size)
        return false;
    memcpy(data, buffer.data(), size);
    return true;
}

void WriteSetting(const std::string& key, const char* value, DWORD type, const void* data, DWORD size) {
    if (key.empty()) return;
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr) !=
        ERROR_SUCCESS)
        return;
    const RegistryKey owned(created);
    RegSetValueExA(created, value, 0, type, static_cast<const BYTE*>(data), size);
}

// Both boxes open with the Close item of their system menu greyed, and leave every message to the box itself.
UINT_PTR CALLBACK GreyCloseHook(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    const char upper = static_cast<char>(c & ~0x20);
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// "#RRGGBB" in either case; nothing for anything else.
std::optional<COLORREF> ParseColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[1 + 2 * i]);
        const int low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = high * 16 + low;
    }
    return RGB(channels[0], channels[1], channels[2]);
}

std::string ColorText(COLORREF color) {
    return Format("#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
}

bool AskColor(Call& call) {
    Context& ctx = call.ctx;
    COLORREF color = kGrey;
    if (!call.Str(1).empty()) {
        const auto parsed = ParseColor(call.Str(1));
        if (!parsed) return call.Fail(Error::AskColorBadDefault);
        color = *parsed;
    }
    std::array<COLORREF, 16> custom;
    custom.fill(kWhite);
    const std::string key = SettingsKey(call.Str(2), "AskColor");
    ReadSetting(key, "CustomColors", REG_BINARY, custom.data(), sizeof custom);
    const int32_t format = call.Int(3);
    if (format < 0 || format > 1) return call.Fail(Error::AskColorBadFormat);

    CHOOSECOLORA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = ctx.host.window;
    choice.rgbResult = color;
    choice.lpCustColors = custom.data();
    choice.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    choice.lpfnHook = GreyCloseHook;
    BOOL chosen = FALSE;
    {
        const UserInputAllowed input(ctx);
        chosen = UiChooseColorA(ctx, &choice);
    }
    if (!chosen) return call.Fail(CommDlgExtendedError() ? Error::AskColorFailed : Error::Cancel);
    WriteSetting(key, "CustomColors", REG_BINARY, custom.data(), sizeof custom);

    const COLORREF result = choice.rgbResult;
    if (format == 0) return call.Return(ColorText(result));
    return call.Return(Format("%d|%d|%d", GetRValue(result), GetGValue(result), GetBValue(result)));
}

struct FontFlagRow {
    int32_t bit;
    DWORD flags;
};
constexpr FontFlagRow kFontFlags[] = {
    {1, CF_SCRIPTSONLY},   {2, CF_NOVECTORFONTS}, {4, CF_FIXEDPITCHONLY}, {8, CF_WYSIWYG | CF_SCALABLEONLY | CF_BOTH},
    {16, CF_SCALABLEONLY}, {32, CF_TTONLY},       {64, CF_NOVERTFONTS},
};
constexpr DWORD kFontTypes[] = {CF_SCREENFONTS, CF_PRINTERFONTS, CF_BOTH};

// A device context for the default printer, or null.
DeviceContext DefaultPrinter() {
    char device[1024] = "";
    GetProfileStringA("windows", "device", ",,,", device, sizeof device);
    const std::string name(ExtractItem(device, ',', 1));
    const std::string driver(ExtractItem(device, ',', 2));
    const std::string port(ExtractItem(device, ',', 3));
    if (name.empty() || driver.empty() || port.empty()) return DeviceContext();
    return DeviceContext(CreateDCA(driver.c_str(), name.c_str(), port.c_str(), nullptr));
}

std::string FontText(const LOGFONTA& font) {
    return Format("%ld|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d|%d|%d|%d|%s", font.lfHeight, font.lfWidth, font.lfEscapement,
                  font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet,
                  font.lfOutPrecision, font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily, font.lfFaceName);
}

bool AskFont(Call& call) {
    Context& ctx = call.ctx;
    const int32_t type = call.Int(1);
    const int32_t wanted = call.Int(2);
    if (type < 0 || type > 2) return call.Fail(Error::AskFontBadType);
    if (wanted < 0 || wanted > kLargestFontFlags) return call.Fail(Error::AskFontBadFlags);
    DWORD flags = kFontTypes[type] | CF_EFFECTS | CF_ENABLEHOOK;
    for (const FontFlagRow& row : kFontFlags) {
        if (wanted & row.bit) flags |= row.flags;
    }
    DeviceContext printer;
    if (flags & CF_PRINTERFONTS) {
        printer = DefaultPrinter();
        if (!printer) return call.Fail(Error::AskFontNoPrinter);
    }

    LOGFONTA font{};
    COLORREF color = RGB(0, 0, 0);
    const std::string key = SettingsKey(call.Str(3), "AskFont");
    ReadSetting(key, "Color", REG_DWORD, &color, sizeof color);
    if (ReadSetting(key, "LogFont", REG_BINARY, &font, sizeof font)) {
        font.lfFaceName[LF_FACESIZE - 1] = 0;
        flags |= CF_INITTOLOGFONTSTRUCT;
    }
    if (call.Int(4) != 0) return call.Fail(Error::AskFontBadFormat);

    CHOOSEFONTA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = ctx.host.window;
    choice.hDC = printer.get();
    choice.lpLogFont = &font;
    choice.Flags = flags;
    choice.rgbColors = color;
    choice.lpfnHook = GreyCloseHook;
    BOOL chosen = FALSE;
    {
        const UserInputAllowed input(ctx);
        chosen = UiChooseFontA(ctx, &choice);
    }
    printer = DeviceContext();
    if (!chosen) return call.Fail(CommDlgExtendedError() ? Error::AskFontFailed : Error::Cancel);
    WriteSetting(key, "Color", REG_DWORD, &choice.rgbColors, sizeof choice.rgbColors);
    WriteSetting(key, "LogFont", REG_BINARY, &font, sizeof font);
    return call.Return(Format("%s\t%d\t%s\t%d", FontText(font).c_str(), choice.iPointSize,
                              ColorText(choice.rgbColors).c_str(), choice.nFontType));
}

}  // namespace

extern const BuiltinTable kColorFontBoxBuiltins = {
    {Keyword::AskColor, AskColor},
    {Keyword::AskFont, AskFont},
};

}  // namespace tav
