// DirChange, DirGet, DirHome, DirExist, DirMake, DirRemove, DirRename and LogDisk.
#include "builtins/files/directories.h"

#include "base/handles.h"
#include "base/paths.h"
#include "builtins/files/drive_info.h"
#include "builtins/files/file_list.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// Sets the current directory back when the scope ends.
class [[nodiscard]] CurrentDirectoryKept : Pinned {
public:
    CurrentDirectoryKept() : saved_(MyGetCurrentDirectory<wchar_t>()) {}
    ~CurrentDirectoryKept() {
        // An unchanged directory is left alone, and the drive's remembered directory is updated
        // only when the way back succeeded.
        if (!kept_ && MyGetCurrentDirectory<wchar_t>() != saved_ && SetCurrentDirectoryW(saved_.c_str()))
            RememberDriveDirectory();
    }
    // The change stays after all.
    void Keep() { kept_ = true; }

private:
    std::wstring saved_;
    bool kept_ = false;
};

template <class Char>
Text<Char> WithoutTrailingSeparator(Text<Char> path) {
    // Up to two characters stay as they are, so that the lone backslash DirChange has left of
    // "C:\" still names the root, while "\temp\" becomes "\temp".
    if (path.size() > 2 && IsSlash(LastChar(path))) path.pop_back();
    return path;
}

// Where the levels that DirCreate may make begin; kNotFound for a network path that names no share.
size_t RootLength(std::wstring_view path) {
    // Gives the index just behind the share, counted from where the server name starts. For
    // "\\srv\share\a" with a start of 2, the server ends at 5 and the share at 11, so the root is
    // 12 characters long; without anything behind the share the whole path is root.
    const auto behindShare = [&](size_t serverStart) {
        const size_t serverEnd = path.find_first_of(L"\\/", serverStart);
        if (serverEnd == std::wstring_view::npos) return kNotFound;
        const size_t shareEnd = path.find_first_of(L"\\/", serverEnd + 1);
        return shareEnd == std::wstring_view::npos ? path.size() : shareEnd + 1;
    };
    const size_t prefixLength = path.size() - WithoutPrefix(path).size();
    if (PrefixTypeOf(path) == PrefixType::Network) return behindShare(prefixLength);
    // Behind the prefix come the letter, the colon and the separator; the minimum keeps the length
    // inside a path that stops at the colon.
    if (PrefixTypeOf(path) == PrefixType::Drive) return std::min(path.size(), prefixLength + 3);
    if (IsNetworkPath(path)) return behindShare(2);
    // "C:\a" has a root of 3 characters, "C:a" one of 2, since the latter starts in the drive's
    // own current directory.
    if (HasDrive(path)) return path.size() > 2 && IsSlash(path[2]) ? 3 : 2;
    return !path.empty() && IsSlash(path[0]) ? 1 : 0;
}

// Makes the drive current for the time of the work, which also reports a drive that is not ready
// with its own error, and lets the guard undo that on return.
bool DirMakeOne(Context& ctx, const std::wstring& name) {
    CurrentDirectoryKept kept;
    const std::wstring_view unprefixed = WithoutPrefix(name);
    if (HasDrive(unprefixed) && !LogDisk<wchar_t>(ctx, unprefixed[0])) return false;
    const std::wstring_view behindDrive = unprefixed.substr(HasDrive(unprefixed) ? 2 : 0);
    // A bare root has no level to make and counts as success.
    if (behindDrive.size() == 1 && IsSlash(behindDrive[0])) return true;
    // DirCreate needs the name without its trailing separator. It raises an error of its own for a
    // path that is too long and returns a plain false in other cases, which DirMakeFailed then
    // covers.
    return DirCreate(ctx, WithoutTrailingSeparator(name)) || ctx.FailUnlessFailed(Error::DirMakeFailed);
}

