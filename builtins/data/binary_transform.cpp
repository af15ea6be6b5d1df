// Rewriting a binary buffer's data as a whole: translation through a table, character-set and case conversion,
// and zlib compression. Each result is made apart and copied in only when it is complete, so a failure leaves the
// data and the end of data as they were.
#include <zlib.h>

#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"

namespace tav {
namespace {

struct XlateMode {
    int sourceWidth;
    int targetWidth;
    int64_t tableLength;
    Error wrongTable;
};

constexpr XlateMode kXlateModes[] = {
    {1, 1, 256, Error::XlateBadTable0},
    {1, 2, 512, Error::XlateBadTable1},
    {2, 1, 65536, Error::XlateBadTable2},
    {2, 2, 131072, Error::XlateBadTable3},
};

bool BinaryXlate(Call& call) {
    BinarySlot* data = FindBuffer(call.ctx, call.Int(1));
    const BinarySlot* table = data ? FindBuffer(call.ctx, call.Int(2)) : nullptr;
    if (!table) return false;
    if (data->endOfData == 0) return call.Return(0);
    const auto modeNumber = static_cast<uint32_t>(call.Int(3));
    if (modeNumber >= std::size(kXlateModes)) return call.Fail(Error::XlateBadMode);
    const XlateMode& mode = kXlateModes[modeNumber];
    if (table->endOfData != mode.tableLength) return call.Fail(mode.wrongTable);
    if (mode.sourceWidth == 2 && data->endOfData % 2) return call.Fail(Error::XlateOddData);
    const int64_t units = data->endOfData / mode.sourceWidth;
    const int64_t length = units * mode.targetWidth;
    if (length > data->size) return call.Fail(Error::XlateNoRoom);
    const WorkBlock work(length);
    if (!work) return call.Fail(Error::XlateNoMemory);
    for (int64_t i = 0; i < units; ++i) {
        const uint8_t* unit = data->data + i * mode.sourceWidth;
        const uint32_t index = mode.sourceWidth == 2 ? unit[0] | unit[1] << 8 : unit[0];
        CopyBytes(work.get() + i * mode.targetWidth, table->data + index * mode.targetWidth, mode.targetWidth);
    }
    CopyBytes(data->data, work.get(), length);
    data->endOfData = static_cast<int32_t>(length);
    return call.Return(length);
}

enum TextType : uint32_t { kAnsi = 0, kOem = 1, kCodePage = 2, kUtf16 = 3 };
enum CaseChange : uint32_t { kKeepCase = 0, kUpper = 1, kLower = 2 };

void ChangeCase(std::span<wchar_t> text, uint32_t change) {
    if (change == kUpper) CharUpperBuffW(text.data(), text.size());
    if (change == kLower) CharLowerBuffW(text.data(), text.size());
}

void ChangeCase(std::span<char> text, uint32_t change) {
    if (change == kUpper) CharUpperBuffA(text.data(), text.size());
    if (change == kLower) CharLowerBuffA(text.data(), text.size());
}

// 8-bit text of a code page as UTF-16, and back. Nothing when the system fails, which leaves 1557.
std::optional<std::wstring> ToUtf16(Context& ctx, std::string_view text, UINT codePage) {
    const int length = MultiByteToWideChar(codePage, 0, text.data(), text.size(), nullptr, 0);
    std::wstring wide(length, 0);
    if (length == 0 || MultiByteToWideChar(codePage, 0, text.data(), text.size(), wide.data(), length) != length) {
        return ctx.Fail(Error::BinaryConvertFailed), std::nullopt;
    }
    return wide;
}

std::optional<std::string> FromUtf16(Context& ctx, std::wstring_view text, UINT codePage) {
    const int length = WideCharToMultiByte(codePage, 0, text.data(), text.size(), nullptr, 0, nullptr, nullptr);
    std::string narrow(length, 0);
    if (length == 0 ||
        WideCharToMultiByte(codePage, 0, text.data(), text.size(), narrow.data(), length, nullptr, nullptr) != length) {
        return ctx.Fail(Error::BinaryConvertFailed), std::nullopt;
    }
    return narrow;
}

// The new data replace the old, when they fit.
bool StoreConverted(Context& ctx, BinarySlot& slot, const void* bytes, int64_t length) {
    if (length > slot.size) return ctx.Fail(Error::BinaryConvertNoRoom);
    CopyBytes(slot.data, bytes, length);
    slot.endOfData = static_cast<int32_t>(length);
    return true;
}

std::span<char> AsChars(const BinarySlot& slot) { return {reinterpret_cast<char*>(slot.data), slot.Data().size()}; }

// Case is changed where it is safe: ANSI text in place, any other 8-bit text on its way through UTF-16, so that
// OEM or multi-byte characters are never taken for ANSI ones.
bool ChangeCase8(Context& ctx, BinarySlot& slot, uint32_t type, UINT codePage, uint32_t change) {
    if (change == kKeepCase) return true;
    if (type == kAnsi) {
        ChangeCase(AsChars(slot), change);
        return true;
    }
    const UINT page = type == kOem ? CP_OEMCP : codePage;
    auto wide = ToUtf16(ctx, std::string_view(AsChars(slot).data(), slot.endOfData), page);
    if (!wide) return false;
    ChangeCase(std::span(*wide), change);
    const auto narrow = FromUtf16(ctx, *wide, page);
    return narrow && StoreConverted(ctx, slot, narrow->data(), narrow->size());
}

bool Convert(Context& ctx, BinarySlot& slot, uint32_t source, uint32_t target, UINT codePage, uint32_t change) {
    const std::string_view bytes(reinterpret_cast<const char*>(slot.data), slot.endOfData);
    if (source == kAnsi && target == kOem) {
        ChangeCase(AsChars(slot), change);
        CharToOemBuffA(AsChars(slot).data(), AsChars(slot).data(), slot.endOfData);
        return true;
    }
    if (source == kOem && target == kAnsi) {
        OemToCharBuffA(AsChars(slot).data(), AsChars(slot).data(), slot.endOfData);
        ChangeCase(AsChars(slot), change);
        return true;
    }
    if (source != kUtf16 && target == kUtf16) {
        auto wide = ToUtf16(ctx, bytes, codePage);
        if (!wide) return false;
        ChangeCase(std::span(*wide), change);
        return StoreConverted(ctx, slot, wide->data(), 2 * int64_t(wide->size()));
    }
    if (source == kUtf16 && target != kUtf16) {
        std::wstring wide(bytes.size() / 2, 0);
        CopyBytes(wide.data(), bytes.data(), 2 * wide.size());
        ChangeCase(std::span(wide), change);
        const auto narrow = FromUtf16(ctx, wide, codePage);
        return narrow && StoreConverted(ctx, slot, narrow->data(), narrow->size());
    }
    if (target == kUtf16) {
        ChangeCase(std::span(reinterpret_cast<wchar_t*>(slot.data), slot.endOfData / 2), change);
        return true;
    }
    // Nothing was converted, so the data are still in the source's character set: taken as the target's, UTF-8
    // or OEM bytes would be cased as ANSI ones, or ANSI bytes decoded as UTF-8, and lose their characters.
    return ChangeCase8(ctx, slot, source, codePage, change);
}

bool BinaryConvert(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const auto source = static_cast<uint32_t>(call.Int(2));
    const auto target = static_cast<uint32_t>(call.Int(3));
    const auto flags = static_cast<uint32_t>(call.Int(5));
    if (source > kUtf16 || target > kUtf16) return call.Fail(Error::BinaryConvertBadType);
    if (flags > kLower) return call.Fail(Error::BinaryConvertBadFlags);
    if (slot->endOfData == 0) return call.Return(0);
    try {
        return Convert(call.ctx, *slot, source, target, static_cast<UINT>(call.Int(4)), flags) &&
               call.Return(slot->endOfData);
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::BinaryWriteExNoMemory);
    }
}

// Source and target may be one buffer: zlib writes into a scratch block of the target's size.
template <bool compress>
bool BinaryCompUncomp(Call& call) {
    const BinarySlot* source = FindBuffer(call.ctx, call.Int(1));
    BinarySlot* target = source ? FindBuffer(call.ctx, call.Int(2)) : nullptr;
    if (!target) return false;
    const WorkBlock work(target->size);
    if (!work) return call.Fail(Error::NoMemory);
    uLongf length = target->size;
    const int status = compress ? compress2(work.get(), &length, source->data, source->endOfData, call.Int(3))
                                : uncompress(work.get(), &length, source->data, source->endOfData);
    if (status != Z_OK) return call.Fail(compress ? Error::CompressFailed : Error::UncompressFailed);
    CopyBytes(target->data, work.get(), length);
    target->endOfData = static_cast<int32_t>(length);
    return call.Return(length);
}

}  // namespace

extern const BuiltinTable kBinaryTransformBuiltins = {
    {Keyword::BinaryXlate, BinaryXlate},
    {Keyword::BinaryConvert, BinaryConvert},
    {Keyword::BinaryComp, BinaryCompUncomp<true>},
    {Keyword::BinaryUncomp, BinaryCompUncomp<false>},
};

}  // namespace tav
