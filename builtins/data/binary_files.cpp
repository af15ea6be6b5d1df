// Moving a binary buffer's bytes to and from files: whole files, and ranges at 64-bit file offsets. Every file is
// closed again on every path, by its owning type. A whole file that fails to be written is left as it was, and a
// range that fails leaves the file at its old length.
#include "base/number_text.h"
#include "base/paths.h"
#include "base/safe_write.h"
#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr size_t kZeroPiece = 32768;

template <class Char>
File OpenToRead(Context& ctx, CText<Char> name) {
    const DWORD share = ctx.options.readShareMode;
    if constexpr (kIsWide<Char>) {
        const auto path = SystemPath(name, MAX_PATH);
        return path ? File::OpenToRead(CWStr(*path), share) : File();
    } else {
        return File::OpenToRead(name, share);
    }
}

// All `size` bytes, or false.
bool ReadFully(const File& file, uint8_t* to, size_t size) {
    while (size > 0) {
        const auto count = file.Read(to, size);
        if (!count || *count == 0) return false;
        to += *count;
        size -= *count;
    }
    return true;
}

// A file offset as the script wrote it: decimal digits, with blanks around and a sign allowed. Nothing for a text
// without digits, with anything else in it, or for a negative value or one above 2^63 - 1.
std::optional<int64_t> ParseFileOffset(std::string_view text) {
    text = Trim(text);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return IsDigit(c); })) return std::nullopt;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view digits = text.substr(first);
    if (digits.size() > 19 || (digits.size() == 19 && digits > "9223372036854775807")) return std::nullopt;
    const auto value = static_cast<int64_t>(DecimalToUInt64(digits));
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Zero bytes from the file's end up to `offset`, when it is shorter.
bool ExtendWithZeros(Context& ctx, const File& file, uint64_t size, uint64_t offset) {
    if (size >= offset) return true;
    const WorkBlock zeros(kZeroPiece);
    if (!zeros) return ctx.Fail(Error::BinaryWriteExNoMemory);
    if (!file.Seek(0, FILE_END)) return ctx.Fail(Error::BinarySeekFailed);
    for (uint64_t left = offset - size; left > 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kZeroPiece));
        if (!file.Write(zeros.get(), piece)) return ctx.Fail(Error::BinaryWriteFailed);
        left -= piece;
    }
    return true;
}

// The file name of argument `n` as the wide calls take it; nothing, with FileOpenFailed, when it cannot be.
template <class Char>
std::optional<std::wstring> WritePath(Call& call, int n) {
    std::optional<std::wstring> path;
    if constexpr (kIsWide<Char>) {
        path = SystemPath(call.Text<Char>(n), MAX_PATH);
    } else {
        path = WideFileName(call.Text<Char>(n));
    }
    if (!path) call.Fail(Error::FileOpenFailed);
    return path;
}

// The whole buffer up to its end of data, in place of what the file held.
template <class Char>
bool BinaryWriteWhole(Call& call, const BinarySlot& slot) {
    const auto path = WritePath<Char>(call, 2);
    if (!path) return false;
    FileReplacement file(*path, call.ctx.options.writeShareMode);
    if (!file.Open()) return call.Fail(Error::FileOpenFailed);
    if (!file.file().Write(slot.data, slot.endOfData) || !file.Commit()) return call.Fail(Error::BinaryWriteFailed);
    return call.Return(slot.endOfData);
}

template <class Char>
bool BinaryReadWrite(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    if (call.keyword == Keyword::BinaryWrite) return BinaryWriteWhole<Char>(call, *slot);
    const File file = OpenToRead(call.ctx, call.Text<Char>(2));
    if (!file) return call.Fail(Error::FileOpenFailed);
    const auto size = file.Size();
    if (!size || *size > static_cast<uint64_t>(slot->size)) return call.Fail(Error::BinaryReadFileTooLarge);
    if (!ReadFully(file, slot->data, *size)) return call.Fail(Error::BinaryReadFailed);
    slot->endOfData = static_cast<int32_t>(*size);
    return call.Return(slot->endOfData);
}

// What both ranged transfers check first: the handle, the buffer offset and the file offset.
struct RangedTransfer {
    BinarySlot* slot;
    int32_t bufferOffset;
    int64_t fileOffset;
};

std::optional<RangedTransfer> CheckRangedTransfer(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return std::nullopt;
    const int32_t bufferOffset = call.Int(2);
    const auto fileOffset = bufferOffset < 0 ? std::nullopt : ParseFileOffset(call.Str(4));
    if (!fileOffset) return call.Fail(Error::BinaryBadOffset), std::nullopt;
    return RangedTransfer{slot, bufferOffset, *fileOffset};
}