// Whether `path` is `folder` or lies inside it.
bool LiesWithin(std::wstring_view path, std::wstring_view folder) {
    while (!folder.empty() && IsSlash(folder.back())) folder.remove_suffix(1);
    // The character behind the folder's name must be a separator, so that "C:\ab" does not count
    // as lying inside "C:\a". It is in range because the path is longer than the folder by then.
    return StartsWithNoCase(path, folder) && (path.size() == folder.size() || IsSlash(path[folder.size()]));
}

// When the folder to remove was the current one, the guard cannot return to it after a successful
// removal, and the process stays in the parent. After a failed removal the guard goes back to
// where it was.
bool DirRemoveOne(Context& ctx, const std::wstring& name) {
    CurrentDirectoryKept kept;
    const std::wstring_view unprefixed = WithoutPrefix(name);
    if (HasDrive(unprefixed) && !LogDisk<wchar_t>(ctx, unprefixed[0])) return false;
    const auto usable = UsablePath(ctx, WithoutTrailingSeparator(name));
    if (!usable) return false;
    // Making the drive current enters the folder that the drive last had, which may be this one (a script that
    // changed into it and then to another drive): a current folder cannot be removed, so the drive steps out of it
    // first.
    const std::wstring full = ExpandFullPath<wchar_t>(WithoutPrefix(*usable));
    if (LiesWithin(MyGetCurrentDirectory<wchar_t>(), full)) {
        // The cut keeps the separator: for "C:\a\b" it is found at 4 and the first 5 characters,
        // "C:\a\", are entered. At least 3 characters are kept, so that "C:\a" leads to "C:\" and
        // not to "C:".
        const size_t parent = full.find_last_of(L"\\/");
        if (parent != std::wstring::npos &&
            SetCurrentDirectoryW(full.substr(0, std::max<size_t>(parent, 2) + 1).c_str()))
            RememberDriveDirectory();
    }
    // Windows removes only an empty folder; one with contents fails here and its error code is
    // recorded.
    if (RemoveDirectoryW(usable->c_str())) return true;
    ReportSystemError(ctx, GetLastError(), "DirRemove");
    return ctx.Fail(Error::DirRemoveFailed);
}

template <class Char>
bool DirChangeBuiltin(Call& call) {
    return call.Return(DirChange<Char>(call.ctx, call.Text<Char>(1)));
}

template <class Char>
bool DirGet(Call& call) {
    Text<Char> current = MyGetCurrentDirectory<Char>();
    // A drive root such as "C:\" has 3 characters and ends in a backslash already; a longer
    // directory gets one added.
    if (current.size() > 3) current = WithTrailingBackslash(std::move(current));
    return call.Return(TextView<Char>(current));
}

template <class Char>
bool DirHome(Call& call) {
    const Text<Char> module = ModuleFileName<Char>(call.ctx.host.module);
    // The module's path up to and including its last separator: "C:\app\run.exe" gives "C:\app\".
    return call.Return(TextView<Char>(module).substr(0, LastSlash(module) + 1));
}

template <class Char>
bool DirExistBuiltin(Call& call) {
    return call.Return(DirExist<Char>(call.ctx, call.Text<Char>(1)));
}

// DirMakeOne restores the current directory after each name, so relative names later in the list
// start from the same folder as the first.
bool DirMake(Call& call) {
    return call.Return(ForEachFileInList(call.ctx, call.Wide(1), Wildcards::Refused, Missing::IsError,
                                         [&](const std::wstring& name) { return DirMakeOne(call.ctx, name); }));
}

bool DirRemove(Call& call) {
    return call.Return(ForEachFileInList(call.ctx, call.Wide(1), Wildcards::Refused, Missing::IsSkipped,
                                         [&](const std::wstring& name) { return DirRemoveOne(call.ctx, name); }));
}

// An old name without a drive is on the current drive, so that a rename cannot land on another one unnoticed. A new
// name without a drive is on the old name's drive.
wchar_t DriveOf(std::wstring_view unprefixed) {
    if (HasDrive(unprefixed)) return ToUpper(unprefixed[0]);
    const std::wstring current = MyGetCurrentDirectory<wchar_t>();
    // A current directory on a share has no letter and gives 0, which matches no drive: a new name
    // with a drive is then refused.
    return HasDrive(current) ? ToUpper(current[0]) : 0;
}

