// FileCopy, FileMove, FileAppend, FileCopyAttr, FileMoveAttr, FileRename, FileDelete and the trial run FileNameEval2.
// A move never deletes before it has succeeded: a failed move leaves both files as they were. A copy, or a move to
// another volume, puts its file beside the target first, so that one that fails leaves the old target as it was;
// an append that fails is cut back to the target's old length.
#include "builtins/files/transfer.h"

#include <set>

#include "base/safe_write.h"
#include "builtins/files/attributes.h"
#include "builtins/files/file_list.h"
#include "builtins/files/name_mask.h"
#include "builtins/files/overwrite_box.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kCopyBlock = 0x7000;
constexpr size_t kLongestLetters = 8;

enum class Kind { Copy, Move, Append };

struct Messages {
    Error sourceMissing, noRoom, failed;
};

// One call of a copy, move or append, with what it remembers from one file to the next.
struct Transfer {
    Context& ctx;
    Kind kind;
    std::string letters;
    OverwriteState overwrite;
    std::set<std::wstring> movedHere;  // upper-cased targets that this call has moved files to
};

std::wstring Key(const std::wstring& path) { return Uppercase(path); }

bool Exists(const std::wstring& path) { return FileExists(path) != Presence::Absent; }

bool IsDirectory(const std::wstring& path) {
    const auto usable = SystemPath(path);
    const DWORD attributes = usable ? GetFileAttributesW(usable->c_str()) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<BY_HANDLE_FILE_INFORMATION> IdentityOf(const std::wstring& path) {
    const File file = File::Open(CWStr(path), 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info;
}

// Two names of one file: the same text, another case, or a short alias.
bool IsSameFile(const std::wstring& a, const std::wstring& b) {
    if (EqualsNoCase(a, b)) return true;
    const auto first = IdentityOf(a), second = IdentityOf(b);
    return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
           first->nFileIndexHigh == second->nFileIndexHigh && first->nFileIndexLow == second->nFileIndexLow;
}

std::wstring RootOf(const std::wstring& target) {
    if (IsNetworkPath(target) || PrefixTypeOf(target) == PrefixType::Network) return std::wstring(DirectoryOf(target));
    const std::wstring_view rest = WithoutPrefix(target);
    return {ToUpper(rest.empty() ? L'C' : rest[0]), ':', '\\'};
}

// The root of the volume that holds the target, which may be mounted in a folder below the drive's root.
std::wstring VolumeOf(const std::wstring& target) {
    std::wstring volume(std::max<size_t>(target.size() + 2, MAX_PATH + 1), 0);
    if (!GetVolumePathNameW(target.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return RootOf(target);
    volume.resize(wcslen(volume.c_str()));
    return volume;
}

// ---- Ports

enum class PortResult { Sent, Failed, NotAPort };

PortResult FileCopyPort(Context& ctx, const std::wstring& source, const std::wstring& device) {
    ctx.error.lastError = 0;
    const File from = File::OpenToRead(CWStr(source), ctx.options.readShareMode);
    if (!from) {
        ReportApiError(ctx, GetLastError(), "CreateFile (1)", true);
        return PortResult::Failed;
    }
    const std::wstring name(FileNameOf(device));
    const File to = File::Open(CWStr(name), GENERIC_WRITE, 0, OPEN_EXISTING);
    if (!to) {
        ReportApiError(ctx, GetLastError(), "CreateFile (2)", true);
        return PortResult::Failed;
    }
    // A file of that name in the current directory is no port.
    if (GetFileType(to.get()) == FILE_TYPE_DISK) return PortResult::NotAPort;
    const uint64_t size = from.Size().value_or(0);
    if (size == 0) return PortResult::Failed;
    std::string block(std::min<uint64_t>(size, kCopyBlock), 0);
    for (;;) {
        const auto count = from.Read(block.data(), block.size());
        if (!count) {
            ReportApiError(ctx, GetLastError(), "ReadFile", true);
            return PortResult::Failed;
        }
        if (*count == 0) return PortResult::Sent;
        if (!to.Write(block.data(), *count)) {
            ReportApiError(ctx, GetLastError(), "WriteFile", true);
            return PortResult::Failed;
        }
    }
}

// ---- One file

// CopyFile by way of a file beside the target, which takes the target's place once it is whole. False with
// GetLastError; the target is then as it was. CopyFile writes over a target that others hold open while they let
// it be read and written, so the target is opened so too.
bool CopyBeside(const std::wstring& source, const std::wstring& target, ReplaceAs as) {
    FileReplacement copy(target, FILE_SHARE_READ | FILE_SHARE_WRITE, as);
    if (!copy.Open()) return false;
    copy.CloseFile();
    return CopyFileW(source.c_str(), copy.path().c_str(), FALSE) && copy.Commit();
}

// Whether the file may be replaced; false with an error, or with `skip` set.
bool MayReplace(Transfer& t, const std::wstring& source, const std::wstring& target, Error sourceMissing, bool& skip) {
    switch (ConfirmOverwrite(t.ctx, t.overwrite, source, target)) {
        case Confirmation::Cancel: return t.ctx.Fail(Error::Cancel);
        case Confirmation::SourceMissing: return t.ctx.Fail(sourceMissing);
        case Confirmation::Skip: skip = true; return true;
        default: return true;
    }
}

bool CopyOne(Transfer& t, const std::wstring& source, const std::wstring& target, bool& written) {
    Context& ctx = t.ctx;
    if (!Exists(source)) return ctx.Fail(Error::FileCopySourceOpenFailed);
    bool skip = false;
    if (!MayReplace(t, source, target, Error::FileCopySourceOpenFailed, skip)) return false;
    if (skip) return true;
    if (IsDeviceFileName(target)) {
        const PortResult sent = FileCopyPort(ctx, source, target);
        if (sent == PortResult::Failed) return ctx.Fail(Error::FileCopyFailed);
        written = sent == PortResult::Sent;
        if (written) return true;
    }
    if (!CheckTargetSpace(ctx, source, target, false)) return ctx.Fail(Error::FileCopyNoRoom);
    // CopyFile cannot open one file to read and to replace at once; a copy beside it would not notice.
    if (IsSameFile(source, target)) {
        ReportApiError(ctx, ERROR_SHARING_VIOLATION, "CopyFile", true);
        return ctx.Fail(Error::FileCopyFailed);
    }
    if (!CopyBeside(source, target, ReplaceAs::Copy)) {
        ReportApiError(ctx, GetLastError(), "CopyFile", true);
        return ctx.Fail(Error::FileCopyFailed);
    }
    written = true;
    return true;
}

// To another volume: a copy beside the target first, which then takes the target's place; the source goes last.
bool MoveAcrossVolumes(Transfer& t, const std::wstring& source, const std::wstring& target) {
    Context& ctx = t.ctx;
    if (!CheckTargetSpace(ctx, source, target, false)) return ctx.Fail(Error::FileMoveNoRoom);
    if (!CopyBeside(source, target, ReplaceAs::Move)) {
        ReportSystemError(ctx, GetLastError(), "FileMove");
        return ctx.Fail(Error::FileMoveFailed);
    }
    if (!DeleteFileW(source.c_str())) {
        ReportSystemError(ctx, GetLastError(), "FileMove");
        return ctx.Fail(Error::FileMoveFailed);
    }
    return true;
}

bool MoveOne(Transfer& t, const std::wstring& source, const std::wstring& target, bool& written) {
    Context& ctx = t.ctx;
    if (!Exists(source)) return ctx.Fail(Error::FileMoveSourceOpenFailed);
    bool skip = false;
    if (!MayReplace(t, source, target, Error::FileMoveSourceOpenFailed, skip)) return false;
    if (skip) return true;
    if (IsSameFile(source, target)) {
        // Only a change of case is left to do; the file stays whatever happens.
        if (source != target && EqualsNoCase(source, target)) MoveFileExW(source.c_str(), target.c_str(), 0);
        written = true;
        return true;
    }
    const bool targetExists = Exists(target);
    // A directory never takes a file's place, and no file of this call replaces another unless the user said so.
    if (targetExists && (IsDirectory(source) || (!t.overwrite.userAnswered && t.movedHere.contains(Key(target))))) {
        return ctx.Fail(Error::FileMoveFailed);
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_SAME_DEVICE) {
            ReportSystemError(ctx, error, "FileMove");
            return ctx.Fail(Error::FileMoveFailed);
        }
        if (!MoveAcrossVolumes(t, source, target)) return false;
    }
    t.movedHere.insert(Key(target));
    written = true;
    return true;
}

bool AppendOne(Transfer& t, const std::wstring& source, const std::wstring& target, bool& written) {
    Context& ctx = t.ctx;
    if (!Exists(source)) return ctx.Fail(Error::FileAppendSourceOpenFailed);
    if (!CheckTargetSpace(ctx, source, target, true)) return ctx.Fail(Error::FileAppendNoRoom);
    const File from = File::OpenToRead(CWStr(source));
    if (!from) {
        ReportApiError(ctx, GetLastError(), "FileAppend: open existing", false);
        return ctx.Fail(Error::FileAppendSourceOpenFailed);
    }
    // A failed append leaves the target at its old length, and a target that it made is removed again.
    FileAddition addition(target, 0);
    if (!addition.Open()) {
        ReportApiError(ctx, GetLastError(), "FileAppend: open new", false);
        return ctx.Fail(Error::FileAppendTargetOpenFailed);
    }
    const File& to = addition.file();
    if (!to.Seek(0, FILE_END)) {
        ReportApiError(ctx, GetLastError(), "FileAppend: write new", false);
        return ctx.Fail(Error::FileAppendIoError);
    }
    written = true;
    std::string block(kCopyBlock, 0);
    for (;;) {
        const auto count = from.Read(block.data(), block.size());
        if (!count) {
            ReportApiError(ctx, GetLastError(), "FileAppend: read existing", false);
            return ctx.Fail(Error::FileAppendIoError);
        }
        if (*count == 0) {
            addition.Keep();
            return true;
        }
        if (!to.Write(block.data(), *count)) {
            ReportApiError(ctx, GetLastError(), "FileAppend: write new", false);
            return ctx.Fail(Error::FileAppendIoError);
        }
    }
}

bool TransferOne(Transfer& t, const std::wstring& source, const std::wstring& mask) {
    Context& ctx = t.ctx;
    const auto mapped = MapFileNameToMask(ctx, source, mask);
    if (!mapped) return false;
    const std::wstring target = HasLongPrefix(*mapped) ? *mapped : ExpandFullPath<wchar_t>(*mapped);
    const auto from = UsablePath(ctx, source);
    const auto to = UsablePath(ctx, target);
    if (!from || !to) return false;
    bool written = false;
    bool done;
    switch (t.kind) {
        case Kind::Copy: done = CopyOne(t, *from, *to, written); break;
        case Kind::Move: done = MoveOne(t, *from, *to, written); break;
        default: done = AppendOne(t, *from, *to, written); break;
    }
    if (done && written && !t.letters.empty() && !ctx.Failed()) {
        FileAttrSetOne(ctx, *to, t.letters, EntryKind::File);
        ctx.ClearError();
    }
    return done;
}

Kind KindOf(Keyword keyword) {
    switch (keyword) {
        case Keyword::FileMove:
        case Keyword::FileMoveAttr: return Kind::Move;
        case Keyword::FileAppend: return Kind::Append;
        default: return Kind::Copy;
    }
}

// ---- Built-ins

bool FileCopyOrMove(Call& call) {
    const bool hasLetters = call.keyword == Keyword::FileCopyAttr || call.keyword == Keyword::FileMoveAttr;
    const std::string letters = hasLetters ? std::string(Truncate(call.Str(4), kLongestLetters)) : std::string();
    const bool warning = call.keyword != Keyword::FileAppend && call.Int(3) != 0;
    const int32_t result = FileCopyMoveAppend(call.ctx, call.keyword, call.Wide(1), call.Wide(2), warning, letters);
    return !call.ctx.Failed() && call.Return(result);
}

bool FileRename(Call& call) {
    Context& ctx = call.ctx;
    const auto mask = MakeTargetMask(ctx, call.Wide(2));
    if (!mask) return false;
    return WalkList(call, call.Wide(1), Missing::IsError, [&](const std::wstring& source) {
        const auto mapped = MapFileNameToMask(ctx, source, *mask);
        if (!mapped) return false;
        const auto from = UsablePath(ctx, source);
        const auto to = UsablePath(ctx, HasLongPrefix(*mapped) ? *mapped : ExpandFullPath<wchar_t>(*mapped));
        if (!from || !to) return false;
        if (MoveFileW(from->c_str(), to->c_str())) return true;
        ReportSystemError(ctx, GetLastError(), "FileRename");
        return ctx.Fail(Error::FileRenameFailed);
    });
}

bool FileDelete(Call& call) {
    Context& ctx = call.ctx;
    return WalkList(call, call.Wide(1), Missing::IsSkipped, [&](const std::wstring& path) {
        const auto usable = UsablePath(ctx, path);
        if (!usable) return false;
        if (DeleteFileW(usable->c_str())) return true;
        const DWORD error = GetLastError();
        if (!Exists(path)) return ctx.Fail(Error::FileDeleteNotFound);
        ReportSystemError(ctx, error, "FileDelete");
        return ctx.Fail(Error::FileDeleteFailed);
    });
}

const char* EvalTitle(Confirmation outcome) {
    switch (outcome) {
        case Confirmation::GoAhead: return "FileNameEval2 File OverWritten";
        case Confirmation::Skip: return "FileNameEval2 File Untouched";
        case Confirmation::SourceMissing: return "FileNameEval2 Source does not exist";
        default: return "FileNameEval2 User Selected Cancel";
    }
}

bool FileNameEval2(Call& call) {
    Context& ctx = call.ctx;
    const auto mask = MakeTargetMask(ctx, call.Wide(2));
    if (!mask) return false;
    OverwriteState overwrite;
    ForEachFileInList(ctx, call.Wide(1), Wildcards::Allowed, Missing::IsError, [&](const std::wstring& source) {
        const auto mapped = MapFileNameToMask(ctx, source, *mask);
        if (!mapped) return false;
        const std::wstring target = HasLongPrefix(*mapped) ? *mapped : ExpandFullPath<wchar_t>(*mapped);
        const Confirmation outcome = ConfirmOverwrite(ctx, overwrite, source, target);
        MessageBoxOrLog(ctx, ctx.host.window, Narrow(target, ctx.options.codePage), EvalTitle(outcome),
                        MB_SETFOREGROUND);
        return true;
    });
    return !ctx.Failed();
}

}  // namespace

int32_t FileCopyMoveAppend(Context& ctx, Keyword keyword, std::wstring_view sources, std::wstring_view target,
                           bool warning, std::string_view letters) {
    if (warning && ctx.options.errorLogMode) return ctx.Fail(Error::OverwriteBoxInBackground);
    const auto mask = MakeTargetMask(ctx, target);
    if (!mask) return 0;
    Transfer t{ctx, KindOf(keyword), std::string(letters), {}, {}};
    t.overwrite.answer = warning ? OverwriteAnswer::None : OverwriteAnswer::OverwriteAll;
    bool allWell = true;
    const bool walked =
        ForEachFileInList(ctx, sources, Wildcards::Allowed, Missing::IsError, [&](const std::wstring& source) {
            if (TransferOne(t, source, *mask)) return true;
            allWell = false;
            return false;
        });
    return walked && allWell;
}

bool CheckTargetSpace(Context&, const std::wstring& source, const std::wstring& target, bool append) {
    const uint64_t sourceSize = OpenedFileSize(CWStr(source));
    uint64_t needed = sourceSize;
    if (!append && Exists(target)) {
        // Measured as it is opened for reading, but letting another writer move its file over it meanwhile.
        const File opened = File::Open(CWStr(target), GENERIC_READ, kShareAll, OPEN_EXISTING);
        const uint64_t targetSize = opened ? opened.Size().value_or(0) : 0;
        if (targetSize >= sourceSize) return true;
        needed = sourceSize - targetSize;
    }
    return DiskHasRoomFor(VolumeOf(target), needed);
}

bool DiskHasRoomFor(const std::wstring& root, uint64_t bytes) {
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return true;
    const uint64_t cluster = uint64_t(sectorsPerCluster) * bytesPerSector;
    if (cluster == 0) return true;
    return freeClusters >= (bytes + cluster - 1) / cluster;
}

extern const BuiltinTable kTransferBuiltins = {
    {Keyword::FileAppend, NtOnly<FileCopyOrMove>},   {Keyword::FileCopy, NtOnly<FileCopyOrMove>},
    {Keyword::FileCopyAttr, NtOnly<FileCopyOrMove>}, {Keyword::FileDelete, NtOnly<FileDelete>},
    {Keyword::FileMove, NtOnly<FileCopyOrMove>},     {Keyword::FileMoveAttr, NtOnly<FileCopyOrMove>},
    {Keyword::FileNameEval2, NtOnly<FileNameEval2>}, {Keyword::FileRename, NtOnly<FileRename>},
};

}  // namespace tav
