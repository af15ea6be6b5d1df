// Stand-ins for the file-list walk, the file-name matching, the two file sizes and the file-time text, which belong to
// the file-list and file-attribute families. They do the least that the listings, sizes and directory built-ins need,
// and go when those families arrive: the names and meanings are theirs.
#pragma once

#include <functional>

#include "engine/context.h"

namespace tav {

// A plain name only, without "*" and "?"; 3322 for one that has them.
inline constexpr uint32_t kPlainNamesOnly = 0x8000;

// Gets each file's full path; false stops the walk.
using FileWorker = std::function<bool(const std::wstring& path)>;

// Splits the list at the file-list delimiter, tab and "|", and calls the worker for every file that each item names.
// A plain name goes to the worker whether it exists or not, unless `missingOk` skips a missing one. The matches of a
// pattern are all collected before the first worker runs, so that a worker never meets its own output. Gives 1 when
// every item was walked, 0 when the walk stopped (with an error, or a worker's false) or the list was empty.
bool ForEachFileInList(Context& ctx, std::wstring_view list, uint32_t flags, bool missingOk, const FileWorker& worker);

// Whether every name that the system finds for the specification matches it ("*.*", ".*").
bool IsMatchAllSpecW(std::wstring_view spec);

// Whether a found name matches the specification's last component under the context's match mode.
bool MatchFileSpecW(Context& ctx, std::wstring_view name, std::wstring_view spec);

// The size of a file as its directory entry tells it, locked files too; nothing when it is not found.
std::optional<uint64_t> FindFileSizeW(std::wstring_view path);
// The size of a file that can be opened for reading; nothing when it cannot.
std::optional<uint64_t> OpenedFileSizeW(std::wstring_view path);

// The local time of a file time as a YmdHms text, with four or two year digits.
std::string FileTimeToYmdHms(Context& ctx, const FILETIME& time);

}  // namespace tav
