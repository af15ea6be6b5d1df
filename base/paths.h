// Taking paths apart, making them full and finding files. No path is ever cut to fit a buffer.
// The templates exist for char and wchar_t; name the width when the argument is not a view: SplitPath<char>(name).
#pragma once

#include "base/long_path.h"
#include "base/text.h"

namespace tav {

template <class Char>
struct PathParts {
    TextView<Char> drive;      // "C:", or empty
    TextView<Char> directory;  // up to and including the last slash
    TextView<Char> name;
    TextView<Char> extension;  // without its dot
};

template <class Char>
PathParts<Char> SplitPath(TextView<Char> path);

// Name and extension: what follows the last separator.
template <class T>
auto FileNameOf(const T& path) {
    return View(path).substr(LastPathSep(path) + 1);
}

// Drive and directory: up to and including the last separator.
template <class T>
auto DirectoryOf(const T& path) {
    return View(path).substr(0, LastPathSep(path) + 1);
}

template <class T>
bool HasDrive(const T& path) {
    return View(path).size() >= 2 && path[1] == ':';
}

template <class T>
bool IsNetworkPath(const T& path) {
    return View(path).size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// Begins with "X:\" or two backslashes.
template <class T>
bool IsAbsolutePath(const T& path) {
    return IsNetworkPath(path) || (HasDrive(path) && View(path).substr(2).starts_with('\\'));
}

template <class Char>
Text<Char> WithTrailingBackslash(Text<Char> directory) {
    if (LastChar(directory) != '\\') directory += '\\';
    return directory;
}

template <class Char>
Text<Char> MyGetCurrentDirectory();

// Records the current directory in its drive's environment variable ("=C:"), where GetDriveDir finds it later.
void RememberDriveDirectory();

// The current directory of a drive; the bare "X:" when none is known.
template <class Char>
Text<Char> GetDriveDir(Char letter);

// The full path without "." and "..". What cannot be expanded comes back unchanged.
template <class Char>
Text<Char> ExpandFullPath(TextView<Char> path);

// The form in which Windows takes the path whatever its length: unchanged while it and its full form stay below
// `limit` (248 for a directory to be made), else the full path behind "\\?\" or "\\?\UNC\". Nothing when it is too long
// even so, or when it carries the prefix but is no full path (Windows takes such a text literally).
std::optional<std::wstring> SystemPath(std::wstring_view path, size_t limit = kInlinePath);

// The full path of an existing file. A bare name is sought in the current directory, along PATH, and then where
// Windows looks for programs.
template <class Char>
std::optional<Text<Char>> LocateFile(TextView<Char> name);

enum class Presence { Absent = 0, Present = 1, Locked = 2 };

// LocateFile with the lock test: Locked when another process holds the file open without read sharing, Absent also
// when it exists but cannot be opened for another reason (a directory, access denied).
template <class Char>
Presence LocateFileOpenable(TextView<Char> name, Text<Char>* fullPath = nullptr);

// For a name that is already full or prefixed: present also when the entry refuses access; with `lockTest`, Locked
// when another process holds it open without read sharing.
Presence PathAccess(std::wstring_view path, bool lockTest);

// A plain name or a directory that exists: prefixed texts by PathAccess, others by LocateFile.
Presence FileExists(std::wstring_view path, bool lockTest = false);

// The full path of an existing file with every component as the directory lists it (long, not 8.3). A name
// without the long-path prefix is located first.
template <class Char>
std::optional<Text<Char>> GetLongFileName(TextView<Char> name);

// True for an existing directory, drive roots and the roots of network shares included.
bool DirExists(std::wstring_view path);
bool DirExists(std::string_view path);

// A '*' or a '?' anywhere; no trail byte has their codes.
template <class T>
bool HasWildcard(const T& text) {
    return std::ranges::any_of(View(text), [](int c) { return c == '*' || c == '?'; });
}

template <class Char>
Text<Char> ModuleFileName(HMODULE module) {
    return AskText<Char>([=](Char* buffer, DWORD size) { return TAV_AW(GetModuleFileName)(module, buffer, size); });
}

template <class Char>
Text<Char> EnvironmentValue(const Char* name) {
    return AskText<Char>([=](Char* buffer, DWORD size) { return TAV_AW(GetEnvironmentVariable)(name, buffer, size); });
}

// Makes every missing level; true when the directory exists afterwards.
bool DirCreateA(std::string_view path);

}  // namespace tav
