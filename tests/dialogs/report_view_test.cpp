// The report view's routines on a real list view.
#include "tests/support/test_host.h"

#include <commctrl.h>

#include "dialogs/report_view.h"
#include "engine/hash_map.h"
#include "engine/variables.h"

namespace tav::test {
namespace {

// A list view in report mode inside a hidden window, with the state that a control record would keep.
struct ViewFixture {
    // `ctx` refers into `host`, so `host` has to stay declared before it. `state` outlives the
    // single calls, as a control's record would, and the tests read and set its sort column
    // directly. They set `style` before the `view()` or `Fill` that should use it.
    TestHost host;
    Context& ctx = host.context();
    HWND frame = nullptr;
    HWND window = nullptr;
    ReportViewState state;
    uint32_t style = 0;

    explicit ViewFixture(DWORD extended = 0) {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&classes);
        // The frame has no WS_VISIBLE and is never shown. The list view inside it is a real window
        // all the same and answers its messages.
        frame = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        window = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 300, frame,
                                 reinterpret_cast<HMENU>(100), nullptr, nullptr);
        REQUIRE(window);
        if (extended) SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
        InstallReportViewSubclass(window, nullptr);
    }
    // Destroying the frame destroys the list view with it. This runs before the members go, so the
    // host and the view's state still exist while the windows are taken down.
    ~ViewFixture() { DestroyWindow(frame); }

    ReportViewCall view() { return {ctx, window, style, kDefaultColor, kDefaultColor, 400, "rv", state}; }

    // Rows of texts; a row of one text makes a one-dimensional array when all rows are so.
    ArrayRef Array(std::initializer_list<std::initializer_list<const wchar_t*>> rows) {
        // The first row decides the shape, so there must be at least one row and all must have the
        // same length. {{x}, {y}} makes one dimension of 2, while {{a, 1}, {b, 2}} makes 2 by 2.
        const int32_t columns = static_cast<int32_t>(rows.begin()->size());
        ArrayRef array = columns == 1 ? CreateMyArray(ctx, {static_cast<int32_t>(rows.size())})
                                      : CreateMyArray(ctx, {static_cast<int32_t>(rows.size()), columns});
        size_t at = 0;
        // Cells lie row after row: {{a, 1}, {b, 2}} fills cells 0 to 3 with a, 1, b, 2.
        for (const auto& row : rows)
            for (const wchar_t* text : row) SetText(ctx, array->cells[at++], std::wstring_view(text));
        return array;
    }

    // Takes a reference of its own, so a test that passes a named array can fill the view from it
    // again, or look at its cells afterwards.
    int32_t Fill(ArrayRef array) {
        ScopedCell cell(ctx);
        SetArray(ctx, cell, std::move(array));
        return FillReportViewFromValue(view(), cell);
    }

    // Every row, cells joined by ',', rows by ';'.
    std::string Shown() { return tav::Narrow(ShownWide()); }
    std::wstring ShownWide() {
        std::wstring shown;
        // Nothing is quoted, so a comma inside a cell looks like a border between two cells. Where
        // that matters, the column count has to be checked too.
        for (int32_t row = 0; row < RowCount(window); ++row) {
            if (row) shown += L';';
            for (int32_t column = 0; column < ColumnCount(window); ++column)
                shown += (column ? L"," : L"") + ItemText(window, row, column);
        }
        return shown;
    }

    // The array's cells in the same form, and its dimension count in front.
    std::string Listed(const Value& value) { return tav::Narrow(ListedWide(value)); }
    std::wstring ListedWide(const Value& value) {
        REQUIRE(value.Has(VF_ARRAY));
        const ArrayBlock& array = *value.block;
        std::wstring listed = std::to_wstring(array.dimensionCount) + L":";
        // A one-dimensional array counts as rows of one cell, so with x, y and z it reads
        // "1:x;y;z". An array without dimensions and cells gives just "0:".
        const size_t columns = array.dimensionCount == 2 ? array.dims[1] : 1;
        for (size_t i = 0; i < array.cellCount; ++i) {
            if (i) listed += i % columns ? L"," : L";";
            listed += TextOf<wchar_t>(ctx, array.cells[i]);
        }
        return listed;
    }

