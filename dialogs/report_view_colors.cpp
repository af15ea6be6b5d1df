// Per-cell colours of a report view, their custom drawing, and the subclass that keeps the colour blocks safe.
#include <commctrl.h>

#include "dialogs/report_view.h"
#include "dialogs/template.h"

namespace tav {

// Links the new block in at the head of the list, so adding takes the same time however many
// blocks there are. The nothrow form of new makes lack of memory come back as null, with the list
// left as it was. The list owns the block from here on, and Remove or Clear deletes it.
RowColors* RowColorList::Add() {
    auto* block = new (std::nothrow) RowColors;
    if (!block) return nullptr;
    block->next = head_;
    if (head_) head_->previous = block;
    head_ = block;
    return block;
}

// Compares addresses only and never reads through the argument, so even a pointer whose block is
// already deleted can be asked about. The walk is linear in the number of coloured rows.
bool RowColorList::Contains(const RowColors* block) const {
    for (const RowColors* at = head_; at; at = at->next)
        if (at == block) return true;
    return false;
}

// Membership is tested before the block's links are read, so null, an unknown pointer or a second
// removal gives false. The row that carries the pointer in its item parameter is not touched here;
// the caller has to deal with that.
bool RowColorList::Remove(RowColors* block) {
    if (!block || !Contains(block)) return false;
    (block->previous ? block->previous->next : head_) = block->next;
    // The block that follows must lose its link to the one deleted below, or a later Remove of it
    // would write through a dead pointer.
    if (block->next) block->next->previous = block->previous;
    delete block;
    return true;
}

// The head moves on to the next block before the old one is deleted, so no link is read from freed
// memory. An empty list is left alone.
void RowColorList::Clear() {
    while (head_) delete std::exchange(head_, head_->next);
}

int32_t SystemTextColor() { return static_cast<int32_t>(GetSysColor(COLOR_WINDOWTEXT)); }
int32_t SystemBackColor() { return static_cast<int32_t>(GetSysColor(COLOR_WINDOW)); }

namespace {

// kDefaultColor stands for no colour of the control's own, and the system colour is then read
// afresh on each call.
int32_t TextColorOf(const ReportViewCall& view) {
    return view.textColor == kDefaultColor ? SystemTextColor() : view.textColor;
}
int32_t BackColorOf(const ReportViewCall& view) {
    return view.backColor == kDefaultColor ? SystemBackColor() : view.backColor;
}

// Null alone is ambiguous, so readable tells a row without colours (true) from a row the list view
// would not give (false). The pointer comes straight from the item parameter and is not checked
// against the list of blocks.
RowColors* BlockOfRow(HWND window, int32_t row, bool& readable) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    readable = SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
    return readable ? reinterpret_cast<RowColors*>(item.lParam) : nullptr;
}

bool StoreBlock(HWND window, int32_t row, RowColors* block) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = reinterpret_cast<LPARAM>(block);
    // The key in wParam marks the message as the view's own. Without it ReportViewSubclassProc
    // would strip the parameter from the item and the block would not reach the row.
    return SendMessageW(window, LVM_SETITEMW, kItemKey, reinterpret_cast<LPARAM>(&item)) != 0;
}

// Gives the row's block at least `columns` entries, new entries in the control's colours when one column is set.
RowColors* SetRowColorBlock(const ReportViewCall& view, RowColors* block, int32_t columns, int32_t column,
                            CellColors colors) {
    // A row coloured for the first time gets its block here. It belongs to the view's list at
    // once, but the caller must still store it in the row.
    if (!block) block = view.state.colors.Add();
    if (!block) {
        view.ctx.Fail(Error::NoMemory);
        return nullptr;
    }
    const size_t old = block->cells.size();
    if (old < static_cast<size_t>(columns)) {
        // With column below zero the fill is a mere placeholder, since the loop below overwrites
        // every cell. With one column set, its neighbours need real colours: setting column 2 of 3
        // in a new block leaves columns 1 and 3 in the control's colours.
        const CellColors fill = column < 0 ? CellColors{0, 0} : CellColors{TextColorOf(view), BackColorOf(view)};
        // Blocks only grow here. One that already has enough cells keeps them, and its other
        // columns keep their colours when a single column is set.
        block->cells.resize(columns, fill);
    }
    if (column < 0) {
        for (auto& cell : block->cells) cell = colors;
    } else {
        // The column counts from 0 and must be below columns, which the caller has checked; the
        // resize above then guarantees that the cell exists.
        block->cells[column] = colors;
    }
    return block;
}

// Blank-separated words of the text.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at >= text.size()) return words;
        // For the last word find gives npos, which min turns into the length of the text.
        const size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}

