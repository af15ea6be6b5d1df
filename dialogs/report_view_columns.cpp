// Columns of a report view: making them, their headers, widths and alignments, and sorting by one of them.
#include <commctrl.h>

#include "dialogs/report_view.h"
#include "engine/conversions.h"
#include "engine/keywords.h"
#include "engine/operators.h"

namespace tav {
namespace {

// Four horizontal dialog units make one of these base units, which is where the 4 in the width
// conversions below comes from.
int32_t BaseUnitX() { return LOWORD(GetDialogBaseUnits()); }

bool InsertColumn(HWND window, int32_t column, std::wstring_view header, int32_t width) {
    // The list view wants a writable, zero-terminated text, and a string_view promises neither.
    std::wstring text(header);
    LVCOLUMNW attributes{};
    // A width of 0 leaves LVCF_WIDTH out, so the list view picks its own default width and does
    // not make an invisible column.
    attributes.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | (width > 0 ? LVCF_WIDTH : 0);
    attributes.fmt = LVCFMT_LEFT;
    attributes.cx = width;
    attributes.pszText = text.data();
    attributes.iSubItem = column;
    // The answer is the new column's index, and 0 is a valid one; failure is -1.
    return SendMessageW(window, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&attributes)) >= 0;
}

bool SetColumnAttribute(HWND window, int32_t column, ColumnAttribute attribute, int32_t number,
                        std::wstring_view text = {}) {
    std::wstring copy(text);
    LVCOLUMNW attributes{};
    switch (attribute) {
        case ColumnAttribute::Format:
            attributes.mask = LVCF_FMT;
            // Any number other than 1 and 2 means left, so no format number is refused.
            attributes.fmt = number == 1 ? LVCFMT_CENTER : number == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            break;
        case ColumnAttribute::Width:
            // Widths have a message of their own and leave the function here, without the record
            // that the other two attributes need.
            return SendMessageW(window, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(number, 0)) != 0;
        case ColumnAttribute::Header:
            attributes.mask = LVCF_TEXT;
            attributes.pszText = copy.data();
            break;
    }
    return SendMessageW(window, LVM_SETCOLUMNW, column, reinterpret_cast<LPARAM>(&attributes)) != 0;
}

// The reverse of SetColumnAttribute for widths and formats. A header is not read here but by
// HeaderText.
int32_t GetColumnAttribute(HWND window, int32_t column, ColumnAttribute attribute) {
    if (attribute == ColumnAttribute::Width)
        return static_cast<int32_t>(SendMessageW(window, LVM_GETCOLUMNWIDTH, column, 0));
    LVCOLUMNW attributes{};
    attributes.mask = LVCF_FMT;
    SendMessageW(window, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&attributes));
    // The mask drops other format bits, such as a sort arrow, that would spoil the comparison. If
    // the message fails, the zeroed record reads as left, 0.
    switch (attributes.fmt & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_CENTER: return 1;
        case LVCFMT_RIGHT: return 2;
        default: return 0;
    }
}

}  // namespace

std::wstring HeaderText(HWND window, int32_t column) {
    // One character more than the limit leaves room for the closing zero.
    std::wstring text(kCellTextLimit + 1, L'\0');
    LVCOLUMNW attributes{};
    attributes.mask = LVCF_TEXT;
    attributes.pszText = text.data();
    attributes.cchTextMax = kCellTextLimit + 1;
    if (!SendMessageW(window, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&attributes))) return {};
    // The string still has its full buffer length, so it is cut at the first zero; otherwise the
    // filler would end up in the joined header texts.
    text.resize(wcslen(text.c_str()));
    return text;
}

void DeleteAllColumns(HWND view) {
    // Running from the last column down keeps the indexes of the remaining ones unchanged. With 3
    // columns it deletes 2, 1 and 0. Colour blocks and the sort column are not adjusted here.
    for (int32_t column = ColumnCount(view); column-- > 0;) SendMessageW(view, LVM_DELETECOLUMN, column, 0);
}

bool InsertReportColumns(const ReportViewCall& view, int32_t count, const ArrayBlock* headers) {
    // Also keeps a count of zero out of the division below.
    if (count <= 0) return true;
    // The columns share the width left beside a vertical scroll bar. With 417 pixels, a 17 pixel
    // bar and 4 columns each gets 100; with 10 columns the share of 40 is raised to 50, and the
    // view has to scroll sideways.
    int32_t width = (view.width - GetSystemMetrics(SM_CXVSCROLL)) / count;
    if (width <= 50) width = 50;
    // Headers come from the first cells of an array, and only if the style says that its first row
    // holds them. A map has no such order, so its columns stay unnamed.
    const bool named = headers && !headers->IsMap() && (view.style & kFirstRowIsHeader);
    for (int32_t column = 0; column < count; ++column) {
        std::wstring header;
        if (named && static_cast<uint32_t>(column) < headers->cellCount) {
            const Value& cell = headers->cells[column];
            // A cell of another kind, or one that gives no text, leaves the header empty and does
            // not stop the fill.
            if (cell.Has(kValueForms)) header = ValueText<wchar_t>(view.ctx, cell).value_or(L"");
            header.resize(std::min<size_t>(header.size(), kCellTextLimit));
        }
        // Stops at the first refusal; the columns made before it stay.
        if (!InsertColumn(view.window, column, header, width)) return false;
    }
    return true;
}