    std::wstring Wide(const Value& value) { return std::wstring(TextOf<wchar_t>(ctx, value)); }
    std::string WideAsNarrow(const Value& value) { return tav::Narrow(Wide(value)); }
    // Inside the struct this name hides the function of the namespace, which is why the members
    // above write `tav::Narrow` in full.
    std::string Narrow(const Value& value) { return std::string(TextOf<char>(ctx, value)); }

    // Reads the error and resets it in one step, so that each check sees only the error of the
    // call right before it.
    Error TakeError() { return std::exchange(ctx.error.number, Error::None); }
};

// The test framework runs the whole case again for each subcase, so every one of them starts with
// a new fixture and an empty view.
TEST_CASE("a report view shows arrays and maps and gives them back") {
    ViewFixture fixture;
    auto& ctx = fixture.ctx;
    ScopedCell result(ctx);

    SUBCASE("a two-dimensional array, with and without its header row") {
        ArrayRef array = fixture.Array({{L"name", L"size"}, {L"b  ", L"2 "}, {L"a\t", L"1"}});
        REQUIRE(fixture.Fill(array) == 1);
        // Trailing blanks and tabs are dropped in the first column alone: "b  " becomes "b", but
        // "2 " in the second column keeps its blank.
        CHECK(fixture.Shown() == "name,size;b,2 ;a,1");
        // The blanks went from the view's first column, not from the script's array.
        CHECK(TextOf<wchar_t>(ctx, array->cells[2]) == L"b  ");

        fixture.style = kFirstRowIsHeader;
        REQUIRE(fixture.Fill(array) == 1);
        CHECK(fixture.Shown() == "b,2 ;a,1");
        REQUIRE(GetHeaderTexts(fixture.view(), result));
        CHECK(fixture.WideAsNarrow(result) == "name\tsize");

        REQUIRE(GetRows(fixture.view(), RowsWanted::All, result));
        CHECK(fixture.Listed(result) == "2:b,2 ;a,1");
        fixture.style |= kArraysWithHeader;
        REQUIRE(GetRows(fixture.view(), RowsWanted::All, result));
        CHECK(fixture.Listed(result) == "2:name,size;b,2 ;a,1");
        // Nothing is selected, so not even the header row comes back.
        REQUIRE(GetRows(fixture.view(), RowsWanted::Selected, result));
        CHECK(fixture.Listed(result) == "0:");
    }

    SUBCASE("a one-dimensional array is one column; found rows still come as two dimensions") {
        REQUIRE(fixture.Fill(fixture.Array({{L"x"}, {L"y"}, {L"z"}})) == 1);
        CHECK(fixture.Shown() == "x;y;z");
        REQUIRE(GetRows(fixture.view(), RowsWanted::All, result));
        CHECK(fixture.Listed(result) == "1:x;y;z");
        // Case is ignored, and a text without a match is passed over without failing. The rows
        // come in the view's order, x before z, though Z was asked for first.
        REQUIRE(FindRows(fixture.view(), L"Z\tx\tnone", result));
        CHECK(fixture.Listed(result) == "2:x;z");
        // The 5 is there to be overwritten: an empty search succeeds and must itself store the
        // integer 0.
        SetInt(ctx, result, 5);
        REQUIRE(FindRows(fixture.view(), L"", result));
        CHECK((result.flags == VF_INT && result.integer == 0));
    }

    SUBCASE("a map gives its keys and values as two columns under empty headers") {
        ArrayRef map = CreateMyMap(ctx, 8);
        SetText(ctx, *map->map->FindOrAdd("a"), std::string_view("1"));
        SetInt(ctx, *map->map->FindOrAdd("b"), 2);
        REQUIRE(fixture.Fill(map) == 1);
        CHECK(fixture.Shown() == "a,1;b,2");
        REQUIRE(GetHeaderTexts(fixture.view(), result));
        // Two empty titles with one tab between them.
        CHECK(fixture.WideAsNarrow(result) == "\t");
    }

    SUBCASE("what cannot be shown") {
        ScopedCell text(ctx);
        SetText(ctx, text, std::string_view("abc"));
        CHECK(FillReportViewFromValue(fixture.view(), text) == 0);
        CHECK(fixture.TakeError() == Error::NotAnArray);
        ArrayRef cube = CreateMyArray(ctx, {2, 2, 2});
        CHECK(fixture.Fill(cube) == 0);
        CHECK(fixture.TakeError() == Error::ArrayBadDimensionCount);
        // One dimension of size 0 is a valid array, but there is nothing to show, and it has an
        // error of its own.
        CHECK(fixture.Fill(CreateMyArray(ctx, {0})) == 0);
        CHECK(fixture.TakeError() == Error::ArrayEmpty);

        // 2049 characters are the most that a cell may have, and they must come back whole. One
        // more is refused.
        const std::wstring longest(2049, L'w');
        CHECK(fixture.Fill(fixture.Array({{longest.c_str()}})) == 1);
        CHECK(ItemText(fixture.window, 0, 0) == longest);
        const std::wstring tooLong(2050, L'w');
        CHECK(fixture.Fill(fixture.Array({{tooLong.c_str()}})) == 0);
        CHECK(fixture.TakeError() == Error::StringTooLong);
    }

    SUBCASE("a variable that holds no array fills nothing and raises nothing") {
        REQUIRE(SetVar(ctx, "list", std::string_view("text")));
        // Filling from a value reports text as NotAnArray. Filling from a variable returns the
        // same 0 but sets no error, whether the variable holds text or does not exist.
        CHECK(FillReportViewFromVariable(fixture.view(), "list") == 0);
        CHECK(FillReportViewFromVariable(fixture.view(), "missing") == 0);
        CHECK(!ctx.Failed());
        CHECK(VariableHasValue(ctx, "list"));
        CHECK(!VariableHasValue(ctx, "missing"));
    }

    SUBCASE("a comma-separated file") {
        WriteTestFile("rows.csv", "one,\"t,wo\"\r\nthree,four\r\n");
        CHECK(FillReportViewFromFile(fixture.view(), "rows.csv") == 1);
        // Two cells to a row: "one" and "t,wo". The quotes kept the comma inside the second cell,
        // and the column count below confirms it.
        CHECK(fixture.Shown() == "one,t,wo;three,four");
        CHECK(ColumnCount(fixture.window) == 2);
    }
}

