// The small languages inside a template: fields of a definition, kind names, style constants, colours, fonts and
// picture files.
#include "base/file_io.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "dialogs/template.h"
#include "engine/keywords.h"
#include "engine/system_info.h"

namespace tav {
namespace {

constexpr std::string_view kKindNames[kControlKindCount] = {
    "",           "STATICTEXT", "EDITBOX",       "RADIOBUTTON", "CHECKBOX",    "VARYTEXT",     "FILELISTBOX",
    "PUSHBUTTON", "ITEMBOX",    "PICTUREBUTTON", "PICTURE",     "DROPLISTBOX", "MULTILINEBOX", "GROUPBOX",
    "CALENDAR",   "SPINNER",    "COMCONTROL",    "MENUBAR",     "MENUITEM",    "REPORTVIEW",   "DATETIME",
};
constexpr int kFirst62Kind = static_cast<int>(ControlKind::MenuBar);

constexpr size_t kMaxConstantName = 30;
constexpr size_t kMaxFaceName = LF_FACESIZE - 1;

std::vector<std::string_view> SplitBars(std::string_view text) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

}  // namespace

bool NextDialogField(std::string& field, bool tabs, bool quotes, std::string_view line, size_t& at) {
    field.clear();
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) return false;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == ',' && !quoted) {
            ++at;
            break;
        }
        if (c == '"') {
            if (quoted && quotes && at + 1 < line.size() && line[at + 1] == '"') {
                field += '"';
                ++at;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (c == '\t' && !(quoted && tabs)) continue;
        if (IsLeadByte(c) && at + 1 < line.size()) {
            field.append(line.substr(at++, 2));
            continue;
        }
        field += c;
    }
    while (field.size() > 1 && field.back() == ' ') field.pop_back();
    return true;
}

ControlKind ControlKindByName(std::string_view name, int32_t format) {
    if (EqualsNoCase(name, "CALENDER")) return ControlKind::Calendar;
    for (int kind = 1; kind < kControlKindCount; ++kind) {
        if (kind >= kFirst62Kind && format < 62) break;
        if (EqualsNoCase(name, kKindNames[kind])) return static_cast<ControlKind>(kind);
    }
    return ControlKind::None;
}

bool ParseStyleConstants(std::string_view text, uint32_t& bits) {
    bits = 0;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        std::string name;
        while (at < text.size() && (IsLetterOrDigit(text[at]) || text[at] == '@' || text[at] == '_')) {
            name += ToLower(text[at++]);
        }
        if (name.empty() || name.size() > kMaxConstantName || name[0] != '@') return false;
        const KeywordRow* row = FindKeyword(name);
        if (!row || (row->kind & ~KW_DISABLED) != KW_CONSTANT) return false;
        bits |= ValueWord(*row);
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at == text.size()) return true;
        if (text[at++] != '|') return false;
    }
}

std::optional<COLORREF> ParseDialogColor(std::string_view text) {
    if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
        // As with the decimal fields, an H without digits is 0, black.
        const std::string_view digits = Trim(text.substr(1));
        if (!std::ranges::all_of(digits, IsHexDigit)) return std::nullopt;
        const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
        if (significant.size() > 6) return std::nullopt;
        const uint32_t rgb = static_cast<uint32_t>(ParseRadix(significant, 16));
        return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    }
    if (text.empty()) return std::nullopt;
    const auto fields = SplitBars(text);
    if (fields.size() != 3) return std::nullopt;
    int32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        if (!IsIntString(fields[i])) return std::nullopt;
        const int64_t part = StringToInt64(Trim(fields[i]));
        if (part < 0 || part > 255) return std::nullopt;
        parts[i] = static_cast<int32_t>(part);
    }
    return RGB(parts[0], parts[1], parts[2]);
}