template <class Char>
bool BinaryReadEx(Call& call) {
    const auto transfer = CheckRangedTransfer(call);
    if (!transfer) return false;
    const auto [slot, bufferOffset, fileOffset] = *transfer;
    if (bufferOffset >= slot->size) return call.Fail(Error::BinaryOffsetBeyondBuffer);
    int64_t count = call.Int(5);
    if (count < -1) return call.Fail(Error::BinaryBadCount);

    const File file = OpenToRead(call.ctx, call.Text<Char>(3));
    if (!file) return call.Fail(Error::FileOpenFailed);
    const auto size = file.Size();
    if (!size) return call.Fail(Error::BinaryReadFailed);
    const auto fileSize = static_cast<int64_t>(*size);
    if (fileOffset > fileSize) return call.Fail(Error::BinaryOffsetBeyondFile);
    if (count == -1 || fileOffset + count > fileSize) count = fileSize - fileOffset;
    if (count > INT32_MAX) return call.Fail(Error::BinaryReadExTooLarge);
    if (bufferOffset + count > slot->size) return call.Fail(Error::BinaryCountBeyondBuffer);
    if (count == 0) return call.Return(0);
    if (!file.Seek(fileOffset)) return call.Fail(Error::BinarySeekFailed);
    if (!ReadFully(file, slot->data + bufferOffset, count)) return call.Fail(Error::BinaryReadFailed);
    slot->Cover(bufferOffset + count);
    return call.Return(count);
}

// The file of argument 3, opened to be added to (made when missing), goes to `change(file, size)` with its present
// size; unless that succeeds, the file is cut back to that size, or removed again when this made it.
template <class Char, class Change>
bool ChangeFile(Call& call, Change change) {
    const auto path = WritePath<Char>(call, 3);
    if (!path) return false;
    FileAddition addition(*path, call.ctx.options.writeShareMode);
    if (!addition.Open()) return call.Fail(Error::FileOpenFailed);
    const auto size = addition.file().Size();
    if (!size) return call.Fail(Error::BinarySeekFailed);
    if (!change(addition.file(), *size)) return false;
    addition.Keep();
    return true;
}

// A count of -1 cuts the file at the offset or extends it with zeros up to there.
template <class Char>
bool SetFileLength(Call& call) {
    const auto length = ParseFileOffset(call.Str(4));
    if (!length) return call.Fail(Error::BinaryBadOffset);
    const auto setLength = [&](const File& file, uint64_t size) {
        if (size > static_cast<uint64_t>(*length)) return file.CutAt(*length) || call.Fail(Error::BinarySeekFailed);
        return ExtendWithZeros(call.ctx, file, size, *length);
    };
    return ChangeFile<Char>(call, setLength) && call.Return(0);
}

template <class Char>
bool BinaryWriteEx(Call& call) {
    const int64_t count = call.Int(5);
    if (count == -1) return SetFileLength<Char>(call);
    const auto transfer = CheckRangedTransfer(call);
    if (!transfer) return false;
    const auto [slot, bufferOffset, fileOffset] = *transfer;
    if (count < 0) return call.Fail(Error::BinaryBadCount);
    if (bufferOffset >= slot->size) return call.Fail(Error::BinaryOffsetBeyondBuffer);
    if (bufferOffset >= slot->endOfData) return call.Fail(Error::BinaryOffsetBeyondData);
    if (bufferOffset + count > slot->size) return call.Fail(Error::BinaryCountBeyondBuffer);
    if (bufferOffset + count > slot->endOfData) return call.Fail(Error::BinaryCountBeyondData);

    const uint8_t* bytes = slot->data + bufferOffset;
    const auto write = [&](const File& file, uint64_t size) {
        if (!ExtendWithZeros(call.ctx, file, size, fileOffset)) return false;
        // What lies beyond the old end goes first: should it fail, the file is cut back and its old bytes are
        // untouched.
        const uint64_t end = fileOffset + count;
        const uint64_t inside = size > static_cast<uint64_t>(fileOffset) ? std::min(size, end) - fileOffset : 0;
        if (inside < static_cast<uint64_t>(count)) {
            if (!file.Seek(fileOffset + inside)) return call.Fail(Error::BinarySeekFailed);
            if (!file.Write(bytes + inside, count - inside)) return call.Fail(Error::BinaryWriteFailed);
        }
        if (inside > 0) {
            if (!file.Seek(fileOffset)) return call.Fail(Error::BinarySeekFailed);
            if (!file.Write(bytes, inside)) return call.Fail(Error::BinaryWriteFailed);
        }
        return true;
    };
    return ChangeFile<Char>(call, write) && call.Return(count);
}

}  // namespace

extern const BuiltinTable kBinaryFileBuiltins = {
    {Keyword::BinaryRead, TAV_TWINS(BinaryReadWrite)},
    {Keyword::BinaryWrite, TAV_TWINS(BinaryReadWrite)},
    {Keyword::BinaryReadEx, TAV_TWINS(BinaryReadEx)},
    {Keyword::BinaryWriteEx, TAV_TWINS(BinaryWriteEx)},
};

}  // namespace tav
