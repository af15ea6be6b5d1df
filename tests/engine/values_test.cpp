// Conversions and variable rows, seen from the inside: much of this no script can reach with exact values.
#include "engine/conversions.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

using test::TestHost;

struct Fixture {
    TestHost host;
    Context& ctx = host.context();

    Value& Real(ScopedCell& cell, double real) {
        SetFloat(ctx, cell, real);
        return cell;
    }
    Value& Text(ScopedCell& cell, std::string_view text) {
        REQUIRE(SetText(ctx, cell, text));
        return cell;
    }
    std::optional<int64_t> Int64Of(double real, bool allowFloat = true) {
        ScopedCell cell(ctx);
        return ConvertToInt64(ctx, Real(cell, real), allowFloat);
    }
    std::optional<int64_t> Int64Of(std::string_view text) {
        ScopedCell cell(ctx);
        return ConvertToInt64(ctx, Text(cell, text), false);
    }
};

TEST_CASE("a float becomes an integer by rounding halves away from zero, within 2147483645") {
    Fixture f;
    for (const auto& [real, integer] : {std::pair{2147483645.0, 2147483645},
                                        {-2147483645.0, -2147483645},
                                        {2.5, 3},
                                        {-2.5, -3},
                                        {2.4999, 2},
                                        {-0.4, 0}}) {
        CAPTURE(real);
        ScopedCell cell(f.ctx);
        f.Real(cell, real);
        REQUIRE(ConvertToInt(f.ctx, cell, true));
        CHECK(cell.integer == integer);
        CHECK(cell.flags == VF_INT);
    }
    for (const double real : {2147483645.4, -2147483645.4, 2147483647.0, 1e300}) {
        CAPTURE(real);
        ScopedCell cell(f.ctx);
        f.Real(cell, real);
        CHECK_FALSE(ConvertToInt(f.ctx, cell, true));
        CHECK(cell.flags == VF_FLOAT);
    }
    ScopedCell refused(f.ctx);
    f.Real(refused, 1.0);
    CHECK_FALSE(ConvertToInt(f.ctx, refused, false));
    CHECK_FALSE(f.ctx.Failed());
}

TEST_CASE("a text is an integer only in the shape blanks, signs, digits") {
    Fixture f;
    for (const auto& [text, integer] : {std::pair{" 42", 42},
                                        {"+-5", 0},
                                        {"-5", -5},
                                        {"--5", 0},
                                        {"007", 7},
                                        {"4294967297", 1},
                                        {"2147483648", INT32_MIN}}) {
        CAPTURE(text);
        ScopedCell cell(f.ctx);
        f.Text(cell, text);
        REQUIRE(ConvertToInt(f.ctx, cell, false));
        CHECK(cell.integer == integer);
        CHECK(cell.flags == (VF_INT | VF_STRING));
    }
    for (const char* text : {"", " ", "42 ", "4-2", "1.0", "0x10", "+", "a1"}) {
        CAPTURE(text);
        ScopedCell cell(f.ctx);
        f.Text(cell, text);
        CHECK_FALSE(ConvertToInt(f.ctx, cell, true));
        CHECK_FALSE(f.ctx.Failed());
    }
}

TEST_CASE("64-bit integers: floats up to 2^53 - 1, and texts of any size") {
    Fixture f;
    CHECK(f.Int64Of(9007199254740991.0) == 9007199254740991);
    CHECK(f.Int64Of(-2.5) == -3);
    CHECK_FALSE(f.Int64Of(9007199254740992.0));
    CHECK_FALSE(f.Int64Of(3.0, false));
    CHECK(f.Int64Of(" -9223372036854775807") == -9223372036854775807);
    CHECK_FALSE(f.Int64Of("12 "));
    ScopedCell integer(f.ctx, -7);
    CHECK(ConvertToInt64(f.ctx, integer, false) == -7);
    CHECK(integer.flags == VF_INT);
}

