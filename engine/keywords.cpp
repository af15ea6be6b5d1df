#include "engine/keywords.h"

#include <algorithm>
#include <array>

namespace tav {
namespace {

constexpr KeywordRow Row(Keyword code, KeywordKind kind, std::string_view prefix, std::string_view spelling) {
    KeywordRow row{static_cast<uint32_t>(code), kind};
    for (const std::string_view piece : {prefix, spelling}) {
        for (const char c : piece) row.name[row.nameLength++] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    }
    return row;
}

constexpr KeywordRow WithValue(KeywordRow row, uint32_t value) {
    row.required = value & 0xFF;
    row.optional = (value >> 8) & 0xFF;
    row.reserved = value >> 16;
    return row;
}

constexpr KeywordRow WithSignature(KeywordRow row, std::string_view signature) {
    constexpr std::string_view kLetters = "isfavwtpu      x";  // at the index of their ArgumentType
    bool optional = false;
    for (const char letter : signature) {
        if (letter == '[') optional = true;
        const uint64_t type = kLetters.find(letter);
        if (type > AT_ANY) continue;
        row.argTypes |= type << 4 * (row.required + row.optional);
        ++(optional ? row.optional : row.required);
    }
    if (signature.ends_with("...")) row.required = kVariadic;
    return row;
}

constexpr KeywordRow kRows[] = {
#define SYMBOL(id, spelling, kind) Row(Keyword::id, kind, "", spelling),
#define RESERVED(id, kind) Row(Keyword::id, kind, "", #id),
#define CONSTANT(name, value) WithValue(Row(Keyword::At_##name, KW_CONSTANT, "@", #name), value),
#define FUNCTION(id, signature) WithSignature(Row(Keyword::id, KW_FUNCTION, "", #id), signature),
#define INTERNAL(id, signature) WithSignature(Row(Keyword::id, KW_FUNCTION, "?", #id), signature),
#define UNUSED_CODE(code)
#include "engine/keywords.def"
};

constexpr std::string_view RowName(const KeywordRow& row) { return {row.name, row.nameLength}; }

static_assert(std::size(kRows) == 784 && NKEYTOKENS == 786);
static_assert(std::ranges::is_sorted(kRows, {}, RowName));

// For each character, the first row whose name does not begin with a lower one.
constexpr auto kQuickLook = [] {
    std::array<uint16_t, 129> first{};
    for (int c = 0; c < 129; ++c) {
        first[c] = std::ranges::lower_bound(kRows, c, {}, [](const KeywordRow& row) { return +row.name[0]; }) - kRows;
    }
    return first;
}();

constinit auto g_table = std::to_array(kRows);

}  // namespace

std::span<KeywordRow> KeywordTable() { return g_table; }

std::span<KeywordRow> KeywordsStartingWith(char first) {
    const auto c = static_cast<uint8_t>(first);
    if (c >= 0x80) return {};
    return KeywordTable().subspan(kQuickLook[c], kQuickLook[c + 1] - kQuickLook[c]);
}

KeywordRow* FindKeyword(std::string_view name) {
    if (name.empty()) return nullptr;
    const auto rows = KeywordsStartingWith(name[0]);
    const auto found = std::ranges::lower_bound(rows, name, {}, RowName);
    return found != rows.end() && RowName(*found) == name ? &*found : nullptr;
}

bool EnableKeywords(std::string_view names, char delimiter, bool enable) {
    constexpr size_t kLongestName = 30;
    constexpr uint32_t kUnchangeable = 0xFFFF;
    const auto rows = KeywordTable();
    auto from = rows.begin();
    bool all = true;
    for (size_t start = 0; start < names.size();) {
        if (names[start] == delimiter) {
            ++start;
            continue;
        }
        const std::string_view name = names.substr(start, names.find(delimiter, start) - start);
        start += name.size();
        if (name.size() > kLongestName) {
            all = false;
            continue;
        }
        const auto found = std::find_if(from, rows.end(), [&](const KeywordRow& row) { return NameOf(row) == name; });
        if (found == rows.end() || found->kind == kUnchangeable) {
            all = false;
            if (found == rows.end()) continue;
        } else {
            found->kind = enable ? found->kind & ~KW_DISABLED : found->kind | KW_DISABLED;
        }
        from = found + 1;
    }
    return all;
}

}  // namespace tav
