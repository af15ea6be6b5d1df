// The desktop's system parameters: WinParmGet and WinParmSet, twenty settings of the old control panel, and
// SysParamInfo, which passes SystemParametersInfo's actions through, each value a script text.
#include "base/number_text.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/messages.h"
#include "engine/settings.h"

namespace tav {
namespace {

constexpr std::string_view kUnsupported = "*UNSUPPORTED*";
constexpr std::string_view kNull = "*NULL*";

// SystemParametersInfoA with 16-bit action, parameter and flags; false with error 1193.
bool SystemParametersCall(Context& ctx, int32_t action, int32_t parameter, void* pointer, int32_t flags) {
    return SystemParametersInfoA(static_cast<uint16_t>(action), static_cast<uint16_t>(parameter), pointer,
                                 static_cast<uint16_t>(flags)) ||
           ctx.Fail(Error::NotInThisWindowsVersion);
}

// ---- WinParmGet and WinParmSet

bool TruthOf(CStr value) {
    bool truth = StringToLong(value) > 0;
    const char* at = value.c_str();
    if (static_cast<unsigned char>(*at) > 9) {
        if (*at == '@') ++at;
        switch (*at) {
            case 'T':
            case 't':
            case 'Y':
            case 'y':
            case '1': truth = true; break;
            case 'F':
            case 'f':
            case 'N':
            case 'n':
            case '\0': truth = false; break;
            default: break;
        }
    }
    return truth;
}

// A parameter whose value SystemParametersInfo writes into a word, as a number or a truth.
struct WordSetting {
    int32_t request;
    int32_t get, set;
    bool isTruth;
    bool lowWord = false;  // only the low 16 bits of what is read count
};

const WordSetting kWordSettings[] = {
    {1, SPI_GETBEEP, SPI_SETBEEP, true},
    {3, SPI_GETBORDER, SPI_SETBORDER, false},
    {4, SPI_GETKEYBOARDSPEED, SPI_SETKEYBOARDSPEED, false, true},
    {6, SPI_ICONHORIZONTALSPACING, SPI_ICONHORIZONTALSPACING, false},
    {7, SPI_GETSCREENSAVETIMEOUT, SPI_SETSCREENSAVETIMEOUT, false},
    {8, SPI_GETSCREENSAVEACTIVE, SPI_SETSCREENSAVEACTIVE, true},
    {9, SPI_GETGRIDGRANULARITY, SPI_SETGRIDGRANULARITY, false},
    {12, SPI_GETKEYBOARDDELAY, SPI_SETKEYBOARDDELAY, false},
    {13, SPI_ICONVERTICALSPACING, SPI_ICONVERTICALSPACING, false},
    {14, SPI_GETICONTITLEWRAP, SPI_SETICONTITLEWRAP, true},
    {15, SPI_GETMENUDROPALIGNMENT, SPI_SETMENUDROPALIGNMENT, true},
    {20, SPI_GETFASTTASKSWITCH, SPI_SETFASTTASKSWITCH, true},
};

// A parameter read from WIN.INI and set through SystemParametersInfo.
struct IniSetting {
    int32_t request;
    const char* section;
    const char* key;
    const char* fallback;
    int32_t set;
    bool byPointer = false;      // the value goes as a text, not as a number
    bool keepWhenEmpty = false;  // an empty value sets the current one again
};

const IniSetting kIniSettings[] = {
    {10, "Desktop", "Wallpaper", "(NONE)", SPI_SETDESKWALLPAPER, true},
    {11, "Desktop", "Pattern", "", SPI_SETDESKPATTERN, true, true},
    {16, "Windows", "DoubleClickWidth", "4", SPI_SETDOUBLECLKWIDTH},
    {17, "Windows", "DoubleClickHeight", "4", SPI_SETDOUBLECLKHEIGHT},
    {18, "Windows", "DoubleClickSpeed", "452", SPI_SETDOUBLECLICKTIME},
};

enum OtherSetting : int32_t { kMouseThresholds = 2, kLanguageDriver = 5, kMouseButtonSwap = 19 };

// What WinParmGet or WinParmSet was asked; only WinParmSet has a value and flags.
struct WinParmRequest {
    Context& ctx;
    bool setting;
    CStr value;
    int32_t flags;
};

std::optional<std::string> ReadWord(Context& ctx, int32_t action, bool isTruth, bool lowWord) {
    int32_t value = 0;
    if (!SystemParametersCall(ctx, action, 0, &value, 0)) return std::nullopt;
    if (lowWord) value &= 0xFFFF;
    return isTruth ? std::string(value ? "1" : "0") : LongToString(value);
}

std::optional<std::string> WordParameter(const WinParmRequest& r, const WordSetting& word) {
    auto before = ReadWord(r.ctx, word.get, word.isTruth, word.lowWord);
    if (!before || !r.setting) return before;
    const int32_t parameter = word.isTruth ? TruthOf(r.value) : StringToLong(r.value);
    // SPI_ICONHORIZONTALSPACING and SPI_ICONVERTICALSPACING read with a pointer and set without one.
    if (!SystemParametersCall(r.ctx, word.set, parameter, nullptr, r.flags)) return std::nullopt;
    return before;
}

std::optional<std::string> IniParameter(const WinParmRequest& r, const IniSetting& ini) {
    char text[1024];
    GetProfileStringA(ini.section, ini.key, ini.fallback, text, sizeof text);
    std::string before = text;
    if (!r.setting) return before;
    std::string pointed(ini.keepWhenEmpty && r.value.empty() ? CStr(before) : r.value);
    if (!SystemParametersCall(r.ctx, ini.set, ini.byPointer ? 0 : StringToLong(r.value),
                              ini.byPointer ? pointed.data() : nullptr, r.flags)) {
        return std::nullopt;
    }
    return before;
}

// The three thresholds of the mouse's acceleration, as "a b c".
std::optional<std::string> MouseThresholds(const WinParmRequest& r) {
    int mouse[3] = {};
    if (!SystemParametersCall(r.ctx, SPI_GETMOUSE, 0, mouse, 0)) return std::nullopt;
    std::string before = Format("%d %d %d", mouse[0], mouse[1], mouse[2]);
    if (!r.setting) return before;
    std::string_view rest = r.value;
    for (int& threshold : mouse) {
        rest = TrimLeft(rest);
        threshold = StringToLong(rest);
        rest.remove_prefix(std::min(rest.find(' '), rest.size()));
    }
    if (!SystemParametersInfoA(SPI_SETMOUSE, 0, mouse, static_cast<uint16_t>(r.flags))) {
        r.ctx.Fail(Error::NotInThisWindowsVersion);
        return std::nullopt;
    }
    return before;
}

std::optional<std::string> LanguageDriver(const WinParmRequest& r) {
    std::string before = ReadSettingsRegString("boot", "language.dll", "system.ini").value_or("");
    if (!r.setting) return before;
    std::string language(r.value);
    if (!SystemParametersCall(r.ctx, SPI_LANGDRIVER, 0, language.data(), r.flags)) return std::nullopt;
    return before;
}

std::optional<std::string> MouseButtonSwap(const WinParmRequest& r) {
    std::string before = GetSystemMetrics(SM_SWAPBUTTON) ? "1" : "0";
    if (r.setting && !SystemParametersCall(r.ctx, SPI_SETMOUSEBUTTONSWAP, StringToLong(r.value), nullptr, r.flags)) {
        return std::nullopt;
    }
    return before;
}

// A request's old value, after setting the new one when the call is WinParmSet; null with an error.
std::optional<std::string> WinParmValue(const WinParmRequest& r, int32_t request) {
    for (const WordSetting& word : kWordSettings)
        if (word.request == request) return WordParameter(r, word);
    for (const IniSetting& ini : kIniSettings)
        if (ini.request == request) return IniParameter(r, ini);
    switch (request) {
        case kMouseThresholds: return MouseThresholds(r);
        case kLanguageDriver: return LanguageDriver(r);
        case kMouseButtonSwap: return MouseButtonSwap(r);
        default: r.ctx.Fail(Error::WinParmBadRequest); return std::nullopt;
    }
}

bool WinParm(Call& call) {
    const bool setting = call.keyword == Keyword::WinParmSet;
    const WinParmRequest request{call.ctx, setting, setting ? call.Str(2) : CStr(),
                                 setting ? static_cast<int16_t>(call.Int(3)) : 0};
    const auto before = WinParmValue(request, call.Int(1));
    return before && call.Return(*before);
}

// ---- SysParamInfo

enum class Shape {
    NumberRead,
    NumberReadSet,
    SetParameter,
    SetPointerValue,
    SetPointerToNumber,
    NoValue,
    CallResult,
    TextRead,
    TextSet,
    ThresholdsRead,
    ThresholdsSet,
    RectangleRead,
    RectangleSet,
    FontRead,
    FontSet,
    StructureRead,
    StructureSet,
};

struct ShapeRow {
    Shape shape;
    std::initializer_list<int32_t> actions;
};

const ShapeRow kShapes[] = {
    {Shape::NumberRead,
     {1,      5,      10,     14,     16,     22,     25,     27,     38,     56,     68,     70,     74,     79,
      80,     83,     84,     89,     94,     95,     98,     100,    102,    104,    106,    110,    112,    114,
      0x1000, 0x1002, 0x1004, 0x1006, 0x1008, 0x100A, 0x100C, 0x100E, 0x1012, 0x1014, 0x1016, 0x1018, 0x101A, 0x101C,
      0x101E, 0x1020, 0x1022, 0x1024, 0x103E, 0x2000, 0x2002, 0x2004, 0x2006, 0x2008, 0x200A, 0x200C, 0x200E, 0x2010}},
    {Shape::NumberReadSet, {13, 24}},
    {Shape::SetParameter, {2,  6,  11, 15, 17, 23, 26, 28, 29, 30, 32,  33,  37,  49,  57,  69,     71,
                           75, 76, 77, 81, 82, 85, 86, 93, 96, 99, 101, 103, 105, 107, 111, 0x101F, 0x2009}},
    {Shape::SetPointerValue,
     {113,    0x1001, 0x1003, 0x1005, 0x1007, 0x1009, 0x100B, 0x100D, 0x100F, 0x1013, 0x1015, 0x1017, 0x1019,
      0x101B, 0x101D, 0x1021, 0x1023, 0x1025, 0x103F, 0x2001, 0x2003, 0x2005, 0x2007, 0x200B, 0x200F, 0x2011}},
    {Shape::SetPointerToNumber, {90, 0x200D}},
    {Shape::NoValue, {21, 87, 88, 91}},
    {Shape::CallResult, {92}},
    {Shape::TextRead, {115}},
    {Shape::TextSet, {20}},
    {Shape::ThresholdsRead, {3}},
    {Shape::ThresholdsSet, {4}},
    {Shape::RectangleRead, {48}},
    {Shape::RectangleSet, {47}},
    {Shape::FontRead, {31}},
    {Shape::FontSet, {34}},
    {Shape::StructureRead, {41, 43, 45, 50, 52, 54, 58, 60, 62, 64, 66, 72}},
    {Shape::StructureSet, {42, 44, 46, 51, 53, 55, 59, 61, 63, 65, 67, 73}},
};

std::optional<Shape> ShapeOf(int32_t action) {
    for (const ShapeRow& row : kShapes) {
        if (std::ranges::find(row.actions, action) != row.actions.end()) return row.shape;
    }
    return std::nullopt;
}

bool IsReading(Shape shape) {
    switch (shape) {
        case Shape::NumberRead:
        case Shape::NumberReadSet:
        case Shape::NoValue:
        case Shape::CallResult:
        case Shape::TextRead:
        case Shape::ThresholdsRead:
        case Shape::RectangleRead:
        case Shape::FontRead:
        case Shape::StructureRead: return true;
        default: return false;
    }
}

// The text of a font: fourteen fields separated by "|".
std::string FontText(const LOGFONTA& font) {
    return Format("%ld|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d|%d|%d|%d|%s", font.lfHeight, font.lfWidth, font.lfEscapement,
                  font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet,
                  font.lfOutPrecision, font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily,
                  std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)).c_str());
}

