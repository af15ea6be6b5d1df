// The wildcard matcher and the built-ins that search text with it: StrIndexWild, StrLenWild and StrSubWild.
#include "builtins/data/wildcard.h"

#include "builtins/data/text_traits.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr bool IsWildcard(int c) { return c == '*' || c == '?'; }

// The units of `run` matched at the start of `text`, ignoring case; nothing when it does not match there.
template <class Char>
std::optional<size_t> MatchRun(TextView<Char> text, TextView<Char> run) {
    size_t t = 0;
    for (size_t r = 0; r < run.size(); r += CharUnits(run, r)) {
        if (t >= text.size() || !SameChar(text.substr(t), run.substr(r), true)) return std::nullopt;
        t += CharUnits(text, t);
    }
    return t;
}

}  // namespace

template <class Char>
size_t PatternMatchLen(TextView<Char> text, TextView<Char> pattern) {
    if (text.empty() || pattern.empty()) return 0;
    size_t t = 0;
    size_t p = 0;
    bool star = false;
    while (p < pattern.size()) {
        if (t >= text.size()) {
            return pattern.find_first_not_of(TAV_TEXT("*"), p) == kNotFound ? t : 0;
        }
        if (pattern[p] == '*') {
            star = true;
            ++p;
        } else if (pattern[p] == '?') {
            t += CharUnits(text, t);
            star = false;
            ++p;
        } else {
            size_t end = p;
            while (end < pattern.size() && !IsWildcard(pattern[end])) end += CharUnits(pattern, end);
            const TextView<Char> run = pattern.substr(p, end - p);
            for (;;) {
                if (const auto matched = MatchRun(text.substr(t), run)) {
                    t += *matched;
                    break;
                }
                if (!star) return 0;
                t += CharUnits(text, t);
                if (t >= text.size()) return 0;
            }
            p = end;
            star = false;
        }
    }
    return star ? text.size() : t;
}

template size_t PatternMatchLen(TextView<char>, TextView<char>);
template size_t PatternMatchLen(TextView<wchar_t>, TextView<wchar_t>);

namespace {

// Where the arguments of StrLenWild and StrSubWild have the matcher begin; nothing when the answer is "no match".
template <class Char>
std::optional<size_t> WildStart(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const int32_t start = std::max(call.Int(3), 1);
    if (text.empty() || call.Text<Char>(2).empty() || call.Int(3) < 0) return std::nullopt;
    const size_t at = SkipChars(text, 0, start - 1);
    if (at >= text.size()) return std::nullopt;
    return at;
}

template <class Char>
size_t MatchAt(Call& call, size_t at) {
    return PatternMatchLen(call.Text<Char>(1).substr(at), TextView<Char>(call.Text<Char>(2)));
}

template <class Char>
bool StrLenWild(Call& call) {
    const auto at = WildStart<Char>(call);
    return call.Return(at ? MatchAt<Char>(call, *at) : 0);
}

template <class Char>
bool StrSubWild(Call& call) {
    const auto at = WildStart<Char>(call);
    const TextView<Char> text = call.Text<Char>(1);
    return call.Return(at ? text.substr(*at, MatchAt<Char>(call, *at)) : TextView<Char>());
}

// The literal run behind the leading stars of a pattern; empty when there are none, or a '?' follows them.
template <class Char>
TextView<Char> FloatingRun(TextView<Char> pattern) {
    const size_t begin = pattern.find_first_not_of(TAV_TEXT("*"));
    if (begin == 0 || begin == kNotFound || pattern[begin] == '?') return {};
    size_t end = begin;
    while (end < pattern.size() && !IsWildcard(pattern[end])) end += CharUnits(pattern, end);
    return pattern.substr(begin, end - begin);
}

template <class Char>
bool StrIndexWild(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> pattern = call.Text<Char>(2);
    const int64_t start = call.Int(3) == 0 ? 1 : call.Int(3);
    if (text.empty()) return call.Return(0);
    if (pattern.empty()) return call.Return(start);
    const int64_t chars = CountChars(text);
    if (start < 0 || start > chars) return call.Return(0);
    const int64_t consuming = CountChars(pattern) - std::ranges::count(pattern, '*');
    const TextView<Char> floating = FloatingRun(pattern);
    size_t at = SkipChars(text, 0, start - 1);
    for (int64_t position = start; position <= chars - consuming + 1 && at < text.size();) {
        // Behind a leading star the first run floats to its first match, so every candidate up to that match gives
        // the same answer, and none is worth trying when the run does not occur.
        size_t match = at;
        int64_t matchPosition = position;
        for (; !floating.empty() && match < text.size() && !MatchRun(text.substr(match), floating); ++matchPosition) {
            match += CharUnits(text, match);
        }
        if (match >= text.size()) return call.Return(0);
        if (PatternMatchLen(text.substr(at), pattern) != 0) return call.Return(position);
        at = match + CharUnits(text, match);
        position = matchPosition + 1;
    }
    return call.Return(0);
}

}  // namespace

extern const BuiltinTable kWildcardBuiltins = {
    {Keyword::StrIndexWild, TAV_TWINS(StrIndexWild)},
    {Keyword::StrLenWild, TAV_TWINS(StrLenWild)},
    {Keyword::StrSubWild, TAV_TWINS(StrSubWild)},
};

}  // namespace tav
