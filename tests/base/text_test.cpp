// Bounded copies, searches, lists and the exact forms of numbers.
#include <doctest/doctest.h>

#include "base/number_text.h"
#include "base/scope.h"
#include "base/text.h"

namespace tav {
namespace {

// Makes one byte a lead byte of a double-byte code page for the length of a case.
class LeadByte : Pinned {
public:
    explicit LeadByte(uint8_t byte) : byte_(byte), saved_(g_ansi.leadByte[byte]) { g_ansi.leadByte[byte] = true; }
    ~LeadByte() { g_ansi.leadByte[byte_] = saved_; }

private:
    uint8_t byte_;
    bool saved_;
};

TEST_CASE("bounded copies never split a double-byte character") {
    const LeadByte lead(0x81);
    char buffer[8] = "";
    CHECK(xstrncpy(buffer, "abc\x81xyz", 5) == 3);
    CHECK(std::string_view(buffer) == "abc");
    CHECK(xstrncpy(buffer, "abc\x81xyz", 6) == 5);
    CHECK(std::string_view(buffer) == "abc\x81x");

    char joined[8] = "ab";
    CHECK(xstrncat(joined, "cdefgh", sizeof joined) == 7);
    CHECK(std::string_view(joined) == "abcdefg");
    CHECK(xstrncat(joined, "z", sizeof joined) == 7);
    char dbcs[5] = "ab";
    xstrncat(dbcs, "c\x81z", sizeof dbcs);
    CHECK(std::string_view(dbcs) == "abc");

    wchar_t wide[4] = L"";
    CHECK(xstrncpy(wide, L"abcdef", 4) == 3);
    CHECK(std::wstring_view(wide) == L"abc");
}

TEST_CASE("characters compare whole") {
    const LeadByte lead(0x81);
    CHECK(
        CharEqual("\x81"
                  "a",
                  "\x81"
                  "a"));
    CHECK_FALSE(
        CharEqual("\x81"
                  "a",
                  "\x81"
                  "b"));
    CHECK(CharEqual("ab", "ac"));
    CHECK(CharEqualNc("a", "A"));
    CHECK_FALSE(
        CharEqualNc("\x81"
                    "a",
                    "a"));
    CHECK(CharEqualNc(L"\u00e9", L"\u00c9"));
    CHECK(LastSlash(std::string_view("a/b\\c")) == 3);
    CHECK(LastPathSep(std::string_view("c:file")) == 1);
}

TEST_CASE("delimited lists") {
    CHECK(CountDelimItems("a,b,,c", ',') == 4);
    CHECK(CountDelimItems(",a", ',') == 1);
    CHECK(CountDelimItems("", ',') == 0);
    CHECK(ExtractItem("a,b,,c", ',', 3).empty());
    CHECK(ExtractItem("a,b,,c", ',', 4) == "c");
    CHECK(ExtractItem(",a", ',', 2) == "a");
    CHECK(ExtractItem("a", ',', 2).empty());
}

TEST_CASE("integers and text") {
    CHECK(LongToString(-255, 16) == "-FF");
    CHECK(LongToString(0, 2) == "0");
    CHECK(LongToString(INT32_MIN) == "-2147483648");
    CHECK(LongToString(35, 36) == "Z");
    CHECK(Int64ToString(INT64_MIN) == "-9223372036854775808");
    CHECK(UInt64ToDecimal(UINT64_MAX) == "18446744073709551615");
    CHECK(UInt64ToDecimal(0) == "0");
    CHECK(StringToLong("  -12abc") == -12);
    CHECK(StringToLong("+-5") == 0);
    CHECK(StringToLong("4294967297") == 1);
    CHECK(StringToInt64("-9223372036854775809") == INT64_MAX);
    CHECK(ParseRadix("ff", 16) == 255);
    CHECK(ParseRadix("1G", 16) == kBadDigit);
    CHECK(ParseRadix("1", 37) == kBadRadix);
    CHECK(ParseRadix(":", 11) == 10);
    CHECK(ParseRadix("zz", 36) == 1295);
    // 10^20 + 1 - 5 * 2^64
    CHECK(DecimalToUInt64("100000000000000000001") == 7766279631452241921ull);
    CHECK(DecimalToUInt64("000000000000000000000000000042") == 42);
    CHECK(IsIntString(std::string_view(" \t-42 ")));
    CHECK(IsIntString(std::string_view("")));
    CHECK_FALSE(IsIntString(std::string_view("4 2")));
    CHECK(IsHexString(std::string_view("+fF09")));
    CHECK_FALSE(IsHexString(std::string_view("0x1")));
}

TEST_CASE("floats and text") {
    double value = 0;
    CHECK(ParseFloat("  1.5", value) == FloatParse::Ok);
    CHECK(value == 1.5);
    for (const char* text : {"1.5 ", "2d3", "2D3", "", "inf", "nan", "0x10", "1e", "."}) {
        CAPTURE(text);
        CHECK(ParseFloat(text, value) == FloatParse::NotANumber);
    }
    CHECK(ParseFloat("1e400", value) == FloatParse::Overflow);
    CHECK(ParseFloat("1e-400", value) == FloatParse::Ok);
    CHECK(value == 0);
    CHECK(ParseFloat("-.25e1", value) == FloatParse::Ok);
    CHECK(value == -2.5);

    struct Form {
        double value;
        int decimals;
        const char* text;
    };
    for (const Form& form : std::initializer_list<Form>{{2.5, -1, "2.5"},
                                                        {3.0, -1, "3.0"},
                                                        {1.0 / 3, -1, "0.33333333"},
                                                        {1e10, -1, "1.00000000e+010"},
                                                        {0.00001, -1, "1.00000000e-005"},
                                                        {-0.00001, -1, "-1.00000000e-005"},
                                                        {123456789.5, -1, "123456789.5"},
                                                        {1234567890.0, -1, "1.23456789e+009"},
                                                        {100.0, -1, "100.0"},
                                                        {0.0, -1, "0.0"},
                                                        {2.5, 2, "2.50"},
                                                        {2.5, 0, "3"},
                                                        {-2.5, 0, "-3"},
                                                        {3e9, 0, "3.e+009"},
                                                        {0.00001, 3, "0.000"},
                                                        {0.125, 2, "0.13"},
                                                        {1e-5, 8, "0.00001000"},
                                                        {2.5, -2, "2.5"},
                                                        {1e300, -2, "1e+300"},
                                                        {2.5, -3, "2.500000e+000"}}) {
        CAPTURE(form.value);
        CAPTURE(form.decimals);
        CHECK(FormatFloat(form.value, form.decimals) == form.text);
    }
}

}  // namespace
}  // namespace tav