// A list's items as integers; null with 1687 for the wrong count or 1688 for an item that is no integer.
std::optional<std::vector<int32_t>> Integers(Context& ctx, std::string_view list, char delimiter, int count) {
    if (CountDelimItems(list, delimiter) != count) {
        ctx.Fail(Error::SysParamBadItemCount);
        return std::nullopt;
    }
    std::vector<int32_t> values;
    for (int i = 1; i <= count; ++i) {
        values.push_back(ExtractItemInt(ctx, list, delimiter, i));
        if (ctx.Failed()) return std::nullopt;
    }
    return values;
}

std::optional<LOGFONTA> ParseFont(Context& ctx, std::string_view text) {
    constexpr int kFields = 14;
    if (CountDelimItems(text, '|') != kFields) {
        ctx.Fail(Error::SysParamBadItemCount);
        return std::nullopt;
    }
    const auto numbers = Integers(ctx, text.substr(0, text.find_last_of('|')), '|', kFields - 1);
    if (!numbers) return std::nullopt;
    const std::vector<int32_t>& n = *numbers;
    LOGFONTA font{n[0],       n[1],       n[2],       n[3],        n[4],        BYTE(n[5]),  BYTE(n[6]),
                  BYTE(n[7]), BYTE(n[8]), BYTE(n[9]), BYTE(n[10]), BYTE(n[11]), BYTE(n[12]), {}};
    xstrncpy(font.lfFaceName, ExtractItem(text, '|', kFields), LF_FACESIZE);
    return font;
}

