// How the launcher finds what to run: the App Paths entries, the file associations and their command templates,
// and the comparison of two program names. Nothing here starts anything; lookups that find nothing give nothing.
#pragma once

#include <optional>

#include "base/text.h"

namespace tav {

// The longest command line the launcher hands to Windows, in characters.
inline constexpr size_t kLongestCommandLine = 8192;

// Holds "\", "/" or ":".
template <class Char>
bool HasPathSeparator(TextView<Char> text);

// The file name behind the last "\", "/" or ":"; nothing for an empty path or one that ends with a separator.
template <class Char>
std::optional<TextView<Char>> FindFileNamePart(TextView<Char> path);

// The App Paths entry of a program: its program path, or (`wantPath`) its "Path" value. Nothing when there is no
// usable entry.
template <class Char>
std::optional<Text<Char>> GetAppPath(TextView<Char> program, bool wantPath);

// The open command of the file class of `dotExtension` (".txt"), environment strings expanded.
template <class Char>
std::optional<Text<Char>> GetAssociatedCommand(TextView<Char> dotExtension);

// Fills an open command's argument template: %1 the document, %2 to %9 the words of the parameters, %* the rest.
template <class Char>
Text<Char> ExpandShellCommand(TextView<Char> pattern, TextView<Char> document, TextView<Char> parameters);

// Whether two names denote one program file; `defaultExtension` completes the first (".EXE").
template <class Char>
bool IsSameProgram(TextView<Char> program, TextView<Char> other, TextView<Char> defaultExtension);

// The text in double quotes, unless it already begins with one.
template <class Char>
Text<Char> Quoted(TextView<Char> text) {
    if (text.starts_with(Char('"'))) return Text<Char>(text);
    Text<Char> quoted(1, Char('"'));
    quoted.append(text).push_back(Char('"'));
    return quoted;
}

// A registry string value, environment strings expanded for REG_EXPAND_SZ; nothing when it is missing, not a string
// or longer than `longest` characters.
template <class Char>
std::optional<Text<Char>> ReadRegistryText(HKEY root, const Char* subkey, const Char* value, size_t longest);

}  // namespace tav
