// Whole files as one string: FileGet and FileGetW read, FilePut and FilePutW write. The file is read once and
// converted as a whole, so no character is broken at a block boundary; it is written beside the old one and takes
// its place only when all of it is there.
#include "base/safe_write.h"
#include "builtins/files/file_list.h"

namespace tav {
namespace {

constexpr uint8_t kMarkLe[] = {0xFF, 0xFE};
constexpr uint8_t kMarkBe[] = {0xFE, 0xFF};

enum class Encoding { Ansi, Utf16Le, Utf16Be };

// What stands for a zero in the file; none drops zeros. Nothing, with 1803, for more than one character.
template <class Char>
std::optional<std::optional<Char>> NullCharacter(Call& call) {
    const CText<Char> given = call.Text<Char>(2);
    if (given.size() > 1) {
        call.Fail(Error::BadNullCharacter);
        return std::nullopt;
    }
    return given.empty() ? std::optional<Char>() : std::optional<Char>(given[0]);
}

std::optional<std::string> ReadWhole(Call& call) {
    const auto path = UsablePath(call.ctx, call.Wide(1));
    if (!path) return std::nullopt;
    const File file = File::OpenToRead(CWStr(*path), call.ctx.options.readShareMode);
    if (!file) {
        call.Fail(Error::OpeningFile);
        return std::nullopt;
    }
    const auto size = file.Size();
    if (size && *size >= 0x7FFFFFF0) {
        call.Fail(Error::OutOfStringMemory);
        return std::nullopt;
    }
    auto bytes = file.ReadAll();
    if (!bytes) call.Fail(Error::ReadingFile);
    return bytes;
}

Encoding EncodingOf(std::string_view bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == kMarkLe[0] && uint8_t(bytes[1]) == kMarkLe[1]) {
        return Encoding::Utf16Le;
    }
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == kMarkBe[0] && uint8_t(bytes[1]) == kMarkBe[1]) {
        return Encoding::Utf16Be;
    }
    return Encoding::Ansi;
}

// The code units behind the mark; an odd last byte is no unit.
std::wstring UnitsOf(std::string_view bytes, Encoding encoding) {
    std::wstring units((bytes.size() - 2) / 2, 0);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
        units[i] = encoding == Encoding::Utf16Le ? wchar_t(first | second << 8) : wchar_t(second | first << 8);
    }
    return units;
}

template <class Char>
Text<Char> ReplaceZeros(Text<Char> text, std::optional<Char> nullCharacter) {
    if (!nullCharacter) {
        std::erase(text, Char(0));
    } else {
        std::ranges::replace(text, Char(0), *nullCharacter);
    }
    return text;
}

template <class Char>
bool ReturnText(Call& call, const Text<Char>& text) {
    Char* target = AllocateText<Char>(call.ctx, call.result, text.size());
    if (!target) return call.Fail(Error::OutOfStringMemory);
    std::char_traits<Char>::copy(target, text.data(), text.size());
    return true;
}

template <class Char>
bool FileGetAs(Call& call) {
    const auto nullCharacter = NullCharacter<Char>(call);
    if (!nullCharacter) return false;
    const auto bytes = ReadWhole(call);
    if (!bytes) return false;
    const UINT codePage = call.ctx.options.codePage;
    const Encoding encoding = EncodingOf(*bytes);
    std::optional<Text<Char>> text;
    if (encoding == Encoding::Ansi) {
        if constexpr (kIsWide<Char>) {
            text = TryWiden(*bytes, codePage);
        } else {
            text = *bytes;
        }
    } else if constexpr (kIsWide<Char>) {
        text = UnitsOf(*bytes, encoding);
    } else {
        text = TryNarrow(UnitsOf(*bytes, encoding), codePage);
    }
    if (!text) return call.Fail(Error::UnicodeConversionFailed);
    return ReturnText(call, ReplaceZeros(std::move(*text), *nullCharacter));
}

bool PutWhole(Call& call, std::string_view bytes) {
    const auto path = UsablePath(call.ctx, call.Wide(1));
    if (!path) return false;
    FileReplacement file(*path, call.ctx.options.writeShareMode);
    if (!file.Open()) return call.Fail(Error::OpeningFile);
    if (!file.file().Write(bytes) || !file.Commit()) return call.Fail(Error::WritingFile);
    return call.Return(static_cast<int32_t>(bytes.size()));
}

bool FileGet(Call& call) { return FileGetAs<char>(call); }

bool FileGetW(Call& call) { return FileGetAs<wchar_t>(call); }

bool FilePut(Call& call) { return PutWhole(call, call.Str(2)); }

bool FilePutW(Call& call) {
    const CWStr text = call.Wide(2);
    std::string bytes = {char(kMarkLe[0]), char(kMarkLe[1])};
    for (const wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return PutWhole(call, bytes);
}

}  // namespace

extern const BuiltinTable kWholeFileBuiltins = {
    {Keyword::FileGet, FileGet},
    {Keyword::FileGetW, FileGetW},
    {Keyword::FilePut, FilePut},
    {Keyword::FilePutW, FilePutW},
};

}  // namespace tav