// Holds the texts that a structure being set points to.
struct StructureTexts {
    std::vector<std::string> texts;
    char* Keep(std::string_view text) {
        if (text == kNull) return nullptr;
        texts.emplace_back(text);
        return texts.back().data();
    }
};

std::string Nullable(const char* text, std::string_view whenNull) { return text ? text : std::string(whenNull); }

// Reads the structure of `action`, its size set first; false when the call failed.
template <class Structure>
bool ReadInto(int32_t action, Structure& structure) {
    structure.cbSize = sizeof structure;
    return SystemParametersInfoA(action, sizeof structure, &structure, 0) != FALSE;
}

std::optional<std::string> ReadNonClientMetrics(int32_t action) {
    NONCLIENTMETRICSA m{};
    if (!ReadInto(action, m)) return std::nullopt;
    return Format("%u\t%d\t%d\t%d\t%d\t%d\t%s\t%d\t%d\t%s\t%d\t%d\t%s\t%s\t%s", m.cbSize, m.iBorderWidth,
                  m.iScrollWidth, m.iScrollHeight, m.iCaptionWidth, m.iCaptionHeight, FontText(m.lfCaptionFont).c_str(),
                  m.iSmCaptionWidth, m.iSmCaptionHeight, FontText(m.lfSmCaptionFont).c_str(), m.iMenuWidth,
                  m.iMenuHeight, FontText(m.lfMenuFont).c_str(), FontText(m.lfStatusFont).c_str(),
                  FontText(m.lfMessageFont).c_str());
}