TEST_CASE("a text that is no number has no float form, and that is no error") {
    Fixture f;
    for (const char* text : {"abc", "", "1e", "inf", "nan", "0x10", "1e400"}) {
        CAPTURE(text);
        ScopedCell cell(f.ctx);
        f.Text(cell, text);
        CHECK_FALSE(ConvertToFloat(f.ctx, cell));
        CHECK(cell.flags == VF_STRING);
        CHECK_FALSE(f.ctx.Failed());
    }
    ScopedCell number(f.ctx);
    f.Text(number, " -1.5e3");
    REQUIRE(ConvertToFloat(f.ctx, number));
    CHECK(number.real == -1500.0);
}

TEST_CASE("names longer than 30 characters are folded onto positions 5 to 29") {
    Fixture f;
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";  // 40 characters
    std::string stored = "abcdefghijklmnopqrstuvwxyz0123";
    for (size_t i = 30; i < name.size(); ++i) stored[5 + (i - 30)] += ToLower(name[i]);
    CHECK(FoldName(name) == stored);
    CHECK(FoldName("MixedCase") == "mixedcase");
    CHECK(FoldName("\xC4Name") == "\xC4name");

    REQUIRE(SetVar(f.ctx, name, 7));
    CHECK(GetVarText(f.ctx, name) == "7");
    CHECK(find_var_index(f.ctx, name) == kNoVariable);
    CHECK(FindRow(f.ctx, *f.ctx.frames.current, stored) != kNoVariable);
}

TEST_CASE("a table of N rows holds N - 1, and a refused variable changes nothing") {
    TestHost host({.variableRows = 12});
    Context& ctx = host.context();
    REQUIRE(SetVar(ctx, "first", 1));
    for (int n = 0; SetVar(ctx, "v" + std::to_string(n), n); ++n) REQUIRE(n < 12);
    ctx.ClearError();
    const uint16_t rows = ctx.frames.current->rowsInUse;
    CHECK(rows == 11);
    for (int attempt = 0; attempt < 3; ++attempt) {
        CHECK_FALSE(SetVar(ctx, "second", "text"));
        CHECK(ctx.error.number == Error::OutOfVariableMemory);
        ctx.ClearError();
        CHECK(ctx.frames.current->rowsInUse == rows);
    }
    CHECK(SetVar(ctx, "first", "replaced"));
    CHECK(GetVarText(ctx, "first") == "replaced");
}

TEST_CASE("variable texts and pointers") {
    Fixture f;
    CHECK_FALSE(GetVarText(f.ctx, "missing"));
    REQUIRE(SetVar(f.ctx, "n", -12));
    CHECK(GetVarText(f.ctx, "N") == "-12");
    CHECK_FALSE(f.ctx.Failed());

    const std::string pointer = FormatVarPointer(*f.ctx.frames.current, "n");
    CHECK(pointer.size() == 38);
    CHECK(pointer.starts_with("#VAR$PTR#0000"));
    CHECK(ResolveVarPointer(f.ctx, pointer, Error::NotAPointer).has_value());
    CHECK_FALSE(ParseVarPointer(f.ctx, pointer.substr(0, 37)));
    CHECK(f.ctx.error.number == Error::NotAPointer);
    f.ctx.ClearError();
    std::string lower = pointer;
    lower[1] = 'v';
    CHECK_FALSE(ParseVarPointer(f.ctx, lower));
    CHECK(f.ctx.error.number == Error::NotAPointer);
    f.ctx.ClearError();
    std::string stale = pointer;
    stale[28] = stale[28] == '0' ? '1' : '0';  // another serial number
    CHECK_FALSE(ParseVarPointer(f.ctx, stale));
    CHECK(f.ctx.error.number == Error::InvalidPointer);
    f.ctx.ClearError();
    CHECK_FALSE(IsArrayViaPointer(f.ctx, pointer));
    CHECK_FALSE(IsArrayViaPointer(f.ctx, "junk"));
    CHECK_FALSE(f.ctx.Failed());
}

}  // namespace
}  // namespace tav
