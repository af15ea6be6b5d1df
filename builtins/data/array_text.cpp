// Arrays from text and back: a list split at its delimiter, a text split into characters, and the cells joined.
#include "builtins/data/array_access.h"
#include "engine/conversions.h"

namespace tav {
namespace {

template <class Char>
bool IsOneCharacter(TextView<Char> text) {
    return text.empty() || CharSize(text, 0) == text.size();
}

// Cuts the text before every match of the delimiter, stepping by characters.
template <class Char, class Piece>
void SplitAt(TextView<Char> list, TextView<Char> delimiter, Piece piece) {
    size_t start = 0;
    for (size_t i = 0; i < list.size(); i += CharSize(list, i)) {
        if (list.substr(i, delimiter.size()) == delimiter) {
            piece(list.substr(start, i - start));
            start = i + delimiter.size();
        }
    }
    piece(list.substr(start));
}

template <class Char>
bool Arrayize(Call& call) {
    const CText<Char> list = call.Text<Char>(1);
    TextView<Char> delimiter = call.Text<Char>(2);
    if (!IsOneCharacter(delimiter)) return call.Fail(Error::DelimiterNotOneCharacter);
    static constexpr Char kTab[] = {'\t', 0};
    if (delimiter.empty()) delimiter = kTab;
    std::vector<TextView<Char>> items;
    if (!list.empty()) SplitAt<Char>(list, delimiter, [&](TextView<Char> item) { items.push_back(item); });
    return call.Return(ArrayOfTexts<Char>(call.ctx, items));
}

template <class Char>
bool ArrayFromStr(Call& call) {
    const CText<Char> text = call.Text<Char>(1);
    std::vector<TextView<Char>> characters;
    for (size_t i = 0; i < text.size(); i += CharSize(text, i)) characters.push_back(text.substr(i, CharSize(text, i)));
    return call.Return(ArrayOfTexts<Char>(call.ctx, characters));
}

// The texts of the cells that have a value, with no separator; NotConvertibleToString for one that has none.
template <class Char>
bool JoinCells(Call& call, const ArrayBlock& array) {
    Text<Char> joined;
    for (const Value& cell : array.Cells()) {
        if (cell.flags == 0) continue;
        const auto text = ValueText<Char>(call.ctx, cell);
        if (!text) return call.ctx.FailUnlessFailed(Error::NotConvertibleToString);
        joined += *text;
    }
    return call.Return(TextView<Char>(joined));
}

bool ArrayToStr(Call& call) {
    const ArrayBlock* array = ElementsOf(call, 1);
    if (!array) return false;
    if (array->dimensionCount != 1) return call.Fail(Error::ArrayBadDimensionCount);
    return array->cells[0].Has(VF_STRING) ? JoinCells<char>(call, *array) : JoinCells<wchar_t>(call, *array);
}

bool ArrayItemize(Call& call) {
    const ArrayBlock* array = ElementsOf(call, 1);
    if (!array) return false;
    const CWStr delimiter = call.Wide(2);
    if (delimiter.size() > 1) return call.Fail(Error::DelimiterNotOneCharacter);
    WideJoiner joined(call.ctx, delimiter.empty() ? L"\t" : delimiter);
    for (const Value& cell : array->Cells()) {
        if (cell.flags != 0 && !joined.Add(cell)) return false;
    }
    return call.Return(std::wstring_view(joined.text()));
}

}  // namespace

extern const BuiltinTable kArrayTextBuiltins = {
    {Keyword::ArrayFromStr, TAV_TWINS(ArrayFromStr)},
    {Keyword::ArrayItemize, NtOnly<ArrayItemize>},
    {Keyword::Arrayize, TAV_TWINS(Arrayize)},
    {Keyword::ArrayToStr, ArrayToStr},
};

}  // namespace tav