std::optional<std::string> ReadMinimizedMetrics(int32_t action) {
    MINIMIZEDMETRICS m{};
    if (!ReadInto(action, m)) return std::nullopt;
    return Format("%u\t%d\t%d\t%d\t%d", m.cbSize, m.iWidth, m.iHorzGap, m.iVertGap, m.iArrange);
}

std::optional<std::string> ReadIconMetrics(int32_t action) {
    ICONMETRICSA m{};
    if (!ReadInto(action, m)) return std::nullopt;
    return Format("%u\t%d\t%d\t%d\t%s", m.cbSize, m.iHorzSpacing, m.iVertSpacing, m.iTitleWrap,
                  FontText(m.lfFont).c_str());
}

std::optional<std::string> ReadFilterKeys(int32_t action) {
    FILTERKEYS k{};
    if (!ReadInto(action, k)) return std::nullopt;
    return Format("%u\t%lu\t%lu\t%lu\t%lu\t%lu", k.cbSize, k.dwFlags, k.iWaitMSec, k.iDelayMSec, k.iRepeatMSec,
                  k.iBounceMSec);
}

std::optional<std::string> ReadToggleKeys(int32_t action) {
    TOGGLEKEYS k{};
    if (!ReadInto(action, k)) return std::nullopt;
    return Format("%lu\t%lu", static_cast<unsigned long>(k.cbSize), k.dwFlags);
}

std::optional<std::string> ReadMouseKeys(int32_t action) {
    MOUSEKEYS k{};
    if (!ReadInto(action, k)) return std::nullopt;
    return Format("%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu", static_cast<unsigned long>(k.cbSize), k.dwFlags, k.iMaxSpeed,
                  k.iTimeToMaxSpeed, k.iCtrlSpeed, k.dwReserved1, k.dwReserved2);
}

std::optional<std::string> ReadStickyKeys(int32_t action) {
    STICKYKEYS k{};
    if (!ReadInto(action, k)) return std::nullopt;
    return Format("%lu\t%lu", static_cast<unsigned long>(k.cbSize), k.dwFlags);
}

