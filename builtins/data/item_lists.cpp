// The item-list built-ins, and the two that read a line of comma-separated values. Items are numbered from 1, and
// -1 names the last; ItemInsert alone counts the items that stay in front. An index that names no item is no error.
#include "builtins/data/item_lists.h"

#include "builtins/data/csv.h"
#include "builtins/data/string_search.h"
#include "builtins/data/wildcard.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// The item at each index, with where it starts.
template <class Char>
struct SplitList {
    std::vector<TextView<Char>> items;
    std::vector<size_t> starts;

    SplitList(TextView<Char> list, TextView<Char> delimiter) {
        ItemWalker<Char> walker(list, delimiter);
        for (TextView<Char> item; walker.Next(item);) {
            items.push_back(item);
            starts.push_back(walker.itemStart());
        }
    }

    int32_t count() const { return items.size(); }
    // -1 is the last; nothing when the index names no item.
    std::optional<size_t> Index(int32_t index) const {
        if (index == -1) index = count();
        if (index < 1 || index > count()) return std::nullopt;
        return index - 1;
    }
};

template <class Char>
Text<Char> Joined(std::initializer_list<TextView<Char>> pieces) {
    size_t units = 0;
    for (const TextView<Char> piece : pieces) units += piece.size();
    Text<Char> joined;
    joined.reserve(units);
    for (const TextView<Char> piece : pieces) joined.append(piece);
    return joined;
}

template <class Char>
bool ItemCount(Call& call) {
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(2)));
    return delimiter && call.Return(CountItems<Char>(call.Text<Char>(1), *delimiter));
}

template <class Char>
bool ItemExtract(Call& call) {
    const TextView<Char> list = call.Text<Char>(2);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(3)));
    if (!delimiter) return false;
    const int32_t index = call.Int(1) == -1 ? CountItems(list, *delimiter) : call.Int(1);
    ItemWalker<Char> walker(list, *delimiter);
    TextView<Char> item;
    for (int32_t number = 1; number <= index && walker.Next(item); ++number) {
        if (number == index) return call.Return(item);
    }
    return call.Return(TextView<Char>());
}

template <class Char>
bool ItemLocate(Call& call) {
    const TextView<Char> wanted = call.Text<Char>(1);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(3)));
    if (!delimiter) return false;
    ItemWalker<Char> walker(call.Text<Char>(2), *delimiter);
    TextView<Char> item;
    for (int32_t number = 1; walker.Next(item); ++number) {
        if (item == wanted) return call.Return(number);
    }
    return call.Return(0);
}

template <class Char>
bool ItemLocateWild(Call& call) {
    const TextView<Char> pattern = call.Text<Char>(1);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(3)));
    if (!delimiter) return false;
    const int32_t start = call.Int(4);
    const bool matchesEmpty = pattern.empty() || pattern == TAV_TEXT("*");
    ItemWalker<Char> walker(call.Text<Char>(2), *delimiter);
    TextView<Char> item;
    for (int32_t number = 1; start >= 1 && walker.Next(item); ++number) {
        if (number < start) continue;
        if (item.empty() ? matchesEmpty : PatternMatchLen(item, pattern) == item.size()) return call.Return(number);
    }
    return call.Return(0);
}

template <class Char>
bool ItemInsert(Call& call) {
    const TextView<Char> item = call.Text<Char>(1);
    const int32_t index = call.Int(2);
    const TextView<Char> list = call.Text<Char>(3);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(4)));
    if (!delimiter) return false;
    const SplitList<Char> split(list, *delimiter);
    if (index < 0 || index >= split.count()) {
        return call.Return(TextView<Char>(Joined({list, list.empty() ? TextView<Char>() : *delimiter, item})));
    }
    const size_t at = split.starts[index];
    return call.Return(TextView<Char>(Joined({list.substr(0, at), item, *delimiter, list.substr(at)})));
}

template <class Char>
bool ItemRemove(Call& call) {
    const TextView<Char> list = call.Text<Char>(2);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(3)));
    if (!delimiter) return false;
    const SplitList<Char> split(list, *delimiter);
    const auto index = split.Index(call.Int(1));
    if (!index) return call.Return(list);
    if (*index + 1 < split.items.size()) {
        return call.Return(
            TextView<Char>(Joined({list.substr(0, split.starts[*index]), list.substr(split.starts[*index + 1])})));
    }
    // The last item goes with the delimiter in front of it.
    return call.Return(list.substr(0, *index == 0 ? 0 : split.starts[*index] - delimiter->size()));
}

template <class Char>
bool ItemReplace(Call& call) {
    const TextView<Char> item = call.Text<Char>(1);
    const TextView<Char> list = call.Text<Char>(3);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(4)));
    if (!delimiter) return false;
    const SplitList<Char> split(list, *delimiter);
    const auto index = split.Index(call.Int(2));
    if (!index) return call.Return(list);
    const size_t start = split.starts[*index];
    const size_t end = start + split.items[*index].size();
    return call.Return(TextView<Char>(Joined({list.substr(0, start), item, list.substr(end)})));
}

