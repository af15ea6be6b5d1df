// The clipboard: text in and out with ClipPut, ClipAppend, ClipGet and ClipGetEx, and any format as bytes for the
// binary buffers. Another program's block is read only as far as its size, whatever its terminator.
#include "builtins/data/clipboard.h"

#include "base/handles.h"
#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

constexpr int kOpenAttempts = 30;
constexpr int64_t kOpenRetryMs = 1000;

// The clipboard, open for the life of this.
class OpenClipboardScope : Pinned {
public:
    // Fails with `busy` when another program keeps it for all attempts, or at once on a cancel.
    OpenClipboardScope(Context& ctx, Error busy) {
        for (int attempt = 1; !(open_ = OpenClipboard(ctx.host.mainWindow)); ++attempt) {
            if (attempt == kOpenAttempts || ctx.run.abortFlag) break;
            WaitPumping(ctx, kOpenRetryMs);
            if (ctx.run.abortFlag) break;
        }
        if (!open_) ctx.Fail(busy);
    }
    ~OpenClipboardScope() {
        if (open_) CloseClipboard();
    }

    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

bool IsEmpty() { return CountClipboardFormats() == 0; }

// The first of the formats in the clipboard's own order; 0 when it holds none of them.
UINT FirstOf(std::initializer_list<UINT> wanted) {
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        if (std::ranges::find(wanted, format) != wanted.end()) return format;
    }
    return 0;
}

// The format whose text stands in for `wanted` when the clipboard lacks it: a narrow one for Unicode, and Unicode for
// a narrow one. 0 when there is none.
UINT TextFormatFor(UINT wanted) {
    if (IsClipboardFormatAvailable(wanted)) return wanted;
    if (wanted == CF_UNICODETEXT) return FirstOf({CF_TEXT, CF_OEMTEXT});
    return IsClipboardFormatAvailable(CF_UNICODETEXT) ? CF_UNICODETEXT : 0;
}

// The code page of a conversion between the widths: the OEM one when OEM text takes part and none is set.
UINT ConversionCodePage(const Context& ctx, UINT format, UINT otherFormat) {
    const bool oem = format == CF_OEMTEXT || otherFormat == CF_OEMTEXT;
    return oem && ctx.options.codePage == CP_ACP ? CP_OEMCP : ctx.options.codePage;
}

// The clipboard's text of that format, up to its terminator or the end of its block.
template <class Char>
std::optional<Text<Char>> ReadText(UINT format) {
    const HANDLE data = GetClipboardData(format);
    const GlobalLocked<Char> locked(data);
    if (!locked) return std::nullopt;
    const TextView<Char> block(locked.get(), GlobalSize(data) / sizeof(Char));
    return Text<Char>(block.substr(0, block.find(Char{0})));
}

// A movable block of the pieces and a terminator, for the clipboard to take.
template <class Char>
GlobalBlock TextBlock(std::initializer_list<TextView<Char>> pieces) {
    uint64_t units = 1;
    for (const TextView<Char> piece : pieces) units += piece.size();
    if (units * sizeof(Char) > SIZE_MAX) return {};
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(Char)));
    const GlobalLocked<Char> locked(block.get());
    if (!locked) return {};
    Char* next = locked.get();
    for (const TextView<Char> piece : pieces) next = std::copy(piece.begin(), piece.end(), next);
    return block;
}

// Empties the clipboard and gives it the block, which is then the clipboard's.
bool Replace(Call& call, UINT format, GlobalBlock block) {
    EmptyClipboard();
    if (!SetClipboardData(format, block.get())) return call.Fail(Error::ClipboardNoMemory);
    block.release();
    return call.Return(1);
}

template <class Char>
bool PutText(Call& call, UINT format, std::initializer_list<TextView<Char>> pieces) {
    // Made whole before the clipboard is emptied, so a shortage of memory leaves it as it was.
    GlobalBlock block = TextBlock(pieces);
    return block ? Replace(call, format, std::move(block)) : call.Fail(Error::ClipboardNoMemory);
}

