// Finding and sorting array elements. Keys are compared as the evaluator compares values, or by their wide texts in
// logical order (numbers inside the texts by value) or code unit by code unit. A table's rows are its first
// subscript; a list has rows of one cell.
#include "builtins/data/array_access.h"
#include "engine/conversions.h"
#include "engine/operators.h"

namespace tav {
namespace {

enum Options : int32_t { kBinary = 1, kIgnoreCase = 2, kLogical = 4, kOrdinal = 8, kDescending = 0x10 };

using TextComparator = int(WINAPI*)(const wchar_t*, const wchar_t*);

int WINAPI CompareWideOrdinal(const wchar_t* a, const wchar_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b ? 0 : static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b) ? -1 : 1;
}

// How two keys are compared. Nothing, with an error, when they cannot be.
class KeyComparison : Pinned {
public:
    KeyComparison(Context& ctx, bool ignoreCase) : ctx_(ctx), ignoreCase_(ignoreCase) {}

    // The logical order is the system's; NotInThisWindowsVersion when it has none.
    bool UseText(bool logical) {
        if (!logical) {
            compareText_ = CompareWideOrdinal;
            return true;
        }
        shlwapi_ = LoadSystemLibrary(L"shlwapi.dll");
        compareText_ = FindProc<TextComparator>(shlwapi_.get(), "StrCmpLogicalW");
        return compareText_ || ctx_.Fail(Error::NotInThisWindowsVersion);
    }

    bool ComparesTexts() const { return compareText_ != nullptr; }
    bool TextHolds(Keyword code, const std::wstring& a, const std::wstring& b) const {
        return OrderSatisfies(code, compareText_(a.c_str(), b.c_str()));
    }

