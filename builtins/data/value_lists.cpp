// The built-ins that read a list of any length themselves: StrCat joins values as text, Average, Max and Min take
// them as numbers. Each is called on its '(' and leaves the ')' as the current token.
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/evaluator.h"

namespace tav {
namespace {

constexpr size_t kMostStrCatValues = 1024;

bool AtSeparator(const Context& ctx) {
    const Keyword code = ctx.token().code;
    return ctx.token().type == TC_NAME && (code == Keyword::Comma || code == Keyword::CloseParen);
}

bool AtClose(const Context& ctx) { return ctx.token().type == TC_NAME && ctx.token().code == Keyword::CloseParen; }

// The cells of the values, freed on every way out. A cell is filled before the next is added.
class ValueCells : Pinned {
public:
    explicit ValueCells(Context& ctx) : ctx_(ctx) {}
    ~ValueCells() {
        for (ValueCell& cell : cells_) FreeValue(ctx_, cell);
    }

    ValueCell& Add() {
        InitValue(cells_.emplace_back());
        return cells_.back();
    }
    std::span<ValueCell> all() { return cells_; }

private:
    Context& ctx_;
    std::vector<ValueCell> cells_;
};

template <class Char>
bool JoinTexts(Call& call, std::span<ValueCell> values) {
    uint64_t units = 0;
    for (ValueCell& value : values) {
        if (!(kIsWide<Char> ? ConvertToWide : ConvertToString)(call.ctx, value)) {
            return call.Fail(Error::NotConvertibleToString);
        }
        units += TextOf<Char>(call.ctx, value).size();
    }
    Char* next = AllocateText<Char>(call.ctx, call.result, units);
    if (!next) return false;
    for (const ValueCell& value : values) {
        const CText<Char> text = TextOf<Char>(call.ctx, value);
        next = std::copy(text.begin(), text.end(), next);
    }
    return true;
}

bool StrCat(Call& call) {
    Context& ctx = call.ctx;
    ValueCells values(ctx);
    bool wide = false;
    do {
        if (values.all().size() == kMostStrCatValues) return call.Fail(Error::StrCatSyntax);
        ValueCell& value = values.Add();
        const bool evaluated = get_token(ctx) && ProcessSubExpression(ctx, value);
        if (!AtSeparator(ctx)) return call.Fail(Error::StrCatSyntax);
        if (!evaluated) return false;
        wide = wide || value.Has(VF_WIDE | VF_VARIANT);
    } while (!AtClose(ctx));
    return wide ? JoinTexts<wchar_t>(call, values.all()) : JoinTexts<char>(call, values.all());
}

// The value as a number, and whether it has an integer form: an integer, or a text or object of one. The integer
// is tried on a copy first, as a float conversion would hide it; a text of digits beyond the integer range, which
// the integer conversion wraps, counts by its float value.
std::optional<double> NumberOf(Context& ctx, ValueCell& value, bool& isInteger) {
    ScopedCell whole(ctx);
    isInteger = CopyValue(ctx, value, whole) && ConvertToInt(ctx, whole, false);
    if (!ConvertToFloat(ctx, value)) {
        if (isInteger) return whole.integer;
        ctx.FailUnlessFailed(Error::NotConvertibleToNumber);
        return std::nullopt;
    }
    isInteger = isInteger && whole.integer == value.real;
    return value.real;
}

// Average, Max and Min. A result of Max or Min is an integer again when every value was one.
template <Keyword Kind>
bool AverageMaxMin(Call& call) {
    Context& ctx = call.ctx;
    double sum = 0;
    double best = 0;
    int64_t count = 0;
    bool allIntegers = true;
    do {
        ScopedCell value(ctx);
        if (!get_token(ctx) || !ProcessSubExpression(ctx, value)) return false;
        if (!AtSeparator(ctx)) return call.Fail(Error::AverageSyntax);
        bool isInteger;
        const auto number = NumberOf(ctx, value, isInteger);
        if (!number) return false;
        allIntegers = allIntegers && isInteger;
        const bool first = count++ == 0;
        sum += *number;
        if (Kind == Keyword::Max && (first || *number > best)) best = *number;
        if (Kind == Keyword::Min && (first || *number <= best)) best = *number;
    } while (!AtClose(ctx));

    if (Kind == Keyword::Average) return call.Return(sum / count);
    if (allIntegers) return call.Return(static_cast<int32_t>(best));
    return call.Return(best);
}

}  // namespace

extern const BuiltinTable kValueListBuiltins = {
    {Keyword::Average, AverageMaxMin<Keyword::Average>},
    {Keyword::Max, AverageMaxMin<Keyword::Max>},
    {Keyword::Min, AverageMaxMin<Keyword::Min>},
    {Keyword::StrCat, StrCat},
};

}  // namespace tav
