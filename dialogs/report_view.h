// The REPORTVIEW control: a list view in report mode that shows a script's array, map or CSV file.
//
// Rows are named by row keys, wide texts of TAB-separated first-column texts: the first piece is looked up from the
// top, each further one from the row after the previous match, ignoring case. Row n's own key repeats its text once
// for itself and once for every row above it with an equal text.
//
// A row may carry a block of per-cell colours in its item parameter. Only this code sets item parameters: the view's
// subclass drops LVIF_PARAM from every item setting that does not carry kItemKey in wParam, so a block read back from
// a row is always one of the view's own. The blocks live in the view's RowColorList and die with their rows.
#pragma once

#include <vector>

#include "base/win32.h"

#include <commctrl.h>

#include "engine/array_block.h"
#include "engine/context.h"

namespace tav {

// Style bits of the control that the view itself reads.
enum ReportStyle : uint32_t {
    kFirstRowIsHeader = 0x100000,   // @csfirstheader
    kAscendingSort = 0x1000000,     // @csasort
    kDescendingSort = 0x2000000,    // @csdsort
    kArraysWithHeader = 0x10000000  // @csincheader
};

inline constexpr int kCellTextLimit = 2049;  // characters of a cell, a header or a key piece
inline constexpr WPARAM kItemKey = 0x52564B59;

// Colour words are 0x00BBGGRR; kDefaultColor keeps what the view would draw.
inline constexpr int32_t kDefaultColor = -1;

struct CellColors {
    int32_t text = kDefaultColor;
    int32_t back = kDefaultColor;
};

struct RowColors {
    RowColors* previous = nullptr;
    RowColors* next = nullptr;
    std::vector<CellColors> cells;
};

// Owns every colour block of one view; a new block goes to the front.
class RowColorList : Pinned {
public:
    RowColorList() = default;
    ~RowColorList() { Clear(); }

