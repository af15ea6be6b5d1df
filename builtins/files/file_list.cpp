/*
 * Turns a list of names and patterns into calls of a worker, one for each file. ForEachFileInList
 * cuts the list into items; ExpandFileItem hands on a plain name directly, or has FindMatches
 * search the directory and filter the names through MatchFilePattern. WalkList wraps the walk for
 * builtins that answer 1 or 0. False can mean a stopped walk or an error, and the context's error
 * state tells the two apart.
 */
#include "builtins/files/file_list.h"

#include <vector>

#include "base/handles.h"

namespace tav {
namespace {

constexpr size_t kLongestItem = 32765;

// A double-byte character matches only itself: its trail byte may look like a letter of another case.
template <class Char>
bool SameChar(TextView<Char> text, size_t t, TextView<Char> pattern, size_t p) {
    // Sizes are compared first, so a single-byte character is not taken for half of a double-byte
    // one. Case is ignored for single units alone.
    const size_t size = CharSize(text, t);
    if (size != CharSize(pattern, p)) return false;
    if (size == 1) return ToUpper(text[t]) == ToUpper(pattern[p]);
    return text.substr(t, size) == pattern.substr(p, size);
}

// The whole text against the whole pattern, without regard to case; "*" takes any run, "?" one character.
template <class Char>
bool WildMatch(TextView<Char> text, TextView<Char> pattern) {
    size_t t = 0, p = 0;
    // Remembering the latest star is enough: whatever an earlier star could still take, the later
    // one can take as well.
    size_t starAt = kNotFound, resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t += CharSize(text, t);
        } else if (p < pattern.size() && SameChar(text, t, pattern, p)) {
            t += CharSize(text, t);
            p += CharSize(pattern, p);
        } else if (starAt != kNotFound) {
            // The star takes one more character and the rest is tried again. "abab" against "*ab"
            // first matches "ab" at 0, has text left over, falls back to 1, then to 2, and there
            // reaches the end.
            p = starAt + 1;
            resumeAt += CharSize(text, resumeAt);
            t = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match nothing, so "a" passes "a**"; anything else left over fails.
    return p == pattern.size();
}

template <class Char>
bool PartMatches(TextView<Char> part, TextView<Char> pattern) {
    // An empty part passes whatever its pattern is, which lets "readme" through "*.*". A part with
    // text fails against an empty pattern.
    if (part.empty()) return true;
    return !pattern.empty() && WildMatch(part, pattern);
}

template <class Char>
bool ShellMatch(TextView<Char> name, TextView<Char> pattern, bool& answered) {
    using Match = BOOL(WINAPI*)(const Char*, const Char*);
    const Library shell = LoadSystemLibrary(L"shlwapi.dll");
    const auto match = FindProc<Match>(shell.get(), kIsWide<Char> ? "PathMatchSpecW" : "PathMatchSpecA");
    // Tells "no match" from "the shell function is not there", in which case the caller uses its
    // own rule.
    answered = match != nullptr;
    // The copies supply the terminating null that a view need not have.
    return answered && match(Text<Char>(name).c_str(), Text<Char>(pattern).c_str());
}

// The names a pattern finds, directories left out, in the order the file system gives them.
std::optional<std::vector<std::wstring>> FindMatches(Context& ctx, const std::wstring& item, bool& foundAny) {
    const std::wstring_view lastComponent = FileNameOf(item);
    const bool takesAll = ctx.options.fileMatchMode == 1 || IsMatchAllPattern(lastComponent);
    const auto usable = UsablePath(ctx, item);
    if (!usable) return std::nullopt;
    WIN32_FIND_DATAW found;
    std::vector<std::wstring> names;
    QuietSystemErrors quiet;
    const FindHandle search(FindFirstFileW(usable->c_str(), &found));
    // Set before filtering: a pattern that meets nothing but directories gives an empty list with
    // `foundAny` true, and that is no error.
    foundAny = bool(search);
    if (!search) return names;
    do {
        // In a do-while loop `continue` goes to the condition, so the search still moves on.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring_view name = found.cFileName;
        if (takesAll || MatchFilePattern<wchar_t>(ctx, name, lastComponent)) names.emplace_back(name);
    } while (FindNextFileW(search.get(), &found));
    // Must come directly after the failed FindNextFileW. Anything but the normal end discards the
    // names collected so far.
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
        ReportSystemError(ctx, error, "FindNextFile");
        ctx.Fail(Error::FileListNoMatch);
        return std::nullopt;
    }
    return names;
}

// The drive and directory of the item, with the backslash that found names go behind. A bare "X:" stays bare: the
// system lists the drive's current directory for "X:*.txt", not its root.
std::wstring DirectoryPrefix(const std::wstring& item) {
    // A drive path loses its long-path prefix before it is split; other prefixed forms are split
    // as they stand.
    const auto parts = SplitPath<wchar_t>(PrefixTypeOf(item) == PrefixType::Drive ? WithoutPrefix(item) : item);
    std::wstring prefix = std::wstring(parts.drive) + std::wstring(parts.directory);
    if (!prefix.empty() && prefix.back() != '\\' && !parts.directory.empty()) prefix += '\\';
    return prefix;
}

bool ExpandFileItem(Context& ctx, const std::wstring& item, Wildcards wildcards, Missing missing,
                    const FileWorker& worker) {
    // The long-path prefix itself contains a "?", so it must be taken off before looking for
    // wildcards.
    if (!HasWildcard(WithoutPrefix(item))) {
        const std::wstring full = HasLongPrefix(item) ? item : ExpandFullPath<wchar_t>(item);
        const bool exists = FileExists(full) != Presence::Absent;
        if (!exists && missing == Missing::IsSkipped) return true;
        return worker(full) || exists;
    }
    if (wildcards == Wildcards::Refused) return ctx.Fail(Error::WildcardsNotAllowed);
    const std::wstring prefix = DirectoryPrefix(item);
    bool foundAny = false;
    const auto names = FindMatches(ctx, item, foundAny);
    if (!names) return false;
    if (!foundAny) return missing == Missing::IsSkipped || ctx.Fail(Error::FileListNoMatch);
    for (const std::wstring& name : *names) {
        const std::wstring path = prefix + name;
        const std::wstring full = HasLongPrefix(path) ? path : ExpandFullPath<wchar_t>(path);
        if (full.size() >= kLongestPath) return ctx.Fail(Error::PathTooLong);
        // Unlike an existing plain name, a file found by a pattern ends the whole walk when its
        // worker says false.
        if (!worker(full)) return false;
    }
    return true;
}

}  // namespace