// Sets one header per tab-separated piece, beginning with the first column. Headers are written as
// the pieces are read, so those before an error or a surplus piece remain changed. Fewer pieces
// than columns leave the later headers alone.
int32_t SetHeaderTexts(const ReportViewCall& view, std::wstring_view texts) {
    if (texts.empty()) return 0;
    const int32_t columns = ColumnCount(view.window);
    int32_t column = 0;
    bool allSet = true;
    size_t start = 0;
    for (;;) {
        const size_t tab = texts.find(L'\t', start);
        const bool last = tab == std::wstring_view::npos;
        const std::wstring_view piece = texts.substr(start, (last ? texts.size() : tab) - start);
        if (column >= columns) return 0;  // pieces left over
        if (piece.size() > kCellTextLimit - 1)
            return ReportViewError(view.ctx, Error::StringTooLong, piece.substr(0, 64));
        // An empty piece between tabs clears its header, but an empty last piece changes nothing:
        // "A" and a tab set column 1 and leave column 2 as it was.
        if (!last || !piece.empty())
            allSet &= SetColumnAttribute(view.window, column, ColumnAttribute::Header, 0, piece);
        ++column;
        if (last) break;
        start = tab + 1;
        // A tab after the last column's text is tolerated. With two columns, text that ends right
        // after the second tab succeeds, while a third piece gives 0.
        if (column == columns) return start < texts.size() ? 0 : allSet;
    }
    return allSet;
}

bool GetHeaderTexts(const ReportViewCall& view, Value& result) {
    std::wstring joined;
    for (int32_t column = 0, count = ColumnCount(view.window); column < count; ++column) {
        // The tab goes between headers and not after the last, the layout that SetHeaderTexts
        // reads.
        if (column) joined += L'\t';
        joined += HeaderText(view.window, column);
    }
    return SetText(view.ctx, result, std::wstring_view(joined)) ||
           ReportViewError(view.ctx, Error::OutOfStringMemory, view.name);
}

// Reads numbers separated by spaces and applies each before reading the next, so a bad or surplus
// number further on leaves the earlier columns changed. Columns without a number keep their
// setting, and blank text succeeds without doing anything.
int32_t SetColumnWidthsOrFormats(const ReportViewCall& view, ColumnAttribute attribute, std::wstring_view text) {
    const int32_t columns = ColumnCount(view.window);
    size_t at = 0;
    while (at < text.size() && text[at] == L' ') ++at;
    bool allApplied = true;
    for (int32_t column = 0; at < text.size(); ++column) {
        const size_t start = at;
        if (text[at] == L'-') ++at;
        const size_t digits = at;
        int64_t number = 0;
        while (at < text.size() && IsDigit(text[at]))
            number = std::min<int64_t>(number * 10 + (text[at++] - L'0'), INT32_MAX);
        // Refuses a sign without digits and digits that run into another character, such as 12x.
        if (at == digits || (at < text.size() && text[at] != L' '))
            return ReportViewError(view.ctx, Error::DialogNumberExpected, text);
        if (text[start] == L'-') number = -number;
        if (column >= columns) return 0;
        int32_t value = static_cast<int32_t>(number);
        // The two automatic widths are negative codes and not measures, so they must reach the
        // list view unscaled. Other widths are dialog units: with a base unit of 8, 50 becomes 100
        // pixels.
        if (attribute == ColumnAttribute::Width && value != LVSCW_AUTOSIZE && value != LVSCW_AUTOSIZE_USEHEADER)
            value = MulDiv(value, BaseUnitX(), 4);
        allApplied &= SetColumnAttribute(view.window, column, attribute, value);
        while (at < text.size() && text[at] == L' ') ++at;
    }
    return allApplied;
}

bool GetColumnWidthsOrFormats(const ReportViewCall& view, ColumnAttribute attribute, Value& result) {
    std::wstring joined;
    for (int32_t column = 0, count = ColumnCount(view.window); column < count; ++column) {
        int32_t value = GetColumnAttribute(view.window, column, attribute);
        // Turns pixels back into dialog units, so 100 pixels at a base unit of 8 read as 50.
        // MulDiv rounds, so a width need not survive the round trip exactly.
        if (attribute == ColumnAttribute::Width) value = MulDiv(value, 4, BaseUnitX());
        if (column) joined += L' ';
        joined += std::to_wstring(value);
    }
    return SetText(view.ctx, result, std::wstring_view(joined)) ||
           ReportViewError(view.ctx, Error::OutOfStringMemory, view.name);
}