std::optional<std::string> ReadAccessTimeout(int32_t action) {
    ACCESSTIMEOUT t{};
    if (!ReadInto(action, t)) return std::nullopt;
    return Format("%u\t%lu\t%lu", t.cbSize, t.dwFlags, t.iTimeOutMSec);
}

std::optional<std::string> ReadSerialKeys(int32_t action) {
    SERIALKEYSA k{};
    if (!ReadInto(action, k)) return std::nullopt;
    return Format("%u\t%lu\t%s\t%s\t%u\t%u\t%u", k.cbSize, k.dwFlags, Nullable(k.lpszActivePort, "").c_str(),
                  Nullable(k.lpszPort, kNull).c_str(), k.iBaudRate, k.iPortState, k.iActive);
}

std::optional<std::string> ReadSoundSentry(int32_t action) {
    SOUNDSENTRYA s{};
    if (!ReadInto(action, s)) return std::nullopt;
    return Format("%u\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%s\t%lu", s.cbSize, s.dwFlags, s.iFSTextEffect,
                  s.iFSTextEffectMSec, s.iFSTextEffectColorBits, s.iFSGrafEffect, s.iFSGrafEffectMSec,
                  s.iFSGrafEffectColor, s.iWindowsEffect, s.iWindowsEffectMSec,
                  Nullable(s.lpszWindowsEffectDLL, kNull).c_str(), s.iWindowsEffectOrdinal);
}

std::optional<std::string> ReadHighContrast(int32_t action) {
    HIGHCONTRASTA h{};
    if (!ReadInto(action, h)) return std::nullopt;
    // The scheme name may be null, as it is on some systems.
    return Format("%u\t%lu\t%s", h.cbSize, h.dwFlags, Nullable(h.lpszDefaultScheme, "").c_str());
}

std::optional<std::string> ReadAnimation(int32_t action) {
    ANIMATIONINFO a{};
    if (!ReadInto(action, a)) return std::nullopt;
    return Format("%u\t%d", a.cbSize, a.iMinAnimate);
}

// The structure read by `action`, as a text; null when the call failed.
std::optional<std::string> ReadStructure(int32_t action) {
    static constexpr std::pair<int32_t, std::optional<std::string> (*)(int32_t)> kReaders[] = {
        {SPI_GETNONCLIENTMETRICS, ReadNonClientMetrics},
        {SPI_GETMINIMIZEDMETRICS, ReadMinimizedMetrics},
        {SPI_GETICONMETRICS, ReadIconMetrics},
        {SPI_GETFILTERKEYS, ReadFilterKeys},
        {SPI_GETTOGGLEKEYS, ReadToggleKeys},
        {SPI_GETMOUSEKEYS, ReadMouseKeys},
        {SPI_GETSTICKYKEYS, ReadStickyKeys},
        {SPI_GETACCESSTIMEOUT, ReadAccessTimeout},
        {SPI_GETSERIALKEYS, ReadSerialKeys},
        {SPI_GETSOUNDSENTRY, ReadSoundSentry},
        {SPI_GETHIGHCONTRAST, ReadHighContrast},
    };
    for (const auto& [readAction, read] : kReaders)
        if (readAction == action) return read(action);
    return ReadAnimation(action);
}

// A structure being set from its text: tab-separated items, the first of them its size. Whatever the size says, the
// structure's own size is used.
class StructureSetter {
public:
    StructureSetter(Context& ctx, int32_t action, std::string_view text, UINT flags)
        : ctx_(ctx), action_(action), text_(text), flags_(flags) {}

    // The call's success.
    template <class Structure>
    std::optional<bool> Set(Structure& structure) {
        structure.cbSize = sizeof structure;
        return SystemParametersInfoA(action_, sizeof structure, &structure, flags_) != FALSE;
    }
    // All items as integers, when there are exactly `count`.
    std::optional<std::vector<int32_t>> Numbers(int count) { return Integers(ctx_, text_, '\t', count); }
    // True when there are exactly `count` items and the first is an integer.
    bool Counted(int count) {
        if (CountDelimItems(text_, '\t') != count) return ctx_.Fail(Error::SysParamBadItemCount);
        ExtractItemInt(ctx_, text_, '\t', 1);
        return !ctx_.Failed();
    }
    std::string_view Item(int number) const { return ExtractItem(text_, '\t', number); }
    // An item as an integer; the context fails for one that is none.
    int32_t Int(int number) { return ExtractItemInt(ctx_, text_, '\t', number); }
    std::optional<LOGFONTA> Font(int number) { return ParseFont(ctx_, Item(number)); }
    bool Failed() const { return ctx_.Failed(); }
    // A text that the structure points to, kept until the setter goes; null for "*NULL*".
    char* Keep(int number) { return texts_.Keep(Item(number)); }

private:
    Context& ctx_;
    const int32_t action_;
    const std::string_view text_;
    const UINT flags_;
    StructureTexts texts_;
};

