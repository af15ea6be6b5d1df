// Maps made from text and CSV files, written to CSV files, and asked for their keys and values. Every walk goes in
// the map's own order: by bucket, newest first within one.
#include "builtins/data/array_access.h"
#include "builtins/data/csv.h"
#include "builtins/data/item_lists.h"
#include "builtins/data/line_reader.h"
#include "builtins/data/text_output.h"
#include "engine/conversions.h"
#include "engine/hash_map.h"

namespace tav {
namespace {

enum ListRequest : int32_t { kAsArray = 1, kAsList = 2 };

constexpr int kMaxMapFields = 2;
constexpr uint64_t kMostMapLines = 2'576'980'376;

bool IsOneCharacter(std::string_view text) { return text.empty() || CharSize(text, 0) == text.size(); }

// Enough buckets for the entries that are expected, and never fewer than the script's default.
ArrayRef NewMap(Context& ctx, uint64_t expected) {
    const int32_t wanted = MulDiv(static_cast<int>(std::min<uint64_t>(expected, INT32_MAX / 2)), 6, 5);
    return CreateMyMap(ctx, std::max(ctx.options.mapBucketCount, wanted));
}

// Stores a copy of the text, or leaves the entry without a value.
bool SetEntry(Context& ctx, CHashMap& map, CStr key, const std::optional<std::string>& value) {
    Value* cell = map.FindOrAdd(key);
    if (!cell) return false;
    if (!value) {
        ClearValue(ctx, *cell);
        return true;
    }
    return SetText(ctx, *cell, *value);
}

// ---- MapCreate

// The text of a key or a value as it is being read.
struct PairPart {
    std::string text;
    bool quoted = false;
    bool closed = false;
    bool sawText = false;  // unquoted and not blank
};

class PairParser : Pinned {
public:
    PairParser(std::string_view text, std::string_view separator, std::string_view delimiter)
        : text_(text),
          separator_(separator),
          delimiter_(delimiter),
          tabIsBlank_(separator != "\t" && delimiter != "\t") {}

    // Nothing when the text is malformed; `key` empty at the end of the text.
    bool Next(std::string& key, std::optional<std::string>& value) {
        PairPart parts[2];
        int part = 0;
        bool inQuote = false;
        for (size_t size; at_ < text_.size(); at_ += size) {
            size = CharSize(text_, at_);
            const std::string_view c = text_.substr(at_, size);
            PairPart& current = parts[part];
            if (inQuote) {
                if (c != "\"") {
                    current.text += c;
                } else if (text_.substr(at_ + 1, 1) == "\"") {
                    current.text += '"';
                    size = 2;
                } else {
                    inQuote = false;
                    current.closed = true;
                }
            } else if (c == delimiter_) {
                at_ += size;
                break;
            } else if (c == separator_) {
                if (part == 1) return false;
                part = 1;
            } else if (c == "\"") {
                if (current.sawText || current.closed) return false;
                current.text.clear();
                current.quoted = inQuote = true;
            } else if (IsBlank(c)) {
                if (!current.closed) current.text += c;
            } else {
                if (current.closed) return false;
                current.sawText = true;
                current.text += c;
            }
        }
        if (inQuote) return false;
        key = Finish(parts[0]);
        const std::string valueText = Finish(parts[1]);
        value = part == 1 && !valueText.empty() ? std::optional(valueText) : std::nullopt;
        return !key.empty();
    }

    bool AtEnd() const { return at_ >= text_.size(); }

private:
    bool IsBlank(std::string_view c) const { return c == " " || (tabIsBlank_ && c == "\t"); }

    std::string Finish(const PairPart& part) const {
        if (part.quoted) return part.text;
        std::string_view text = part.text;
        while (!text.empty() && IsBlank(text.substr(0, 1))) text.remove_prefix(1);
        while (!text.empty() && IsBlank(text.substr(text.size() - 1))) text.remove_suffix(1);
        return std::string(text);
    }

