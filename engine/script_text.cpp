#include "engine/script_text.h"

#include "base/file_io.h"
#include "base/paths.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr int kDeepestInclude = 15;
constexpr size_t kMarkerHeadSize = 8;
constexpr char kSixBitBase = 0x40;

void AppendMarker(std::string& text, const LineMarker& marker) {
    text += {';', kLineMarkerCode, static_cast<char>(kSixBitBase | marker.fileTag), '@'};
    for (int shift = 18; shift >= 0; shift -= 6) text += kSixBitBase | ((marker.lineNumber >> shift) & 0x3F);
    text.append(marker.file) += '\n';
}

bool NeedsMarkerBehind(std::string_view line) {
    const auto word = ParseDefinitionWord(line);
    return StartsWithNoCase(line, kIncludeWord) || (word && word->opens && word->kind != DefinitionKind::Command);
}

// Nothing for a text that is already marked, or was encoded with its includes inside.
std::optional<int32_t> FileTagOf(std::string_view text) {
    if (text.starts_with(' ')) text.remove_prefix(1);
    if (text.size() < 2 || text[0] != ';' || (text[1] != kLineMarkerCode && text[1] != kDecodedMarkerCode)) return 1;
    return text[1] == kDecodedMarkerCode && text.substr(2).starts_with('@') ? std::optional(0) : std::nullopt;
}

class IncludeExpander {
public:
    IncludeExpander(Context& ctx, std::string_view directory) : ctx_(ctx), directory_(directory) {}

    bool ExpandIncludes(std::string_view text, std::string_view fileName, int depth) {
        if (depth > kDeepestInclude) return ShowLoadError(ctx_, Msg::IncludesTooDeep);
        const auto fileTag = FileTagOf(text);
        if (!fileTag) {
            output += text;
            return true;
        }
        LineMarker marker{*fileTag, 1, fileName};
        AppendMarker(output, marker);
        while (!text.empty()) {
            const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size() - 1) + 1);
            const std::string_view words = TrimLeft(line);
            text.remove_prefix(line.size());
            if (const auto argument = IncludeArgument(words.substr(0, words.find('\n')))) {
                if (!Include(Trim(*argument), depth)) return false;
            } else {
                output += line;
            }
            if (!ParseLineMarker(words)) ++marker.lineNumber;
            if (NeedsMarkerBehind(words) && line.ends_with('\n')) AppendMarker(output, marker);
        }
        return true;
    }

    std::string output;

private:
    bool Include(std::string_view name, int depth) {
        if (!name.empty() && IsQuote(name[0])) {
            const size_t close = FindChar(name, name[0], 1);
            if (close == kNotFound) return Fail(name.substr(1));
            name = name.substr(1, close - 1);
        }
        const auto path = name.size() <= MAX_PATH ? Find(std::string(name)) : std::nullopt;
        const auto bytes = path ? File::OpenToRead(*path).ReadAll() : std::nullopt;
        auto text = bytes ? UnicodeScriptToAnsi(*bytes) : std::nullopt;
        if (!text) return Fail(name);
        NormalizeLineEnds(*text);
        if (!ExpandIncludes(*text, *path, depth + 1)) return false;
        if (!output.ends_with('\n')) output += '\n';
        return true;
    }

    std::optional<std::string> Find(const std::string& name) const {
        if (!directory_.empty() && !IsAbsolutePath(name) && File::OpenToRead(directory_ + name))
            return directory_ + name;
        return File::OpenToRead(name) ? name : LocateFile<char>(name);
    }

    bool Fail(std::string_view name) {
        ShowRuntimeError(ctx_, std::string(Truncate(name, MAX_PATH)), Error::IncludeFailed, Severity::Severe);
        return false;
    }

    Context& ctx_;
    std::string directory_;
};

}  // namespace

std::optional<LineMarker> ParseLineMarker(std::string_view line) {
    if (line.size() < kMarkerHeadSize || line[0] != ';' || line[1] != kLineMarkerCode) return std::nullopt;
    LineMarker marker{line[2] & 0x3F, 0, line.substr(kMarkerHeadSize)};
    for (const char digit : line.substr(4, 4)) marker.lineNumber = marker.lineNumber << 6 | (digit & 0x3F);
    return marker;
}

std::optional<std::string_view> IncludeArgument(std::string_view line) {
    const size_t length = kIncludeWord.size();
    if (line.size() <= length || !IsBlank(line[length]) || !StartsWithNoCase(line, kIncludeWord)) return std::nullopt;
    return line.substr(length);
}

std::optional<std::string> UnicodeScriptToAnsi(std::string_view bytes) {
    const bool bigEndian = bytes.starts_with("\xFE\xFF");
    if (!bigEndian && !bytes.starts_with("\xFF\xFE")) return std::string(bytes.substr(0, bytes.find('\0')));
    std::wstring wide;
    for (size_t i = 2; i + 1 < bytes.size() && (bytes[i] || bytes[i + 1]); i += 2) {
        wide += MAKEWORD(bytes[i + bigEndian], bytes[i + !bigEndian]);
    }
    return wide.empty() ? std::nullopt : TryNarrow(wide, CP_ACP);
}

void NormalizeLineEnds(std::string& text) {
    for (size_t i = 0; (i = text.find('\r', i)) != kNotFound; ++i) text[i] = text[i + 1] == '\n' ? ' ' : '\n';
}

bool PrepareScriptText(Context& ctx, std::string& text, std::string_view fileName, std::string_view includeDirectory) {
    NormalizeLineEnds(text);
    if (text.empty() || !(ctx.options.includes & Options::kExpandIncludes)) return true;
    try {
        IncludeExpander expander(ctx, includeDirectory);
        if (!expander.ExpandIncludes(text, fileName, 0)) return false;
        text = std::move(expander.output);
        return true;
    } catch (const std::exception& failure) {
        return ShowLoadFailure(ctx, failure, Msg::WorkBufferFailed, fileName);
    }
}

bool ShowLoadError(Context& ctx, Msg reason) {
    ShowRuntimeError(ctx, LoadMyString(reason), Error::ExecutionError, Severity::Severe);
    return false;
}

bool ShowLoadFailure(Context& ctx, const std::exception& failure, Msg memoryReason, std::string_view fileName) {
    if (IsMemoryFailure(failure)) return ShowLoadError(ctx, memoryReason);
    AppendErrorInfo(ctx, failure.what());
    ShowRuntimeError(ctx, std::string(Truncate(fileName, MAX_PATH)), Error::Internal, Severity::Severe);
    return false;
}

}  // namespace tav