std::optional<bool> SetNonClientMetrics(StructureSetter& s) {
    constexpr int kItems = 15;
    if (!s.Counted(kItems)) return std::nullopt;
    NONCLIENTMETRICSA m{};
    int32_t* const fields[] = {&m.iBorderWidth,     &m.iScrollWidth,   &m.iScrollHeight,
                               &m.iCaptionWidth,    &m.iCaptionHeight, &m.iSmCaptionWidth,
                               &m.iSmCaptionHeight, &m.iMenuWidth,     &m.iMenuHeight};
    const int positions[] = {2, 3, 4, 5, 6, 8, 9, 11, 12};
    for (size_t i = 0; i < std::size(fields); ++i) {
        *fields[i] = s.Int(positions[i]);
        if (s.Failed()) return std::nullopt;
    }
    LOGFONTA* const fonts[] = {&m.lfCaptionFont, &m.lfSmCaptionFont, &m.lfMenuFont, &m.lfStatusFont, &m.lfMessageFont};
    const int fontPositions[] = {7, 10, 13, 14, 15};
    for (size_t i = 0; i < std::size(fonts); ++i) {
        const auto font = s.Font(fontPositions[i]);
        if (!font) return std::nullopt;
        *fonts[i] = *font;
    }
    return s.Set(m);
}

std::optional<bool> SetMinimizedMetrics(StructureSetter& s) {
    const auto n = s.Numbers(5);
    if (!n) return std::nullopt;
    MINIMIZEDMETRICS m{0, (*n)[1], (*n)[2], (*n)[3], (*n)[4]};
    return s.Set(m);
}

std::optional<bool> SetIconMetrics(StructureSetter& s) {
    if (!s.Counted(5)) return std::nullopt;
    ICONMETRICSA m{};
    m.iHorzSpacing = s.Int(2);
    m.iVertSpacing = s.Int(3);
    m.iTitleWrap = s.Int(4);
    if (s.Failed()) return std::nullopt;
    const auto font = s.Font(5);
    if (!font) return std::nullopt;
    m.lfFont = *font;
    return s.Set(m);
}

std::optional<bool> SetFilterKeys(StructureSetter& s) {
    const auto n = s.Numbers(6);
    if (!n) return std::nullopt;
    FILTERKEYS k{0, DWORD((*n)[1]), DWORD((*n)[2]), DWORD((*n)[3]), DWORD((*n)[4]), DWORD((*n)[5])};
    return s.Set(k);
}

// Toggle keys and sticky keys: a size and flags.
std::optional<bool> SetKeyFlags(StructureSetter& s) {
    const auto n = s.Numbers(2);
    if (!n) return std::nullopt;
    TOGGLEKEYS k{0, DWORD((*n)[1])};
    return s.Set(k);
}

std::optional<bool> SetMouseKeys(StructureSetter& s) {
    const auto n = s.Numbers(7);
    if (!n) return std::nullopt;
    MOUSEKEYS k{0, DWORD((*n)[1]), DWORD((*n)[2]), DWORD((*n)[3]), DWORD((*n)[4]), DWORD((*n)[5]), DWORD((*n)[6])};
    return s.Set(k);
}

std::optional<bool> SetAccessTimeout(StructureSetter& s) {
    const auto n = s.Numbers(3);
    if (!n) return std::nullopt;
    ACCESSTIMEOUT t{0, DWORD((*n)[1]), DWORD((*n)[2])};
    return s.Set(t);
}