// Appends the text, made the width of the format, to the clipboard's text of that format.
template <class Format, class Given>
bool AppendText(Call& call, UINT format, TextView<Given> given) {
    std::optional<Text<Format>> added;
    if constexpr (std::is_same_v<Format, Given>) {
        added.emplace(given);
    } else if constexpr (kIsWide<Format>) {
        if (!(added = TryWiden(given, call.ctx.options.codePage))) return call.Fail(Error::NotConvertibleToWide);
    } else {
        const UINT codePage = ConversionCodePage(call.ctx, format, CF_UNICODETEXT);
        if (!(added = TryNarrow(given, codePage))) return call.Fail(Error::NotConvertibleToString);
    }
    const auto current = ReadText<Format>(format);
    if (!current) return call.Fail(Error::ClipboardHasNoText);
    return PutText<Format>(call, format, {*current, *added});
}

// A narrow text goes to the first text format there is, a wide one to Unicode text if there is any.
template <class Char>
bool AppendToClipboard(Call& call, UINT putFormat) {
    const TextView<Char> text = call.Text<Char>(1);
    const UINT format = kIsWide<Char> ? TextFormatFor(putFormat) : FirstOf({CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT});
    if (format == 0) return call.Fail(Error::ClipboardHasNoText);
    if (format == CF_UNICODETEXT) return AppendText<wchar_t>(call, format, text);
    return AppendText<char>(call, format, text);
}

// `wanted` 0 lets the clipboard's order choose between narrow and Unicode text.
bool GetText(Call& call, UINT wanted) {
    if (wanted == 0) wanted = FirstOf({CF_TEXT, CF_UNICODETEXT});
    if (wanted == 0) wanted = CF_TEXT;
    const bool wide = wanted == CF_UNICODETEXT;
    if (IsEmpty()) return wide ? call.Return(std::wstring_view()) : call.Return(std::string_view());
    const UINT found = TextFormatFor(wanted);
    if (found == 0) return call.Fail(Error::ClipboardHasNoText);
    const UINT codePage = ConversionCodePage(call.ctx, wanted, found);
    if (found == CF_UNICODETEXT) {
        const auto text = ReadText<wchar_t>(found);
        if (!text) return call.Fail(Error::ClipboardHasNoText);
        if (wide) return call.Return(std::wstring_view(*text));
        const auto narrow = TryNarrow(*text, codePage);
        return narrow ? call.Return(std::string_view(*narrow)) : call.Fail(Error::NotConvertibleToString);
    }
    const auto text = ReadText<char>(found);
    if (!text) return call.Fail(Error::ClipboardHasNoText);
    if (!wide) return call.Return(std::string_view(*text));
    const auto widened = TryWiden(*text, codePage);
    return widened ? call.Return(std::wstring_view(*widened)) : call.Fail(Error::NotConvertibleToWide);
}

// ClipPut and ClipAppend put, with append off and on; ClipGet and ClipGetEx get, with format 0 for ClipGet's
// own choice. A put is in Unicode text when its argument is wide.
template <class Char>
bool ClipGetPut(Call& call, bool put, bool append, UINT format) {
    const OpenClipboardScope clipboard(call.ctx, Error::ClipboardBusy);
    if (!clipboard) return false;
    if (!put) return GetText(call, format);
    const UINT putFormat = kIsWide<Char> ? CF_UNICODETEXT : CF_TEXT;
    if (append && !IsEmpty()) return AppendToClipboard<Char>(call, putFormat);
    return PutText<Char>(call, putFormat, {call.Text<Char>(1)});
}

template <class Char>
bool ClipPut(Call& call) {
    return ClipGetPut<Char>(call, true, false, 0);
}

template <class Char>
bool ClipAppend(Call& call) {
    return ClipGetPut<Char>(call, true, true, 0);
}

bool ClipGet(Call& call) { return ClipGetPut<char>(call, false, false, 0); }

bool ClipGetEx(Call& call) {
    const int32_t format = call.Int(1);
    if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT) {
        return call.Fail(Error::ClipGetExBadFormat);
    }
    return ClipGetPut<char>(call, false, false, format);
}