    std::string_view text_;
    std::string_view separator_;
    std::string_view delimiter_;
    bool tabIsBlank_;
    size_t at_ = 0;
};

bool MapCreate(Call& call) {
    Context& ctx = call.ctx;
    const CStr text = call.Str(1);
    if (text.empty()) return call.Return(CreateMyMap(ctx, ctx.options.mapBucketCount));
    std::string_view separator = call.Str(2);
    std::string_view delimiter = call.Str(3);
    if (!IsOneCharacter(separator) || !IsOneCharacter(delimiter)) return call.Fail(Error::DelimiterNotOneCharacter);
    if (separator.empty()) separator = ",";
    if (delimiter.empty()) delimiter = "\t";
    if (separator == delimiter || separator == " " || delimiter == " " || separator == "\"" || delimiter == "\"") {
        return call.Fail(Error::InvalidDelimiter);
    }

    ArrayRef map = NewMap(ctx, CountItems<char>(text, delimiter));
    if (!map) return false;
    PairParser parser(text, separator, delimiter);
    std::string key;
    std::optional<std::string> value;
    while (!parser.AtEnd()) {
        if (!parser.Next(key, value)) return call.Fail(Error::BadKeyValuePair);
        if (!SetEntry(ctx, *map->map, key, value)) return false;
    }
    return call.Return(std::move(map));
}

// ---- CSV files

bool MapFileGetCsv(Call& call) {
    Context& ctx = call.ctx;
    const auto delimiter = CsvDelimiter(call, 2);
    CsvLines csv;
    if (!delimiter || !ReadCsvLines(ctx, call.Str(1), *delimiter, csv)) return false;
    if (csv.lines.size() > kMostMapLines) return call.Fail(Error::ArrayDimensionTooLarge);
    ArrayRef map = NewMap(ctx, csv.lines.size());
    if (!map) return false;
    const int fields = std::min(csv.widest, kMaxMapFields);
    if (fields == 0) return call.Return(std::move(map));
    std::string taken[kMaxMapFields];
    for (const std::string& line : csv.lines) {
        std::string_view rest = line;
        for (int f = 0; f < fields; ++f) NextCsvField(rest, *delimiter, false, taken[f]);
        if (!SetEntry(ctx, *map->map, taken[0], fields == 2 ? std::optional(taken[1]) : std::nullopt)) return false;
    }
    return call.Return(std::move(map));
}

bool MapFilePutCsv(Call& call) {
    Context& ctx = call.ctx;
    const auto delimiter = CsvDelimiter(call, 3);
    if (!delimiter) return false;
    CHashMap* map = MapOf(call, 2);
    TextOutput output(ctx);
    if (!map || !output.Create(call.Str(1))) return false;
    const bool writeUnset = call.Int(4) != 0;
    const bool quoted = !(call.Int(5) & 2);
    std::string line;
    CHashMap::Cursor cursor;
    while (const CHashMap::Entry* entry = map->NextEntry(cursor)) {
        std::optional<std::string> value;
        if (entry->value.flags == 0) {
            if (!writeUnset) continue;
            value.emplace();
        } else if (!(value = ValueText<char>(ctx, entry->value))) {
            return ctx.FailUnlessFailed(Error::NotConvertibleToString);
        }
        line.clear();
        AppendCsvField<char>(line, entry->key, quoted);
        line += *delimiter;
        AppendCsvField<char>(line, *value, quoted);
        if (!output.WriteLine(line)) return false;
    }
    return output.Finish() && call.Return(output.size());
}

// ---- Keys and values

bool MapKeyExist(Call& call) {
    CHashMap* map = MapOf(call, 1);
    return map && call.Return(map->Find(call.Str(2)) != nullptr);
}

bool MapKeyRemove(Call& call) {
    CHashMap* map = MapOf(call, 1);
    return map && call.Return(map->RemoveKey(call.Str(2)));
}

// The request, and for a list its delimiter (a tab when none is given).
std::optional<std::string_view> ListDelimiter(Call& call) {
    const auto fail = [&](Error error) {
        call.Fail(error);
        return std::nullopt;
    };
    const int32_t request = call.Int(2);
    if (request != kAsArray && request != kAsList) return fail(Error::InvalidRequest);
    if (request == kAsArray) return std::string_view();
    const CStr delimiter = call.Str(3);
    if (!IsOneCharacter(delimiter)) return fail(Error::DelimiterNotOneCharacter);
    return delimiter.empty() ? std::string_view("\t") : std::string_view(delimiter);
}

// A list of one cell for each entry, in the map's order.
template <class Fill>
bool ArrayOfEntries(Call& call, CHashMap& map, Fill fill) {
    ArrayRef array = CreateMyArray(call.ctx, {static_cast<int32_t>(call.Array(1).cellCount)});
    if (!array) return false;
    CHashMap::Cursor cursor;
    for (Value& cell : array->Cells()) {
        const CHashMap::Entry* entry = map.NextEntry(cursor);
        if (!entry || !fill(*entry, cell)) return call.ctx.FailUnlessFailed(Error::ArrayAccess);
    }
    return call.Return(std::move(array));
}

bool MapKeysGet(Call& call) {
    CHashMap* map = MapOf(call, 1);
    const auto delimiter = map ? ListDelimiter(call) : std::nullopt;
    if (!delimiter) return false;
    if (call.Int(2) == kAsArray) {
        return ArrayOfEntries(
            call, *map, [&](const CHashMap::Entry& entry, Value& cell) { return SetText(call.ctx, cell, entry.key); });
    }
    std::string list;
    CHashMap::Cursor cursor;
    for (bool first = true; const CHashMap::Entry* entry = map->NextEntry(cursor); first = false) {
        if (!first) list += *delimiter;
        list += entry->key;
    }
    return call.Return(list);
}

bool MapValuesGet(Call& call) {
    CHashMap* map = MapOf(call, 1);
    const auto delimiter = map ? ListDelimiter(call) : std::nullopt;
    if (!delimiter) return false;
    if (call.Int(2) == kAsArray) {
        return ArrayOfEntries(call, *map, [&](const CHashMap::Entry& entry, Value& cell) {
            return CopyValue(call.ctx, entry.value, cell);
        });
    }
    const std::wstring wideDelimiter = Widen(*delimiter);
    WideJoiner joined(call.ctx, wideDelimiter);
    CHashMap::Cursor cursor;
    while (const CHashMap::Entry* entry = map->NextEntry(cursor)) {
        if (entry->value.flags != 0 && !joined.Add(entry->value)) return false;
    }
    return call.Return(std::wstring_view(joined.text()));
}

}  // namespace

extern const BuiltinTable kMapBuiltins = {
    {Keyword::MapCreate, MapCreate},         {Keyword::MapFileGetCsv, MapFileGetCsv},
    {Keyword::MapFilePutCsv, MapFilePutCsv}, {Keyword::MapKeyExist, MapKeyExist},
    {Keyword::MapKeyRemove, MapKeyRemove},   {Keyword::MapKeysGet, MapKeysGet},
    {Keyword::MapValuesGet, MapValuesGet},
};

}  // namespace tav
