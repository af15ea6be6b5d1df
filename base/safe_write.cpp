#include "base/safe_write.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/number_text.h"
#include "base/paths.h"

namespace tav {
namespace {

constexpr std::wstring_view kPrefix = L"~tav";
constexpr std::wstring_view kSuffix = L".tmp";
constexpr size_t kLongestComponent = 255;
constexpr size_t kTagDigits = 8;
// The longest target name that a temporary name holds whole.
constexpr size_t kRoomForName = kLongestComponent - kPrefix.size() - kTagDigits - 1 - kSuffix.size();
constexpr int kNameTries = 64;
constexpr size_t kCopyBlock = 65536;
// How long a move waits, at most, for another holder to let go of the target before the file is written in place.
// A writer's own looks at a target last a moment; a program that keeps it open keeps it open for longer than this.
constexpr DWORD kMoveWaitMs = 500;
constexpr DWORD kLongestPause = 50;
// The temporary file is held open from its making until it has taken the target's place, or its contents are
// whole in the target, and read back for a copy in place. Its holder lets it be moved, and nothing else.
constexpr DWORD kTemporaryAccess = GENERIC_READ | GENERIC_WRITE;
// What SetFileAttributes can give a file. A hidden or system target is written in place, and a read-only one gets
// this far only where the process may write it all the same.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_TEMPORARY;
// A file with these the system refuses to make anew over the old one, unless asked for them: CreateFile with
// CREATE_ALWAYS, and CopyFile.
constexpr DWORD kRefusedToRecreate = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// How long a copy in place waits for another writer's copy in place of the same target to end. Written at once, the
// two would mix their contents; one that waits longer than this fails, and the other's contents stand.
constexpr DWORD kInPlaceWaitMs = 30000;

// Appends the lowest `digits` hexadecimal digits of `value`, in lower case.
void AppendHex(std::wstring& text, uint64_t value, int digits) {
    static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 15];
}

// The name of a kernel object that stands for a file name, in any case, among all the processes of the session.
std::wstring ObjectName(std::wstring_view kind, std::wstring_view path) {
    uint64_t hash = 14695981039346656037u;
    for (const wchar_t c : Uppercase(path)) {
        hash = (hash ^ uint16_t(c)) * 1099511628211u;
    }
    std::wstring name = L"tav-" + std::wstring(kind) + L"-";
    AppendHex(name, hash, 16);
    return name;
}

// A live writer's temporary file carries a mark, named for its file name, for as long as the writer may still need
// it: a copy is made by CopyFile under the temporary name, and is not held open while CopyFile makes and fills it.
std::wstring MarkName(std::wstring_view temporary) { return ObjectName(L"writing", FileNameOf(temporary)); }

bool IsMarked(std::wstring_view temporary) {
    return bool(KernelHandle(OpenMutexW(SYNCHRONIZE, FALSE, MarkName(temporary).c_str())));
}

// Different in each call, and from one process to the next.
uint32_t NextTag() {
    static std::atomic<uint32_t> counter{GetTickCount() ^ (GetCurrentProcessId() * 2654435761u)};
    const uint32_t n = counter.fetch_add(1);
    return (n ^ (n >> 16)) * 0x45D9F3Bu;
}

std::wstring TemporaryName(std::wstring_view target) {
    std::wstring_view name = FileNameOf(target);
    if (name.size() > kRoomForName) {
        name = name.substr(0, kRoomForName);
        if (IS_HIGH_SURROGATE(name.back())) name.remove_suffix(1);
    }
    std::wstring result(DirectoryOf(target));
    result += kPrefix;
    AppendHex(result, NextTag(), kTagDigits);
    result += L'~';
    result += name;
    result += kSuffix;
    return result;
}

// Whether `entry` is a name that TemporaryName gives a file beside the target named `target`, whatever its tag.
bool IsTemporaryNameOf(std::wstring_view entry, std::wstring_view target) {
    if (entry.size() != kPrefix.size() + kTagDigits + 1 + target.size() + kSuffix.size()) return false;
    if (!StartsWithNoCase(entry, kPrefix)) return false;
    entry.remove_prefix(kPrefix.size());
    if (!std::all_of(entry.begin(), entry.begin() + kTagDigits, IsHexDigit) || entry[kTagDigits] != L'~') return false;
    entry.remove_prefix(kTagDigits + 1);
    return EqualsNoCase(entry.substr(0, target.size()), target) && EqualsNoCase(entry.substr(target.size()), kSuffix);
}

// The name of the open file itself, behind "\\?\", every link followed.
std::optional<std::wstring> FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, 0);
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return HasLongPrefix(path) ? std::optional(path) : std::nullopt;
        }
        path.assign(length, 0);
    }
    return std::nullopt;
}

