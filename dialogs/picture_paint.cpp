// Pictures drawn through DrawDib with a palette of their own colours, picture controls, drop-list items, the
// dialog's background, and the colours that each kind of control starts with.
#include "base/text.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/system_info.h"

namespace tav {
namespace {

using enum ControlKind;

constexpr int kMaxPaletteColors = 256;

// The colour table of the picture, read through a memory device context.
std::vector<RGBQUAD> ColorTable(HDC dc, HBITMAP picture, int count) {
    std::vector<RGBQUAD> colors(static_cast<size_t>(count));
    const DeviceContext memory(CreateCompatibleDC(dc));
    if (!memory || count == 0) return {};
    const HGDIOBJ old = SelectObject(memory.get(), picture);
    colors.resize(GetDIBColorTable(memory.get(), 0, static_cast<UINT>(count), colors.data()));
    SelectObject(memory.get(), old);
    return colors;
}

GdiObject<HPALETTE> CreateDibPalette(HDC dc, const std::vector<RGBQUAD>& colors) {
    if (colors.empty()) return GdiObject<HPALETTE>(CreateHalftonePalette(dc));
    const size_t count = std::min<size_t>(colors.size(), kMaxPaletteColors);
    std::vector<BYTE> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (size_t i = 0; i < count; ++i) {
        palette->palPalEntry[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    }
    return GdiObject<HPALETTE>(CreatePalette(palette));
}

COLORREF SystemColor(int index) { return GetSysColor(index); }

}  // namespace

int32_t DefaultControlTextColor(const DialogRecord& dialog, ControlKind kind) {
    if (dialog.defaultTextColor != -1) return dialog.defaultTextColor;
    if (kind == PushButton) return static_cast<int32_t>(SystemColor(COLOR_BTNTEXT));
    if (kind == ItemBox || kind == DropListBox) return static_cast<int32_t>(SystemColor(COLOR_WINDOWTEXT));
    return -1;
}

bool DefaultControlBackground(ControlRecord& control) {
    switch (control.kind) {
        case MenuBar:
        case MenuItem: return false;
        case EditBox:
        case DropListBox:
        case MultilineBox:
        case Spinner: control.backColor = static_cast<int32_t>(SystemColor(COLOR_WINDOW)); break;
        case ComControl: control.backColor = static_cast<int32_t>(SystemColor(COLOR_BTNFACE)); break;
        default: control.backColor = -1; break;
    }
    control.backBrush.reset();
    return true;
}

bool DrawDibPicture(Context& ctx, HDC dc, const RECT* area, HBITMAP picture, GdiObject<HPALETTE>& palette,
                    HDRAWDIB& drawDib) {
    const SystemBindings& system = *ctx.system;
    if (!picture || !system.drawDibDraw || !system.drawDibOpen) return false;
    DIBSECTION section{};
    if (GetObjectW(picture, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return false;
    const BITMAPINFOHEADER& header = section.dsBmih;
    const int colorCount =
        header.biBitCount <= 8 ? (header.biClrUsed ? static_cast<int>(header.biClrUsed) : 1 << header.biBitCount) : 0;
    const std::vector<RGBQUAD> colors = ColorTable(dc, picture, colorCount);
    if (!palette) palette = CreateDibPalette(dc, colors);
    const HPALETTE previous = palette ? SelectPalette(dc, palette.get(), TRUE) : nullptr;
    if (palette) RealizePalette(dc);
    if (!drawDib) drawDib = system.drawDibOpen();

    // The colour masks of a 16- or 32-bit picture take the place of a colour table.
    const bool masked = header.biCompression == BI_BITFIELDS;
    const size_t tableSize = masked ? sizeof section.dsBitfields : colors.size() * sizeof(RGBQUAD);
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + tableSize);
    auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(info.data());
    bitmapInfo->bmiHeader = header;
    bitmapInfo->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (masked) {
        memcpy(bitmapInfo->bmiColors, section.dsBitfields, sizeof section.dsBitfields);
    } else {
        std::ranges::copy(colors, bitmapInfo->bmiColors);
    }
    const int width = area ? area->right - area->left : -1;
    const int height = area ? area->bottom - area->top : -1;
    const bool drawn = drawDib && system.drawDibDraw(drawDib, dc, area ? area->left : 0, area ? area->top : 0, width,
                                                     height, &bitmapInfo->bmiHeader, section.dsBm.bmBits, 0, 0,
                                                     section.dsBm.bmWidth, section.dsBm.bmHeight, DDF_BACKGROUNDPAL);
    if (previous) SelectPalette(dc, previous, TRUE);
    return drawn;
}

bool DrawPictureControl(HWND, DialogRecord& dialog, ControlRecord& control, const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    if (!dc) return false;
    Context& ctx = dialog.ctx;
    if (control.picture && PicturesAvailable(ctx) &&
        DrawDibPicture(ctx, dc, &item.rcItem, control.picture.get(), control.palette, control.drawDib)) {
        return true;
    }
    const int length = GetWindowTextLengthW(item.hwndItem);
    if (length <= 0) return true;
    std::wstring& text = dialog.textBuffer;
    text.assign(static_cast<size_t>(length) + 1, 0);
    text.resize(static_cast<size_t>(GetWindowTextW(item.hwndItem, text.data(), length + 1)));
    RECT area = item.rcItem;
    SetBkMode(dc, TRANSPARENT);
    const COLORREF color = (control.style & kCsDisabled) ? GetSysColor(COLOR_GRAYTEXT)
                           : control.textColor == -1     ? GetSysColor(COLOR_BTNTEXT)
                                                         : static_cast<COLORREF>(control.textColor);
    SetTextColor(dc, color);
    const HGDIOBJ old =
        SelectObject(dc, control.font ? control.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_WORDBREAK | DT_WORD_ELLIPSIS);
    SelectObject(dc, old);
    return true;
}

bool DrawDropListItem(DialogRecord& dialog, const ControlRecord& control, const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    if (item.itemID == static_cast<UINT>(-1) || !dc) return false;
    const COLORREF back =
        control.backColor == -1 ? GetSysColor(COLOR_WINDOW) : static_cast<COLORREF>(control.backColor);
    const COLORREF fore =
        control.textColor == -1 ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(control.textColor);
    COLORREF text = fore, paper = back;
    if (item.itemState & ODS_SELECTED) {
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        paper = GetSysColor(COLOR_HIGHLIGHT);
    } else if (item.itemState & ODS_DISABLED) {
        text = GetSysColor(COLOR_GRAYTEXT);
    }
    const COLORREF oldText = SetTextColor(dc, text);
    const COLORREF oldPaper = SetBkColor(dc, paper);

    // Below the last item, the rest of the dropped-down list takes the control's brush.
    const LRESULT count = SendMessageW(item.hwndItem, CB_GETCOUNT, 0, 0);
    if (control.backBrush && static_cast<LRESULT>(item.itemID) == count - 1) {
        COMBOBOXINFO info{.cbSize = sizeof info};
        if (GetComboBoxInfo(item.hwndItem, &info) && info.hwndList) {
            RECT list{};
            GetClientRect(info.hwndList, &list);
            if (list.bottom > item.rcItem.bottom) {
                RECT rest{item.rcItem.left, item.rcItem.bottom, item.rcItem.right, list.bottom};
                FillRect(dc, &rest, control.backBrush.get());
            }
        }
    }
    const LRESULT length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    std::wstring& buffer = dialog.textBuffer;
    try {
        if (length > 0 && buffer.size() < static_cast<size_t>(length) + 1)
            buffer.resize(2 * static_cast<size_t>(length) + 2);
    } catch (const std::bad_alloc&) {
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldPaper);
        return dialog.ctx.Fail(Error::ArrayNoMemory);
    }
    const LRESULT got =
        length > 0 ? SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(buffer.data()))
                   : 0;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int x = item.rcItem.left + 2 * (LOWORD(GetDialogBaseUnits()) / 4);
    const int y = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - metrics.tmHeight) / 2;
    ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &item.rcItem, buffer.data(),
                static_cast<UINT>(std::max<LRESULT>(got, 0)), nullptr);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldPaper);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
    return true;
}

