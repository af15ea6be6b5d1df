#include "engine/substitution.h"

#include "base/file_io.h"
#include "base/paths.h"
#include "engine/script_text.h"
#include "engine/tokenizer.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr size_t kLongestSubscript = 40;

std::string ReplacementFor(Context& ctx, std::string_view name) {
    if (name.empty()) return "%";
    if (auto text = GetVarText(ctx, name)) return std::move(*text);
    constexpr std::pair<std::string_view, const char*> kConstants[] = {
        {"@crlf", "\r\n"}, {"@tab", "\t"}, {"@cr", "\r"}, {"@lf", "\n"}};
    for (const auto& [constant, text] : kConstants) {
        if (EqualsNoCase(name, constant)) return text;
    }
    return {};
}

// `at` stands behind an opening '%'. Gives the closing one, or null with an error.
const char* FindClosingPercent(Context& ctx, const char* at) {
    const char* name = at;
    while (IsNameCharacter(*at) || IsLeadByte(*at)) at += CharSize(at);
    if (static_cast<size_t>(at - name) > VARNAMESIZE) {
        ctx.Fail(Error::SubstitutionNameTooLong);
        return nullptr;
    }
    if (*at == '[' && at != name) {
        const size_t close = FindChar(std::string_view(at, strnlen(at, kLongestSubscript + 2)), ']');
        if (close != kNotFound) at += close + 1;
    }
    if (*at == '%') return at;
    ctx.Fail(Error::SubstitutionNotClosed);
    return nullptr;
}

void TurnIncludeIntoCall(Context& ctx, Line& line) {
    const auto argument = IncludeArgument(line.text);
    if (!argument || line.text.size() <= kIncludeWord.size() + 1) return;
    std::string name(Truncate(Trim(*argument), MAX_PATH));
    if (name.size() >= 2 && IsQuote(name.front()) && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (!IsAbsolutePath(name)) {
        const std::string beside = std::string(DirectoryOf(ctx.run.fileName)) + name;
        if (File::OpenToRead(beside)) name = beside;
    }
    line.text = "Call(\"";
    for (const char c : name) line.text.append(c == '"' ? 2 : 1, c);
    line.text += "\",``)";
}

}  // namespace

bool SubstituteLine(Context& ctx, const Line& source, Line& result, bool includes) {
    result.offset = source.offset;
    result.nextOffset = source.nextOffset;
    result.kind = source.kind;
    std::string& text = result.text;
    const char* begin = source.text.c_str();
    for (const char* at = begin; *at;) {
        if (*at == '%') {
            const char* close = FindClosingPercent(ctx, at + 1);
            if (!close) return false;
            const size_t start = text.size();
            text += Truncate(ReplacementFor(ctx, {at + 1, close}), kLineSize);
            result.replacements.push_back({start, text.size(), size_t(at - begin), size_t(close + 1 - begin)});
            at = close + 1;
        } else {
            text.append(at, CharSize(at));
            at += CharSize(at);
        }
        if (text.size() >= kLineSize) return ctx.Fail(Error::SubstitutedLineTooLong);
    }
    if (includes && (ctx.options.includes & Options::kCallIncludes)) TurnIncludeIntoCall(ctx, result);
    return true;
}

}  // namespace tav