bool DirRename(Call& call) {
    Context& ctx = call.ctx;
    CurrentDirectoryKept kept;
    const std::wstring from(call.Wide(1)), to(call.Wide(2));
    const std::wstring_view fromName = WithoutPrefix(from), toName = WithoutPrefix(to);
    // Only a new name that states its drive can disagree. For "D:\a" and "\b" the check passes and
    // both end up on D:, which is made current below.
    if (HasDrive(toName) && DriveOf(fromName) != DriveOf(toName)) return call.Fail(Error::RenameFailed);
    // Each name is taken whole, not as a list, so a tab is an error, with a code of its own for
    // either side.
    if (from.find('\t') != std::wstring::npos) return call.Fail(Error::DirRenameBadSource);
    if (to.find('\t') != std::wstring::npos) return call.Fail(Error::DirRenameBadTarget);
    if (HasDrive(fromName) && !LogDisk<wchar_t>(ctx, fromName[0])) return false;
    // With the old name's drive current, the letter can go: "D:x" becomes "x" and is found in the
    // current directory of D:. A long prefix has to stay with its full path, since Windows does
    // not resolve such names against the current directory.
    const auto relative = [](const std::wstring& name) {
        return HasLongPrefix(name) || !HasDrive(name) ? name : name.substr(2);
    };
    const auto source = SystemPath(relative(from)), target = SystemPath(relative(to));
    if (!source || !target) return call.Fail(Error::PathTooLong);
    if (MoveFileW(source->c_str(), target->c_str())) return call.Return(1);
    ReportSystemError(ctx, GetLastError(), "DirRename");
    return call.Fail(Error::RenameFailed);
}

template <class Char>
bool LogDiskBuiltin(Call& call) {
    const CText<Char> drive = call.Text<Char>(1);
    // An empty argument becomes a zero character, which LogDisk turns down as no letter.
    return call.Return(LogDisk<Char>(call.ctx, drive.empty() ? Char(0) : drive[0]));
}

}  // namespace

// Works in two steps, first the drive through LogDisk and then the folder on it. The guard takes
// back the first step when the second one fails.
template <class Char>
bool DirChange(Context& ctx, TextView<Char> path) {
    CurrentDirectoryKept restoredOnFailure;
    Text<Char> target(path);
    if (HasDrive(path)) {
        if (!LogDisk<Char>(ctx, path[0])) return false;
        if (path.size() > 2) {
            target = path.substr(2);
        } else {
            // A bare "X:" means the directory that the drive was last in. LogDisk has just entered
            // it, so it is read back and entered again without its letter.
            const Text<Char> current = MyGetCurrentDirectory<Char>();
            target = HasDrive(current) ? current.substr(2) : current;
        }
    }
    target = WithoutTrailingSeparator(std::move(target));
    if (target.empty() || !TAV_AW(SetCurrentDirectory)(target.c_str())) return ctx.Fail(Error::DirChangeFailed);
    RememberDriveDirectory();
    // Comes after the last step that can fail; set earlier, it would leave the process on the new
    // drive after an error.
    restoredOnFailure.Keep();
    return true;
}

template <class Char>
bool DriveIsReady(Char letter) {
    // The probe looks up a name in the root of the drive. Finding it and being told that there is
    // no such file both show that the root could be read; other errors count as not ready.
    const Char probe[] = {ToUpper(letter), ':', '\\', 'N', 'U', 'L', 0};
    QuietSystemErrors quiet;
    TAV_AW_TYPE(WIN32_FIND_DATA) data;
    const FindHandle found(TAV_AW(FindFirstFile)(probe, &data));
    return found || GetLastError() == ERROR_FILE_NOT_FOUND;
}

