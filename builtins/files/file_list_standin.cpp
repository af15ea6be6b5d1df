/*
 * Walks a delimited list of file names and patterns with a flag word and a missing-file switch,
 * and adds helpers for file size and time text. ForEachFileInList cuts out the items and
 * ExpandFileSpec resolves each: a plain name goes straight to the worker, a pattern is searched,
 * filtered by MatchFileSpecW and collected before any worker sees a result. The size and time
 * helpers stand apart from the walk and report failure by an empty optional or a default date.
 */
#include "builtins/files/file_list_standin.h"

#include <vector>

#include "base/file_io.h"
#include "base/handles.h"
#include "base/paths.h"

namespace tav {
namespace {

bool IsListDelimiter(const Context& ctx, wchar_t c) {
    return c == ctx.options.fileListDelimiterW || c == '\t' || c == '|';
}

bool HasWildcard(std::wstring_view spec) { return spec.find_first_of(L"*?") != std::wstring_view::npos; }

// A whole-text wildcard match without regard to case, with backtracking so that "*a" finds "banana".
bool WildMatch(std::wstring_view text, std::wstring_view pattern) {
    size_t t = 0, p = 0, starP = kNotFound, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || ToUpper(pattern[p]) == ToUpper(text[t]))) {
            ++t, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++, starT = t;
        } else if (starP != kNotFound) {
            // Gives the latest star one more character and retries behind it. "axbxc" against
            // "a*c" meets the star at 1, fails at 1, 2 and 3, and matches the "c" at 4.
            p = starP + 1, t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Splits at the last dot, which neither half keeps: "a.tar.gz" gives "a.tar" and "gz", ".txt" an
// empty name. Both halves are views, so the text behind `name` must outlive them.
std::pair<std::wstring_view, std::wstring_view> NameAndExtension(std::wstring_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::wstring_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool MatchPart(std::wstring_view part, std::wstring_view pattern) {
    // A name without an extension passes any extension pattern; the reverse, an extension against
    // none, fails.
    if (part.empty()) return true;
    return !pattern.empty() && WildMatch(part, pattern);
}

bool Exists(const std::wstring& path) {
    QuietSystemErrors quiet;
    const auto usable = LongPath(path);
    // Directories count as existing too. A path that LongPath cannot convert counts as absent.
    return usable && GetFileAttributesW(usable->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ExpandFileSpec(Context& ctx, const std::wstring& spec, uint32_t flags, bool missingOk, const FileWorker& worker) {
    if (!HasWildcard(spec)) {
        const std::wstring full = spec.starts_with(L"\\\\?\\") ? spec : ExpandFullPath<wchar_t>(spec);
        const bool exists = Exists(full);
        if (!exists && missingOk) return true;
        // A worker's false is overruled for a file that exists, so the walk goes on to the next
        // item; for a missing one it ends the walk.
        return worker(full) || exists;
    }
    if (flags & kPlainNamesOnly) return ctx.Fail(Error::WildcardsNotAllowed);

    std::wstring prefix(DirectoryOf(spec));
    const auto usable = LongPath(spec);
    if (!usable) return ctx.Fail(Error::PathTooLong);
    const bool matchesAll = IsMatchAllSpecW(spec);
    std::vector<std::wstring> found;
    {
        // The block closes the search handle and ends the quiet error mode before the first worker
        // runs, so workers do not act on a directory that is still being searched.
        WIN32_FIND_DATAW data;
        QuietSystemErrors quiet;
        const FindHandle search(FindFirstFileW(usable->c_str(), &data));
        // Any failure to start the search counts as no match, whatever its cause.
        if (!search) return missingOk || ctx.Fail(Error::FileListNoMatch);
        do {
            // `continue` still runs FindNextFileW in the loop condition.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (matchesAll || ctx.options.fileMatchMode == 1 || MatchFileSpecW(ctx, data.cFileName, spec))
                found.push_back(prefix + data.cFileName);
        } while (FindNextFileW(search.get(), &data));
        // The end of the search and a real failure both stop the loop; the last error alone tells
        // them apart, so nothing may come between.
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            ReportSystemError(ctx, GetLastError(), "FindNextFile");
            return ctx.Fail(Error::FileListNoMatch);
        }
    }
    for (const std::wstring& path : found) {
        if (!worker(path.starts_with(L"\\\\?\\") ? path : ExpandFullPath<wchar_t>(path))) return false;
    }
    return true;
}

}  // namespace

bool ForEachFileInList(Context& ctx, std::wstring_view list, uint32_t flags, bool missingOk, const FileWorker& worker) {
    size_t at = 0;
    const auto skipDelimiters = [&] {
        while (at < list.size() && IsListDelimiter(ctx, list[at])) ++at;
    };
    skipDelimiters();
    // A list of nothing but delimiters returns false without setting an error.
    if (at == list.size()) return false;
    while (at < list.size()) {
        size_t end = at;
        while (end < list.size() && !IsListDelimiter(ctx, list[end])) ++end;
        // The longest item accepted has 32765 characters.
        if (end - at >= 32766) return ctx.Fail(Error::UnrecognizableItem);
        if (!ExpandFileSpec(ctx, std::wstring(list.substr(at, end - at)), flags, missingOk, worker)) return false;
        at = end;
        skipDelimiters();
    }
    return true;
}

bool IsMatchAllSpecW(std::wstring_view spec) {
    // "*.*" and ".*" qualify. A lone "*" does not, as its extension is empty: under mode 0
    // MatchFileSpecW then passes just the names without an extension.
    const auto [name, extension] = NameAndExtension(FileNameOf(spec));
    return (name == L"*" && extension == L"*") || (name.empty() && !spec.ends_with('.'));
}

bool MatchFileSpecW(Context& ctx, std::wstring_view name, std::wstring_view spec) {
    // A copy, for the terminating null that PathMatchSpecW needs; the views taken from it below
    // stay valid until the return.
    const std::wstring pattern(FileNameOf(spec));
    if (ctx.options.fileMatchMode == 2) {
        const Library shlwapi(LoadLibraryW(L"SHLWAPI.DLL"));
        // When the function cannot be had, mode 2 falls through to the matching of name and
        // extension apart.
        if (const auto match = FindProc<BOOL(WINAPI*)(const wchar_t*, const wchar_t*)>(shlwapi.get(), "PathMatchSpecW"))
            return match(std::wstring(name).c_str(), pattern.c_str());
    }
    if (!HasWildcard(pattern)) return true;
    const auto [nameBase, nameExtension] = NameAndExtension(name);
    const auto [specBase, specExtension] = NameAndExtension(pattern);
    return MatchPart(nameBase, specBase) && MatchPart(nameExtension, specExtension);
}

std::optional<uint64_t> FindFileSizeW(std::wstring_view path) {
    const auto usable = LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    QuietSystemErrors quiet;
    if (!usable || !GetFileAttributesExW(usable->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high part of 1
    // and a low part of 5 give 4294967301.
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

std::optional<uint64_t> OpenedFileSizeW(std::wstring_view path) {
    const auto usable = LongPath(path);
    if (!usable) return std::nullopt;
    // Opens the file to ask its size, unlike FindFileSizeW. Sharing for writing as well lets this
    // work while another program has the file open for writing.
    const File file = File::OpenToRead(CWStr(*usable), FILE_SHARE_READ | FILE_SHARE_WRITE);
    return file ? file.Size() : std::nullopt;
}

std::string FileTimeToYmdHms(Context& ctx, const FILETIME& time) {
    FILETIME local;
    // The third field is the day of the week, so this is 1 January 1980, midnight.
    SYSTEMTIME parts{1980, 1, 0, 1, 0, 0, 0, 0};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts)) {
        WORD date, clock;
        // Set again because the failed conversion may have changed it; if the DOS route fails too,
        // this date is the answer.
        parts = {1980, 1, 0, 1, 0, 0, 0, 0};
        if (FileTimeToLocalFileTime(&time, &local) && FileTimeToDosDateTime(&local, &date, &clock)) {
            // DOS packs the year since 1980, month and day into 7, 4 and 5 bits, and the time into
            // 5, 6 and 5 with seconds halved. 23073 and 28079 unpack to 2025-01-01 and 13:45:30.
            parts.wYear = 1980 + (date >> 9), parts.wMonth = (date >> 5) & 15, parts.wDay = date & 31;
            parts.wHour = clock >> 11, parts.wMinute = (clock >> 5) & 63, parts.wSecond = (clock & 31) * 2;
        }
    }
    if (ctx.options.fourDigitYears)
        return Format("%04d:%02d:%02d:%02d:%02d:%02d", parts.wYear, parts.wMonth, parts.wDay, parts.wHour,
                      parts.wMinute, parts.wSecond);
    // The remainder keeps two digits of the year, so 2005 becomes "05".
    return Format("%02d:%02d:%02d:%02d:%02d:%02d", parts.wYear % 100, parts.wMonth, parts.wDay, parts.wHour,
                  parts.wMinute, parts.wSecond);
}

}  // namespace tav
