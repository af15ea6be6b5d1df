// Names of files: FileExist, the parts of a path, the full, located, long, short and mapped forms, FileCreateTemp and
// FileNameEval1.
#include "builtins/files/file_list.h"
#include "builtins/files/name_mask.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestPart = 255;

// Any forward slash, or a name of kLongestPath characters or more, answers 0 without an error and
// without asking the file system. Where osNtFamily is false, the argument is read as narrow text
// and widened here, which lets this built-in stand in its table without NtOnly.
bool FileExist(Call& call) {
    const std::wstring name = g_system.osNtFamily ? std::wstring(call.Wide(1)) : Widen(call.Str(1));
    if (name.find('/') != std::wstring::npos || name.size() >= kLongestPath) return call.Return(0);
    // The name as written: a long one gets the long-path prefix once it has been made full, not before (behind the
    // prefix a ".." would be taken literally).
    return call.Return(FileExists(name, true));
}

// A "\\?\" prefix is no part of the path's pieces, but "\\?\UNC\" stays in the directory.
PathParts<wchar_t> PartsOf(std::wstring_view path) {
    // "\\?\C:\dir\a.txt" is split as "C:\dir\a.txt"; a path whose prefix is of another type is
    // split with the prefix left on.
    PathParts<wchar_t> parts = SplitPath<wchar_t>(PrefixTypeOf(path) == PrefixType::Drive ? WithoutPrefix(path) : path);
    // Name and extension are cut separately, so an overlong one does not shorten the other.
    parts.name = parts.name.substr(0, kLongestPart);
    parts.extension = parts.extension.substr(0, kLongestPart);
    return parts;
}

enum class NamePart { BaseName, Root, Extension, Path };

bool FileNamePart(Call& call, NamePart wanted) {
    const CWStr name = call.Wide(1);
    const auto parts = PartsOf(name);
    std::wstring text;
    switch (wanted) {
        case NamePart::BaseName:
            text = parts.name;
            // The extension comes without its dot, so the dot is put back here. A name without an
            // extension gets one only when the second argument is not 0: "readme" gives "readme"
            // for 0 and "readme." for 1.
            if (!parts.extension.empty() || call.Int(2) != 0) text += '.';
            text += parts.extension;
            break;
        case NamePart::Root: text = parts.name; break;
        case NamePart::Extension: text = parts.extension; break;
        case NamePart::Path: text = std::wstring(parts.drive) + std::wstring(parts.directory); break;
    }
    if (!call.Return(std::wstring_view(text))) return false;
    // The 1 goes with the text whichever part was asked for, also when that part is empty.
    call.result.integer = 1;
    return true;
}

bool FileBaseName(Call& call) { return FileNamePart(call, NamePart::BaseName); }
bool FileRoot(Call& call) { return FileNamePart(call, NamePart::Root); }
bool FileExtension(Call& call) { return FileNamePart(call, NamePart::Extension); }
bool FilePath(Call& call) { return FileNamePart(call, NamePart::Path); }

bool FileFullName(Call& call) {
    const std::wstring full = ExpandFullPath<wchar_t>(call.Wide(1));
    if (full.size() > kLongestPath) return call.Fail(Error::FileFullNameFailed);
    return call.Return(std::wstring_view(full));
}

// A file that cannot be located gives an empty text, not an error; FileNameShort fails in that
// case.
bool FileLocate(Call& call) { return call.Return(std::wstring_view(LocateFile<wchar_t>(call.Wide(1)).value_or(L""))); }

bool FileNameLong(Call& call) {
    const CWStr name = call.Wide(1);
    if (const auto longName = GetLongFileName<wchar_t>(name)) return call.Return(std::wstring_view(*longName));
    // What has no entry of its own to list, such as a drive root, is given as it was found.
    if (!HasLongPrefix(name)) {
        if (const auto located = LocateFile(name)) return call.Return(std::wstring_view(*located));
    }
    return call.Fail(Error::FileNameLongNotFound);
}

bool FileNameShort(Call& call) {
    const CWStr name = call.Wide(1);
    std::wstring full(name);
    // A prefixed path is taken as written and only has to exist; any other name is searched for,
    // and the located path replaces it.
    if (HasLongPrefix(full)) {
        if (PathAccess(full, false) == Presence::Absent) return call.Fail(Error::FileNameShortNotFound);
    } else {
        const auto located = LocateFile(name);
        if (!located) return call.Fail(Error::FileNameShortNotFound);
        full = *located;
    }
    const auto usable = UsablePath(call.ctx, full);
    if (!usable) return false;
    const std::wstring shortName =
        AskText<wchar_t>([&](wchar_t* buffer, DWORD size) { return GetShortPathNameW(usable->c_str(), buffer, size); });
    if (!shortName.empty()) return call.Return(std::wstring_view(shortName));
    // When the system gives no short form, the full path is the answer, but a prefixed one gives
    // an empty text.
    return call.Return(std::wstring_view(HasLongPrefix(full) ? L"" : full));
}

bool FileMapName(Call& call) {
    const auto mapped = MapFileNameToMask(call.ctx, call.Wide(1), call.Wide(2));
    if (!mapped) {
        // Whatever error the mapping may have left is dropped, so that FileMapNameFailed is the
        // one reported.
        call.ctx.ClearError();
        return call.Fail(Error::FileMapNameFailed);
    }
    return call.Return(std::wstring_view(*mapped));
}

bool FileCreateTemp(Call& call) {
    const std::wstring directory =
        AskText<wchar_t>([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
    if (directory.empty()) return call.Fail(Error::TempPathFailed);
    std::wstring name(MAX_PATH + directory.size(), 0);
    // The 0 lets the system choose a unique number and create the empty file, so the returned name
    // already exists on disk.
    if (!GetTempFileNameW(directory.c_str(), call.Wide(1).c_str(), 0, name.data()))
        return call.Fail(Error::TempFileFailed);
    // The buffer is longer than the name; without this cut the result would carry trailing zero
    // characters.
    name.resize(wcslen(name.c_str()));
    return call.Return(std::wstring_view(name));
}

bool FileNameEval1(Call& call) {
    Context& ctx = call.ctx;
    // The worker returns true after each box, so no answer ends the walk. The walk's own result is
    // unused: success is judged by the context's error state.
    ForEachFileInList(ctx, call.Wide(1), Wildcards::Allowed, Missing::IsError, [&](const std::wstring& path) {
        MessageBoxOrLog(ctx, ctx.host.window, Narrow(path, ctx.options.codePage), "FileNameEval1", MB_SETFOREGROUND);
        return true;
    });
    return !ctx.Failed();
}

}  // namespace

extern const BuiltinTable kFileNameBuiltins = {
    {Keyword::FileBaseName, NtOnly<FileBaseName>},
    {Keyword::FileCreateTemp, NtOnly<FileCreateTemp>},
    {Keyword::FileExist, FileExist},
    {Keyword::FileExtension, NtOnly<FileExtension>},
    {Keyword::FileFullName, NtOnly<FileFullName>},
    {Keyword::FileLocate, NtOnly<FileLocate>},
    {Keyword::FileMapName, NtOnly<FileMapName>},
    {Keyword::FileNameLong, NtOnly<FileNameLong>},
    {Keyword::FileNameShort, NtOnly<FileNameShort>},
    {Keyword::FilePath, NtOnly<FilePath>},
    {Keyword::FileRoot, NtOnly<FileRoot>},
};

// It shows boxes.
extern const BuiltinTable kFileNameBoxBuiltins = {
    {Keyword::FileNameEval1, NtOnly<FileNameEval1>},
};

}  // namespace tav