    RowColors* Add();
    // False when the block is not one of this list's.
    bool Remove(RowColors* block);
    bool Contains(const RowColors* block) const;
    void Clear();
    RowColors* first() const { return head_; }

private:
    RowColors* head_ = nullptr;
};

// What a view keeps between requests; it lives in the control's record.
struct ReportViewState {
    int32_t sortColumn = 0;
    RowColorList colors;
};

// One REPORTVIEW control for the length of a call.
struct ReportViewCall {
    Context& ctx;
    HWND window;
    uint32_t style;
    int32_t textColor;      // kDefaultColor for the system's
    int32_t backColor;      // the same
    int32_t width;          // pixels, for the first columns' widths
    std::string_view name;  // the detail of the errors reported
    ReportViewState& state;
};

// Records `error` with the detail text, as every dialog error is recorded. Always false.
bool ReportViewError(Context& ctx, Error error, std::wstring_view detail = {});
bool ReportViewError(Context& ctx, Error error, std::string_view detail);

// Keeps the error that was pending when the guard was made, and puts it back at the end unless a new one arose.
class KeptError : Pinned {
public:
    explicit KeptError(Context& ctx) : ctx_(ctx), kept_(ctx.error.number) { ctx.ClearError(); }
    ~KeptError() {
        if (!ctx_.Failed()) ctx_.error.number = kept_;
    }

private:
    Context& ctx_;
    Error kept_;
};

// ---- Rows (report_view_rows.cpp)

int32_t RowCount(HWND view);
int32_t ColumnCount(HWND view);
// At most kCellTextLimit characters.
std::wstring ItemText(HWND view, int32_t row, int32_t column);
// The next row after `previous` and before `limit` whose first column equals `text` ignoring case, or -1.
int32_t FindRowByText(HWND view, int32_t previous, std::wstring_view text, int32_t limit);
// Pieces at every TAB, each cut to kCellTextLimit; none for an empty text.
std::vector<std::wstring> SplitTabList(std::wstring_view text);
// The row a key names, or -1.
int32_t ResolveRowKey(HWND view, std::wstring_view key);
std::wstring RowKey(HWND view, int32_t row);
// Sets a cell, and for column 0 appends the row first; false when the view refuses.
bool AppendRow(HWND view, std::wstring_view firstText);
bool SetCellText(HWND view, int32_t row, int32_t column, std::wstring_view text);

int32_t CheckRow(const ReportViewCall& view, std::wstring_view key, bool toggle);
int32_t SelectRow(const ReportViewCall& view, std::wstring_view key);
int32_t ScrollToRow(const ReportViewCall& view, std::wstring_view key);
int32_t RemoveRow(const ReportViewCall& view, std::wstring_view key);
// The 1-based row, or 0 with DialogItemsNotFound.
int32_t GetRowNumber(const ReportViewCall& view, std::wstring_view key);
bool GetRowKey(const ReportViewCall& view, int32_t row, Value& result);
int32_t AddRowFromText(const ReportViewCall& view, std::wstring_view text);

// ---- Filling and reading back (report_view_fill.cpp)

// The variable holds an integer, text, float, array or VARIANT.
bool VariableHasValue(Context& ctx, std::string_view name);
// 0 without an error when the variable is missing or holds no array or map with dimensions.
int32_t FillReportViewFromVariable(const ReportViewCall& view, std::string_view variable);
int32_t FillReportViewFromValue(const ReportViewCall& view, const ValueCell& value);
int32_t FillReportViewFromFile(const ReportViewCall& view, CStr file);
int32_t AddRowsFromArray(const ReportViewCall& view, const ValueCell& value);

enum class RowsWanted { All, Checked, Selected };
// The rows as a new array, with the headers first under kArraysWithHeader.
ArrayRef ReportViewToArray(const ReportViewCall& view, RowsWanted wanted);
bool GetRows(const ReportViewCall& view, RowsWanted wanted, Value& result);
// The rows whose first column is one of the TAB-separated texts; the result stays 0 for an empty text.
bool FindRows(const ReportViewCall& view, std::wstring_view texts, Value& result);
// Leaves the selected rows in the control's variable.
bool CollectReportViewValue(const ReportViewCall& view, std::string_view variable);

// ---- Columns and sorting (report_view_columns.cpp)

// At most kCellTextLimit characters.
std::wstring HeaderText(HWND view, int32_t column);
bool InsertReportColumns(const ReportViewCall& view, int32_t count, const ArrayBlock* headers);
void DeleteAllColumns(HWND view);
int32_t SetHeaderTexts(const ReportViewCall& view, std::wstring_view texts);
bool GetHeaderTexts(const ReportViewCall& view, Value& result);
enum class ColumnAttribute { Format = 1, Width = 2, Header = 4 };
int32_t SetColumnWidthsOrFormats(const ReportViewCall& view, ColumnAttribute attribute, std::wstring_view text);
bool GetColumnWidthsOrFormats(const ReportViewCall& view, ColumnAttribute attribute, Value& result);
int32_t AppendReportColumn(const ReportViewCall& view, std::wstring_view header);
int32_t RemoveReportColumn(const ReportViewCall& view, int32_t column);
// Sorts by the 0-based column, as the control's style asks; false with DialogSortFailed.
bool SortReportView(const ReportViewCall& view, int32_t column);
// Sorts by the kept column when the style asks for sorting; true otherwise.
bool KeepSorted(const ReportViewCall& view);

// ---- Colours (report_view_colors.cpp)

int32_t SetCellColors(const ReportViewCall& view, std::string_view text);
bool GetCellColors(const ReportViewCall& view, std::string_view text, Value& result);
LRESULT ReportViewCustomDraw(const ReportViewCall& view, NMLVCUSTOMDRAW& draw);
// The subclass that guards the item parameters and hands a context menu to the dialog. `contextMenu` is the
// control's own, read at each WM_CONTEXTMENU; it may be null.
bool InstallReportViewSubclass(HWND view, const HMENU* contextMenu);
// The colour words that kDefaultColor stands for.
int32_t SystemTextColor();
int32_t SystemBackColor();

// ---- As a control of a dialog (report_view_control.cpp)

struct DialogRecord;
struct ControlRecord;

bool CreateReportView(DialogRecord& dialog, int index, HWND window);
// WM_NOTIFY from the view: its events for the procedure, sorting, label edits and custom drawing.
LRESULT OnReportViewNotify(DialogRecord& dialog, HWND window, int index, const NMHDR& header);
// Leaves the selected rows in the control's variable.
bool CollectReportView(DialogRecord& dialog, ControlRecord& control);

}  // namespace tav
