// Arrays written to and read from files: a list as one line for each cell, and a table as CSV lines.
#include "builtins/data/array_access.h"
#include "builtins/data/csv.h"
#include "builtins/data/line_reader.h"
#include "builtins/data/text_output.h"
#include "engine/conversions.h"

namespace tav {
namespace {

enum CsvOptions : int32_t { kUnquoted = 2 };
enum CsvReadFlags : int32_t { kKeepBlanks = 1 };

// What the file built-ins write of a cell; empty for one without a value.
std::optional<std::string> CellText(Context& ctx, const Value& cell) {
    if (cell.flags == 0) return std::string();
    auto text = ValueText<char>(ctx, cell);
    if (!text) ctx.FailUnlessFailed(Error::NotConvertibleToString);
    return text;
}

// A negative count of extra cells counts as none. The sum may be too large for an array, which then refuses it.
int32_t WithExtra(size_t count, int32_t extra) {
    return static_cast<int32_t>(std::min<uint64_t>(count + std::max(extra, 0), INT32_MAX));
}

bool ArrayFilePut(Call& call) {
    Context& ctx = call.ctx;
    const ArrayBlock* array = CellsOf(call, 2);
    if (!array) return false;
    if (array->dimensionCount > 1) return call.Fail(Error::ArrayBadDimensionCount);
    TextOutput output(ctx);
    if (!output.Create(call.Str(1))) return false;
    const bool writeUnset = call.Int(3) != 0;
    for (const Value& cell : array->Cells()) {
        if (cell.flags == 0 && !writeUnset) continue;
        const auto text = CellText(ctx, cell);
        if (!text || !output.WriteLine(*text)) return false;
    }
    return output.Finish() && call.Return(output.size());
}

bool ArrayFilePutCsv(Call& call) {
    Context& ctx = call.ctx;
    const auto delimiter = CsvDelimiter(call, 3);
    const ArrayBlock* array = delimiter ? CellsOf(call, 2) : nullptr;
    if (!array) return false;
    if (array->dimensionCount != 0 && array->dimensionCount != 2) return call.Fail(Error::ArrayBadDimensionCount);
    TextOutput output(ctx);
    if (!output.Create(call.Str(1))) return false;
    const bool writeUnsetRows = call.Int(4) != 0;
    const bool quoted = !(call.Int(5) & kUnquoted);
    const size_t columns = array->dimensionCount == 2 ? array->dims[1] : 0;
    std::string line;
    for (size_t first = 0; first < array->cellCount; first += columns) {
        const auto row = array->Cells().subspan(first, columns);
        if (!writeUnsetRows && std::ranges::all_of(row, [](const Value& cell) { return cell.flags == 0; })) continue;
        line.clear();
        for (const Value& cell : row) {
            const auto text = CellText(ctx, cell);
            if (!text) return false;
            if (&cell != row.data()) line += *delimiter;
            AppendCsvField<char>(line, *text, quoted);
        }
        if (!output.WriteLine(line)) return false;
    }
    return output.Finish() && call.Return(output.size());
}

bool ArrayFileGet(Call& call) {
    Context& ctx = call.ctx;
    const CStr replacement = call.Str(2);
    if (replacement.size() > 1) return call.Fail(Error::BadNullCharacter);
    std::vector<std::string> lines;
    const int nulReplacement = replacement.empty() ? 0 : static_cast<uint8_t>(replacement[0]);
    if (!ReadLines(ctx, call.Str(1), nulReplacement, lines)) return false;
    ArrayRef array = CreateMyArray(ctx, {WithExtra(lines.size(), call.Int(3))});
    if (!array) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!SetText(ctx, array->cells[i], lines[i])) return false;
    }
    return call.Return(std::move(array));
}

bool ArrayFileGetCsv(Call& call) {
    const auto delimiter = CsvDelimiter(call, 3);
    if (!delimiter) return false;
    ArrayRef array =
        CsvFileToArray(call.ctx, call.Str(1), *delimiter, call.Int(2) & kKeepBlanks, call.Int(4), call.Int(5));
    return array && call.Return(std::move(array));
}

}  // namespace

ArrayRef CsvFileToArray(Context& ctx, CStr name, char delimiter, bool keepBlanks, int32_t extraRows,
                        int32_t extraColumns) {
    CsvLines csv;
    if (!ReadCsvLines(ctx, name, delimiter, csv)) return {};
    const int32_t columns = WithExtra(csv.widest, extraColumns);
    ArrayRef array = CreateMyArray(ctx, {WithExtra(csv.lines.size(), extraRows), columns});
    if (!array) return {};
    const size_t width = std::max(columns, 1);
    std::string field;
    for (size_t row = 0; row < csv.lines.size() && csv.widest > 0; ++row) {
        std::string_view rest = csv.lines[row];
        for (int column = 0; column < csv.widest; ++column) {
            NextCsvField(rest, delimiter, keepBlanks, field);
            if (!SetText(ctx, array->cells[row * width + column], field)) return {};
        }
    }
    return array;
}

extern const BuiltinTable kArrayFileBuiltins = {
    {Keyword::ArrayFileGet, ArrayFileGet},
    {Keyword::ArrayFileGetCsv, ArrayFileGetCsv},
    {Keyword::ArrayFilePut, ArrayFilePut},
    {Keyword::ArrayFilePutCsv, ArrayFilePutCsv},
};

}  // namespace tav
