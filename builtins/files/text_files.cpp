// Text files read and written line by line: FileOpen, FileRead, FileWrite and FileClose.
#include "base/paths.h"
#include "builtins/files/file_list.h"
#include "builtins/files/open_files.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

constexpr std::string_view kEndOfFile = "*EOF*";
constexpr size_t kUnbufferedLongestLine = 1280;  // exclusive
constexpr size_t kLargestSetting = 0x10000000;
constexpr wchar_t kCtrlZ = 26;
constexpr uint8_t kMarkLe[] = {0xFF, 0xFE};
constexpr uint8_t kMarkBe[] = {0xFE, 0xFF};

enum class OpenMode { Read, Write, Append };

// A mode of FileOpen, with what CreateFile is asked for it.
struct OpenRequest {
    OpenMode mode;
    DWORD access, share, disposition;
};

std::optional<OpenRequest> OpenRequestFor(const Options& options, std::string_view modeText) {
    const auto readShare = static_cast<DWORD>(options.readShareMode);
    const auto writeShare = static_cast<DWORD>(options.writeShareMode);
    if (modeText == "READ") return OpenRequest{OpenMode::Read, GENERIC_READ, readShare, OPEN_EXISTING};
    if (modeText == "WRITE") return OpenRequest{OpenMode::Write, GENERIC_WRITE, writeShare, CREATE_ALWAYS};
    if (modeText == "APPEND") return OpenRequest{OpenMode::Append, GENERIC_WRITE, writeShare, OPEN_ALWAYS};
    return std::nullopt;
}

// IntControl takes any number; those without a line end of their own write none.
std::string_view LineEndOf(const Context& ctx) {
    const LineEnd lineEnd = ctx.options.lineEnd;
    return lineEnd >= LineEnd::CrLf && lineEnd <= LineEnd::Tab ? LineEndText(lineEnd) : "";
}

OpenFileSlot* FindSlot(Context& ctx, int32_t handle) {
    if (handle == 0) return nullptr;
    for (OpenFileSlot& slot : ctx.files->slots) {
        if (PointerToInt(slot.file.get()) == handle) return &slot;
    }
    return nullptr;
}

OpenFileSlot* FreeSlot(Context& ctx) {
    for (OpenFileSlot& slot : ctx.files->slots) {
        if (!slot.file) return &slot;
    }
    return nullptr;
}

TextEncoding EncodingOfMark(const uint8_t* bytes, size_t count) {
    if (count == 2 && bytes[0] == kMarkLe[0] && bytes[1] == kMarkLe[1]) return TextEncoding::Utf16Le;
    if (count == 2 && bytes[0] == kMarkBe[0] && bytes[1] == kMarkBe[1]) return TextEncoding::Utf16Be;
    return TextEncoding::Ansi;
}

// The first two bytes of a file that exists and can be read now; nothing else.
std::optional<TextEncoding> ProbeMark(Context& ctx, const std::wstring& path) {
    const File file = File::OpenToRead(CWStr(path), ctx.options.readShareMode);
    if (!file) return std::nullopt;
    uint8_t bytes[2];
    const size_t count = file.Read(bytes, sizeof bytes).value_or(0);
    return EncodingOfMark(bytes, count);
}

// How often a file that another process holds is tried again, and how long apart.
struct Retries {
    int count;  // -1 forever
    int interval;
};

Retries RetriesFor(int32_t timeout) {
    if (timeout == -1) return {-1, 1000};
    if (timeout <= 0) return {0, 0};
    if (timeout < 20) return {20, timeout * 1000 / 20};
    return {timeout, 1000};
}

size_t BufferSizeFor(const Context& ctx, const File& file) {
    const int32_t setting = ctx.options.readBufferOption;
    if (setting == 0) return 0;
    return setting < 0 ? ReadBufferSize(file) : std::min<size_t>(setting, kLargestSetting);
}