template <class Char>
bool LogDisk(Context& ctx, Char letter) {
    // Clearing this bit turns a lower-case ASCII letter into its capital, 0x63 into 0x43. The
    // range check has to follow, as other characters are altered too.
    letter = static_cast<Char>(letter & ~0x20);
    if (letter < 'A' || letter > 'Z') return ctx.Fail(Error::LogDiskBadDrive);
    if (!DriveIsReady(letter)) return ctx.Fail(Error::LogDiskNotOnline);
    // Without a backslash Windows enters the drive's remembered directory; with one it would enter
    // the root.
    const Char drive[] = {letter, ':', 0};
    if (!TAV_AW(SetCurrentDirectory)(drive)) {
        ReportApiError(ctx, GetLastError(), "SetCurrentDirectory", true);
        return ctx.Fail(Error::LogDiskNotOnline);
    }
    RememberDriveDirectory();
    return true;
}

template <class Char>
bool DirExist(Context&, TextView<Char> path) {
    return DirExists(path);
}

bool DirCreate(Context& ctx, std::wstring_view path) {
    // A trailing separator is refused, so callers strip it first.
    if (path.empty() || IsSlash(path.back())) return false;
    const size_t root = RootLength(path);
    if (root == kNotFound) return false;
    // The path is nothing but a root, which cannot be made, so the answer is whether it is there.
    if (root >= path.size()) return DirExist<wchar_t>(ctx, path);
    // Stops at each separator behind the root and at the end of the path. For "C:\a\b" the root is
    // 3, and the stops at 4 and 6 give the levels "C:\a" and "C:\a\b", parents before children.
    for (size_t at = root; at <= path.size(); ++at) {
        if (at < path.size() && !IsSlash(path[at])) continue;
        // Two separators in a row are an error. Levels made before this point stay, as they do
        // when a later level fails.
        if (at > 0 && IsSlash(path[at - 1])) return false;
        const auto level = SystemPath(path.substr(0, at), kDirectoryLimit);
        if (!level) return ctx.Fail(Error::PathTooLong);
        if (DirExists(*level)) continue;
        if (!CreateDirectoryW(level->c_str(), nullptr)) {
            ReportSystemError(ctx, GetLastError(), "DirCreate");
            return false;
        }
    }
    return true;
}

uint32_t GetClusterSizeW(std::wstring_view path) {
    std::wstring root;
    if (PrefixTypeOf(path) == PrefixType::Network || IsNetworkPath(path)) return 0;
    if (HasLongPrefix(path)) {
        // The prefix, the letter and the colon are kept and a backslash is added, because the
        // drive query wants a root.
        root = std::wstring(path.substr(0, path.size() - WithoutPrefix(path).size() + 2)) + L'\\';
    } else {
        const std::wstring full = ExpandFullPath(path);
        // A relative path can expand to one on a share when the current directory is there, so the
        // network case is tested again.
        if (!HasDrive(full)) return 0;
        root = full.substr(0, 2) + L'\\';
    }
    const auto numbers = DriveInfo(root.c_str());
    return numbers ? numbers->sectorsPerCluster * numbers->bytesPerSector : 0;
}

// The templates are defined in this source file, so other files can link only to the character
// types instantiated here.
template bool DirChange(Context&, std::string_view);
template bool DirChange(Context&, std::wstring_view);
template bool LogDisk(Context&, char);
template bool LogDisk(Context&, wchar_t);
template bool DriveIsReady(char);
template bool DriveIsReady(wchar_t);
template bool DirExist(Context&, std::string_view);
template bool DirExist(Context&, std::wstring_view);

extern const BuiltinTable kDirectoryBuiltins = {
    {Keyword::DirChange, TAV_SYSTEM_TWINS(DirChangeBuiltin)},
    {Keyword::DirExist, TAV_SYSTEM_TWINS(DirExistBuiltin)},
    {Keyword::DirGet, TAV_SYSTEM_TWINS(DirGet)},
    {Keyword::DirHome, TAV_SYSTEM_TWINS(DirHome)},
    {Keyword::DirMake, NtOnly<DirMake>},
    {Keyword::DirRemove, NtOnly<DirRemove>},
    {Keyword::DirRename, NtOnly<DirRename>},
    {Keyword::LogDisk, LogDiskBuiltin<char>},
};

}  // namespace tav