std::optional<bool> SetSerialKeys(StructureSetter& s) {
    if (!s.Counted(7)) return std::nullopt;
    SERIALKEYSA k{};
    k.dwFlags = s.Int(2);
    k.iBaudRate = s.Int(5);
    k.iPortState = s.Int(6);
    k.iActive = s.Int(7);
    if (s.Failed()) return std::nullopt;
    k.lpszActivePort = s.Keep(3);
    k.lpszPort = s.Keep(4);
    return s.Set(k);
}

std::optional<bool> SetSoundSentry(StructureSetter& s) {
    if (!s.Counted(12)) return std::nullopt;
    SOUNDSENTRYA e{};
    DWORD* const fields[] = {
        &e.dwFlags,           &e.iFSTextEffect,      &e.iFSTextEffectMSec, &e.iFSTextEffectColorBits, &e.iFSGrafEffect,
        &e.iFSGrafEffectMSec, &e.iFSGrafEffectColor, &e.iWindowsEffect,    &e.iWindowsEffectMSec};
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = s.Int(int(i) + 2);
    e.iWindowsEffectOrdinal = s.Int(12);
    if (s.Failed()) return std::nullopt;
    e.lpszWindowsEffectDLL = s.Keep(11);
    return s.Set(e);
}

std::optional<bool> SetHighContrast(StructureSetter& s) {
    if (!s.Counted(3)) return std::nullopt;
    HIGHCONTRASTA h{};
    h.dwFlags = s.Int(2);
    if (s.Failed()) return std::nullopt;
    h.lpszDefaultScheme = s.Keep(3);
    return s.Set(h);
}

std::optional<bool> SetAnimation(StructureSetter& s) {
    const auto n = s.Numbers(2);
    if (!n) return std::nullopt;
    ANIMATIONINFO a{0, (*n)[1]};
    return s.Set(a);
}

// Fills the structure of `action` from the text and sets it. Null with an error for a bad text; else the call's
// success.
std::optional<bool> SetStructure(Context& ctx, int32_t action, std::string_view text, UINT flags) {
    static constexpr std::pair<int32_t, std::optional<bool> (*)(StructureSetter&)> kSetters[] = {
        {SPI_SETNONCLIENTMETRICS, SetNonClientMetrics},
        {SPI_SETMINIMIZEDMETRICS, SetMinimizedMetrics},
        {SPI_SETICONMETRICS, SetIconMetrics},
        {SPI_SETFILTERKEYS, SetFilterKeys},
        {SPI_SETTOGGLEKEYS, SetKeyFlags},
        {SPI_SETSTICKYKEYS, SetKeyFlags},
        {SPI_SETMOUSEKEYS, SetMouseKeys},
        {SPI_SETACCESSTIMEOUT, SetAccessTimeout},
        {SPI_SETSERIALKEYS, SetSerialKeys},
        {SPI_SETSOUNDSENTRY, SetSoundSentry},
        {SPI_SETHIGHCONTRAST, SetHighContrast},
    };
    StructureSetter setter(ctx, action, text, flags);
    for (const auto& [setAction, set] : kSetters)
        if (setAction == action) return set(setter);
    return SetAnimation(setter);
}

std::optional<int32_t> IntegerValue(Context& ctx, CStr value) {
    if (!IsWholeNumberText(value)) {
        ctx.Fail(Error::SysParamNotNumber);
        return std::nullopt;
    }
    return StringToLong(value);
}

bool Unsupported(Call& call) {
    ReportApiError(call.ctx, GetLastError(), "SystemParametersInfo", false);
    return call.Return(kUnsupported);
}

// One call of SysParamInfo, its checks passed.
struct SysParamCall {
    Call& call;
    int32_t action;
    CStr value;
    int32_t flags;  // 0 when no value was given

    bool Spi(UINT parameter, void* pointer, UINT update) const {
        return SystemParametersInfoA(action, parameter, pointer, update) != FALSE;
    }
    // The empty text for a call that went through.
    bool Done(bool ok) const { return ok ? call.Return(std::string_view()) : Unsupported(call); }
};