    std::optional<bool> Holds(Keyword code, const Value& a, const Value& b) {
        std::optional<int> order;
        if (!compareText_) {
            order = CompareValues(ctx_, code, a, b, ignoreCase_);
        } else if (const auto textA = ValueText<wchar_t>(ctx_, a)) {
            if (const auto textB = ValueText<wchar_t>(ctx_, b)) order = compareText_(textA->c_str(), textB->c_str());
        }
        if (order) return OrderSatisfies(code, *order);
        if (a.flags == 0 || b.flags == 0) {
            ctx_.Fail(Error::ElementUninitialized);
        } else {
            ctx_.FailUnlessFailed(Error::NotConvertibleToWide);
        }
        return std::nullopt;
    }

private:
    Context& ctx_;
    bool ignoreCase_;
    Library shlwapi_;
    TextComparator compareText_ = nullptr;
};

// The rows and the key column that a search or a sort works on.
struct RowRange {
    uint32_t width;
    uint32_t column;
    uint32_t first;
    uint32_t last;
};

struct RangeErrors {
    Error column;
    Error range;
};

// From the arguments `n` (column), n + 1 (start) and n + 2 (end); negative ones take their defaults.
std::optional<RowRange> RangeOf(Call& call, const ArrayBlock& array, int n, RangeErrors errors) {
    const auto fail = [&](Error error) {
        call.Fail(error);
        return std::nullopt;
    };
    const uint32_t width = array.dimensionCount == 2 ? array.dims[1] : 1;
    const int64_t rows = array.dims[0];
    const int64_t column = std::max(call.Int(n, -1), 0);
    const int64_t start = std::max(call.Int(n + 1, -1), 0);
    const int64_t end = call.Int(n + 2, -1) < 0 ? rows - 1 : call.Int(n + 2, -1);
    if (column >= (array.dimensionCount == 2 ? width : 1)) return fail(errors.column);
    if (start >= rows || end >= rows || end < start) return fail(errors.range);
    return RowRange{width, static_cast<uint32_t>(column), static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
}

// The array of a search or a sort: a list or a table with cells.
ArrayBlock* SearchedArray(Call& call) {
    ArrayBlock* array = ElementsOf(call, 1);
    return array && array->dimensionCount > 2 ? (call.Fail(Error::ArrayBadDimensionCount), nullptr) : array;
}

// A searched value must be one value.
bool RefuseArrayValue(Call& call, const Value& value) {
    return !(value.Has(VF_ARRAY) || value.IsSafeArray()) || call.Fail(Error::ArrayNeedsSubscripts);
}

bool ArrayLocate(Call& call) {
    const ArrayBlock* array = ElementsOf(call, 1);
    if (!array) return false;
    if (call.count() > array->dimensionCount + 2) return call.Fail(Error::ArrayBadDimensionCount);
    const Value& value = call.Arg(2);
    if (!RefuseArrayValue(call, value)) return false;

    const int last = array->dimensionCount - 1;
    int64_t start = 0;
    for (int d = 0; d <= last; ++d) start = start * array->dims[d] + call.Int(3 + d);
    std::optional<uint32_t> found;
    if (start < 0 || start >= array->cellCount) {
        // Past the end, only the position just behind the last cell is allowed, and it finds nothing.
        for (int d = 0; d < last; ++d) {
            if (call.Int(3 + d) != array->dims[d] - 1) return call.Fail(Error::SubscriptOutOfBounds);
        }
        if (call.Int(3 + last) < 0 || call.Int(3 + last) > array->dims[last]) {
            return call.Fail(Error::SubscriptOutOfBounds);
        }
    } else {
        KeyComparison comparison(call.ctx, false);
        for (uint32_t i = start; i < array->cellCount && !found; ++i) {
            if (array->cells[i].flags == 0) continue;
            const auto equal = comparison.Holds(Keyword::Equal, array->cells[i], value);
            if (!equal) return false;
            if (*equal) found = i;
        }
    }

    ArrayRef subscripts = CreateMyArray(call.ctx, {array->dimensionCount});
    if (!subscripts) return false;
    uint32_t index = found.value_or(0);
    for (int d = last; d >= 0; --d) {
        SetInt(call.ctx, subscripts->cells[d], found ? static_cast<int32_t>(index % array->dims[d]) : -1);
        index /= array->dims[d];
    }
    return call.Return(std::move(subscripts));
}

bool ArraySearch(Call& call) {
    const ArrayBlock* array = SearchedArray(call);
    if (!array || !RefuseArrayValue(call, call.Arg(2))) return false;
    const int32_t options = call.Int(3);
    const int modes = !!(options & kBinary) + !!(options & kLogical) + !!(options & kOrdinal);
    if ((options & ~(kBinary | kIgnoreCase | kLogical | kOrdinal)) || modes > 1 ||
        ((options & kOrdinal) && (options & kIgnoreCase))) {
        return call.Fail(Error::SearchBadOption);
    }
    KeyComparison comparison(call.ctx, options & kIgnoreCase);
    if ((options & (kLogical | kOrdinal)) && !comparison.UseText(options & kLogical)) return false;
    const auto range = RangeOf(call, *array, 4, {Error::SearchColumnOutOfRange, Error::SearchBadRange});
    if (!range) return false;

    const Value& value = call.Arg(2);
    const auto key = [&](int64_t row) -> const Value& { return array->cells[row * range->width + range->column]; };
    if (modes == 0) {
        for (int64_t row = range->first; row <= range->last; ++row) {
            if (key(row).flags == 0) continue;
            const auto equal = comparison.Holds(Keyword::Equal, value, key(row));
            if (!equal) return false;
            if (*equal) return call.Return(static_cast<int32_t>(row));
        }
        return call.Return(-1);
    }
    for (int64_t low = range->first, high = range->last; low <= high;) {
        const int64_t middle = (low + high) / 2;
        const auto greater = comparison.Holds(Keyword::Greater, value, key(middle));
        if (!greater) return false;
        if (*greater) {
            low = middle + 1;
            continue;
        }
        const auto less = comparison.Holds(Keyword::Less, value, key(middle));
        if (!less) return false;
        if (!*less) return call.Return(static_cast<int32_t>(middle));
        high = middle - 1;
    }
    return call.Return(-1);
}

// An in-place heap sort of whole rows, which move as raw cells, so every value stays owned once. The row being
// sifted waits in a spare row; when a comparison fails it goes back into the gap, so no row is lost or doubled.
// Keys that compare as texts are converted once and travel with their rows.
class RowHeapSort : Pinned {
public:
    RowHeapSort(Context& ctx, ArrayBlock& array, const RowRange& range, bool descending, KeyComparison& comparison)
        : ctx_(ctx),
          array_(array),
          range_(range),
          order_(descending ? Keyword::Less : Keyword::Greater),
          comparison_(comparison),
          spareSlot_(range.last - range.first + 1),
          spare_(range.width) {
        if (comparison.ComparesTexts()) texts_.resize(spareSlot_ + 1);
    }

    bool Sort() {
        const size_t count = spareSlot_;
        for (size_t k = count / 2; k-- > 0;) {
            Move(spareSlot_, k);
            if (!SiftDown(k, count)) return false;
        }
        for (size_t size = count; size >= 2; --size) {
            Move(spareSlot_, size - 1);
            Move(size - 1, 0);
            if (!SiftDown(0, size - 1)) return false;
        }
        return true;
    }

private:
    struct CachedText {
        bool known = false;
        std::wstring text;
    };

    // Rows are numbered from the first one sorted; the spare comes after the last.
    Value* Slot(size_t slot) {
        return slot == spareSlot_ ? spare_.data() : array_.cells + (range_.first + slot) * range_.width;
    }

    void Move(size_t target, size_t source) {
        memcpy(Slot(target), Slot(source), range_.width * sizeof(Value));
        if (!texts_.empty()) texts_[target] = std::exchange(texts_[source], {});
    }

    // Null when the key has no text; the comparison then tells why.
    const std::wstring* TextOfKey(size_t slot) {
        if (texts_.empty()) return nullptr;
        CachedText& cached = texts_[slot];
        if (!cached.known) {
            Restore pending(ctx_.error.number);
            auto text = ValueText<wchar_t>(ctx_, Slot(slot)[range_.column]);
            if (!text) return nullptr;
            cached = {true, std::move(*text)};
        }
        return &cached.text;
    }

    std::optional<bool> Holds(size_t a, size_t b) {
        if (const std::wstring* textA = TextOfKey(a)) {
            if (const std::wstring* textB = TextOfKey(b)) return comparison_.TextHolds(order_, *textA, *textB);
        }
        return comparison_.Holds(order_, Slot(a)[range_.column], Slot(b)[range_.column]);
    }

    // The spare's place is in a heap of `size` rows below the gap at `gap`.
    bool SiftDown(size_t gap, size_t size) {
        bool compared = true;
        for (size_t child = 2 * gap + 1; child < size; child = 2 * child + 1) {
            if (child + 1 < size) {
                const auto right = Holds(child + 1, child);
                if (!(compared = right.has_value())) break;
                child += *right;
            }
            const auto above = Holds(child, spareSlot_);
            if (!(compared = above.has_value()) || !*above) break;
            Move(gap, child);
            gap = child;
        }
        Move(gap, spareSlot_);
        return compared;
    }

    Context& ctx_;
    ArrayBlock& array_;
    const RowRange& range_;
    const Keyword order_;
    KeyComparison& comparison_;
    const size_t spareSlot_;
    std::vector<Value> spare_;
    std::vector<CachedText> texts_;  // for each row, and the spare; empty unless keys compare as texts
};

bool ArraySort(Call& call) {
    ArrayBlock* array = SearchedArray(call);
    if (!array) return false;
    const int32_t options = StringToLong(call.Str(2, "0"));
    if ((options & ~(kLogical | kOrdinal | kDescending)) || ((options & kLogical) && (options & kOrdinal))) {
        return call.Fail(Error::SortBadOption);
    }
    KeyComparison comparison(call.ctx, false);
    if ((options & (kLogical | kOrdinal)) && !comparison.UseText(options & kLogical)) return false;
    const auto range = RangeOf(call, *array, 3, {Error::SortColumnOutOfRange, Error::SortBadRange});
    if (!range || !RowHeapSort(call.ctx, *array, *range, options & kDescending, comparison).Sort()) return false;
    BindToOrigin(call.ctx, call.Arg(1));
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kArraySearchBuiltins = {
    {Keyword::ArrayLocate, ArrayLocate},
    {Keyword::ArraySearch, ArraySearch},
    {Keyword::ArraySort, ArraySort},
};

}  // namespace tav
