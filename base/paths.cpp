#include "base/paths.h"

#include <vector>

#include "base/handles.h"

namespace tav {
namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

template <class Char>
bool DriveHasRoot(Char letter) {
    const Char root[] = {ToUpper(letter), ':', '\\', 0};
    return TAV_AW(GetDriveType)(root) > DRIVE_NO_ROOT_DIR;
}

// Takes "." and ".." out of "X:\..."; nothing when a ".." would climb above the root.
template <class Char>
std::optional<Text<Char>> Normalize(TextView<Char> path) {
    Text<Char> result(path.substr(0, 2));
    std::vector<size_t> componentStarts;
    for (size_t start = 2, end; start < path.size(); start = end) {
        end = start + 1;
        while (end < path.size() && !IsSlash(path[end])) end += CharSize(path, end);
        const auto name = path.substr(start + 1, end - start - 1);
        if (name == TAV_TEXT("..")) {
            if (componentStarts.empty()) return std::nullopt;
            result.resize(componentStarts.back());
            componentStarts.pop_back();
        } else if (name != TAV_TEXT(".")) {
            componentStarts.push_back(result.size());
            result += path.substr(start, end - start);
        }
    }
    if (result.size() == 2) result += '\\';
    return result;
}

template <class Char>
Text<Char> ExpandOnShare(TextView<Char> path, Text<Char> current) {
    current = WithTrailingBackslash(std::move(current));
    if (path[0] != '\\') return current.append(path);
    const size_t serverEnd = FindChar(current, '\\', 2);
    const size_t shareEnd = serverEnd == kNotFound ? kNotFound : FindChar(current, '\\', serverEnd + 1);
    return shareEnd == kNotFound ? Text<Char>(path) : current.substr(0, shareEnd).append(path);
}

// An entry that exists but refuses us counts.
template <class Char>
bool Exists(const Text<Char>& path) {
    QuietSystemErrors quiet;
    const auto usable = SystemPath(ToWidth<wchar_t>(path));
    if (!usable) return false;
    const DWORD attributes =
        g_system.osNtFamily ? GetFileAttributesW(usable->c_str()) : GetFileAttributesA(ToWidth<char>(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return true;
    return GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION;
}

template <class Char>
std::optional<Text<Char>> SearchElsewhere(const Text<Char>& name) {
    const Text<Char> directories = EnvironmentValue(TAV_TEXT("PATH"));
    for (size_t start = 0, end; start < directories.size(); start = end + 1) {
        end = std::min(directories.find(';', start), directories.size());
        Text<Char> directory = directories.substr(start, end - start);
        std::erase(directory, '"');
        if (directory.empty()) continue;
        const Text<Char> candidate = WithTrailingBackslash(directory) + name;
        if (Exists(candidate)) return ExpandFullPath<Char>(candidate);
    }
    const Text<Char> found = AskText<Char>([&](Char* buffer, DWORD size) {
        return TAV_AW(SearchPath)(nullptr, name.c_str(), nullptr, size, buffer, nullptr);
    });
    return found.empty() ? std::nullopt : std::optional(found);
}

}  // namespace

template <class Char>
PathParts<Char> SplitPath(TextView<Char> path) {
    PathParts<Char> parts;
    parts.drive = path.substr(0, HasDrive(path) ? 2 : 0);
    path.remove_prefix(parts.drive.size());
    parts.directory = path.substr(0, LastSlash(path) + 1);
    path.remove_prefix(parts.directory.size());
    const size_t dot = FindLastChar(path, '.');
    parts.name = path.substr(0, dot);
    parts.extension = path.substr(dot == kNotFound ? path.size() : dot + 1);
    return parts;
}

template <class Char>
Text<Char> MyGetCurrentDirectory() {
    return AskText<Char>([](Char* buffer, DWORD size) { return TAV_AW(GetCurrentDirectory)(size, buffer); });
}

void RememberDriveDirectory() {
    const auto remember = []<class Char>(const Text<Char>& current) {
        const Char name[] = {'=', ToUpper(current[0]), ':', 0};
        TAV_AW(SetEnvironmentVariable)(name, current.c_str());
    };
    g_system.osNtFamily ? remember(MyGetCurrentDirectory<wchar_t>()) : remember(MyGetCurrentDirectory<char>());
}

template <class Char>
Text<Char> GetDriveDir(Char letter) {
    Text<Char> directory = MyGetCurrentDirectory<Char>();
    if (directory[0] != '\\' && ToUpper(directory[0]) == ToUpper(letter)) return directory;
    const Char name[] = {'=', ToUpper(letter), ':', 0};
    directory = EnvironmentValue(name);
    return directory.empty() ? Text<Char>{letter, ':'} : directory;
}

template <class Char>
Text<Char> ExpandFullPath(TextView<Char> path) {
    const Text<Char> unchanged(path);
    if (path.empty() || IsNetworkPath(path)) return unchanged;
    Char letter = path[0];
    if (HasDrive(path)) {
        if (!DriveHasRoot(letter)) return unchanged;
        path.remove_prefix(2);
    } else {
        const Text<Char> current = MyGetCurrentDirectory<Char>();
        if (IsNetworkPath(current)) return ExpandOnShare(path, current);
        letter = current[0];
    }

    Text<Char> full{letter, ':'};
    if (path.empty() || !IsSlash(path[0])) {
        const Text<Char> directory = GetDriveDir(letter);
        if (!HasDrive(directory)) return unchanged;
        full += directory.substr(2);
        if (!path.empty()) full = WithTrailingBackslash(std::move(full));
    }
    return Normalize<Char>(full.append(path)).value_or(unchanged);
}

std::optional<std::wstring> SystemPath(std::wstring_view path, size_t limit) {
    if (path.starts_with(kDevicePrefix)) return std::wstring(path);
    if (HasLongPrefix(path)) {
        // Behind the prefix Windows takes every character literally.
        const std::wstring_view rest = WithoutPrefix(path);
        const bool drivePath = PrefixTypeOf(path) == PrefixType::Network || IsAbsolutePath(rest);
        if (!drivePath || FindChar(rest, L'/') != kNotFound) return std::nullopt;
        if (path.size() > kLongestPath) return std::nullopt;
        for (size_t start = 0; start <= rest.size();) {
            const size_t end = std::min(rest.find(L'\\', start), rest.size());
            const std::wstring_view component = rest.substr(start, end - start);
            if (component == L"." || component == L"..") return std::nullopt;
            start = end + 1;
        }
        return std::wstring(path);
    }
    const bool fits = path.size() + 1 <= limit && path.size() < MAX_PATH;
    if (fits && IsAbsolutePath(path)) return std::wstring(path);
    // A short relative name may still grow long against a long current directory.
    const std::wstring full = ExpandFullPath(path);
    if (fits && full.size() + 1 <= limit && full.size() < MAX_PATH) return std::wstring(path);
    LongPath usable;
    if (!usable.Append(full, limit)) return std::nullopt;
    return usable.text();
}

template <class Char>
std::optional<Text<Char>> LocateFile(TextView<Char> name) {
    if (Trim(name).empty()) return std::nullopt;
    const Text<Char> full = ExpandFullPath(name);
    if (Exists(full)) return full;
    return LastPathSep(name) == kNotFound ? SearchElsewhere(Text<Char>(name)) : std::nullopt;
}

bool DirCreateA(std::string_view path) {
    const std::string directory(path);
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return attributes & FILE_ATTRIBUTE_DIRECTORY;
    const size_t slash = LastSlash(path);
    if (slash != kNotFound && slash > 0) DirCreateA(path.substr(0, slash));
    return CreateDirectoryA(directory.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// Opens for reading as FileOpen does, to tell a file that another process holds from one that is free.
Presence OpenTest(const std::wstring& path, Presence otherFailure) {
    QuietSystemErrors quiet;
    const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return Presence::Present;
    return GetLastError() == ERROR_SHARING_VIOLATION ? Presence::Locked : otherFailure;
}

template <class Char>
bool IsDirectoryEntry(const Text<Char>& path) {
    TAV_AW_TYPE(WIN32_FIND_DATA) found;
    QuietSystemErrors quiet;
    const FindHandle search(TAV_AW(FindFirstFile)(path.c_str(), &found));
    return search && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The root of a share is no entry of its own, but it can be listed.
template <class Char>
bool HasEntries(Text<Char> directory) {
    TAV_AW_TYPE(WIN32_FIND_DATA) found;
    QuietSystemErrors quiet;
    directory += TAV_TEXT("\\*.*");
    return bool(FindHandle(TAV_AW(FindFirstFile)(directory.c_str(), &found)));
}

// The last two characters are backslashes (a trail byte that looks like one does not count).
template <class Char>
bool EndsInTwoBackslashes(TextView<Char> text) {
    return LastChar(text) == '\\' && LastChar(text.substr(0, text.size() - 1)) == '\\';
}

bool PrefixedDirExists(std::wstring_view path) {
    std::wstring text(path);
    if (HasWildcard(WithoutPrefix(text))) return false;
    if (PrefixTypeOf(text) == PrefixType::Network) return IsDirectoryEntry(text) || HasEntries(text);
    const std::wstring_view rest = WithoutPrefix(text);
    if (rest.size() <= 3 && HasDrive(rest) && (rest.size() == 2 || IsSlash(rest[2]))) return DriveHasRoot(rest[0]);
    if (text.size() > 5 && IsSlash(text.back())) text.pop_back();
    return IsDirectoryEntry(text);
}

}  // namespace

Presence PathAccess(std::wstring_view path, bool lockTest) {
    const std::wstring text(path);
    {
        QuietSystemErrors quiet;
        if (GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_ACCESS_DENIED &&
            GetLastError() != ERROR_SHARING_VIOLATION)
            return Presence::Absent;
    }
    return lockTest ? OpenTest(text, Presence::Present) : Presence::Present;
}

template <class Char>
Presence LocateFileOpenable(TextView<Char> name, Text<Char>* fullPath) {
    const auto found = LocateFile(name);
    if (!found) return Presence::Absent;
    const auto usable = SystemPath(ToWidth<wchar_t>(*found));
    const Presence presence = usable ? OpenTest(*usable, Presence::Absent) : Presence::Absent;
    if (presence != Presence::Absent && fullPath) *fullPath = *found;
    return presence;
}

Presence FileExists(std::wstring_view path, bool lockTest) {
    if (HasLongPrefix(path)) return PathAccess(path, lockTest);
    if (lockTest) return LocateFileOpenable<wchar_t>(path);
    return LocateFile(path) ? Presence::Present : Presence::Absent;
}

namespace {

// The narrow twin takes the same steps with the narrow calls, and knows no long-path prefix.
template <class Char>
bool DirExistsOf(TextView<Char> path) {
    if constexpr (kIsWide<Char>) {
        if (HasLongPrefix(path)) return PrefixedDirExists(path);
    }
    if (path.empty() || HasWildcard(path)) return false;
    if (EndsInTwoBackslashes(path)) return false;
    const bool network = IsNetworkPath(path);
    Text<Char> full = ExpandFullPath(path);
    const size_t root = HasDrive(full) ? 3 : (!full.empty() && full[0] == '\\') ? 1 : 0;
    if (full.size() > root + 1 && IsSlash(LastChar(full))) full.pop_back();
    const Text<Char> current = MyGetCurrentDirectory<Char>();
    if (full == TAV_TEXT(".")) return true;
    if (full == TAV_TEXT("\\")) return !current.empty() && DriveHasRoot(current[0]);
    if (full == TAV_TEXT("..")) return current.size() > 3;
    if (full.size() == 3 && HasDrive(full) && IsSlash(full[2])) return DriveHasRoot(full[0]);
    if constexpr (kIsWide<Char>) {
        const auto usable = SystemPath(full);
        if (!usable) return false;
        full = *usable;
    }
    return IsDirectoryEntry(full) || (network && HasEntries(full));
}

}  // namespace

bool DirExists(std::wstring_view path) { return DirExistsOf(path); }
bool DirExists(std::string_view path) { return DirExistsOf(path); }

namespace {

// The name of an entry as the directory lists it.
template <class Char>
std::optional<Text<Char>> ListedName(const Text<Char>& path) {
    Text<Char> usable = path;
    if constexpr (kIsWide<Char>) {
        const auto system = SystemPath(path);
        if (!system) return std::nullopt;
        usable = *system;
    }
    TAV_AW_TYPE(WIN32_FIND_DATA) found;
    QuietSystemErrors quiet;
    const FindHandle search(TAV_AW(FindFirstFile)(usable.c_str(), &found));
    if (!search) return std::nullopt;
    return Text<Char>(found.cFileName);
}

// Where the components that are looked up begin: behind "X:\", or behind the share of a network path.
template <class Char>
size_t RootLength(TextView<Char> path) {
    size_t prefix = 0;
    bool network = IsNetworkPath(path);
    if constexpr (kIsWide<Char>) {
        prefix = path.size() - WithoutPrefix(path).size();
        network = PrefixTypeOf(path) == PrefixType::Network || (prefix == 0 && network);
    }
    const TextView<Char> rest = path.substr(prefix);
    if (!network) return prefix + (HasDrive(rest) ? (rest.size() > 2 && IsSlash(rest[2]) ? 3 : 2) : 0);
    const size_t serverStart = prefix == 0 ? 2 : 0;
    const size_t serverEnd = FindChar(rest, '\\', serverStart);
    const size_t shareEnd = serverEnd == kNotFound ? kNotFound : FindChar(rest, '\\', serverEnd + 1);
    return shareEnd == kNotFound ? path.size() : prefix + shareEnd + 1;
}

template <class Char>
bool HasPrefix(const Text<Char>& path) {
    if constexpr (kIsWide<Char>) {
        return HasLongPrefix(path);
    } else {
        return false;
    }
}

}  // namespace

template <class Char>
std::optional<Text<Char>> GetLongFileName(TextView<Char> name) {
    Text<Char> full(name);
    if (!HasPrefix(full)) {
        const auto located = LocateFile(name);
        if (!located) return std::nullopt;
        full = *located;
    }
    if (!ListedName(full)) return std::nullopt;
    const size_t root = RootLength<Char>(full);
    Text<Char> result = full.substr(0, root);
    for (size_t start = root; start < full.size();) {
        size_t end = start;
        while (end < full.size() && !IsSlash(full[end])) end += CharSize(full, end);
        const auto listed = ListedName(full.substr(0, end));
        if (!listed) return std::nullopt;
        result += *listed;
        if (end < full.size()) result += '\\';
        start = end + 1;
    }
    return result;
}

template PathParts<char> SplitPath(std::string_view);
template PathParts<wchar_t> SplitPath(std::wstring_view);
template std::string MyGetCurrentDirectory();
template std::wstring MyGetCurrentDirectory();
template std::string GetDriveDir(char);
template std::wstring GetDriveDir(wchar_t);
template std::string ExpandFullPath(std::string_view);
template std::wstring ExpandFullPath(std::wstring_view);
template std::optional<std::string> LocateFile(std::string_view);
template std::optional<std::wstring> LocateFile(std::wstring_view);
template Presence LocateFileOpenable(std::string_view, std::string*);
template Presence LocateFileOpenable(std::wstring_view, std::wstring*);
template std::optional<std::string> GetLongFileName(std::string_view);
template std::optional<std::wstring> GetLongFileName(std::wstring_view);

}  // namespace tav
