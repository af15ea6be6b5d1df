// File and directory attributes: FileAttrGet, FileAttrGetEx, FileAttrSet, FileAttrSetEx and their Dir twins.
#include "builtins/files/attributes.h"

#include "builtins/files/file_list.h"

namespace tav {
namespace {

// One letter of the script notation and the Windows attribute bit it stands for.
struct AttributeLetter {
    char letter;
    DWORD bit;
};
// The order here is the order of the characters in the text that AttrGet builds, one position per
// entry: an entry that is read-only and hidden but neither archive nor system gives "R--H".
constexpr AttributeLetter kLetters[] = {
    {'R', FILE_ATTRIBUTE_READONLY},
    {'A', FILE_ATTRIBUTE_ARCHIVE},
    {'S', FILE_ATTRIBUTE_SYSTEM},
    {'H', FILE_ATTRIBUTE_HIDDEN},
};

Error NotFound(EntryKind kind) {
    return kind == EntryKind::File ? Error::FileAttrGetNotFound : Error::DirAttrGetNotFound;
}
Error NotSet(EntryKind kind) { return kind == EntryKind::File ? Error::FileAttrSetFailed : Error::DirAttrSetFailed; }

// The attributes of an entry of the wanted kind.
std::optional<DWORD> AttributesOf(const std::wstring& path, EntryKind kind) {
    const auto usable = SystemPath(path);
    if (!usable) return std::nullopt;
    const DWORD attributes = GetFileAttributesW(usable->c_str());
    // The failure value has all bits set, the directory bit among them, so it has to be ruled out
    // before that bit is read; otherwise a missing path would pass for a directory.
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    const bool isDirectory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // An entry of the other kind counts as missing: a folder asked for through FileAttrGet gives
    // the same answer as a path that does not exist.
    if (isDirectory != (kind == EntryKind::Directory)) return std::nullopt;
    return attributes;
}

bool WriteAttributes(Context& ctx, const std::wstring& path, DWORD attributes, EntryKind kind) {
    const auto usable = SystemPath(path);
    // A path that SystemPath cannot give and a refusal by the system end in the same error for the
    // kind.
    return (usable && SetFileAttributesW(usable->c_str(), attributes)) || ctx.Fail(NotSet(kind));
}

template <EntryKind Kind>
bool AttrGet(Call& call) {
    const auto attributes = AttributesOf(std::wstring(call.Wide(1)), Kind);
    if (!attributes) return call.Fail(NotFound(Kind));
    std::string text;
    for (const auto& [letter, bit] : kLetters) text += *attributes & bit ? letter : '-';
    return call.Return(std::string_view(text));
}

template <EntryKind Kind>
bool AttrGetEx(Call& call) {
    const auto attributes = AttributesOf(std::wstring(call.Wide(1)), Kind);
    if (!attributes) return call.Fail(NotFound(Kind));
    return call.Return(static_cast<int32_t>(*attributes));
}

template <EntryKind Kind>
bool AttrSet(Call& call) {
    // DirAttrSet receives its letters wide; only R, A, S and H count.
    const std::string letters = Kind == EntryKind::Directory ? Narrow(call.Wide(2)) : std::string(call.Str(2));
    return WalkList(call, call.Wide(1), Missing::IsError,
                    [&](const std::wstring& path) { return FileAttrSetOne(call.ctx, path, letters, Kind); });
}

template <EntryKind Kind>
bool AttrSetEx(Call& call) {
    const DWORD given = call.Int(2);
    const int32_t mode = call.Int(3);
    // Checked before the list is walked, so that a bad mode changes no entry at all.
    if (mode < -1 || mode > 1) return call.Fail(Error::InvalidMode);
    return WalkList(call, call.Wide(1), Missing::IsError, [&](const std::wstring& path) {
        const auto current = AttributesOf(path, Kind);
        if (!current) return call.ctx.Fail(NotSet(Kind));
        const DWORD kept = *current & ~FILE_ATTRIBUTE_DIRECTORY;
        // Mode 1 adds the given bits, -1 removes them and 0 puts them in place of the old ones.
        // With 0x21 on disk and 0x01 given, the results are 0x21, 0x20 and 0x01.
        const DWORD wanted = mode == 1 ? (kept | given) : mode == -1 ? (kept & ~given) : given;
        return WriteAttributes(call.ctx, path, wanted, Kind);
    });
}

}  // namespace

bool FileAttrSetOne(Context& ctx, const std::wstring& path, std::string_view letters, EntryKind kind) {
    const auto current = AttributesOf(path, kind);
    if (!current) return ctx.Fail(NotSet(kind));
    DWORD attributes = *current & ~FILE_ATTRIBUTE_DIRECTORY;
    // Letters take effect from left to right, so a later one overrides an earlier one: "Rr" ends
    // with read-only cleared. A character that is in neither case of the table changes nothing.
    for (const char c : letters) {
        for (const auto& [letter, bit] : kLetters) {
            if (c == letter) attributes |= bit;
            if (c == ToLower(letter)) attributes &= ~bit;
        }
    }
    // "Normal" stands only alone.
    if (attributes & ~FILE_ATTRIBUTE_NORMAL) attributes &= ~FILE_ATTRIBUTE_NORMAL;
    return WriteAttributes(ctx, path, attributes, kind);
}

extern const BuiltinTable kAttributeBuiltins = {
    {Keyword::DirAttrGet, NtOnly<AttrGet<EntryKind::Directory>>},
    {Keyword::DirAttrGetEx, NtOnly<AttrGetEx<EntryKind::Directory>>},
    {Keyword::DirAttrSet, NtOnly<AttrSet<EntryKind::Directory>>},
    {Keyword::DirAttrSetEx, NtOnly<AttrSetEx<EntryKind::Directory>>},
    {Keyword::FileAttrGet, NtOnly<AttrGet<EntryKind::File>>},
    {Keyword::FileAttrGetEx, NtOnly<AttrGetEx<EntryKind::File>>},
    {Keyword::FileAttrSet, NtOnly<AttrSet<EntryKind::File>>},
    {Keyword::FileAttrSetEx, NtOnly<AttrSetEx<EntryKind::File>>},
};

}  // namespace tav
