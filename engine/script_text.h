// Brings a script's text into the form in which it runs: ANSI, lines ended by LF, #include lines replaced by their
// files, and marker lines that record where each stretch came from.
#pragma once

#include "engine/context.h"

namespace tav {

inline constexpr std::string_view kIncludeWord = "#include";

// The second byte, behind a ';', of a line marker and of the first line of a decoded script.
inline constexpr char kLineMarkerCode = 0x0B;
inline constexpr char kDecodedMarkerCode = 0x0C;

struct LineMarker {
    int32_t fileTag;     // 1 for a text file, 0 for a decoded one
    int32_t lineNumber;  // of the line that follows
    std::string_view file;
};

std::optional<LineMarker> ParseLineMarker(std::string_view line);

// What follows the word in an #include line.
std::optional<std::string_view> IncludeArgument(std::string_view line);

// The ANSI text in a file's or a block's bytes: up to the first NUL, and converted when a byte-order mark says that
// it is UTF-16. Nothing when that fails.
std::optional<std::string> UnicodeScriptToAnsi(std::string_view bytes);

// CR LF becomes a blank and LF, so that every offset is kept; a lone CR becomes LF.
void NormalizeLineEnds(std::string& text);

// Normalises, and expands the includes if that option is on. A failure has been shown when this returns false.
bool PrepareScriptText(Context& ctx, std::string& text, std::string_view fileName, std::string_view includeDirectory);

// Shows why a script could not be loaded. Always false.
bool ShowLoadError(Context& ctx, Msg reason);
// Shows a load that threw: a failed allocation as `memoryReason`, anything else as the internal error, with the
// exception's text as a note. Always false.
bool ShowLoadFailure(Context& ctx, const std::exception& failure, Msg memoryReason, std::string_view fileName);

}  // namespace tav
