// Filling a report view from arrays, maps and CSV files, and reading its rows back into arrays.
#include <commctrl.h>

#include "builtins/data/array_access.h"
#include "dialogs/report_view.h"
#include "engine/conversions.h"
#include "engine/hash_map.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

std::wstring_view TrimTrailing(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::wstring DetailOf(Context& ctx, std::string_view name) { return Widen(name, ctx.options.codePage); }

// An element's text: empty for one without a value.
std::optional<std::wstring> CellText(Context& ctx, const Value& cell) {
    if (!cell.Has(kValueForms)) return std::wstring();
    auto text = ValueText<wchar_t>(ctx, cell);
    if (!text) {
        ctx.FailUnlessFailed(Error::ElementNotConvertibleToWide);
        return std::nullopt;
    }
    if (text->size() > kCellTextLimit) {
        ctx.Fail(Error::StringTooLong);
        return std::nullopt;
    }
    return text;
}

int32_t Columns(const ArrayBlock& array) { return array.dimensionCount == 2 ? array.dims[1] : 1; }

bool CheckArray(Context& ctx, const ArrayBlock* array, std::string_view detail) {
    Error error = Error::None;
    if (!array || (!array->IsMap() && !array->cells && array->dimensionCount))
        error = Error::ArrayAccess;
    else if (array->dimensionCount == 0)
        error = Error::ArrayEmpty;
    else if (array->dimensionCount > 2)
        error = Error::ArrayBadDimensionCount;
    return error == Error::None || ReportViewError(ctx, error, DetailOf(ctx, detail));
}

// Appends rows `first` onwards of the array, with as many columns as both have.
bool AppendArrayRows(const ReportViewCall& view, const ArrayBlock& array, int32_t first, std::string_view detail) {
    Context& ctx = view.ctx;
    const int32_t rows = array.dims[0];
    const int32_t columns = std::min(Columns(array), std::max(ColumnCount(view.window), 1));
    const size_t stride = Columns(array);
    for (int32_t row = first; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const size_t index = row * stride + column;
            if (index >= array.cellCount)
                return ReportViewError(ctx, Error::SubscriptOutOfBounds, DetailOf(ctx, detail));
            const auto text = CellText(ctx, array.cells[index]);
            if (!text) return ReportViewError(ctx, ctx.error.number, DetailOf(ctx, detail));
            const bool stored = column == 0 ? AppendRow(view.window, TrimTrailing(*text))
                                            : SetCellText(view.window, RowCount(view.window) - 1, column, *text);
            if (!stored) return ReportViewError(ctx, Error::DialogValuesRefused, DetailOf(ctx, detail));
        }
    }
    return true;
}

void ClearRows(const ReportViewCall& view) {
    SendMessageW(view.window, LVM_DELETEALLITEMS, 0, 0);
    view.state.colors.Clear();
}

bool SortAfterFill(const ReportViewCall& view) {
    if (view.style & (kAscendingSort | kDescendingSort)) return SortReportView(view, 0);
    view.state.sortColumn = 0;
    return true;
}

bool FillFromArray(const ReportViewCall& view, const ArrayBlock& array, std::string_view detail) {
    if (!CheckArray(view.ctx, &array, detail)) return false;
    const int32_t columns = Columns(array);
    if (ColumnCount(view.window) != columns || (view.style & kFirstRowIsHeader)) {
        DeleteAllColumns(view.window);
        if (!InsertReportColumns(view, columns, &array))
            return ReportViewError(view.ctx, Error::DialogValuesRefused, DetailOf(view.ctx, detail));
    }
    ClearRows(view);
    if (!AppendArrayRows(view, array, (view.style & kFirstRowIsHeader) ? 1 : 0, detail)) return false;
    return SortAfterFill(view);
}

