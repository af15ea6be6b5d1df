// Rows of a report view: finding them by key, and the requests that act on one row.
#include <commctrl.h>

#include "dialogs/report_view.h"
#include "dialogs/template.h"
#include "engine/messages.h"

namespace tav {

bool ReportViewError(Context& ctx, Error error, std::wstring_view detail) {
    DialogErrorW(ctx, error, {}, detail);
    return ctx.Fail(error);
}

bool ReportViewError(Context& ctx, Error error, std::string_view detail) {
    DialogError(ctx, error, {}, detail);
    return ctx.Fail(error);
}

int32_t RowCount(HWND view) { return static_cast<int32_t>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)); }

int32_t ColumnCount(HWND view) {
    const HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int32_t>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::wstring ItemText(HWND view, int32_t row, int32_t column) {
    std::wstring text(kCellTextLimit + 1, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = kCellTextLimit + 1;
    const auto length = SendMessageW(view, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    text.resize(std::clamp<LRESULT>(length, 0, kCellTextLimit));
    return text;
}

int32_t FindRowByText(HWND view, int32_t previous, std::wstring_view text, int32_t limit) {
    const std::wstring wanted(text.substr(0, kCellTextLimit));
    for (int32_t row = previous + 1; row < limit; ++row) {
        if (lstrcmpiW(ItemText(view, row, 0).c_str(), wanted.c_str()) == 0) return row;
    }
    return -1;
}

std::vector<std::wstring> SplitTabList(std::wstring_view text) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    for (size_t start = 0;;) {
        const size_t tab = text.find(L'\t', start);
        pieces.emplace_back(text.substr(start, std::min(tab, text.size()) - start).substr(0, kCellTextLimit));
        if (tab == std::wstring_view::npos) return pieces;
        start = tab + 1;
    }
}

int32_t ResolveRowKey(HWND view, std::wstring_view key) {
    const auto pieces = SplitTabList(key);
    if (pieces.empty()) return -1;
    const int32_t count = RowCount(view);
    int32_t row = -1;
    for (const auto& piece : pieces) {
        row = FindRowByText(view, row, piece, count);
        if (row < 0) return -1;
    }
    return row;
}

std::wstring RowKey(HWND view, int32_t row) {
    if (row < 0) return {};
    const std::wstring text = ItemText(view, row, 0);
    std::wstring key = text;
    for (int32_t above = FindRowByText(view, -1, text, row); above >= 0; above = FindRowByText(view, above, text, row))
        key.append(L"\t").append(text);
    return key;
}

bool AppendRow(HWND view, std::wstring_view firstText) {
    std::wstring text(firstText);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = RowCount(view);
    item.pszText = text.data();
    return SendMessageW(view, LVM_INSERTITEMW, kItemKey, reinterpret_cast<LPARAM>(&item)) >= 0;
}

bool SetCellText(HWND view, int32_t row, int32_t column, std::wstring_view cell) {
    std::wstring text(cell);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    return SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)) != 0;
}

namespace {

bool HasCheckBoxes(HWND view) { return SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES; }

// 1 for the unchecked box, 2 for the checked one.
int32_t StateImage(HWND view, int32_t row) {
    return static_cast<int32_t>((SendMessageW(view, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF);
}

void SetItemState(HWND view, int32_t row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(view, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

std::wstring_view TrimTrailing(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

int32_t CheckRow(const ReportViewCall& view, std::wstring_view key, bool toggle) {
    const int32_t row = ResolveRowKey(view.window, key);
    if (row < 0 || !HasCheckBoxes(view.window)) return 0;
    int32_t image = StateImage(view.window, row);
    if (toggle) {
        image = image == 2 ? 1 : 2;
        SetItemState(view.window, row, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK);
    }
    return image - 1 == 1;
}

int32_t SelectRow(const ReportViewCall& view, std::wstring_view key) {
    if (key.empty()) {
        int32_t cleared = 0;
        for (int32_t row = -1;
             (row = static_cast<int32_t>(SendMessageW(view.window, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;) {
            SetItemState(view.window, row, 0, LVIS_SELECTED);
            cleared = 1;
        }
        return cleared;
    }
    const int32_t row = ResolveRowKey(view.window, key);
    if (row < 0) return 0;
    const bool selected = SendMessageW(view.window, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED;
    SetItemState(view.window, row, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    return 1;
}

int32_t ScrollToRow(const ReportViewCall& view, std::wstring_view key) {
    const int32_t row = ResolveRowKey(view.window, key);
    return row < 0 ? 0 : static_cast<int32_t>(SendMessageW(view.window, LVM_ENSUREVISIBLE, row, FALSE));
}

int32_t RemoveRow(const ReportViewCall& view, std::wstring_view key) {
    const int32_t before = RowCount(view.window);
    if (key.empty()) {
        SendMessageW(view.window, LVM_DELETEALLITEMS, 0, 0);
        view.state.colors.Clear();
    } else {
        const int32_t row = ResolveRowKey(view.window, key);
        if (row < 0) return 0;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (SendMessageW(view.window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            view.state.colors.Remove(reinterpret_cast<RowColors*>(item.lParam));
        SendMessageW(view.window, LVM_DELETEITEM, row, 0);
    }
    return RowCount(view.window) < before;
}

int32_t GetRowNumber(const ReportViewCall& view, std::wstring_view key) {
    const int32_t row = ResolveRowKey(view.window, key);
    if (row < 0) return ReportViewError(view.ctx, Error::DialogItemsNotFound, key);
    return row + 1;
}

bool GetRowKey(const ReportViewCall& view, int32_t row, Value& result) {
    return SetText(view.ctx, result, std::wstring_view(RowKey(view.window, row))) ||
           ReportViewError(view.ctx, Error::OutOfStringMemory, view.name);
}

int32_t AddRowFromText(const ReportViewCall& view, std::wstring_view text) {
    KeptError kept(view.ctx);
    if (text.empty()) return 0;
    const int32_t columns = ColumnCount(view.window);
    int32_t row = -1;
    int32_t column = 0;
    for (size_t start = 0; start <= text.size() && column < std::max(columns, 1); ++column) {
        const size_t tab = std::min(text.find(L'\t', start), text.size());
        const std::wstring_view piece = text.substr(start, tab - start);
        start = tab + 1;
        if (piece.size() > kCellTextLimit) return ReportViewError(view.ctx, Error::StringTooLong, piece.substr(0, 64));
        if (column == 0) {
            if (!AppendRow(view.window, TrimTrailing(piece)))
                return ReportViewError(view.ctx, Error::DialogValuesRefused, piece);
            row = RowCount(view.window) - 1;
        } else if (!SetCellText(view.window, row, column, piece)) {
            return ReportViewError(view.ctx, Error::DialogValuesRefused, piece);
        }
        if (tab == text.size()) break;
    }
    if (view.style & (kAscendingSort | kDescendingSort)) return SortReportView(view, view.state.sortColumn);
    return 1;
}

}  // namespace tav