TEST_CASE("rows are named by their first-column texts") {
    ViewFixture fixture(LVS_EX_CHECKBOXES);
    auto& ctx = fixture.ctx;
    const ReportViewCall view = fixture.view();
    REQUIRE(fixture.Fill(fixture.Array({{L"x", L"1"}, {L"X", L"2"}, {L"x", L"3"}, {L"y", L"4"}})) == 1);

    ScopedCell key(ctx);
    // A key repeats the row's own first-column text once for every row up to it with that text,
    // ignoring case. The third of x, X, x is "x\tx\tx", and the second is "X\tX" in its own
    // spelling.
    const wchar_t* const keys[] = {L"x", L"X\tX", L"x\tx\tx", L"y"};
    for (int32_t row = 0; row < 4; ++row) {
        REQUIRE(GetRowKey(view, row, key));
        CHECK(fixture.Wide(key) == keys[row]);
        // GetRowKey counts rows from 0 and GetRowNumber from 1, which leaves 0 free for a key that
        // finds nothing.
        CHECK(GetRowNumber(view, fixture.Wide(key)) == row + 1);
    }
    CHECK(GetRowNumber(view, L"x\tx") == 2);
    CHECK(GetRowNumber(view, L"y\tx") == 0);
    CHECK(fixture.TakeError() == Error::DialogItemsNotFound);

    SUBCASE("check boxes toggle") {
        // With false the call only reads the box; with true it flips it and returns the new state.
        // So y reads 0, flips to 1 and reads 1. Then X is flipped to 1 and y back to 0, which
        // leaves X as the one checked row.
        CHECK(CheckRow(view, L"y", false) == 0);
        CHECK(CheckRow(view, L"y", true) == 1);
        CHECK(CheckRow(view, L"y", false) == 1);
        CHECK(CheckRow(view, L"X\tx", true) == 1);
        CHECK(CheckRow(view, L"y", true) == 0);
        CHECK(CheckRow(view, L"none", true) == 0);
        ScopedCell rows(ctx);
        REQUIRE(GetRows(view, RowsWanted::Checked, rows));
        CHECK(fixture.Listed(rows) == "2:X,2");
    }

    SUBCASE("selection toggles, and an empty key clears it") {
        CHECK(SelectRow(view, L"x\tx") == 1);
        CHECK(SelectRow(view, L"y") == 1);
        ScopedCell rows(ctx);
        REQUIRE(GetRows(view, RowsWanted::Selected, rows));
        CHECK(fixture.Listed(rows) == "2:X,2;y,4");
        // The second call for y takes its selection away and still returns 1, because the result
        // tells that the row was found. X remains selected, so the first empty key has something
        // to clear and returns 1, and the next returns 0.
        CHECK(SelectRow(view, L"y") == 1);
        CHECK(SelectRow(view, L"zzz") == 0);
        CHECK(SelectRow(view, L"") == 1);
        CHECK(SelectRow(view, L"") == 0);
    }

    SUBCASE("removing one row, or all of them") {
        CHECK(ScrollToRow(view, L"y") == 1);
        CHECK(ScrollToRow(view, L"none") == 0);
        // The key names the second of the three matching rows, so "X,2" goes and both rows spelled
        // "x" stay.
        CHECK(RemoveRow(view, L"x\tx") == 1);
        CHECK(fixture.Shown() == "x,1;x,3;y,4");
        CHECK(RemoveRow(view, L"none") == 0);
        // An empty key removes all the rows. Asking for every row afterwards still succeeds, with
        // an array that has no dimensions.
        CHECK(RemoveRow(view, L"") == 1);
        CHECK(RowCount(fixture.window) == 0);
        ScopedCell rows(ctx);
        REQUIRE(GetRows(view, RowsWanted::All, rows));
        CHECK(fixture.Listed(rows) == "0:");
    }

    SUBCASE("rows added as text") {
        // The view has two columns, so the third piece is dropped without an error. The blanks
        // after "new" go, as they do when an array is shown.
        CHECK(AddRowFromText(view, L"new  \tcell\textra") == 1);
        CHECK(AddRowFromText(view, L"") == 0);
        CHECK(fixture.Shown() == "x,1;X,2;x,3;y,4;new,cell");
        CHECK(AddRowFromText(view, std::wstring(2050, L'a')) == 0);
        CHECK(fixture.TakeError() == Error::StringTooLong);
    }
}