bool FileOpen(Call& call) {
    Context& ctx = call.ctx;
    if (!FreeSlot(ctx)) return call.Fail(Error::TooManyOpenFiles);
    const auto request = OpenRequestFor(ctx.options, Uppercase(call.Str(2)));
    if (!request) return call.Fail(Error::FileOpenBadMode);
    const OpenMode mode = request->mode;
    const bool flag = call.Int(3) != 0;
    const auto path = UsablePath(ctx, call.Wide(1));
    if (!path) return false;

    Retries retries = RetriesFor(call.Int(4));
    std::optional<TextEncoding> found;
    File file;
    for (;;) {
        // Probed on every attempt: a file that is locked now may begin with a mark once it can be had.
        if (mode == OpenMode::Append) found = ProbeMark(ctx, *path);
        file = File::Open(CWStr(*path), request->access, request->share, request->disposition);
        if (file) break;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || retries.count == 0) {
            ReportApiError(ctx, error, "CreateFile", true);
            return call.Fail(Error::FileOpenFailed);
        }
        if (retries.count > 0) --retries.count;
        WaitPumping(ctx, retries.interval);
        if (ctx.run.abortFlag) return true;
    }
    // A callback that ran during the wait may have taken the last slot.
    OpenFileSlot* slot = FreeSlot(ctx);
    if (!slot) return call.Fail(Error::TooManyOpenFiles);

    TextEncoding encoding = TextEncoding::Ansi;
    bool foundMark = false;
    if (mode == OpenMode::Read) {
        uint8_t bytes[2];
        const size_t count = file.Read(bytes, sizeof bytes).value_or(0);
        encoding = EncodingOfMark(bytes, count);
        if (encoding == TextEncoding::Ansi && !file.Seek(0)) return call.Fail(Error::FileOpenFailed);
    } else {
        const auto end = file.Seek(0, FILE_END);
        if (!end) {
            ReportApiError(ctx, GetLastError(), "SetFilePointer", true);
            return call.Fail(Error::FileOpenFailed);
        }
        const bool hasContent = mode == OpenMode::Append && *end > 0;
        if (hasContent) {
            encoding = found.value_or(TextEncoding::Ansi);
            foundMark = encoding != TextEncoding::Ansi;
        } else if (flag) {
            encoding = TextEncoding::Utf16Le;
        }
    }
    const size_t bufferSize = mode == OpenMode::Read ? BufferSizeFor(ctx, file) : 0;

    *slot = OpenFileSlot{};
    slot->mode = mode == OpenMode::Read ? OpenFileSlot::kRead : OpenFileSlot::kWrite;
    slot->encoding = encoding;
    slot->wideResult = mode == OpenMode::Read && flag;
    slot->foundMark = foundMark;
    slot->bufferSize = bufferSize;
    const int32_t handle = PointerToInt(file.get());
    slot->file = std::move(file);
    call.Return(handle);
    call.result.flags |= VF_FILE_HANDLE;
    return true;
}

bool FileClose(Call& call) {
    OpenFileSlot* slot = FindSlot(call.ctx, call.Int(1));
    if (!slot) return call.Fail(Error::FileCloseNotOpen);
    *slot = OpenFileSlot{};
    return true;
}

// ---- Reading

template <class Char>
Text<Char>& Pending(OpenFileSlot& slot) {
    if constexpr (kIsWide<Char>) {
        return slot.pendingWide;
    } else {
        return slot.pendingNarrow;
    }
}

// Refills the slot's text from the file; false at the end of the file, nothing on a failed read.
template <class Char>
std::optional<bool> Refill(OpenFileSlot& slot) {
    Text<Char>& pending = Pending<Char>(slot);
    pending.clear();
    slot.pendingAt = 0;
    // A UTF-16 file is read in whole code units, at least one: an odd size takes the units that fit.
    const size_t unit = sizeof(Char);
    Text<Char> block(std::max<size_t>(slot.bufferSize / unit, 1), 0);
    size_t count = 0;
    // A block of only zero units is no end: the file goes on behind it.
    while (pending.empty()) {
        const auto read = slot.file.Read(block.data(), block.size() * unit);
        if (!read) return std::nullopt;
        if (*read < unit) return false;
        count = *read / unit;
        for (size_t i = 0; i < count; ++i) {
            Char c = block[i];
            if constexpr (kIsWide<Char>) {
                if (slot.encoding == TextEncoding::Utf16Be) c = static_cast<wchar_t>((c >> 8) | (c << 8));
            }
            if (c != 0) pending += c;
        }
    }
    return true;
}

// One line in the file's own width; nothing with an error, or the end.
template <class Char>
std::optional<Text<Char>> ReadLine(Context& ctx, OpenFileSlot& slot, bool& atEnd) {
    const size_t longest = slot.bufferSize ? slot.bufferSize : kUnbufferedLongestLine;
    Text<Char> line;
    for (;;) {
        Text<Char>& pending = Pending<Char>(slot);
        if (slot.pendingAt >= pending.size()) {
            const auto more = Refill<Char>(slot);
            if (!more) {
                ctx.Fail(Error::FileReadPastEnd);
                return std::nullopt;
            }
            if (!*more) {
                atEnd = true;
                return line;
            }
            continue;
        }
        const Char c = pending[slot.pendingAt++];
        if (c == '\n') return line;
        if (c == kCtrlZ) {
            atEnd = true;
            return line;
        }
        if (c == '\r') continue;
        line += c;
        if (line.size() >= longest) {
            ctx.Fail(Error::FileLineTooLong);
            return std::nullopt;
        }
    }
}