bool SetDialogBackground(DialogRecord& dialog, std::string_view text, HWND dialogWindow) {
    Context& ctx = dialog.ctx;
    ctx.ClearError();
    const std::string background(Trim(text));
    int32_t color = -1;
    GdiObject<HBRUSH> brush;
    GdiObject<HBITMAP> picture;
    const bool none = background.empty() || EqualsNoCase(background, "DEFAULT");
    if (!none && background.find('|') != std::string::npos) {
        const auto parsed = ParseDialogColor(background);
        if (!parsed) return DialogFail(ctx, Error::DialogBadColor, {}, background);
        color = static_cast<int32_t>(*parsed);
        brush = GdiObject<HBRUSH>(CreateSolidBrush(*parsed));
    } else if (!none && PicturesAvailable(ctx)) {
        picture = LoadDialogPicture(ctx, background);
        if (!picture) return DialogFail(ctx, Error::DialogBadBitmap, {}, background);
    }
    dialog.backColor = color;
    dialog.backBrush = std::move(brush);
    dialog.backPicture = std::move(picture);
    dialog.backPalette.reset();
    if (dialog.backDrawDib && ctx.system->drawDibClose) ctx.system->drawDibClose(dialog.backDrawDib);
    dialog.backDrawDib = nullptr;
    dialog.backText = none ? "DEFAULT" : background;
    InvalidateRect(dialogWindow, nullptr, TRUE);
    UpdateWindow(dialogWindow);
    return true;
}

}  // namespace tav
