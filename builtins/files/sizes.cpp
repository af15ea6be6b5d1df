// FileSize, FileSizeEx and DirSize: the total size of what a list or a directory holds.
#include <vector>

#include "base/file_io.h"
#include "base/handles.h"
#include "base/paths.h"
#include "builtins/files/byte_total.h"
#include "builtins/files/directories.h"
#include "builtins/files/file_list.h"

namespace tav {
namespace {

template <bool FromDirectoryEntry>
bool FileSize(Call& call) {
    ByteTotal sum;
    ForEachFileInList(call.ctx, call.Wide(1), Wildcards::Allowed, Missing::IsSkipped, [&](const std::wstring& path) {
        if (const auto usable = SystemPath(path))
            sum.Add(FromDirectoryEntry ? FindFileSize(CWStr(*usable)) : OpenedFileSize(CWStr(*usable)));
        return true;
    });
    return !call.ctx.Failed() && ReturnByteTotal(call, sum, call.Int(2));
}

// Which directory an open handle is, whatever name led to it.
struct DirectoryIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const DirectoryIdentity&) const = default;
};

std::optional<DirectoryIdentity> IdentityOf(const std::wstring& directory) {
    const auto usable = SystemPath(directory);
    if (!usable) return std::nullopt;
    const KernelHandle handle(CreateFileW(usable->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.get(), &information)) return std::nullopt;
    return DirectoryIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// One directory being listed, with the search that goes through it.
struct WalkLevel {
    std::wstring directory;  // ends in a backslash
    std::optional<DirectoryIdentity> identity;
    FindHandle search;
    bool started = false;
};

// Adds the size of every file below the directory, hidden and system files too. The walk keeps its own stack, and
// never enters a directory that is already one of those it is inside (a link that points upwards).
void DirSizeWalk(const std::wstring& top, uint32_t clusterSize, ByteTotal& sum) {
    std::vector<WalkLevel> levels;
    const auto enter = [&](std::wstring directory) {
        directory = WithTrailingBackslash(std::move(directory));
        auto identity = IdentityOf(directory);
        if (identity && std::ranges::any_of(levels, [&](const WalkLevel& level) { return level.identity == identity; }))
            return;
        levels.push_back({std::move(directory), identity, FindHandle(), false});
    };
    enter(top);
    QuietSystemErrors quiet;
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        WIN32_FIND_DATAW data;
        bool found = false;
        if (!level.started) {
            level.started = true;
            if (const auto pattern = SystemPath(level.directory + L"*.*")) {
                level.search = FindHandle(FindFirstFileW(pattern->c_str(), &data));
                found = bool(level.search);
            }
        } else {
            found = FindNextFileW(level.search.get(), &data);
        }
        if (!found) {
            levels.pop_back();
            continue;
        }
        const std::wstring_view name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name != L"." && name != L"..") enter(level.directory + data.cFileName);
            continue;
        }
        uint64_t size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
        if (clusterSize) size = (size + clusterSize - 1) / clusterSize * clusterSize;
        sum.Add(size);
    }
}

bool DirSize(Call& call) {
    const std::wstring directory(call.Wide(1));
    if (!DirExist<wchar_t>(call.ctx, directory)) return call.Fail(Error::DirSizeNotFound);
    const uint32_t clusterSize = (call.Int(2) & 1) ? GetClusterSizeW(directory) : 0;
    ByteTotal sum;
    DirSizeWalk(directory, clusterSize, sum);
    return ReturnByteTotal(call, sum, call.Int(3));
}

}  // namespace

extern const BuiltinTable kSizeBuiltins = {
    {Keyword::DirSize, NtOnly<DirSize>},
    {Keyword::FileSize, NtOnly<FileSize<false>>},
    {Keyword::FileSizeEx, NtOnly<FileSize<true>>},
};

}  // namespace tav