bool FillFromMap(const ReportViewCall& view, ArrayBlock& map, std::string_view detail) {
    Context& ctx = view.ctx;
    if (!map.map) return ReportViewError(ctx, Error::ArrayAccess, DetailOf(ctx, detail));
    if (map.dimensionCount != 1)
        return CheckArray(ctx, &map, detail) &&
               ReportViewError(ctx, Error::ArrayBadDimensionCount, DetailOf(ctx, detail));
    if (ColumnCount(view.window) != 2 || (view.style & kFirstRowIsHeader)) {
        DeleteAllColumns(view.window);
        if (!InsertReportColumns(view, 2, nullptr))
            return ReportViewError(ctx, Error::DialogValuesRefused, DetailOf(ctx, detail));
    }
    ClearRows(view);
    CHashMap::Cursor cursor;
    while (CHashMap::Entry* entry = map.map->NextEntry(cursor)) {
        const std::wstring key = Widen(entry->key, ctx.options.codePage);
        const auto value = CellText(ctx, entry->value);
        if (!value) return ReportViewError(ctx, ctx.error.number, DetailOf(ctx, detail));
        if (key.size() > kCellTextLimit) return ReportViewError(ctx, Error::StringTooLong, DetailOf(ctx, detail));
        if (!AppendRow(view.window, TrimTrailing(key)) ||
            !SetCellText(view.window, RowCount(view.window) - 1, 1, TrimTrailing(*value)))
            return ReportViewError(ctx, Error::DialogValuesRefused, DetailOf(ctx, detail));
    }
    return SortAfterFill(view);
}

// An array of the value, or of the COM array it holds; a missing one without an error.
ArrayRef ArrayOf(Context& ctx, const Value& value) {
    if (value.Has(VF_ARRAY)) return ArrayRef(value.block);
    if (!value.IsSafeArray()) return {};
    ScopedCell copy(ctx);
    if (!CopyValue(ctx, value, copy) || !ComVariantToType(ctx, VF_ARRAY, copy) || !copy.Has(VF_ARRAY)) return {};
    return ArrayRef(copy.block);
}

bool FillFrom(const ReportViewCall& view, const ArrayRef& array, std::string_view detail) {
    return array->IsMap() ? FillFromMap(view, *array, detail) : FillFromArray(view, *array, detail);
}

std::string OriginName(Context& ctx, const ValueCell& value) {
    const VarEntry* origin = OriginOf(ctx, value);
    return origin ? std::string(origin->name) : std::string();
}

}  // namespace

bool VariableHasValue(Context& ctx, std::string_view name) {
    const VarEntry* entry = FindVariable(ctx, name);
    return entry && entry->Has(kValueForms);
}

int32_t FillReportViewFromVariable(const ReportViewCall& view, std::string_view variable) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    const VarEntry* entry = FindVariable(ctx, variable);
    if (!entry) return 0;
    const ArrayRef array = ArrayOf(ctx, *entry);
    if (ctx.Failed()) return 0;
    if (!array || (!array->IsMap() && array->dimensionCount == 0)) return 0;
    return FillFrom(view, array, variable);
}

int32_t FillReportViewFromValue(const ReportViewCall& view, const ValueCell& value) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    const std::string name = OriginName(ctx, value);
    const ArrayRef array = ArrayOf(ctx, value);
    if (ctx.Failed()) return 0;
    if (!array) return ReportViewError(ctx, Error::NotAnArray, DetailOf(ctx, name));
    return FillFrom(view, array, name);
}

int32_t FillReportViewFromFile(const ReportViewCall& view, CStr file) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    const ArrayRef array = CsvFileToArray(ctx, file, ',', false, 0, 0);
    if (!array) return ReportViewError(ctx, ctx.error.number, DetailOf(ctx, file));
    return FillFromArray(view, *array, file);
}

int32_t AddRowsFromArray(const ReportViewCall& view, const ValueCell& value) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    const std::string name = OriginName(ctx, value);
    const ArrayRef array = ArrayOf(ctx, value);
    if (ctx.Failed()) return 0;
    if (!array || array->IsMap()) return ReportViewError(ctx, Error::NotAnArray, DetailOf(ctx, name));
    if (!CheckArray(ctx, array.get(), name) || !AppendArrayRows(view, *array, 0, name)) return 0;
    return KeepSorted(view);
}

