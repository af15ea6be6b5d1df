// The current directory and drive, and the existence and creation of directories. Windows keeps one current
// directory for the process and remembers the directory of every other drive in an environment variable ("=C:");
// every change made here updates that variable, and what has to change drive on the way restores the directory.
#pragma once

#include "engine/context.h"

namespace tav {

// Makes the drive of a leading "X:" current first. 1031, or the drive's error, when it fails; the current directory
// is then as it was.
template <class Char>
bool DirChange(Context& ctx, TextView<Char> path);

// Makes the drive current at the directory Windows remembers for it: 3026 for what is no letter, 1028 when the drive
// is not ready.
template <class Char>
bool LogDisk(Context& ctx, Char letter);

// Whether a medium answers, without the system's "no disk" box.
template <class Char>
bool DriveIsReady(Char letter);

// Drive and share roots count.
template <class Char>
bool DirExist(Context& ctx, TextView<Char> path);

// Makes every missing level of a full path; false with a recorded system error when one cannot be made.
bool DirCreate(Context& ctx, std::wstring_view path);

// Bytes per cluster of the drive the path is on; 0 for a network path or when the drive does not say.
uint32_t GetClusterSizeW(std::wstring_view path);

}  // namespace tav