bool ClipHasFormat(Call& call) {
    const OpenClipboardScope clipboard(call.ctx, Error::ClipboardBusy);
    return clipboard && call.Return(IsClipboardFormatAvailable(call.Int(1)) != 0);
}

// The units of the terminator that a format's data carry.
size_t TerminatorBytes(UINT format) {
    if (format == CF_TEXT || format == CF_OEMTEXT) return 1;
    return format == CF_UNICODETEXT ? 2 : 0;
}

}  // namespace

std::optional<int32_t> ClipboardToBytes(Context& ctx, UINT format, std::span<uint8_t>* room) {
    const OpenClipboardScope clipboard(ctx, Error::BinaryClipBusy);
    if (!clipboard) return std::nullopt;
    if (!IsClipboardFormatAvailable(format)) {
        if (!IsEmpty()) {
            ctx.Fail(Error::BinaryClipFormatMissing);
            return std::nullopt;
        }
        return 0;
    }
    const HANDLE data = GetClipboardData(format);
    if (!data) {
        ctx.Fail(Error::BinaryClipGetFailed);
        return std::nullopt;
    }
    const GlobalLocked<uint8_t> locked(data);
    if (!locked) {
        ctx.Fail(Error::BinaryClipAccessFailed);
        return std::nullopt;
    }
    const size_t blockSize = std::min<size_t>(GlobalSize(data), INT32_MAX);
    size_t length = blockSize;
    if (const size_t width = TerminatorBytes(format); width > 0) {
        for (length = 0; length + width <= blockSize; length += width) {
            if (std::all_of(locked.get() + length, locked.get() + length + width, [](uint8_t b) { return b == 0; })) {
                break;
            }
        }
        length = std::min(length, blockSize);
    }
    if (room) {
        if (length > room->size()) {
            ctx.Fail(Error::BinaryClipNoRoom);
            return std::nullopt;
        }
        std::copy_n(locked.get(), length, room->data());
    }
    return static_cast<int32_t>(length);
}

bool BytesToClipboard(Context& ctx, UINT format, std::span<const uint8_t> bytes, bool add) {
    const OpenClipboardScope clipboard(ctx, Error::BinaryClipBusy);
    if (!clipboard) return false;
    if (bytes.empty()) {
        if (!add) EmptyClipboard();
        return true;
    }
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + TerminatorBytes(format)));
    {
        const GlobalLocked<uint8_t> locked(block.get());
        if (!locked) return ctx.Fail(Error::BinaryClipNoMemory);
        std::ranges::copy(bytes, locked.get());
    }
    if (!add) EmptyClipboard();
    if (!SetClipboardData(format, block.get())) return ctx.Fail(Error::BinaryClipPutFailed);
    block.release();
    return true;
}

namespace {

// With handle 0 it asks for the length alone and touches no buffer.
bool BinaryClipGet(Call& call) {
    BinarySlot* buffer = nullptr;
    if (call.Int(1) != 0 && !(buffer = FindBuffer(call.ctx, call.Int(1)))) return false;
    std::span<uint8_t> room = buffer ? buffer->Bytes() : std::span<uint8_t>();
    const auto length = ClipboardToBytes(call.ctx, call.Int(2), buffer ? &room : nullptr);
    if (!length) return false;
    if (buffer) buffer->endOfData = *length;
    return call.Return(*length);
}

bool BinaryClipPut(Call& call) {
    const BinarySlot* buffer = FindBuffer(call.ctx, call.Int(1));
    return buffer && BytesToClipboard(call.ctx, call.Int(2), buffer->Data(), call.Int(3) != 0) && call.Return(1);
}

}  // namespace

extern const BuiltinTable kClipboardBuiltins = {
    {Keyword::BinaryClipGet, BinaryClipGet},
    {Keyword::BinaryClipPut, BinaryClipPut},
    {Keyword::ClipAppend, TAV_TWINS(ClipAppend)},
    {Keyword::ClipGet, ClipGet},
    {Keyword::ClipGetEx, ClipGetEx},
    {Keyword::ClipHasFormat, ClipHasFormat},
    {Keyword::ClipPut, TAV_TWINS(ClipPut)},
};

}  // namespace tav
