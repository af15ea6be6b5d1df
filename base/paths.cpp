#include "base/paths.h"

#include <vector>

#include "base/handles.h"

namespace tav {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongNetworkPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr size_t kLongestPath = 32767;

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
    const auto usable = LongPath(ToWidth<wchar_t>(path));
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

std::optional<std::wstring> LongPath(std::wstring_view path, size_t limit) {
    std::wstring result(path);
    if (!path.starts_with(kLongPrefix) && !path.starts_with(kDevicePrefix)) {
        // Behind the prefix Windows takes the path literally, so it must first be what Windows would make of it.
        const std::wstring full = AskText<wchar_t>(
            [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(result.c_str(), size, buffer, nullptr); });
        if (std::max(full.size(), path.size()) >= limit) {
            if (IsNetworkPath(full)) result = std::wstring(kLongNetworkPrefix) + full.substr(2);
            if (HasDrive(full)) result = std::wstring(kLongPrefix) + full;
        }
    }
    if (result.size() >= kLongestPath) return std::nullopt;
    return result;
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

}  // namespace tav