template <class Char>
bool ReturnLine(Call& call, const OpenFileSlot& slot, const Text<Char>& line) {
    if (slot.wideResult) return call.Return(std::wstring_view(ToWidth<wchar_t>(line, call.ctx.options.codePage)));
    return call.Return(std::string_view(ToWidth<char>(line, call.ctx.options.codePage)));
}

template <class Char>
bool ReadFrom(Call& call, OpenFileSlot& slot) {
    bool atEnd = false;
    const auto line = ReadLine<Char>(call.ctx, slot, atEnd);
    if (!line) return false;
    if (atEnd) {
        slot.mode |= OpenFileSlot::kEndSeen;
        if (line->empty()) {
            slot.mode |= OpenFileSlot::kEndReported;
            return call.Return(kEndOfFile);
        }
    }
    return ReturnLine(call, slot, *line);
}

bool FileRead(Call& call) {
    OpenFileSlot* slot = FindSlot(call.ctx, call.Int(1));
    if (!slot) return call.Fail(Error::FileReadNotOpen);
    if (!(slot->mode & OpenFileSlot::kRead)) return call.Fail(Error::FileNotOpenForReading);
    if (slot->mode & OpenFileSlot::kEndReported) return call.Fail(Error::FileReadPastEnd);
    if (slot->mode & OpenFileSlot::kEndSeen) {
        slot->mode |= OpenFileSlot::kEndReported;
        return call.Return(kEndOfFile);
    }
    return slot->encoding == TextEncoding::Ansi ? ReadFrom<char>(call, *slot) : ReadFrom<wchar_t>(call, *slot);
}

// ---- Writing

bool WriteUnits(const OpenFileSlot& slot, std::wstring_view text) {
    std::wstring units(text);
    if (slot.encoding == TextEncoding::Utf16Be) {
        for (wchar_t& c : units) c = static_cast<wchar_t>((c >> 8) | (c << 8));
    }
    return slot.file.WriteWhole(units.data(), units.size() * sizeof(wchar_t));
}

bool WriteFailed(Context& ctx) {
    ReportApiError(ctx, GetLastError(), "WriteFile", true);
    return ctx.Fail(Error::FileWriteFailed);
}

bool FileWrite(Call& call) {
    Context& ctx = call.ctx;
    OpenFileSlot* slot = FindSlot(ctx, call.Int(1));
    if (!slot) return call.Fail(Error::FileWriteNotOpen);
    if (!(slot->mode & OpenFileSlot::kWrite)) return call.Fail(Error::FileNotOpenForWriting);
    const std::string_view lineEnd = LineEndOf(ctx);
    if (slot->encoding == TextEncoding::Ansi) {
        auto text = call.anyWide ? TryNarrow(call.Wide(2), ctx.options.codePage) : std::string(call.Str(2));
        if (!text) return call.Fail(Error::NotConvertibleToString);
        // The line and its end in one write, which is taken back whole when it fails.
        text->append(lineEnd);
        if (!slot->file.WriteWhole(text->data(), text->size())) return WriteFailed(ctx);
        slot->mode |= OpenFileSlot::kWritten;
        return true;
    }
    const auto text = call.anyWide ? std::wstring(call.Wide(2)) : TryWiden(call.Str(2), ctx.options.codePage);
    if (!text) return call.Fail(Error::NotConvertibleToWide);
    std::wstring units;
    if (!(slot->mode & OpenFileSlot::kWritten) && !slot->foundMark) units = L"\xFEFF";
    units.append(*text).append(Widen(lineEnd));
    if (!WriteUnits(*slot, units)) return WriteFailed(ctx);
    slot->mode |= OpenFileSlot::kWritten;
    return true;
}

}  // namespace

extern const BuiltinTable kTextFileBuiltins = {
    {Keyword::FileClose, FileClose},
    {Keyword::FileOpen, FileOpen},
    {Keyword::FileRead, FileRead},
    {Keyword::FileWrite, FileWrite},
};

}  // namespace tav
