// Walking a binary buffer from one start-tag and end-tag pair to the next. The script holds the walk's state as
// text; it comes back from script code, so every field is checked against the text and the buffer before use.
#include "base/number_text.h"
#include "builtins/data/binary_search.h"
#include "engine/builtin.h"

namespace tav {
namespace {

enum TagKind : int32_t { kInitial = 'I', kFound = 'F', kReplaced = 'R' };

// Seven fields of hexadecimal digits, then the start tag, a blank, the end tag and a blank.
constexpr size_t kFixedLength = 36;
constexpr size_t kFieldWidths[] = {4, 4, 8, 4, 4, 4, 8};
constexpr size_t kMaxStateLength = 0xFFFF;

struct BinaryTagRecord {
    int32_t slot = 0;
    int32_t offset = 0;
    int32_t kind = kInitial;
    int32_t dataLength = 0;
    std::string startTag;
    std::string endTag;

    int64_t SectionLength() const { return int64_t(startTag.size()) + dataLength + int64_t(endTag.size()); }
    int64_t DataOffset() const { return int64_t{offset} + int64_t(startTag.size()); }
};

size_t StateLength(const BinaryTagRecord& tag) { return kFixedLength + tag.startTag.size() + tag.endTag.size() + 2; }

std::string FormatBinaryTag(const BinaryTagRecord& tag) {
    const auto field = [](int64_t value) { return static_cast<unsigned long>(value); };
    return Format("%04lX%04lX%08lX%04lX%04lX%04lX%08lX%s %s ", field(StateLength(tag)), field(tag.slot),
                  field(tag.offset), field(tag.kind), field(tag.startTag.size()), field(tag.endTag.size()),
                  field(tag.dataLength), tag.startTag.c_str(), tag.endTag.c_str());
}

std::optional<BinaryTagRecord> ParseBinaryTag(std::string_view text) {
    if (text.size() < kFixedLength) return std::nullopt;
    int32_t fields[std::size(kFieldWidths)];
    size_t at = 0;
    for (size_t i = 0; i < std::size(kFieldWidths); at += kFieldWidths[i++]) {
        const std::string_view digits = text.substr(at, kFieldWidths[i]);
        if (!std::ranges::all_of(digits, [](char c) { return IsHexDigit(c); })) return std::nullopt;
        fields[i] = ParseRadix(digits, 16);
    }
    const auto [total, slot, offset, kind, startLength, endLength, dataLength] = fields;
    const bool valid = total >= 0 && size_t(total) == text.size() && slot >= 0 && slot < kBinarySlots && offset >= 0 &&
                       dataLength >= 0 && (kind == kInitial || kind == kFound || kind == kReplaced) &&
                       startLength >= 0 && endLength > 0 &&
                       kFixedLength + size_t(startLength) + size_t(endLength) + 2 == text.size() &&
                       text[kFixedLength + startLength] == ' ' && text.back() == ' ';
    if (!valid) return std::nullopt;
    return BinaryTagRecord{slot,
                           offset,
                           kind,
                           dataLength,
                           std::string(text.substr(kFixedLength, startLength)),
                           std::string(text.substr(kFixedLength + startLength + 1, endLength))};
}

// The state of the first argument with its buffer, which must still hold what the state points at.
struct TagWalk {
    BinaryTagRecord tag;
    BinarySlot* slot;
};

std::optional<TagWalk> ReadTagState(Call& call) {
    auto tag = ParseBinaryTag(call.Str(1));
    if (!tag) return call.Fail(Error::BinaryTagInvalid), std::nullopt;
    BinarySlot* slot = FindBuffer(call.ctx, BinaryHandle(tag->slot));
    if (!slot) return std::nullopt;
    const int64_t end = tag->kind == kFound ? tag->offset + tag->SectionLength() : tag->offset;
    if (end > slot->endOfData) return call.Fail(Error::BinaryTagInvalid), std::nullopt;
    return TagWalk{std::move(*tag), slot};
}

bool ReturnState(Call& call, const BinaryTagRecord& tag) {
    if (StateLength(tag) > kMaxStateLength) return call.Fail(Error::BinaryTagInvalid);
    try {
        return call.Return(FormatBinaryTag(tag));
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::BinaryTagNoMemory);
    }
}

bool BinaryTagInit(Call& call) {
    const int slot = BinaryHandleToSlot(call.ctx, call.Int(1));
    if (slot < 0) return false;
    if (call.Str(3).empty()) return call.Fail(Error::BinaryTagBlank);
    return ReturnState(call, {slot, 0, kInitial, 0, std::string(call.Str(2)), std::string(call.Str(3))});
}

bool BinaryTagFind(Call& call) {
    auto walk = ReadTagState(call);
    if (!walk) return false;
    BinaryTagRecord& tag = walk->tag;
    const int64_t from = tag.kind == kFound ? tag.offset + tag.SectionLength() : tag.offset;
    const int64_t start = tag.startTag.empty() ? from : BinaryFindTextNc(call.ctx, tag.slot, from, tag.startTag);
    if (start < 0) return call.Return(std::string_view());
    const int64_t dataStart = start + int64_t(tag.startTag.size());
    const int64_t end = BinaryFindTextNc(call.ctx, tag.slot, dataStart, tag.endTag);
    if (end < 0) return call.Return(std::string_view());
    tag.kind = kFound;
    tag.offset = static_cast<int32_t>(start);
    tag.dataLength = static_cast<int32_t>(end - dataStart);
    return ReturnState(call, tag);
}

constexpr bool IsLineBreakOrTab(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// A tab or line break between two words becomes one blank; one beside a blank goes.
std::string JoinLines(std::string_view data) {
    std::string text;
    text.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (!IsLineBreakOrTab(data[i])) {
            text += data[i];
            continue;
        }
        const bool blankBefore = !text.empty() && text.back() == ' ';
        const bool blankAfter = i + 1 < data.size() && data[i + 1] == ' ';
        if (!blankBefore && !blankAfter) text += ' ';
    }
    return text;
}

bool BinaryTagExtr(Call& call) {
    const auto walk = ReadTagState(call);
    if (!walk) return false;
    // Only a found pair has data; the length field of any other state is not trusted.
    const std::string_view data =
        walk->tag.kind != kFound
            ? std::string_view()
            : std::string_view(reinterpret_cast<const char*>(walk->slot->data) + walk->tag.DataOffset(),
                               walk->tag.dataLength);
    return call.Return(call.Int(2) & 1 ? JoinLines(data) : std::string(data));
}

bool BinaryTagIndex(Call& call) {
    const auto walk = ReadTagState(call);
    if (!walk) return false;
    switch (call.Int(2)) {
        case 0: return call.Return(walk->tag.DataOffset());
        case 1: return call.Return(walk->tag.offset);
        default: return call.Fail(Error::BinaryTagBadMode);
    }
}

bool BinaryTagLen(Call& call) {
    const auto walk = ReadTagState(call);
    if (!walk) return false;
    switch (call.Int(2)) {
        case 0: return call.Return(walk->tag.dataLength);
        case 1: return call.Return(walk->tag.SectionLength());
        default: return call.Fail(Error::BinaryTagBadMode);
    }
}

// The found section, tags included, gives way to the new text; the walk goes on behind it. When the data would no
// longer fit, the section stays and the walk passes over it.
bool BinaryTagRepl(Call& call) {
    auto walk = ReadTagState(call);
    if (!walk) return false;
    BinaryTagRecord& tag = walk->tag;
    if (tag.kind != kFound) return call.Fail(Error::BinaryTagInvalid);
    BinarySlot& slot = *walk->slot;
    const CStr replacement = call.Str(2);
    const int64_t section = tag.SectionLength();
    const int64_t length = slot.endOfData - section + int64_t(replacement.size());
    if (length > slot.size) {
        tag.offset = static_cast<int32_t>(tag.offset + section);
    } else {
        uint8_t* at = slot.data + tag.offset;
        const int64_t tail = slot.endOfData - (tag.offset + section);
        memmove(at + replacement.size(), at + section, tail);
        CopyBytes(at, replacement.data(), replacement.size());
        if (length < slot.endOfData) ZeroBytes(slot.data + length, slot.endOfData - length);
        slot.endOfData = static_cast<int32_t>(length);
        tag.offset = static_cast<int32_t>(tag.offset + replacement.size());
    }
    tag.kind = kReplaced;
    tag.dataLength = 0;
    return ReturnState(call, tag);
}

}  // namespace

extern const BuiltinTable kBinaryTagBuiltins = {
    {Keyword::BinaryTagInit, BinaryTagInit}, {Keyword::BinaryTagFind, BinaryTagFind},
    {Keyword::BinaryTagExtr, BinaryTagExtr}, {Keyword::BinaryTagIndex, BinaryTagIndex},
    {Keyword::BinaryTagLen, BinaryTagLen},   {Keyword::BinaryTagRepl, BinaryTagRepl},
};

}  // namespace tav
