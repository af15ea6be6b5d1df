// The times of files: reading the one that the context's time selector names, comparing two files by it, and the
// texts that show it.
#pragma once

#include "engine/context.h"

namespace tav {

struct FileTimeInfo {
    FILETIME time;      // as the file system keeps it (UTC)
    SYSTEMTIME local;   // wYear 0 when it could not be had
    WORD dosDate = 33;  // 1 January 1980 when it could not be had
    WORD dosTime = 0;
    uint64_t size = 0;
};

// The chosen time of an existing file or directory; nothing when it is not found.
std::optional<FileTimeInfo> GetFileTimeInfo(Context& ctx, std::wstring_view path);

// 1 when the first file is newer than the second or of the same age (to the millisecond), 0 when older;
// -1 when the first is missing, -2 when the second is.
int FileIsNewer(Context& ctx, std::wstring_view first, std::wstring_view second);

// The date and time in the user's short form, and with `withSize` the size in bytes. Nothing, with 1125, for a
// missing file.
std::optional<std::string> FileDateTimeText(Context& ctx, std::wstring_view path, bool withSize);

// Local time as YmdHms text, with a two-digit year while four-digit years are off.
std::string FileTimeToYmdHms(const Context& ctx, const FILETIME& time);

}  // namespace tav
