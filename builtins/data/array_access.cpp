#include "builtins/data/array_access.h"

#include "builtins/data/csv.h"
#include "engine/conversions.h"
#include "engine/hash_map.h"
#include "engine/variables.h"

namespace tav {

ArrayBlock* CellsOf(Call& call, int n) {
    ArrayBlock& array = call.Array(n);
    return array.IsMap() ? (call.Fail(Error::ArrayAccess), nullptr) : &array;
}

ArrayBlock* ElementsOf(Call& call, int n) {
    ArrayBlock* array = CellsOf(call, n);
    return array && array->dimensionCount == 0 ? (call.Fail(Error::ArrayEmpty), nullptr) : array;
}

CHashMap* MapOf(Call& call, int n) {
    ArrayBlock& block = call.Array(n);
    return block.IsMap() && block.map ? block.map : (call.Fail(Error::ArrayAccess), nullptr);
}

void BindToOrigin(Context& ctx, ValueCell& argument) {
    VarEntry* origin = OriginOf(ctx, argument);
    if (origin && argument.Has(VF_ARRAY) && origin->Has(VF_VARIANT) && !origin->Has(VF_ARRAY)) {
        SetArray(ctx, *origin, ArrayRef(argument.block));
    }
}

std::optional<char> CsvDelimiter(Call& call, int n) {
    const CStr delimiter = call.Str(n, ",");
    if (!IsCsvDelimiter(TextView<char>(delimiter))) {
        call.Fail(Error::InvalidDelimiter);
        return std::nullopt;
    }
    return delimiter[0];
}

bool WideJoiner::Add(const Value& value) {
    const Error pending = ctx_.error.number;
    const auto text = ValueText<wchar_t>(ctx_, value);
    if (ctx_.error.number == Error::OutOfStringMemory) return false;
    ctx_.error.number = pending;
    if (!text) return true;
    if (!std::exchange(first_, false)) text_ += delimiter_;
    text_ += *text;
    return true;
}

template <class Char>
ArrayRef ArrayOfTexts(Context& ctx, std::span<const TextView<Char>> texts) {
    ArrayRef array = CreateMyArray(ctx, {static_cast<int32_t>(texts.size())});
    for (size_t i = 0; array && i < texts.size(); ++i) {
        if (!SetText(ctx, array->cells[i], texts[i])) return {};
    }
    return array;
}

template ArrayRef ArrayOfTexts(Context&, std::span<const std::string_view>);
template ArrayRef ArrayOfTexts(Context&, std::span<const std::wstring_view>);

}  // namespace tav