namespace {

bool RowWanted(HWND window, int32_t row, RowsWanted wanted) {
    switch (wanted) {
        case RowsWanted::All: return true;
        case RowsWanted::Selected: return SendMessageW(window, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED;
        case RowsWanted::Checked:
            return ((SendMessageW(window, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF) != 1;
    }
    return false;
}

// The rows as an array of `columns` columns, one-dimensional when `flat`.
ArrayRef RowsToArray(const ReportViewCall& view, const std::vector<int32_t>& rows, bool flat) {
    Context& ctx = view.ctx;
    const int32_t columns = ColumnCount(view.window);
    const bool header = (view.style & kArraysWithHeader) && !rows.empty();
    const int32_t count = static_cast<int32_t>(rows.size()) + header;
    ArrayRef array = flat ? CreateMyArray(ctx, {count}) : CreateMyArray(ctx, {count, std::max(columns, 1)});
    if (!array) return {};
    if (count == 0) return array;
    if (!array->cells) {
        ctx.Fail(Error::ArrayAccess);
        return {};
    }
    const size_t stride = flat ? 1 : std::max(columns, 1);
    const int32_t shown = flat ? std::min(columns, 1) : columns;
    size_t at = 0;
    if (header) {
        for (int32_t column = 0; column < shown; ++column)
            if (!SetText(ctx, array->cells[column], std::wstring_view(HeaderText(view.window, column)))) return {};
        at = stride;
    }
    for (const int32_t row : rows) {
        for (int32_t column = 0; column < shown; ++column)
            if (!SetText(ctx, array->cells[at + column], std::wstring_view(ItemText(view.window, row, column))))
                return {};
        at += stride;
    }
    return array;
}

std::vector<int32_t> WantedRows(HWND window, RowsWanted wanted) {
    std::vector<int32_t> rows;
    for (int32_t row = 0, count = RowCount(window); row < count; ++row)
        if (RowWanted(window, row, wanted)) rows.push_back(row);
    return rows;
}

}  // namespace

ArrayRef ReportViewToArray(const ReportViewCall& view, RowsWanted wanted) {
    return RowsToArray(view, WantedRows(view.window, wanted), ColumnCount(view.window) < 2);
}

bool GetRows(const ReportViewCall& view, RowsWanted wanted, Value& result) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    SetInt(ctx, result, 0);
    ArrayRef array = ReportViewToArray(view, wanted);
    if (!array) return ReportViewError(ctx, ctx.error.number, DetailOf(ctx, view.name));
    SetArray(ctx, result, std::move(array));
    return true;
}

bool FindRows(const ReportViewCall& view, std::wstring_view texts, Value& result) {
    Context& ctx = view.ctx;
    KeptError kept(ctx);
    SetInt(ctx, result, 0);
    const auto pieces = SplitTabList(texts);
    if (pieces.empty()) return true;
    std::vector<int32_t> rows;
    for (int32_t row = 0, count = RowCount(view.window); row < count; ++row) {
        const std::wstring first = ItemText(view.window, row, 0);
        for (const auto& piece : pieces) {
            if (lstrcmpiW(first.c_str(), piece.c_str()) == 0) {
                rows.push_back(row);
                break;
            }
        }
    }
    ArrayRef array = RowsToArray(view, rows, false);
    if (!array) return ReportViewError(ctx, ctx.error.number, DetailOf(ctx, view.name));
    SetArray(ctx, result, std::move(array));
    return true;
}

bool CollectReportViewValue(const ReportViewCall& view, std::string_view variable) {
    Context& ctx = view.ctx;
    ScopedCell rows(ctx);
    if (!GetRows(view, RowsWanted::Selected, rows)) return false;
    return SetVar(ctx, variable, ArrayRef(rows.block));
}

}  // namespace tav
