// Operators on wide texts, which scripts of this build have no way to make.
#include "engine/operators.h"
#include "engine/conversions.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

struct Fixture {
    test::TestHost host;
    Context& ctx = host.context();

    void Wide(ValueCell& cell, std::wstring_view text) { REQUIRE(SetText(ctx, cell, text)); }
    void Narrow(ValueCell& cell, std::string_view text) { REQUIRE(SetText(ctx, cell, text)); }
};

TEST_CASE("a wide text makes a concatenation wide") {
    Fixture f;
    ScopedCell left(f.ctx);
    ScopedCell right(f.ctx, 42);
    f.Wide(left, L"\u0416=");
    REQUIRE(ApplyBinaryOp(f.ctx, Keyword::Colon, left, right));
    CHECK(left.flags == VF_WIDE);
    CHECK(std::wstring(TextOf<wchar_t>(f.ctx, left)) == L"\u0416=42");

    ScopedCell head(f.ctx);
    ScopedCell tail(f.ctx);
    f.Narrow(head, "1.5 ");
    f.Wide(tail, L"x");
    REQUIRE(ApplyBinaryOp(f.ctx, Keyword::Colon, head, tail));
    CHECK(head.flags == VF_WIDE);
    CHECK(std::wstring(TextOf<wchar_t>(f.ctx, head)) == L"1.5 x");

    ScopedCell number(f.ctx);
    SetFloat(f.ctx, number, 0.5);
    ScopedCell narrow(f.ctx);
    f.Narrow(narrow, "!");
    REQUIRE(ApplyBinaryOp(f.ctx, Keyword::Colon, number, narrow));
    CHECK(number.flags == VF_STRING);
    CHECK(std::string(TextOf(f.ctx, number)) == "0.5!");
}

TEST_CASE("wide texts compare as numbers when they look so, else as texts") {
    Fixture f;
    const struct {
        const wchar_t* left;
        const wchar_t* right;  // null for the integer
        int32_t integer;
        int order;
    } rows[] = {
        {L"10", L"9", 0, 1},          {L"10", nullptr, 9, 1},          {L"abc", L"abd", 0, -1},
        {L"2.5", nullptr, 3, -1},     {L"12345678901", nullptr, 5, 1}, {L"b", L"a", 0, 1},
        {L"\u0416", L"\u0416", 0, 0}, {L" 7", L"7.0", 0, 0},
    };
    for (const auto& row : rows) {
        CAPTURE(row.integer);
        ScopedCell left(f.ctx);
        ScopedCell right(f.ctx, row.integer);
        f.Wide(left, row.left);
        if (row.right) f.Wide(right, row.right);
        const auto order = CompareValues(f.ctx, Keyword::Equal, left, right);
        REQUIRE(order);
        CHECK((*order > 0) - (*order < 0) == row.order);
    }
}

TEST_CASE("a wide text is a number for arithmetic when it looks like one") {
    Fixture f;
    ScopedCell left(f.ctx);
    ScopedCell right(f.ctx, 2);
    f.Wide(left, L" 40");
    REQUIRE(ApplyBinaryOp(f.ctx, Keyword::Plus, left, right));
    CHECK(left.flags == VF_INT);
    CHECK(left.integer == 42);

    ScopedCell half(f.ctx);
    f.Wide(half, L"0.5");
    ScopedCell two(f.ctx, 2);
    REQUIRE(ApplyBinaryOp(f.ctx, Keyword::Times, half, two));
    CHECK(half.flags == VF_FLOAT);
    CHECK(half.real == 1.0);

    ScopedCell word(f.ctx);
    f.Wide(word, L"40 ");
    CHECK_FALSE(ApplyBinaryOp(f.ctx, Keyword::Plus, word, two));
    CHECK(f.ctx.error.number == Error::NotConvertibleToNumber);
}

}  // namespace
}  // namespace tav
