/*
 * Asks Windows for a drive's cluster figures and, on some 9x systems, replaces them with those of
 * a DOS service reached through a device. The wide overload makes its own query on NT and
 * otherwise hands over to the narrow one, which turns to the device once the plain query has
 * succeeded. A failure on the device path is not an error: the plain figures stand.
 */
#include "builtins/files/drive_info.h"

#include <string>

#include "base/handles.h"
#include "base/text.h"

namespace tav {
namespace {

constexpr DWORD kDosDriveInfo = 6;  // the VWIN32 control code for the INT 21h drive services
constexpr DWORD kGetExtFreeSpace = 0x7303;
constexpr DWORD kCarryFlag = 1;

#pragma pack(push, 1)
// The order of the fields is the device's own and must stay; one block serves as input and output.
struct DeviceRegisters {
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
};

// Packed, this takes 44 bytes, the count that goes out in ecx.
struct ExtendedFreeSpace {
    WORD size;
    WORD level;
    DWORD sectorsPerCluster;
    DWORD bytesPerSector;
    DWORD availableClusters;
    DWORD totalClusters;
    DWORD availablePhysicalSectors;
    DWORD totalPhysicalSectors;
    DWORD availableAllocationUnits;
    DWORD totalAllocationUnits;
    DWORD reserved[2];
};
#pragma pack(pop)

// What the VWIN32 device says, on the 9x systems that have it.
std::optional<DriveNumbers> Vwin32DriveInfo(std::string root) {
    if (!g_system.os9xFamily || g_system.osWin95First) return std::nullopt;
    const KernelHandle device(CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!device) return std::nullopt;
    ExtendedFreeSpace space{};
    DeviceRegisters registers{};
    registers.eax = kGetExtFreeSpace;
    // The registers carry bare 32-bit addresses, so `root` and `space` must outlive the call.
    registers.edx = static_cast<DWORD>(reinterpret_cast<uintptr_t>(root.c_str()));
    registers.edi = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&space));
    registers.ecx = sizeof space;
    // Carry goes in set, so a service that leaves the flags untouched reads as failed.
    registers.flags = kCarryFlag;
    DWORD returned = 0;
    if (!DeviceIoControl(device.get(), kDosDriveInfo, &registers, sizeof registers, &registers, sizeof registers,
                         &returned, nullptr) ||
        (registers.flags & kCarryFlag)) {
        return std::nullopt;
    }
    return DriveNumbers{space.sectorsPerCluster, space.bytesPerSector, space.availableClusters, space.totalClusters};
}

}  // namespace

std::optional<DriveNumbers> DriveInfo(const char* root) {
    QuietSystemErrors quiet;
    DriveNumbers numbers;
    if (!GetDiskFreeSpaceA(root, &numbers.sectorsPerCluster, &numbers.bytesPerSector, &numbers.freeClusters,
                           &numbers.totalClusters)) {
        return std::nullopt;
    }
    return Vwin32DriveInfo(root).value_or(numbers);
}

std::optional<DriveNumbers> DriveInfo(const wchar_t* root) {
    // The temporary narrow string lives until the inner call has returned.
    if (!g_system.osNtFamily) return DriveInfo(Narrow(root).c_str());
    QuietSystemErrors quiet;
    DriveNumbers numbers;
    if (!GetDiskFreeSpaceW(root, &numbers.sectorsPerCluster, &numbers.bytesPerSector, &numbers.freeClusters,
                           &numbers.totalClusters)) {
        return std::nullopt;
    }
    return numbers;
}

}  // namespace tav