// Whether the open file is the one named `expected`, a name as FinalPath gives it, on the volume `volume`. Some
// systems give no final name to a file whose name is longer than MAX_PATH: its name on its volume tells then.
bool IsNamed(HANDLE file, const std::wstring& expected, DWORD volume) {
    if (const auto real = FinalPath(file)) return EqualsNoCase(*real, expected);
    std::wstring_view onVolume(expected);
    if (!HasLongPrefix(onVolume)) return false;
    onVolume.remove_prefix(4);
    if (!HasDrive(onVolume)) return false;
    onVolume.remove_prefix(2);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || info.dwVolumeSerialNumber != volume) return false;
    std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + kLongestPath * sizeof(wchar_t)) / sizeof(DWORD) + 1);
    auto* const name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(file, FileNameInfo, name, static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
        return false;
    }
    return EqualsNoCase(std::wstring_view(name->FileName, name->FileNameLength / sizeof(wchar_t)), onVolume);
}

// Deletes a temporary file that a killed run left, through a handle that nobody else may share: a file that a
// live writer holds cannot be opened so, and stays, and so does one that a live writer has marked. `expected` is the
// name that the file itself must have, on the volume `volume`: where a link bears the name (and the system opens
// what it leads to all the same), nothing is removed.
void RemoveUnheld(const std::wstring& path, DWORD attributes, const std::wstring& expected, DWORD volume) {
    if (IsMarked(path)) return;
    const File file =
        File::Open(CWStr(path), DELETE | FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file || !IsNamed(file.get(), expected, volume)) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // A copy of a read-only file is read-only too. Zero times are left as they are.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes the temporary files beside the target that earlier replacements of it left when their run was killed.
// A target name too long for a temporary name to hold whole is left alone: its temporary names may be another's.
void RemoveLeftovers(const std::wstring& target) {
    const std::wstring_view name = FileNameOf(target);
    if (name.empty() || name.size() > kRoomForName || NamesStream(target)) return;
    const std::wstring directory(DirectoryOf(target));
    const auto pattern =
        SystemPath(directory + std::wstring(kPrefix) + L"*~" + std::wstring(name) + std::wstring(kSuffix));
    if (!pattern) return;
    std::vector<std::pair<std::wstring, DWORD>> found;
    {
        WIN32_FIND_DATAW entry;
        QuietSystemErrors quiet;
        const FindHandle search(FindFirstFileW(pattern->c_str(), &entry));
        if (!search) return;
        do {
            const bool plain = !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
            if (plain && IsTemporaryNameOf(entry.cFileName, name))
                found.emplace_back(entry.cFileName, entry.dwFileAttributes);
        } while (FindNextFileW(search.get(), &entry));
    }
    if (found.empty()) return;
    const auto usableDirectory = SystemPath(directory.empty() ? std::wstring(L".") : directory);
    if (!usableDirectory) return;
    const File folder = File::Open(CWStr(*usableDirectory), 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    auto realDirectory = folder ? FinalPath(folder.get()) : std::nullopt;
    BY_HANDLE_FILE_INFORMATION folderInfo;
    if (!realDirectory || !GetFileInformationByHandle(folder.get(), &folderInfo)) return;
    if (realDirectory->back() != L'\\') *realDirectory += L'\\';
    for (const auto& [entry, attributes] : found) {
        if (const auto path = SystemPath(directory + entry))
            RemoveUnheld(*path, attributes, *realDirectory + entry, folderInfo.dwVolumeSerialNumber);
    }
}

// What `from` holds from its position on, to `to`.
bool CopyBytes(const File& from, const File& to) {
    std::string block(kCopyBlock, 0);
    for (;;) {
        const auto count = from.Read(block.data(), block.size());
        if (!count) return false;
        if (*count == 0) return true;
        if (!to.Write(block.data(), *count)) return false;
    }
}

}  // namespace

bool NamesStream(std::wstring_view path) {
    if (HasLongPrefix(path)) path.remove_prefix(4);
    if (HasDrive(path)) path.remove_prefix(2);
    return path.find(L':') != std::wstring_view::npos;
}

FileReplacement::FileReplacement(std::wstring target, DWORD share, ReplaceAs as)
    : target_(std::move(target)), share_(share), as_(as) {}

std::wstring WideFileName(CStr name) { return Widen(name, AreFileApisANSI() ? CP_ACP : CP_OEMCP); }

FileReplacement::FileReplacement(CStr target, DWORD share, ReplaceAs as)
    : FileReplacement(WideFileName(target), share, as) {}

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Open() {
    if (as_ == ReplaceAs::Move) return OpenTemporary();
    if (NamesStream(target_)) return OpenInPlace();
    File probe = File::Open(CWStr(target_), GENERIC_WRITE, share_, OPEN_EXISTING);
    if (!probe) {
        // Only a missing file is made; whatever else keeps CreateFile from the target keeps us from it too.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        return OpenTemporary();
    }
    if (GetFileType(probe.get()) != FILE_TYPE_DISK) {
        file_ = std::move(probe);
        inPlace_ = true;
        return true;
    }
    // Opened to be written, the target would keep another writer from moving its file over it.
    probe.Close();
    const File look = File::Open(CWStr(target_), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION info;
    if (!look || !GetFileInformationByHandle(look.get(), &info)) return false;
    // Reached through a symbolic link, the file is replaced where it lies and the link stays.
    if (auto real = FinalPath(look.get())) target_ = std::move(*real);
    targetExisted_ = true;
    attributes_ = info.dwFileAttributes;
    created_ = info.ftCreationTime;
    // A new file would take only this one name; the others would keep the old contents.
    if (info.nNumberOfLinks > 1) return OpenInPlace();
    // Left to the system, which refuses a write over it where it enforces the rule and then leaves it untouched.
    if (attributes_ & kRefusedToRecreate) return OpenInPlace();
    return OpenTemporary();
}

bool FileReplacement::OpenInPlace() {
    inPlace_ = true;
    // CopyFile opens the target itself, and only once it holds the source: emptied here, the target would be lost
    // to a copy that then cannot read its source.
    if (as_ == ReplaceAs::Copy) return true;
    file_ = File::Open(CWStr(target_), GENERIC_WRITE, share_, CREATE_ALWAYS);
    return bool(file_);
}

bool FileReplacement::OpenTemporary() {
    for (int tries = 0; tries < kNameTries; ++tries) {
        const auto usable = SystemPath(TemporaryName(target_));
        if (!usable) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        // Marked before it exists, so that no other writer takes it for a leftover at any moment.
        mark_ = KernelHandle(CreateMutexW(nullptr, FALSE, MarkName(*usable).c_str()));
        file_ = File::Open(CWStr(*usable), kTemporaryAccess, FILE_SHARE_DELETE, CREATE_NEW);
        if (file_) {
            temporary_ = *usable;
            return true;
        }
        const DWORD error = GetLastError();
        mark_.reset();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // The folder lets the file be written but no other be made there.
        if (error == ERROR_ACCESS_DENIED && targetExisted_) return OpenInPlace();
        SetLastError(error);
        return false;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return false;
}

void FileReplacement::CloseFile() {
    file_.Close();
    if (!inPlace_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
}

bool FileReplacement::Commit() {
    if (inPlace_) {
        file_.Close();
        return true;
    }
    if (temporary_.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!FlushTemporary()) return false;
    if (targetExisted_ && as_ == ReplaceAs::Contents) {
        SetFileAttributesW(temporary_.c_str(), (attributes_ & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (MoveOverTarget()) {
        temporary_.clear();
        mark_.reset();
    } else {
        const DWORD error = GetLastError();
        if (!targetExisted_ || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            SetLastError(error);
            return false;
        }
        if (!CopyInPlace()) return false;
    }
    Discard();
    RemoveLeftovers(target_);
    return true;
}

// Another program that holds the target keeps it from being replaced (some systems refuse while any handle is open
// on it, even one that lets it be deleted), and so does another writer's short look at it: the move is tried again
// for a while before the caller falls back.
bool FileReplacement::MoveOverTarget() {
    const DWORD start = GetTickCount();
    for (DWORD pause = 1;; pause = std::min(pause * 2, kLongestPause)) {
        if (MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount() - start >= kMoveWaitMs) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
    }
}

bool FileReplacement::FlushTemporary() {
    // A writer that filled the file by its name has closed it, and may have made it read-only, as a copy of a
    // read-only file is.
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!file_) {
        attributes = GetFileAttributesW(temporary_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetFileAttributesW(temporary_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        } else {
            attributes = INVALID_FILE_ATTRIBUTES;
        }
        file_ = File::Open(CWStr(temporary_), kTemporaryAccess, FILE_SHARE_DELETE, OPEN_EXISTING);
    }
    const bool flushed = file_ && FlushFileBuffers(file_.get());
    const DWORD error = GetLastError();
    if (flushed && targetExisted_) SetFileTime(file_.get(), &created_, nullptr, nullptr);
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(temporary_.c_str(), attributes);
    SetLastError(error);
    return flushed;
}

// Another program holds the target open and lets it be written but not deleted. Another writer that falls back so
// at the same time writes after this one, not between its blocks.
bool FileReplacement::CopyInPlace() {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file_.get(), &info) || !file_.Seek(0)) return false;
    const KernelHandle turn(CreateMutexW(nullptr, FALSE, ObjectName(L"in-place", target_).c_str()));
    if (!turn) return false;
    // An abandoned turn is taken too: its writer was killed, and its contents lie whole beside the target.
    const DWORD waited = WaitForSingleObject(turn.get(), kInPlaceWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    const ScopeExit release([&] { ReleaseMutex(turn.get()); });
    const DWORD attributes = as_ == ReplaceAs::Contents ? FILE_ATTRIBUTE_NORMAL : info.dwFileAttributes;
    const File to = File::Open(CWStr(target_), GENERIC_WRITE, share_, CREATE_ALWAYS, attributes);
    if (!to) return false;
    if (!CopyBytes(file_, to)) {
        // The target holds neither the old contents nor the new: the new ones stay beside it, whole, until the
        // next replacement of the target.
        const DWORD error = GetLastError();
        file_.Close();
        temporary_.clear();
        mark_.reset();
        SetLastError(error);
        return false;
    }
    // A copy keeps its source's time, as it would have by the move.
    if (as_ == ReplaceAs::Copy) SetFileTime(to.get(), nullptr, nullptr, &info.ftLastWriteTime);
    return true;
}

void FileReplacement::Discard() {
    file_.Close();
    if (!temporary_.empty()) {
        const DWORD error = GetLastError();
        // A copy of a read-only file is read-only too.
        SetFileAttributesW(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary_.c_str());
        SetLastError(error);
        temporary_.clear();
    }
    mark_.reset();
}

bool FileAddition::Open() {
    file_ = File::Open(CWStr(path_), GENERIC_WRITE, share_, OPEN_ALWAYS);
    if (!file_) return false;
    made_ = GetLastError() != ERROR_ALREADY_EXISTS;
    const auto size = file_.Size();
    oldLength_ = size.value_or(0);
    // Not a file whose length can be told: there is nothing to cut.
    if (!size || GetFileType(file_.get()) != FILE_TYPE_DISK) kept_ = true;
    return true;
}

FileAddition::~FileAddition() {
    if (!file_ || kept_) return;
    const DWORD error = GetLastError();
    if (made_) {
        file_.Close();
        DeleteFileW(path_.c_str());
    } else {
        file_.CutAt(oldLength_);
    }
    SetLastError(error);
}

}  // namespace tav
