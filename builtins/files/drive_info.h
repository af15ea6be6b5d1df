// The four numbers of a drive's free space, as GetDiskFreeSpace gives them. The 9x family from the second Windows 95
// on has the exact figures of large FAT32 drives only through the VWIN32 device.
#pragma once

#include <optional>

#include "base/win32.h"

namespace tav {

struct DriveNumbers {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
};

// Nothing when the root does not answer. `root` is "X:\".
std::optional<DriveNumbers> DriveInfo(const char* root);
std::optional<DriveNumbers> DriveInfo(const wchar_t* root);

}  // namespace tav