// The order of ItemSort: the system's, and for ItemSortNc case-blind first with the exact order deciding ties.
template <class Char>
int CompareItems(const Context& ctx, const Text<Char>& a, const Text<Char>& b, bool ignoreCaseFirst) {
    if constexpr (kIsWide<Char>) {
        return StrCmpW(ctx, a, b);
    } else {
        const int order = ignoreCaseFirst ? CompareText(a, b, true) : 0;
        return order != 0 ? order : CompareText(a, b, false);
    }
}

// A stable sort, so equal items keep their order. Empty items come first.
template <class Char>
bool SortItems(Call& call, bool ignoreCaseFirst) {
    const TextView<Char> list = call.Text<Char>(1);
    const auto delimiter = ItemDelimiter(call.ctx, TextView<Char>(call.Text<Char>(2)));
    if (!delimiter) return false;
    const SplitList<Char> split(list, *delimiter);
    std::vector<Text<Char>> items;
    items.reserve(split.items.size());
    for (const TextView<Char> item : split.items) {
        if (!item.empty()) items.emplace_back(item);
    }
    std::ranges::stable_sort(items, [&](const Text<Char>& a, const Text<Char>& b) {
        return CompareItems(call.ctx, a, b, ignoreCaseFirst) < 0;
    });
    const size_t empties = split.items.size() - items.size();
    Text<Char> sorted;
    sorted.reserve(list.size());
    for (size_t n = items.empty() && empties > 0 ? 1 : 0; n < empties; ++n) sorted.append(*delimiter);
    for (size_t n = 0; n < items.size(); ++n) {
        if (n > 0) sorted.append(*delimiter);
        sorted.append(items[n]);
    }
    return call.Return(TextView<Char>(sorted));
}

// The sort's copies count as string memory.
template <class Char, bool IgnoreCaseFirst>
bool ItemSortBy(Call& call) {
    try {
        return SortItems<Char>(call, IgnoreCaseFirst);
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::OutOfStringMemory);
    }
}

template <class Char>
bool ItemSort(Call& call) {
    return ItemSortBy<Char, false>(call);
}

// The delimiter of the CSV built-ins; a comma when it is omitted.
template <class Char>
std::optional<Char> CsvDelimiter(Call& call, int argument, Error error) {
    const TextView<Char> delimiter = call.Text<Char>(argument, TAV_TEXT(","));
    if (IsCsvDelimiter(delimiter)) return delimiter[0];
    call.Fail(error);
    return std::nullopt;
}

template <class Char>
bool ItemCountCsv(Call& call) {
    const auto delimiter = CsvDelimiter<Char>(call, 3, Error::ItemCountCsvBadDelimiter);
    if (!delimiter) return false;
    const auto count = CountCsvFields<Char>(call.Text<Char>(1), *delimiter);
    return count ? call.Return(*count) : call.Fail(Error::ItemCountCsvBadLine);
}

template <class Char>
bool ItemExtractCsv(Call& call) {
    enum Flags { kKeepBlanks = 1 };
    TextView<Char> rest = call.Text<Char>(2);
    const auto delimiter = CsvDelimiter<Char>(call, 4, Error::ItemExtractCsvBadDelimiter);
    if (!delimiter) return false;
    int32_t index = call.Int(1);
    if (index == -1) {
        const auto count = CountCsvFields<Char>(rest, *delimiter);
        // The last field is found by counting first, so a malformed line fails as ItemCountCsv's would.
        if (!count) return call.Fail(Error::ItemCountCsvBadLine);
        index = *count;
    }
    Text<Char> field;
    for (int32_t number = 1; number <= index; ++number) {
        switch (NextCsvField(rest, *delimiter, (call.Int(3) & kKeepBlanks) != 0, field)) {
            case CsvStep::Malformed: return call.Fail(Error::ItemExtractCsvBadLine);
            case CsvStep::End: return call.Return(TextView<Char>());
            case CsvStep::Field:
                if (number == index) return call.Return(TextView<Char>(field));
                break;
        }
    }
    return call.Return(TextView<Char>());
}

}  // namespace

extern const BuiltinTable kItemListBuiltins = {
    {Keyword::ItemCount, TAV_TWINS(ItemCount)},           {Keyword::ItemCountCsv, TAV_TWINS(ItemCountCsv)},
    {Keyword::ItemExtract, TAV_TWINS(ItemExtract)},       {Keyword::ItemExtractCsv, TAV_TWINS(ItemExtractCsv)},
    {Keyword::ItemInsert, TAV_TWINS(ItemInsert)},         {Keyword::ItemLocate, TAV_TWINS(ItemLocate)},
    {Keyword::ItemLocateWild, TAV_TWINS(ItemLocateWild)}, {Keyword::ItemRemove, TAV_TWINS(ItemRemove)},
    {Keyword::ItemReplace, TAV_TWINS(ItemReplace)},       {Keyword::ItemSort, TAV_TWINS(ItemSort)},
    {Keyword::ItemSortNc, ItemSortBy<char, true>},
};

}  // namespace tav