TEST_CASE("a view without check boxes counts every row as checked") {
    ViewFixture fixture;
    REQUIRE(fixture.Fill(fixture.Array({{L"a"}, {L"b"}})) == 1);
    CHECK(CheckRow(fixture.view(), L"a", true) == 0);
    ScopedCell rows(fixture.ctx);
    REQUIRE(GetRows(fixture.view(), RowsWanted::Checked, rows));
    CHECK(fixture.Listed(rows) == "1:a;b");
}

TEST_CASE("cell colours") {
    ViewFixture fixture;
    auto& ctx = fixture.ctx;
    const ReportViewCall view = fixture.view();
    REQUIRE(fixture.Fill(fixture.Array({{L"a", L"1", L"p"}, {L"b", L"2", L"q"}, {L"c", L"3", L"r"}})) == 1);
    // DEFAULT reads back as the system's current background colour, which differs between
    // machines, so the expected text is built at run time.
    const std::string back =
        Format("%d|%d|%d", GetRValue(SystemBackColor()), GetGValue(SystemBackColor()), GetBValue(SystemBackColor()));
    ScopedCell colors(ctx);
    auto colorsOf = [&](std::string_view cell) {
        REQUIRE(GetCellColors(view, cell, colors));
        return fixture.Narrow(colors);
    };

    // -1 for row and column colours more than one cell: 1 1 and 3 3 take the pair, while 2 1 does
    // not.
    CHECK(SetCellColors(view, "-1 -1 255|0|0 DEFAULT") == 1);
    CHECK(colorsOf("1 1") == "255|0|0 " + back);
    CHECK(colorsOf("3 3") == "255|0|0 " + back);
    CHECK(colorsOf("2 1") != "255|0|0 " + back);
    // The digits after H are red, green, blue, so H0000FF is blue and reads back as 0|0|255. In a
    // COLORREF the same number would be red.
    CHECK(SetCellColors(view, "2 3 H0000FF 0|128|0") == 1);
    CHECK(colorsOf("2 3") == "0|0|255 0|128|0");
    CHECK(colorsOf("2 2") != "0|0|255 0|128|0");

    SUBCASE("the colours move with their columns") {
        // Cell 1 2 gets colours of its own, which must vanish with column 2. What was column 3
        // then answers as column 2, for the first row and for the separately coloured cell 2 3
        // alike.
        CHECK(SetCellColors(view, "1 2 1|2|3 4|5|6") == 1);
        CHECK(RemoveReportColumn(view, 2) == 1);
        CHECK(colorsOf("1 2") == "255|0|0 " + back);
        CHECK(colorsOf("2 2") == "0|0|255 0|128|0");
    }

    SUBCASE("bad texts") {
        // Numbers beyond 32 bits name rows and columns that are not there.
        const std::pair<const char*, Error> cases[] = {
            {"0 1", Error::DialogBadRow},
            {"4 1", Error::DialogBadRow},
            {"-4 1", Error::DialogBadRow},
            {"9999999999 1", Error::DialogBadRow},
            {"-99999999999 1", Error::DialogBadRow},
            {"1 0", Error::DialogBadColumn},
            {"1 4", Error::DialogBadColumn},
            {"1 4294967297", Error::DialogBadColumn},
            {"x 1", Error::DialogNumberExpected},
            {"1", Error::DialogNumberExpected},
            {"1 1 256|0|0", Error::DialogBadColor},
            {"1 1 1|2|3|4", Error::DialogBadColor},
            {"", Error::DialogBadColor},
        };
        // 4294967297 is 2 to the 32nd plus 1. Cut down to 32 bits it would be 1 and name a cell
        // that exists, so the range has to be checked on the full number.
        for (const auto& [text, error] : cases) {
            CAPTURE(text);
            CHECK(SetCellColors(view, text) == 0);
            CHECK(fixture.TakeError() == error);
        }
        CHECK(!GetCellColors(view, "", colors));
        CHECK(fixture.TakeError() == Error::InvalidValue);
        // Setting accepts -1 for several columns at once, but reading needs one definite cell and
        // refuses it.
        CHECK(!GetCellColors(view, "1 -1", colors));
        CHECK(fixture.TakeError() == Error::DialogBadColumn);
        CHECK(!GetCellColors(view, "4294967297 1", colors));
        CHECK(fixture.TakeError() == Error::DialogBadRow);
    }

    SUBCASE("an item setting from outside cannot replace a colour block") {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = 0;
        item.lParam = 0x1234;
        // The view keeps a row's colours through the item's lParam, so a foreign number there
        // would later be taken for a colour block. The wide and the narrow form are separate
        // messages, and both must leave the block alone.
        SendMessageW(fixture.window, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SendMessageW(fixture.window, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        CHECK(colorsOf("1 1") == "255|0|0 " + back);
    }
}

TEST_CASE("columns: headers, widths, alignments and removal") {
    ViewFixture fixture;
    auto& ctx = fixture.ctx;
    const ReportViewCall view = fixture.view();
    REQUIRE(fixture.Fill(fixture.Array({{L"a", L"1", L"p"}})) == 1);
    ScopedCell text(ctx);

    CHECK(SetHeaderTexts(view, L"one\ttwo") == 1);
    REQUIRE(GetHeaderTexts(view, text));
    // Two titles for three columns leave the third as it was, empty, hence the tab at the end.
    CHECK(fixture.WideAsNarrow(text) == "one\ttwo\t");
    // Every column takes its piece, but one is left over.
    CHECK(SetHeaderTexts(view, L"A\tB\tC\tD") == 0);
    CHECK(SetHeaderTexts(view, L"") == 0);

    CHECK(SetColumnWidthsOrFormats(view, ColumnAttribute::Width, L" 40 20 8") == 1);
    REQUIRE(GetColumnWidthsOrFormats(view, ColumnAttribute::Width, text));
    CHECK(fixture.WideAsNarrow(text) == "40 20 8");
    CHECK(SetColumnWidthsOrFormats(view, ColumnAttribute::Width, L"50 abc") == 0);
    CHECK(fixture.TakeError() == Error::DialogNumberExpected);
    CHECK(SetColumnWidthsOrFormats(view, ColumnAttribute::Width, L"50 -") == 0);
    CHECK(fixture.TakeError() == Error::DialogNumberExpected);
    // One width too many gives 0 without an error, unlike a piece that is not a number.
    CHECK(SetColumnWidthsOrFormats(view, ColumnAttribute::Width, L"8 8 8 8") == 0);
    CHECK(!ctx.Failed());

    CHECK(SetColumnWidthsOrFormats(view, ColumnAttribute::Format, L"2 1 0") == 1);
    REQUIRE(GetColumnWidthsOrFormats(view, ColumnAttribute::Format, text));
    CHECK(fixture.WideAsNarrow(text) == "2 1 0");

    CHECK(AppendReportColumn(view, L"four") == 1);
    CHECK(ColumnCount(fixture.window) == 4);
    // Column 1, whose texts name the rows, cannot be removed, and neither can column 5 of four.
    CHECK(RemoveReportColumn(view, 1) == 0);
    CHECK(fixture.TakeError() == Error::DialogBadColumn);
    CHECK(RemoveReportColumn(view, 5) == 0);
    CHECK(fixture.TakeError() == Error::DialogBadColumn);

    // The sort column counts from 0, the column to remove from 1, so 3 means the fourth column.
    // Removing number 2 moves it to index 2. Removing number 3 takes away the sorted column
    // itself, and the sort falls back to 0.
    fixture.state.sortColumn = 3;
    CHECK(RemoveReportColumn(view, 2) == 1);
    CHECK(fixture.state.sortColumn == 2);
    CHECK(RemoveReportColumn(view, 3) == 1);
    CHECK(fixture.state.sortColumn == 0);
    REQUIRE(GetHeaderTexts(view, text));
    // The titles were A, B, C and four, since the call that returned 0 for its surplus piece had
    // still set the first three. Removing column 2 and then column 3 leaves A and C.
    CHECK(fixture.WideAsNarrow(text) == "A\tC");
}

TEST_CASE("sorting compares numbers as numbers, fractions as text") {
    ViewFixture fixture;
    fixture.style = kAscendingSort;
    REQUIRE(fixture.Fill(fixture.Array({{L"10", L"9.5"}, {L"9", L"10.25"}, {L"100", L"b"}})) == 1);
    // As text the order would be 10, 100, 9.
    CHECK(fixture.Shown() == "9,10.25;10,9.5;100,b");
    CHECK(fixture.state.sortColumn == 0);

    // The colours go along with their rows.
    REQUIRE(SetCellColors(fixture.view(), "1 1 1|2|3 4|5|6") == 1);
    fixture.style = kDescendingSort;
    // Descending by the second column gives b, 9.5, 10.25. By value 10.25 would come before 9.5,
    // so these cells were compared as text. The row of 9 drops from first to third and takes its
    // colours along.
    REQUIRE(SortReportView(fixture.view(), 1));
    ScopedCell colors(fixture.ctx);
    REQUIRE(GetCellColors(fixture.view(), "3 1", colors));
    CHECK(fixture.Narrow(colors) == "1|2|3 4|5|6");
    CHECK(fixture.state.sortColumn == 1);
    CHECK(fixture.Shown() == "100,b;10,9.5;9,10.25");

    // A row added later goes into its place by the kept column.
    CHECK(AddRowFromText(fixture.view(), L"1\tc") == 1);
    CHECK(fixture.Shown() == "1,c;100,b;10,9.5;9,10.25");
}

}  // namespace
}  // namespace tav::test