bool IsFileListDelimiter(const Context& ctx, wchar_t c) {
    return c == ctx.options.fileListDelimiterW || c == '\t' || c == '|';
}

std::optional<std::wstring> UsablePath(Context& ctx, std::wstring_view path, size_t limit) {
    auto usable = SystemPath(path, limit);
    if (!usable) ctx.Fail(Error::PathTooLong);
    return usable;
}

bool ForEachFileInList(Context& ctx, std::wstring_view list, Wildcards wildcards, Missing missing,
                       const FileWorker& worker) {
    // Runs of delimiters count as one, so "a.txt||b.txt" has two items and no empty one between
    // them.
    size_t at = 0;
    const auto skipDelimiters = [&] {
        while (at < list.size() && IsFileListDelimiter(ctx, list[at])) ++at;
    };
    skipDelimiters();
    if (at == list.size()) return false;
    while (at < list.size()) {
        size_t end = at;
        while (end < list.size() && !IsFileListDelimiter(ctx, list[end])) ++end;
        // An item of 32765 characters still passes. The check comes item by item, so the workers
        // of earlier items have already run when it fails.
        if (end - at > kLongestItem) return ctx.Fail(Error::UnrecognizableItem);
        // The item as written: the long-path prefix is added only to the full form, where the system needs it,
        // since behind it a ".." would be taken literally.
        if (!ExpandFileItem(ctx, std::wstring(list.substr(at, end - at)), wildcards, missing, worker)) return false;
        at = end;
        skipDelimiters();
    }
    return true;
}

bool WalkList(Call& call, std::wstring_view list, Missing missing, const FileWorker& one, Wildcards wildcards) {
    // The result of the walk alone is not enough: in "a.txt|b.txt" with both files present, a
    // failure on the first still lets the second run and the walk end true. This flag keeps the
    // failure, and the answer is 0.
    bool allWell = true;
    const bool walked = ForEachFileInList(call.ctx, list, wildcards, missing, [&](const std::wstring& path) {
        if (one(path)) return true;
        allWell = false;
        return false;
    });
    // After an error no answer is set; a worker that fails without one leads to the 0 below.
    if (call.ctx.Failed()) return false;
    return call.Return(walked && allWell);
}

template <class Char>
bool IsMatchAllPattern(TextView<Char> pattern) {
    const auto parts = SplitPath(pattern);
    // An empty name counts as well, unless the pattern ends in a dot: ".*" takes all, "." does
    // not.
    return (parts.name == TAV_TEXT("*") && parts.extension == TAV_TEXT("*")) ||
           (parts.name.empty() && LastChar(pattern) != '.');
}

template <class Char>
bool MatchFilePattern(const Context& ctx, TextView<Char> name, TextView<Char> pattern) {
    pattern = pattern.substr(LastPathSep(pattern) + 1);
    if (ctx.options.fileMatchMode == 2) {
        bool answered = false;
        const bool matches = ShellMatch(name, pattern, answered);
        // Without the shell function, mode 2 goes on with the rule of mode 0.
        if (answered) return matches;
    }
    // A pattern without wildcards passes any name; the choice is then left to the search that
    // found it.
    if (!HasWildcard(pattern)) return true;
    const auto nameParts = SplitPath(name);
    const auto patternParts = SplitPath(pattern);
    return PartMatches(nameParts.name, patternParts.name) && PartMatches(nameParts.extension, patternParts.extension);
}

// The templates are defined in this source file, so other files can link to them only for the
// character types instantiated here.
template bool IsMatchAllPattern(std::string_view);
template bool IsMatchAllPattern(std::wstring_view);
template bool MatchFilePattern(const Context&, std::string_view, std::string_view);
template bool MatchFilePattern(const Context&, std::wstring_view, std::wstring_view);

}  // namespace tav
