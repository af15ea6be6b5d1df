// DiskExist, DiskScan, DiskFree, DiskSize, DiskInfo and DiskVolInfo. They take and give narrow text.
#include <array>

#include "base/handles.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "builtins/files/byte_total.h"
#include "builtins/files/directories.h"
#include "builtins/files/drive_info.h"
#include "engine/builtin.h"
#include "engine/conversions.h"

// After windows.h, which they need.
#include <winioctl.h>
#include <winnetwk.h>

namespace tav {
namespace {

// Values that a script adds up for DiskScan: 3 lists removable and fixed drives. A sum of 0 has a
// meaning of its own there, the letters that are free.
enum ScanBits : int32_t {
    kRemovable = 1,
    kFixed = 2,
    kRemote = 4,
    kCdRom = 8,
    kRamDisk = 16,
    kRememberedWithoutRoot = 32,
    kUsb = 64,
};

// A longer item makes the whole DiskFree or DiskSize call fail.
constexpr size_t kLongestDiskItem = 280;
// Measured with the trailing backslash. A longer root is passed over without an error, unlike an
// item over the limit above.
constexpr size_t kLongestNetworkRoot = 260;

std::string RootOf(char letter) { return {ToUpper(letter), ':', '\\'}; }

// The forms "X" and "X:..." only; 1385 for anything else.
std::optional<bool> DiskExist(Context& ctx, std::string_view drive) {
    // "c" and "c:\temp" pass, "cd" does not. An empty result means a bad form with its error set,
    // while false means a well-formed drive that does not exist.
    if (drive.empty() || (drive.size() > 1 && drive[1] != ':')) {
        ctx.Fail(Error::DiskExistBadDisk);
        return std::nullopt;
    }
    const UINT type = GetDriveTypeA(RootOf(drive[0]).c_str());
    return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
}

// The letters of the remembered network connections that have one.
std::array<bool, 26> RememberedDriveLetters() {
    std::array<bool, 26> marked{};
    HANDLE enumeration;
    // Without an enumeration no letter is marked and no error is raised, so the scan goes on as if
    // nothing were remembered.
    if (WNetOpenEnumA(RESOURCE_REMEMBERED, RESOURCETYPE_DISK, 0, nullptr, &enumeration) != NO_ERROR) return marked;
    std::vector<char> buffer(16384);
    for (;;) {
        // A count of all ones asks for as many entries as the buffer holds. Both values are
        // overwritten by the call, so they are set anew each time round.
        DWORD count = static_cast<DWORD>(-1), size = static_cast<DWORD>(buffer.size());
        const DWORD status = WNetEnumResourceA(enumeration, &count, buffer.data(), &size);
        // Not even one entry fitted, and size now holds the room needed. Retrying only when that
        // is more than the buffer has keeps the loop from repeating the same call for ever.
        if (status == ERROR_MORE_DATA && size > buffer.size()) {
            buffer.resize(size);
            continue;
        }
        // The regular end of the list arrives here as well, as a status other than NO_ERROR.
        if (status != NO_ERROR) break;
        const auto* resources = reinterpret_cast<const NETRESOURCEA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const char* local = resources[i].lpLocalName;
            // A connection made without a drive letter has no local name.
            if (!local || !local[0]) continue;
            const char letter = ToUpper(local[0]);
            if (letter >= 'A' && letter <= 'Z') marked[letter - 'A'] = true;
        }
    }
    WNetCloseEnum(enumeration);
    return marked;
}

// Nothing, with 1470, when the device cannot be asked.
std::optional<bool> IsStorageDeviceBusTypeUSB(Context& ctx, char letter) {
    const std::string device = Format("\\\\.\\%c:", letter);
    // An access of 0 is enough to query the device and does not ask to read the volume.
    const KernelHandle volume(
        CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume) {
        const DWORD code = GetLastError();
        // A volume that may not be opened counts as not USB, so that one protected drive does not
        // end a whole scan.
        if (code == ERROR_ACCESS_DENIED) return false;
        if (code != 0) ReportApiError(ctx, code, "IsStorageDeviceBusTypeUSB", true);
        ctx.Fail(Error::DiskInfoFailed);
        return std::nullopt;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::array<char, 1024> answer{};
    DWORD returned = 0;
    // The answer is used only when at least the full fixed part of the descriptor came back, which
    // is where the bus type stands. A device that does not answer counts as not USB.
    if (!DeviceIoControl(volume.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.data(), answer.size(),
                         &returned, nullptr) ||
        returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        return false;
    }
    return reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(answer.data())->BusType == BusTypeUsb;
}

bool DiskExistBuiltin(Call& call) {
    const auto exists = DiskExist(call.ctx, call.Str(1));
    // An empty result returns false with the error that DiskExist has set.
    return exists && call.Return(*exists);
}

bool DiskScan(Call& call) {
    const int32_t flags = call.Int(1);
    const std::array<bool, 26> remembered = RememberedDriveLetters();
    std::string drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const bool fromC = letter >= 'C', marked = remembered[letter - 'A'];
        bool taken = false;
        const UINT type = GetDriveTypeA(RootOf(letter).c_str());
        switch (type) {
            case DRIVE_UNKNOWN:
            case DRIVE_NO_ROOT_DIR:
                // Letters without a drive are offered from C on. With flags 0 they are those that
                // no remembered connection claims; with bit 32 they are those that one does claim
                // although it is not connected now.
                taken = fromC && ((flags == 0 && !marked) || ((flags & kRememberedWithoutRoot) && marked));
                break;
            case DRIVE_REMOVABLE:
            case DRIVE_FIXED:
            case DRIVE_CDROM: {
                const int32_t own = type == DRIVE_REMOVABLE ? kRemovable : type == DRIVE_FIXED ? kFixed : kCdRom;
                taken = flags & own;
                // The device is asked only when the bit for its own type has not taken the drive
                // already, which spares opening it.
                if (!taken && (flags & kUsb) && g_system.osWin2000OrLater) {
                    const auto usb = IsStorageDeviceBusTypeUSB(call.ctx, letter);
                    // A failed query gives up the letters gathered so far and returns 0 in place
                    // of a list.
                    if (!usb) return call.Return(0);
                    taken = *usb;
                }
                break;
            }
            case DRIVE_REMOTE: taken = flags & kRemote; break;
            case DRIVE_RAMDISK: taken = flags & kRamDisk; break;
        }
        if (taken) drives += {letter, ':', call.ctx.options.fileListDelimiter};
    }
    // Each drive was added with a delimiter behind it, and the last one goes here.
    if (!drives.empty()) drives.pop_back();
    return call.Return(std::string_view(drives));
}

// The free or total bytes of one item; nothing for an item that names no ready drive or root.
std::optional<uint64_t> DiskSpace(Context& ctx, std::string_view item, bool total) {
    std::string root;
    if (item.size() > kLongestDiskItem) return ctx.Fail(Error::DiskExistBadDisk), std::nullopt;
    if (item.starts_with('\\')) {
        root = WithTrailingBackslash(std::string(item));
        if (root.size() > kLongestNetworkRoot) return std::nullopt;
    } else {
        const auto exists = DiskExist(ctx, item);
        // The two ways to get nothing differ for the caller: a malformed item leaves the error of
        // DiskExist, which stops the sum, while an absent or unready drive leaves none and is
        // skipped.
        if (!exists || !*exists || !DriveIsReady(item[0])) return std::nullopt;
        root = RootOf(item[0]);
    }
    QuietSystemErrors quiet;
    if (g_system.os9xFamily) {
        using Extended = BOOL(WINAPI*)(const char*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);
        ULARGE_INTEGER available, size, free;
        // On Windows 9x the plain query below caps its figures for large disks. The extended one
        // is looked up at run time since the earliest of those systems lack it; without it, or
        // when it fails, the plain query answers.
        const auto extended = FindProc<Extended>(GetModuleHandleA("KERNEL32.DLL"), "GetDiskFreeSpaceExA");
        if (extended && extended(root.c_str(), &available, &size, &free)) return total ? size.QuadPart : free.QuadPart;
    }
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return std::nullopt;
    // Widening the first factor makes the whole product 64-bit: 64 sectors of 512 bytes in
    // 16777216 clusters are 549755813888 bytes, far beyond 32 bits.
    return uint64_t{sectorsPerCluster} * bytesPerSector * (total ? clusters : freeClusters);
}

// One walk over the list serves both built-ins; Total picks the size of each drive instead of its
// free space.
template <bool Total>
bool DiskFreeOrSize(Call& call) {
    const CStr list = call.Str(1);
    const char delimiter = call.ctx.options.fileListDelimiter;
    ByteTotal sum;
    // For "C:|D:" the items start at 0 and 3, and the next start of 6 lies behind the length of 5
    // and ends the loop.
    for (size_t at = 0; at <= list.size();) {
        size_t end = at;
        // Steps by whole characters, because the second byte of a double-byte character can have
        // the value of a delimiter.
        while (end < list.size() && list[end] != delimiter && list[end] != '\t' && list[end] != '|')
            end += CharSize(list, end);
        const std::string_view item = list.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        const auto space = DiskSpace(call.ctx, item, Total);
        // Tested after each item, since an empty result alone does not tell an error from a
        // skipped drive.
        if (call.ctx.Failed()) return false;
        if (space) sum.Add(*space);
    }
    return ReturnByteTotal(call, sum, call.Int(2));
}

bool DiskInfo(Call& call) {
    const CStr drive = call.Str(1);
    const auto exists = DiskExist(call.ctx, drive);
    // Drops the error of DiskExist so that a malformed drive is reported under this built-in's own
    // code.
    call.ctx.ClearError();
    if (!exists || !*exists || !DriveIsReady(drive[0])) return call.Fail(Error::DiskInfoBadDrive);
    const auto numbers = DriveInfo(RootOf(drive[0]).c_str());
    if (!numbers) return call.Fail(Error::DiskInfoFailed);
    const int32_t request = call.Int(2);
    // The position is the request number less one: request 3 gives the free clusters.
    const DWORD answers[] = {numbers->sectorsPerCluster, numbers->bytesPerSector, numbers->freeClusters,
                             numbers->totalClusters};
    if (request < 1 || request > 4) return call.Fail(Error::DiskInfoBadRequest);
    return call.Return(answers[request - 1]);
}

bool DiskVolInfo(Call& call) {
    std::string root(call.Str(1));
    // Only a root given with its backslash is probed for readiness, and only when it starts with a
    // letter; a share starts with a backslash and goes straight to the query. Other names get the
    // backslash that the query requires.
    if (LastChar(root) == '\\') {
        const char letter = root.empty() ? 0 : ToUpper(root[0]);
        if (letter >= 'A' && letter <= 'Z' && !DriveIsReady(letter)) return call.Fail(Error::DiskVolInfoBadRoot);
    } else {
        root += '\\';
    }
    char name[MAX_PATH + 1] = "", system[MAX_PATH + 1] = "";
    DWORD serial = 0, longest = 0, flags = 0;
    QuietSystemErrors quiet;
    if (!GetVolumeInformationA(root.c_str(), name, sizeof name, &serial, &longest, &flags, system, sizeof system)) {
        // Fetched once, before the reporting call could change it, since it also decides between
        // the two errors below.
        const DWORD code = GetLastError();
        ReportApiError(call.ctx, code, "GetVolumeInformation", true);
        const bool badRoot = code == ERROR_INVALID_DATA || code == ERROR_BAD_NETPATH || code == ERROR_BAD_PATHNAME;
        return call.Fail(badRoot ? Error::DiskVolInfoBadRoot : Error::DiskVolInfoFailed);
    }
    // In the order of requests 6 to 11: request 8 reads index 2, whether names are stored in
    // Unicode.
    constexpr DWORD kFlagOfRequest[] = {FILE_CASE_PRESERVED_NAMES, FILE_CASE_SENSITIVE_SEARCH,
                                        FILE_UNICODE_ON_DISK,      FILE_PERSISTENT_ACLS,
                                        FILE_FILE_COMPRESSION,     FILE_VOLUME_IS_COMPRESSED};
    switch (const int32_t request = call.Int(2)) {
        case 1: return call.Return(std::string_view(name));
        case 2: return call.Return(std::string_view(system));
        // The two halves of the serial number in hexadecimal: 0x1234ABCD gives "1234-ABCD".
        case 3: return call.Return(std::string_view(Format("%04lX-%04lX", serial >> 16, serial & 0xFFFF)));
        case 4: return call.Return(serial);
        case 5: return call.Return(longest);
        default:
            // The range has to be settled before the request is used as an index.
            if (request < 6 || request > 11) return call.Fail(Error::DiskVolInfoBadRequest);
            return call.Return((flags & kFlagOfRequest[request - 6]) != 0);
    }
}

}  // namespace

extern const BuiltinTable kDiskBuiltins = {
    {Keyword::DiskExist, DiskExistBuiltin},
    {Keyword::DiskFree, DiskFreeOrSize<false>},
    {Keyword::DiskInfo, DiskInfo},
    {Keyword::DiskScan, DiskScan},
    {Keyword::DiskSize, DiskFreeOrSize<true>},
    {Keyword::DiskVolInfo, DiskVolInfo},
};

}  // namespace tav
