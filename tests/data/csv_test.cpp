// The CSV scanner that the file readers and the item-list built-ins share.
#include <doctest/doctest.h>

#include "builtins/data/csv.h"

namespace tav {
namespace {

// The fields as the scanner gives them, joined by bars, or "malformed".
std::string Fields(std::string_view line, char delimiter = ',', bool keepBlanks = false) {
    std::string joined;
    std::string field;
    for (CsvStep step; (step = NextCsvField(line, delimiter, keepBlanks, field)) != CsvStep::End;) {
        if (step == CsvStep::Malformed) return "malformed";
        joined += '[' + field + ']';
    }
    return joined;
}

TEST_CASE("fields are counted and taken apart by the same rules") {
    const struct {
        std::string_view line;
        std::optional<int> count;
        std::string fields;
    } cases[] = {
        {"", 0, ""},
        {"a", 1, "[a]"},
        {",", 2, "[]"},
        {"a,", 2, "[a]"},
        {" a , b ", 2, "[a][b]"},
        {"\"x,y\",z", 2, "[x,y][z]"},
        {" \" x \"\"y\"\" \" ,2", 2, "[ x \"y\" ][2]"},
        {"\"a\"\"\"", 1, "[a\"]"},
        {"\"a\" \"b\",c", 2, "[ab][c]"},
        {"a\"b\"", std::nullopt, "malformed"},
        {"\"a\"b", std::nullopt, "malformed"},
        {"\"open,", std::nullopt, "malformed"},
    };
    for (const auto& test : cases) {
        CAPTURE(test.line);
        CHECK(CountCsvFields(test.line, ',') == test.count);
        CHECK(Fields(test.line) == test.fields);
    }
}

TEST_CASE("blanks are kept on request, and the tab is no blank when it delimits") {
    CHECK(Fields(" a ,\"b\" ", ',', true) == "[ a ][b]");
    CHECK(Fields(" a\t,b", ',') == "[a][b]");
    CHECK(Fields(" a \t b", '\t') == "[a][b]");
    CHECK(Fields("\ta\t", ';') == "[a]");
    CHECK(CountCsvFields<char>("a\tb", '\t') == 2);
}

TEST_CASE("a wide line is scanned the same way") {
    std::wstring_view line = L"\"q\"\"\", r";
    std::wstring field;
    REQUIRE(NextCsvField(line, L',', false, field) == CsvStep::Field);
    CHECK(field == L"q\"");
    REQUIRE(NextCsvField(line, L',', false, field) == CsvStep::Field);
    CHECK(field == L"r");
    CHECK(NextCsvField(line, L',', false, field) == CsvStep::End);
}

TEST_CASE("the writer quotes and doubles quotes, or writes the field as it is") {
    std::string line;
    AppendCsvField<char>(line, "a \"b\"", true);
    line += ';';
    AppendCsvField<char>(line, "c\"", false);
    CHECK(line == "\"a \"\"b\"\"\";c\"");
    for (const std::string_view refused : {" ", "\"", "\n", "\r", ";;", ""}) CHECK_FALSE(IsCsvDelimiter(refused));
    CHECK(IsCsvDelimiter<char>("\t"));
}

}  // namespace
}  // namespace tav