// A number of any length; one beyond 32 bits stays beyond every row and column.
std::optional<int32_t> WholeNumber(std::string_view word) {
    size_t at = word.starts_with('-') ? 1 : 0;
    // Catches an empty word as well as a lone minus sign, neither of which has a digit.
    if (at == word.size()) return std::nullopt;
    int64_t number = 0;
    for (; at < word.size(); ++at) {
        if (!IsDigit(word[at])) return std::nullopt;
        // Clamping after each digit keeps the product far inside 64 bits. So 99999999999 becomes
        // 2147483647, and with a minus sign -2147483647, which fits 32 bits too.
        number = std::min<int64_t>(number * 10 + (word[at] - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(word.starts_with('-') ? -number : number);
}

}  // namespace

namespace {

std::optional<int32_t> ColorWord(const ReportViewCall& view, const std::vector<std::string_view>& words, size_t index,
                                 bool text) {
    // A missing word counts as DEFAULT. The default is resolved to an actual colour now, so a cell
    // keeps it even if the control's colour changes later.
    if (index >= words.size() || EqualsNoCase(words[index], "DEFAULT"))
        return text ? TextColorOf(view) : BackColorOf(view);
    const auto color = ParseDialogColor(words[index]);
    if (!color) return std::nullopt;
    return static_cast<int32_t>(*color);
}

std::string ColorText(int32_t color) {
    // The red part is the lowest byte of a Windows colour, so the number 255 gives 255|0|0.
    return Format("%d|%d|%d", GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

// The text holds a row, a column and up to two colours, text before background; further words are
// ignored. Everything is checked before the first row changes, but a failure inside the loop
// leaves the rows before it coloured.
int32_t SetCellColors(const ReportViewCall& view, std::string_view text) {
    Context& ctx = view.ctx;
    if (text.empty()) return ReportViewError(ctx, Error::DialogBadColor, text);
    const auto words = Words(text);
    const auto row = words.size() > 0 ? WholeNumber(words[0]) : std::nullopt;
    const auto column = words.size() > 1 ? WholeNumber(words[1]) : std::nullopt;
    if (!row || !column) return ReportViewError(ctx, Error::DialogNumberExpected, text);
    const int32_t rows = RowCount(view.window);
    const int32_t columns = ColumnCount(view.window);
    // Rows count from 1, and -1 to -3 name groups of rows. Zero means nothing and is refused.
    if (*row == 0 || *row < -3 || *row > rows) return ReportViewError(ctx, Error::DialogBadRow, text);
    if (*column != -1 && (*column < 1 || *column > columns)) return ReportViewError(ctx, Error::DialogBadColumn, text);
    const auto textColor = ColorWord(view, words, 2, true);
    const auto backColor = ColorWord(view, words, 3, false);
    if (!textColor || !backColor) return ReportViewError(ctx, Error::DialogBadColor, text);
    const CellColors colors{*textColor, *backColor};
    for (int32_t at = 0; at < rows; ++at) {
        // Positions count from 0, so -1 takes positions 0, 2, 4, which are rows 1, 3, 5. With -2
        // the two sides agree at odd positions, rows 2, 4, 6, and -3 takes every row.
        const bool meant = *row > 0 ? at == *row - 1 : *row == -3 || (*row == -1) == (at % 2 == 0);
        if (!meant) continue;
        bool readable = false;
        RowColors* block = BlockOfRow(view.window, at, readable);
        if (!readable) return ReportViewError(ctx, Error::DialogValuesRefused, text);
        // Column 1 becomes index 0, while -1 is passed on unchanged to mean the whole row.
        block = SetRowColorBlock(view, block, columns, *column < 0 ? -1 : *column - 1, colors);
        if (!block) return ReportViewError(ctx, Error::NoMemory, text);
        // The pointer is written back even for a block that was there before, which changes
        // nothing; for a new block this is what ties it to the row.
        if (!StoreBlock(view.window, at, block)) return ReportViewError(ctx, Error::DialogValuesRefused, text);
    }
    return 1;
}

bool GetCellColors(const ReportViewCall& view, std::string_view text, Value& result) {
    Context& ctx = view.ctx;
    if (text.empty()) return ReportViewError(ctx, Error::InvalidValue, text);
    const auto words = Words(text);
    const auto row = words.size() > 0 ? WholeNumber(words[0]) : std::nullopt;
    const auto column = words.size() > 1 ? WholeNumber(words[1]) : std::nullopt;
    if (!row || !column) return ReportViewError(ctx, Error::DialogNumberExpected, text);
    // Unlike SetCellColors, a single existing cell must be named here, so the negative group
    // numbers are refused.
    if (*row < 1 || *row > RowCount(view.window)) return ReportViewError(ctx, Error::DialogBadRow, text);
    if (*column < 1 || *column > ColumnCount(view.window)) return ReportViewError(ctx, Error::DialogBadColumn, text);
    bool readable = false;
    const RowColors* block = BlockOfRow(view.window, *row - 1, readable);
    if (!readable) return ReportViewError(ctx, Error::DialogValuesRefused, text);
    // These stay the answer for a row that has no block or an empty one.
    CellColors colors{TextColorOf(view), BackColorOf(view)};
    if (block && !block->cells.empty()) colors = block->cells[std::min<size_t>(*column - 1, block->cells.size() - 1)];
    return SetText(ctx, result, ColorText(colors.text) + " " + ColorText(colors.back)) ||
           ReportViewError(ctx, Error::OutOfStringMemory, view.name);
}

LRESULT ReportViewCustomDraw(const ReportViewCall& view, NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
        // Both stages must ask for more, or the list view would not go on to announce the single
        // cells, where the colours are applied.
        case CDDS_ITEMPREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            const auto* block = reinterpret_cast<const RowColors*>(draw.nmcd.lItemlParam);
            if (!block || draw.iSubItem < 0 || static_cast<size_t>(draw.iSubItem) >= block->cells.size())
                return CDRF_DODEFAULT;
            if (!view.state.colors.Contains(block)) return CDRF_DODEFAULT;
            const CellColors& cell = block->cells[draw.iSubItem];
            bool changed = false;
            // kDefaultColor leaves the colour that the list view has already put into the record.
            if (cell.back != kDefaultColor) {
                draw.clrTextBk = cell.back;
                changed = true;
            }
            if (cell.text != kDefaultColor) {
                draw.clrText = cell.text;
                changed = true;
            }
            // The list view takes up altered colours only when told by CDRF_NEWFONT, though no
            // font changes here.
            return changed ? CDRF_NEWFONT : CDRF_DODEFAULT;
        }
        default: return CDRF_DODEFAULT;
    }
}

namespace {

// Together with the procedure this number identifies the subclass, so installing and removing must
// use the same one.
constexpr UINT_PTR kSubclassId = 0x5256;

LRESULT CALLBACK ReportViewSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
    // The data is the address of the menu handle, not the handle itself. A menu assigned later is
    // therefore seen without reinstalling, and the address must stay valid as long as the window
    // lives.
    const auto* contextMenu = reinterpret_cast<const HMENU*>(data);
    switch (message) {
        case WM_CONTEXTMENU:
            // With a valid menu the list view's own handling is skipped, and DefWindowProcW passes
            // the message up to the parent window. Otherwise the list view treats it as usual.
            if (contextMenu && IsMenu(*contextMenu)) return DefWindowProcW(window, message, wParam, lParam);
            break;
        case LVM_SETITEMW:
        case LVM_INSERTITEMW:
        case LVM_SETITEMA:
        case LVM_INSERTITEMA:
            // Only the view's own settings carry the key; nobody else may replace a colour block. The A and W item
            // records begin alike, so one copy serves both.
            if (wParam != kItemKey && lParam) {
                // The caller's record may be of the first, shorter layout: its later fields are read only when
                // its mask names them, as the list view itself does.
                LVITEMW item{};
                // LVIF_PARAM is among the basic flags because lParam still lies within the shorter
                // layout, before iIndent.
                const bool extended = reinterpret_cast<const LVITEMW*>(lParam)->mask &
                                      ~(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE);
                memcpy(&item, reinterpret_cast<const void*>(lParam),
                       extended ? sizeof item : offsetof(LVITEMW, iIndent));
                // Working on a copy leaves the caller's record as it was. All else in the item is
                // still applied; an inserted row simply starts with a zero parameter, which means
                // no colours.
                item.mask &= ~LVIF_PARAM;
                return DefSubclassProc(window, message, wParam, reinterpret_cast<LPARAM>(&item));
            }
            break;
        // This is the last message a window gets, so the subclass is taken off here and the
        // message then goes on down the chain.
        case WM_NCDESTROY: RemoveWindowSubclass(window, ReportViewSubclassProc, kSubclassId); break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// Calling this again for the same window replaces the stored menu address and does not stack a
// second subclass. It must run on the thread that owns the window.
bool InstallReportViewSubclass(HWND view, const HMENU* contextMenu) {
    return SetWindowSubclass(view, ReportViewSubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(contextMenu));
}

}  // namespace tav