GdiObject<HFONT> ParseDialogFont(const DialogRecord& dialog, std::string_view text) {
    const auto fields = SplitBars(text);
    if (fields.size() < 4) return {};
    for (int i = 1; i < 4; ++i) {
        if (!IsIntString(fields[i])) return {};
    }
    LOGFONTA font{};
    xstrncpy(font.lfFaceName, fields[0].substr(0, kMaxFaceName), sizeof font.lfFaceName);
    // In 64 bits, so that the largest sizes and styles a script can write neither overflow nor wrap.
    const int64_t size = std::abs(static_cast<int64_t>(StringToLong(Trim(fields[1]))));
    int32_t height = static_cast<int32_t>(-((size * dialog.baseUnitY + 4) / 8 / 1024));
    if (dialog.templateDpi != dialog.screenDpi) {
        height = MulDiv(height, dialog.screenDpi * dialog.templateBaseY, dialog.baseUnitY * dialog.templateDpi);
    }
    font.lfHeight = height;
    int64_t style = StringToLong(Trim(fields[2]));
    if (style > 10000) {
        font.lfStrikeOut = TRUE;
        style -= 10000;
    }
    if (style > 1000) {
        font.lfUnderline = TRUE;
        style -= 1000;
    }
    if (style > 100) {
        font.lfItalic = TRUE;
        style -= 100;
    }
    font.lfWeight = SaturatedInt32(style * 10);
    const int32_t family = StringToLong(Trim(fields[3]));
    font.lfPitchAndFamily = static_cast<BYTE>(family & 0xFF);
    font.lfCharSet = static_cast<BYTE>(family >> 8 & 0xFF);
    return GdiObject<HFONT>(CreateFontIndirectA(&font));
}

bool PicturesAvailable(Context& ctx) { return ctx.system->drawDibDraw != nullptr; }

namespace {

// Whether the headers of a bitmap file agree with its size: some systems' loaders trust them and read or draw
// past the end of a damaged file.
bool BitmapFileIsWhole(const char* path) {
    const File file = File::OpenToRead(CStr(path));
    BITMAPFILEHEADER head{};
    BITMAPINFOHEADER info{};
    const auto size = file.Size();
    if (!size || file.Read(&head, sizeof head) != sizeof head || head.bfType != 0x4D42) return false;
    if (file.Read(&info, sizeof info) != sizeof info || info.biSize < sizeof info) {
        return true;  // an older header, which holds sizes of 16 bits only
    }
    const int64_t width = std::abs(int64_t{info.biWidth}), height = std::abs(int64_t{info.biHeight});
    const int64_t rowBytes = (width * info.biBitCount + 31) / 32 * 4;
    const int64_t pixels = info.biCompression == BI_RGB || info.biCompression == BI_BITFIELDS
                               ? rowBytes * height
                               : int64_t{info.biSizeImage};
    return width > 0 && height > 0 && head.bfOffBits <= *size && pixels <= static_cast<int64_t>(*size - head.bfOffBits);
}

}  // namespace

GdiObject<HBITMAP> LoadDialogPicture(Context& ctx, std::string_view name) {
    const std::string file(name);
    const std::string filePart(FileNameOf(file));
    char found[MAX_PATH] = "";
    bool hit = SearchPathA(".", filePart.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
    if (!hit && filePart.size() != file.size()) {
        std::string directory = ExpandFullPath<char>(file);
        directory.resize(LastPathSep(directory) + 1);
        hit = SearchPathA(directory.c_str(), filePart.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
    }
    if (!hit) hit = SearchPathA(nullptr, filePart.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
    if (!hit || !BitmapFileIsWhole(found)) return {};
    (void)ctx;
    return GdiObject<HBITMAP>(static_cast<HBITMAP>(
        LoadImageA(nullptr, found, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION)));
}

uint32_t HashNameNoCase(std::string_view name) {
    uint32_t hash = 0;
    for (const char c : name) hash = hash * 33 + static_cast<uint8_t>(ToLower(c));
    return hash;
}

}  // namespace tav
