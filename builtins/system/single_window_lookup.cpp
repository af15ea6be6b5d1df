#include "builtins/system/single_window_lookup.h"

#include "base/number_text.h"

namespace tav {
namespace {

constexpr size_t kWinIdLength = 16;
constexpr size_t kWinIdMarkLength = 8;
constexpr size_t kTitleSize = 2050;

template <class Char>
HWND ParseWinId(CText<Char> text) {
    const Char mark[] = {'#', 'W', 'I', 'N', '$', 'I', 'D', '#', 0};
    if (text.size() != kWinIdLength || text.substr(0, kWinIdMarkLength) != mark) return nullptr;
    const std::string digits = ToWidth<char>(text.substr(kWinIdMarkLength));
    const HWND window = IntToPointer<HWND>(ParseRadix(digits, 16));
    return IsWindow(window) ? window : nullptr;
}

template <class Char>
bool MatchesTitle(TextView<Char> title, TextView<Char> pattern) {
    if (title.empty()) return false;
    const Char tilde = '~';
    const bool leading = pattern.size() >= 2 && pattern.front() == tilde;
    const bool trailing = pattern.size() >= 2 && pattern.back() == tilde;
    TextView<Char> core = pattern.substr(leading ? 1 : 0);
    if (trailing) core.remove_suffix(1);
    if (leading && trailing) return !core.empty() && title.ends_with(core);
    if (leading) return title.find(core) != kNotFound;
    if (trailing) return title == core;
    return title.starts_with(pattern);
}

template <class Char>
struct Search {
    TextView<Char> pattern;
    HWND found = nullptr;
};

template <class Char>
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search<Char>*>(parameter);
    Char title[kTitleSize];
    const int length = TAV_AW(GetWindowText)(window, title, static_cast<int>(kTitleSize));
    const TextView<Char> seen(title, static_cast<size_t>(std::max(length, 0)));
    const Char oldApp[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p', 0};
    if (seen == oldApp || !MatchesTitle<Char>(seen, search.pattern)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

template <class Char>
HWND FindWindowOnce(Context& ctx, CText<Char> text) {
    if (text.empty()) return ctx.host.mainWindow;
    if (const Char mark[] = {'#', 'W', 'I', 'N', '$', 'I', 'D', '#', 0};
        text.size() == kWinIdLength && text.starts_with(mark))
        return ParseWinId(text);
    Search<Char> search{text};
    EnumWindows(MatchTopLevel<Char>, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

template HWND FindWindowOnce(Context&, CText<char>);
template HWND FindWindowOnce(Context&, CText<wchar_t>);

}  // namespace tav