int32_t AppendReportColumn(const ReportViewCall& view, std::wstring_view header) {
    // The current count is the index just past the last column. Existing colour blocks are not
    // widened; cells they do not cover are drawn in the default way.
    return InsertColumn(view.window, ColumnCount(view.window), header, 0);
}

int32_t RemoveReportColumn(const ReportViewCall& view, int32_t column) {
    view.ctx.ClearError();
    // Columns count from 1 here, and the first one cannot be removed.
    if (column < 2 || column > ColumnCount(view.window))
        return ReportViewError(view.ctx, Error::DialogBadColumn, std::to_wstring(column));
    const int32_t index = column - 1;
    const auto answer = static_cast<int32_t>(SendMessageW(view.window, LVM_DELETECOLUMN, index, 0));
    if (answer) {
        // The colours of the later columns move down with their cells.
        for (RowColors* block = view.state.colors.first(); block; block = block->next)
            if (static_cast<size_t>(index) < block->cells.size()) block->cells.erase(block->cells.begin() + index);
        // The sort column counts from 0 and must follow the shift. Removing index 1 turns a sort
        // column of 3 into 2, and if the sorted column itself goes, the first one takes its place.
        if (view.state.sortColumn == index)
            view.state.sortColumn = 0;
        else if (view.state.sortColumn > index)
            --view.state.sortColumn;
    }
    return answer;
}

namespace {

// The sort compares the column's texts as they were when it began. The rows carry their first positions in their
// item parameters meanwhile, and get their colour blocks back afterwards: some list views give the comparison
// positions of a half-sorted list.
struct SortState {
    Context& ctx;
    // Indexed by a row's position before the sort, the same number its item parameter holds
    // meanwhile.
    std::vector<std::wstring> texts;
    // 1 for ascending and -1 for descending; it multiplies the result of the comparison.
    int32_t direction;
};

// The list view passes the item parameters of two rows, which are first positions during a sort
// and therefore indexes into the saved texts. Rows that cannot be compared count as equal.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM parameter) {
    auto& sort = *reinterpret_cast<SortState*>(parameter);
    return Guarded(0, [&] {
        ScopedCell left(sort.ctx), right(sort.ctx);
        if (!SetText(sort.ctx, left, std::wstring_view(sort.texts[a])) ||
            !SetText(sort.ctx, right, std::wstring_view(sort.texts[b])))
            return 0;
        return CompareValues(sort.ctx, Keyword::Equal, left, right).value_or(0) * sort.direction;
    });
}

// The zeroed record makes a row that cannot be read give 0, the same as a row without colours.
LPARAM ItemParameter(HWND window, int32_t row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

void SetItemParameter(HWND window, int32_t row, LPARAM parameter) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = parameter;
    // Needs the key, or the subclass would drop the one field that is being set.
    SendMessageW(window, LVM_SETITEMW, kItemKey, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

bool SortReportView(const ReportViewCall& view, int32_t column) {
    KeptError kept(view.ctx);
    SortState sort{view.ctx, {}, 1};
    // Ascending wins if both styles are set, and it is also the direction when neither is.
    if (!(view.style & kAscendingSort) && (view.style & kDescendingSort)) sort.direction = -1;
    const int32_t rows = RowCount(view.window);
    std::vector<LPARAM> blocks(rows);
    for (int32_t row = 0; row < rows; ++row) {
        sort.texts.push_back(ItemText(view.window, row, column));
        // The block pointer has to be saved before the next line overwrites it with the row's
        // position.
        blocks[row] = ItemParameter(view.window, row);
        SetItemParameter(view.window, row, row);
    }
    const bool sorted = SendMessageW(view.window, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort),
                                     reinterpret_cast<LPARAM>(CompareRows));
    for (int32_t row = 0; row < rows; ++row) {
        // Each row now tells where it stood at first, and that position finds its block. If rows
        // 0, 1, 2 hold C, A, B, the sorted rows carry 1, 2, 0 and get the blocks of those
        // positions back. A number out of range gives the row no block.
        const LPARAM first = ItemParameter(view.window, row);
        SetItemParameter(view.window, row, first >= 0 && first < rows ? blocks[first] : 0);
    }
    // Errors are reported only after the blocks are back in place, so a sort that the list view
    // refuses does not cost the rows their colours.
    if (!sorted) return ReportViewError(view.ctx, Error::DialogSortFailed, view.name);
    if (view.ctx.Failed()) return ReportViewError(view.ctx, view.ctx.error.number, view.name);
    // Remembered only after success, since KeepSorted sorts by this column again.
    view.state.sortColumn = column;
    return true;
}

// Without a sort style there is nothing to keep and the answer is true.
bool KeepSorted(const ReportViewCall& view) {
    return !(view.style & (kAscendingSort | kDescendingSort)) || SortReportView(view, view.state.sortColumn);
}

}  // namespace tav
