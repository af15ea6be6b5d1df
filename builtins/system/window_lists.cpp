// Lists of windows as one text: titles, window ids, or title and id pairs.
//
// Every list is made in two walks over the windows: the first counts what the items need, the second writes them
// into a text of that capacity, so a window that appears in between is cut off rather than written past the end.
#include "builtins/system/window_lists.h"

#include "base/scope.h"
#include "builtins/system/process_search.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"

namespace tav {

extern "C" BOOL __stdcall WinEnumChildClasses(HWND window, LPARAM ctx);

namespace {

enum class Item { Title, Id, Pair };

// Bits of WinItemProcId's flags; the list's item kind rides above them.
enum ProcessListFlags : uint32_t {
    kUntitled = 1,
    kInvisible = 2,
    kDisabled = 4,
    kOldApp = 8,
    kAllFlags = 15,
    kTitles = 0x400,
    kPairs = 0x800,
};

constexpr int32_t kLowestProcessId = 2;  // 0 is the idle process and 1 no process

template <class Char>
bool IsOldApp(TextView<Char> title) {
    return title == TAV_TEXT("WinOldAp");
}

// WinItemizeEx's return types 1 and 2; any other gives titles.
Item ItemizeExKind(int32_t returnType) {
    return returnType == 1 ? Item::Id : returnType == 2 ? Item::Pair : Item::Title;
}

// WinItemProcId's flags: titles, pairs, or else ids.
Item ProcessListKind(uint32_t flags) { return flags & kTitles ? Item::Title : flags & kPairs ? Item::Pair : Item::Id; }

template <class Char>
Text<Char> MakeItem(Item kind, HWND window, const Text<Char>& title) {
    switch (kind) {
        case Item::Id: return FormatWinId<Char>(window) + Char('\t');
        case Item::Pair: return title + Char('|') + FormatWinId<Char>(window) + Char('|');
        default: return title + Char('\t');
    }
}

// Counts the item in the first walk, writes it in the second.
template <class Char>
void Add(WindowState& state, const Text<Char>& item) {
    if (!state.listFilling) {
        state.listTotal += item.size();
        return;
    }
    Text<Char>& output = state.ListOutput<Char>();
    if (output.size() + 1 >= state.listTotal) return;
    output.append(Truncate(item, state.listTotal - 1 - output.size()));
}

WindowState& StateOf(LPARAM parameter) { return *reinterpret_cast<Context*>(parameter)->windows; }

template <class Char, Item kind>
BOOL CALLBACK ListTitled(HWND window, LPARAM parameter) {
    const Text<Char> title = WindowTitle<Char>(window);
    if (!title.empty() && !IsOldApp<Char>(title)) Add<Char>(StateOf(parameter), MakeItem<Char>(kind, window, title));
    return TRUE;
}

template <class Char>
BOOL CALLBACK ListMatching(HWND window, LPARAM parameter) {
    WindowState& state = StateOf(parameter);
    const Text<Char> title = WindowTitle<Char>(window);
    if (title.empty() || IsOldApp<Char>(title)) return TRUE;
    if (!state.listIncludeHidden && !IsWindowVisible(window)) return TRUE;
    const Text<Char>& pattern = state.Pattern<Char>();
    if (!pattern.empty() && !MatchTitle<Char>(title, pattern)) return TRUE;
    Add<Char>(state, MakeItem<Char>(ItemizeExKind(state.listReturnType), window, title));
    return state.listMultiple;
}

template <class Char>
BOOL CALLBACK ListOfProcess(HWND window, LPARAM parameter) {
    WindowState& state = StateOf(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != state.listProcessId) return TRUE;
    const uint32_t flags = state.listProcessFlags;
    const Text<Char> title = WindowTitle<Char>(window);
    if ((title.empty() && !(flags & kUntitled)) || (!IsWindowVisible(window) && !(flags & kInvisible)) ||
        (!IsWindowEnabled(window) && !(flags & kDisabled)) || (IsOldApp<Char>(title) && !(flags & kOldApp))) {
        return TRUE;
    }
    Add<Char>(state, MakeItem<Char>(ProcessListKind(flags), window, title));
    return TRUE;
}

// The two walks; `walk` enumerates with the callback of items of `kind`. The last separator is dropped.
template <class Char, class Walk>
Text<Char> MakeList(Context& ctx, Item kind, Walk walk) {
    WindowState& state = *ctx.windows;
    Text<Char>& output = state.ListOutput<Char>();
    output.clear();
    state.listTotal = 0;
    state.listFilling = false;
    walk();
    state.listTotal += 1;
    state.listFilling = true;
    walk();
    state.listFilling = false;
    Text<Char> list = std::move(output);
    output.clear();
    // An item cut short in the second walk may end in the other separator, which is part of its title.
    if (!list.empty() && list.back() == Char(kind == Item::Pair ? '|' : '\t')) list.pop_back();
    return list;
}

template <class Char, class Walk>
bool BuildList(Call& call, Item kind, Walk walk) {
    return call.Return(View(MakeList<Char>(call.ctx, kind, walk)));
}

BOOL CALLBACK ListExplorer(HWND window, LPARAM parameter) {
    WindowState& state = StateOf(parameter);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    const char* wanted = state.listProcessFlags == 1 ? "CabinetWClass" : "ExploreWClass";
    if (strcmp(className, wanted) != 0) return TRUE;
    if (g_system.osWow64 && !IsWindowProcess64Bit(window)) return TRUE;
    Add<char>(state, MakeItem<char>(Item::Id, window, {}));
    return TRUE;
}

BOOL CALLBACK ListDesktopWindow(HWND window, LPARAM parameter) {
    Add<char>(StateOf(parameter), MakeItem<char>(Item::Id, window, {}));
    return TRUE;
}

BOOL CALLBACK ListDesktop(LPSTR name, LPARAM parameter) {
    Add<char>(StateOf(parameter), std::string(name) + '\t');
    return TRUE;
}

template <class Char, Item kind>
bool ListTopLevel(Call& call) {
    return BuildList<Char>(call, kind,
                           [&] { EnumWindows(ListTitled<Char, kind>, reinterpret_cast<LPARAM>(&call.ctx)); });
}

template <class Char>
bool WinItemize(Call& call) {
    return ListTopLevel<Char, Item::Title>(call);
}

template <class Char>
bool WinItemNameId(Call& call) {
    return ListTopLevel<Char, Item::Pair>(call);
}

template <class Char>
bool WinItemChild(Call& call) {
    Context& ctx = call.ctx;
    const HWND parent = FindWindowByTitle<Char>(ctx, call.Text<Char>(1), ctx.options.windowRetryCount);
    if (!parent) return call.Fail(Error::WinItemChildNotFound);
    return BuildList<Char>(call, Item::Title, [&] {
        EnumChildWindows(parent, ListTitled<Char, Item::Title>, reinterpret_cast<LPARAM>(&ctx));
    });
}

template <class Char>
bool WinItemizeEx(Call& call) {
    Context& ctx = call.ctx;
    const int32_t multiple = call.Int(2);
    const int32_t hidden = call.Int(3);
    if (multiple != 0 && multiple != 1) return call.Fail(Error::WinItemizeBadMultiple);
    if (hidden != 0 && hidden != 1) return call.Fail(Error::WinItemizeBadHidden);
    WindowState& state = *ctx.windows;
    state.listMultiple = multiple;
    state.listIncludeHidden = hidden;
    state.listReturnType = call.Int(4);
    state.Pattern<Char>().assign(call.Text<Char>(1));
    return BuildList<Char>(call, ItemizeExKind(state.listReturnType),
                           [&] { EnumWindows(ListMatching<Char>, reinterpret_cast<LPARAM>(&ctx)); });
}

template <class Char>
bool WinItemProcId(Call& call) {
    Context& ctx = call.ctx;
    const int32_t processId = call.Int(1);
    const int32_t flags = call.Int(2);
    const int32_t type = call.Int(3);
    if (processId == 0 || processId == 1) return call.Fail(Error::WinItemProcIdBadId);
    if (flags < 0 || flags > int32_t{kAllFlags}) return call.Fail(Error::WinItemProcIdBadFlags);
    if (type < 0 || type > 2) return call.Fail(Error::WinItemProcIdBadType);
    WindowState& state = *ctx.windows;
    state.listProcessId = static_cast<DWORD>(processId);
    state.listProcessFlags = flags | (type == 1 ? kTitles : type == 2 ? kPairs : 0u);
    return BuildList<Char>(call, ProcessListKind(state.listProcessFlags),
                           [&] { EnumWindows(ListOfProcess<Char>, reinterpret_cast<LPARAM>(&ctx)); });
}

}  // namespace

std::string ExplorerWindowIds(Context& ctx, int32_t mode) {
    ctx.windows->listProcessFlags = mode;
    return MakeList<char>(ctx, Item::Id, [&] { EnumWindows(ListExplorer, reinterpret_cast<LPARAM>(&ctx)); });
}

std::string DesktopNames(Context& ctx) {
    const HWINSTA station = GetProcessWindowStation();
    return MakeList<char>(ctx, Item::Title,
                          [&] { EnumDesktopsA(station, ListDesktop, reinterpret_cast<LPARAM>(&ctx)); });
}

std::optional<std::string> DesktopWindowIds(Context& ctx, CStr desktopName) {
    const HDESK desktop = OpenDesktopA(desktopName.c_str(), 0, FALSE, DESKTOP_ENUMERATE);
    if (!desktop) return std::nullopt;
    const ScopeExit close([&] { CloseDesktop(desktop); });
    return MakeList<char>(ctx, Item::Id,
                          [&] { EnumDesktopWindows(desktop, ListDesktopWindow, reinterpret_cast<LPARAM>(&ctx)); });
}

std::string ChildClassMarks(Context& ctx, CStr windowClass, const std::array<CStr, 3>& childClasses) {
    WindowState& state = *ctx.windows;
    state.childClassMarks = "0 0 0";
    const HWND window = FindWindowA(windowClass.c_str(), nullptr);
    if (!window) return state.childClassMarks;
    for (size_t i = 0; i < childClasses.size(); ++i) state.childClassNames[i] = childClasses[i];
    EnumChildWindows(window, WinEnumChildClasses, reinterpret_cast<LPARAM>(&ctx));
    return state.childClassMarks;
}

extern const BuiltinTable kWindowListBuiltins = {
    {Keyword::WinItemChild, TAV_SYSTEM_TWINS(WinItemChild)},
    {Keyword::WinItemize, TAV_SYSTEM_TWINS(WinItemize)},
    {Keyword::WinItemizeEx, TAV_SYSTEM_TWINS(WinItemizeEx)},
    {Keyword::WinItemNameId, TAV_SYSTEM_TWINS(WinItemNameId)},
    {Keyword::WinItemProcId, TAV_SYSTEM_TWINS(WinItemProcId)},
};

// The list callbacks that hosts may call with a context, in its two walks.
extern "C" BOOL __stdcall WinEnumItem(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] { return ListTitled<char, Item::Title>(window, ctx); });
}

extern "C" BOOL __stdcall WinEnumItemAndId(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] { return ListTitled<char, Item::Pair>(window, ctx); });
}

extern "C" BOOL __stdcall WinEnumFromProcId(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] { return ListOfProcess<char>(window, ctx); });
}

// For IntControl 25: marks which of three classes the windows below have, and whether they are visible.
extern "C" BOOL __stdcall WinEnumChildClasses(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] {
        WindowState& state = StateOf(ctx);
        char className[1281] = "";
        GetClassNameA(window, className, sizeof className);
        for (size_t i = 0; i < state.childClassNames.size(); ++i) {
            if (state.childClassNames[i] == className && state.childClassMarks.size() > 2 * i) {
                state.childClassMarks[2 * i] = IsWindowVisible(window) ? '2' : '1';
            }
        }
        return TRUE;
    });
}

}  // namespace tav