bool ReadParameter(const SysParamCall& r, Shape shape) {
    Call& call = r.call;
    switch (shape) {
        case Shape::NumberRead:
        case Shape::NumberReadSet: {
            int32_t number = 0;
            return r.Spi(0, &number, 0) ? call.Return(LongToString(number)) : Unsupported(call);
        }
        case Shape::NoValue: return r.Done(r.Spi(0, nullptr, r.flags));
        case Shape::CallResult: {
            const BOOL answer = SystemParametersInfoA(r.action, 1, nullptr, 0);
            return answer ? call.Return(LongToString(answer)) : Unsupported(call);
        }
        case Shape::TextRead: {
            char text[500] = {};
            return r.Spi(sizeof text, text, 0) ? call.Return(std::string_view(text, strnlen(text, sizeof text)))
                                               : Unsupported(call);
        }
        case Shape::ThresholdsRead: {
            int thresholds[3] = {};
            return r.Spi(0, thresholds, 0)
                       ? call.Return(Format("%d,%d,%d", thresholds[0], thresholds[1], thresholds[2]))
                       : Unsupported(call);
        }
        case Shape::RectangleRead: {
            RECT rect{};
            return r.Spi(0, &rect, 0)
                       ? call.Return(Format("%ld,%ld,%ld,%ld", rect.left, rect.top, rect.right, rect.bottom))
                       : Unsupported(call);
        }
        case Shape::FontRead: {
            LOGFONTA font{};
            return r.Spi(sizeof font, &font, 0) ? call.Return(FontText(font)) : Unsupported(call);
        }
        case Shape::StructureRead: {
            const auto text = ReadStructure(r.action);
            return text ? call.Return(*text) : Unsupported(call);
        }
        default: return false;
    }
}

bool SetParameter(const SysParamCall& r, Shape shape) {
    Context& ctx = r.call.ctx;
    switch (shape) {
        case Shape::NumberReadSet:
        case Shape::SetParameter: {
            const auto number = IntegerValue(ctx, r.value);
            return number && r.Done(r.Spi(*number, nullptr, r.flags));
        }
        case Shape::SetPointerValue: {
            const auto number = IntegerValue(ctx, r.value);
            return number && r.Done(r.Spi(0, IntToPointer<void*>(*number), r.flags));
        }
        case Shape::SetPointerToNumber: {
            auto number = IntegerValue(ctx, r.value);
            return number && r.Done(r.Spi(0, &*number, r.flags));
        }
        case Shape::TextSet: {
            std::string text(r.value);
            return r.Done(r.Spi(0, EqualsNoCase(r.value, "*DEFAULT*") ? nullptr : text.data(), r.flags));
        }
        case Shape::ThresholdsSet: {
            const auto numbers = Integers(ctx, r.value, ',', 3);
            if (!numbers) return false;
            int thresholds[3] = {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
            return r.Done(r.Spi(0, thresholds, r.flags));
        }
        case Shape::RectangleSet: {
            if (r.value.empty()) return r.Done(r.Spi(0, nullptr, r.flags));
            const auto numbers = Integers(ctx, r.value, ',', 4);
            if (!numbers) return false;
            RECT rect{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
            return r.Done(r.Spi(0, &rect, r.flags));
        }
        case Shape::FontSet: {
            auto font = ParseFont(ctx, r.value);
            return font && r.Done(r.Spi(sizeof *font, &*font, r.flags));
        }
        case Shape::StructureSet: {
            const auto result = SetStructure(ctx, r.action, r.value, r.flags);
            return result && r.Done(*result);
        }
        default: return false;
    }
}

bool SysParamInfo(Call& call) {
    constexpr int32_t kAllUpdateFlags = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;
    if (call.count() == 2) return call.Fail(Error::SysParamBadCount);
    const bool withValue = call.count() == 3;
    const int32_t flags = call.Int(3);
    if (withValue && (flags < 0 || flags > kAllUpdateFlags)) return call.Fail(Error::SysParamBadUpdateFlag);
    const int32_t action = call.Int(1);
    const auto shape = ShapeOf(action);
    if (!shape) return call.Fail(Error::SysParamBadRequest);
    if (!IsReading(*shape) && !withValue) return call.Fail(Error::SysParamValueMissing);
    const SysParamCall request{call, action, call.Str(2), withValue ? flags : 0};
    // A number that can be read or set is set when a value comes with it.
    const bool sets = !IsReading(*shape) || (*shape == Shape::NumberReadSet && withValue);
    return sets ? SetParameter(request, *shape) : ReadParameter(request, *shape);
}

}  // namespace

extern const BuiltinTable kSystemParameterBuiltins = {
    {Keyword::SysParamInfo, SysParamInfo},
    {Keyword::WinParmGet, WinParm},
    {Keyword::WinParmSet, WinParm},
};

}  // namespace tav
