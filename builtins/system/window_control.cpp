// Activating, showing, hiding, closing, renaming and testing windows, their ids and programs, and messages to them.
#include "builtins/system/window_control.h"

#include <tlhelp32.h>

#include "base/handles.h"
#include "base/number_text.h"
#include "builtins/system/process_search.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/evaluator.h"
#include "engine/message_pump.h"
#include "engine/tokenizer.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// Besides the broadcast handle 0xFFFF, -1 passes too.
const HWND kAllWindows = IntToPointer<HWND>(-1);
// The characters that a message can write into its lParam when wParam, cut to 16 bits, gives their number.
constexpr size_t kLongestAnswer = 0x10000;

template <class Char>
HWND Lookup(Call& call, int n = 1) {
    return FindWindowByTitle<Char>(call.ctx, call.Text<Char>(n), call.ctx.options.windowRetryCount);
}

template <class Char>
HWND LookupOnce(Call& call, int n = 1) {
    return FindWindowByTitle<Char>(call.ctx, call.Text<Char>(n), 0);
}

// ---- Activating

template <class Char>
bool WinActivate(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinActivateNotFound);
    ActivateWindowOrPopup(call.ctx, window);
    return call.Return(1);
}

template <class Char>
bool WinActivChild(Call& call) {
    Context& ctx = call.ctx;
    HWND parent = nullptr;
    const HWND child =
        FindChildWindow<Char>(ctx, call.Text<Char>(1), call.Text<Char>(2), ctx.options.windowRetryCount, &parent);
    if (!parent) return call.Fail(Error::WinActivateNotFound);
    if (!child) return call.Fail(Error::ActivateChildNotFound);
    if (!IsWindowEnabled(child)) return call.Return(0);
    ActivateWindowOrPopup(ctx, parent);
    ActivateChild(child);
    return call.Return(1);
}

// ---- Showing and closing

template <class Char>
bool WinClose(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinCloseNotFound);
    if (window != call.ctx.host.mainWindow) PostSystemCommand(call.ctx, window, SC_CLOSE);
    return call.Return(1);
}

template <class Char>
bool WinHide(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinHideNotFound);
    ShowWindow(window, SW_HIDE);
    return call.Return(1);
}

// Iconize and zoom: nothing when the window is so already; the main window is shown so without a message.
template <class Char>
bool ChangeSize(Call& call, Error notFound, BOOL(WINAPI* already)(HWND), int showMainAs, WPARAM command) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(notFound);
    if (already(window)) return call.Return(1);
    if (window == call.ctx.host.mainWindow) {
        ShowWindow(window, showMainAs);
    } else {
        PostSystemCommand(call.ctx, window, command);
    }
    return call.Return(1);
}

BOOL WINAPI IsIconicWindow(HWND window) { return IsIconic(window); }
BOOL WINAPI IsZoomedWindow(HWND window) { return IsZoomed(window); }

template <class Char>
bool WinIconize(Call& call) {
    return ChangeSize<Char>(call, Error::WinIconizeNotFound, IsIconicWindow, SW_SHOWMINNOACTIVE, SC_MINIMIZE);
}

template <class Char>
bool WinZoom(Call& call) {
    return ChangeSize<Char>(call, Error::WinZoomNotFound, IsZoomedWindow, SW_SHOWMAXIMIZED, SC_MAXIMIZE);
}

template <class Char>
bool WinShow(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinShowNotFound);
    if (window == call.ctx.host.mainWindow) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    } else if (!IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOW);
    } else {
        PostSystemCommand(call.ctx, window, SC_RESTORE);
    }
    return call.Return(1);
}

template <class Char>
bool WinTitle(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinTitleNotFound);
    const Text<Char> title(Truncate(call.Text<Char>(2), kTitleBufferSize - 1));
    TAV_AW(SetWindowText)(window, title.c_str());
    return call.Return(1);
}

// ---- WinCloseNot

// Reads the arguments from the '(' on; `each` gets every value as text and may end the walk early with false.
template <class Char, class Each>
bool ReadSparedTitles(Context& ctx, Each each) {
    for (;;) {
        ScopedCell value(ctx);
        if (!get_token(ctx) || !ProcessSubExpression(ctx, value)) return false;
        const Keyword delimiter = ctx.token().code;
        if (delimiter != Keyword::Comma && delimiter != Keyword::CloseParen) {
            return ctx.Fail(Error::WinCloseNotSyntax);
        }
        if (!RequireText<Char>(ctx, value)) return ctx.Fail(Error::NotConvertibleToString);
        if (!each(TextOf<Char>(ctx, value))) return true;
        if (delimiter == Keyword::CloseParen) return true;
    }
}

template <class Char>
BOOL CALLBACK CloseUnlessSpared(HWND window, LPARAM parameter) {
    Context& ctx = *reinterpret_cast<Context*>(parameter);
    const Text<Char> title = WindowTitle<Char>(window);
    if (title.empty() || title == TAV_TEXT("WinOldAp") || !IsWindowVisible(window)) return TRUE;
    bool spared = false;
    {
        Restore cursor(ctx.tokens);
        const bool read = ReadSparedTitles<Char>(ctx, [&](CText<Char> text) {
            spared = IsWinId<Char>(text) ? ParseWinId<Char>(text, true) == window : MatchTitle<Char>(title, text);
            return !spared;
        });
        if (!read) return FALSE;
    }
    if (!spared && window != ctx.host.mainWindow) PostSystemCommand(ctx, window, SC_CLOSE);
    return TRUE;
}

template <class Char>
bool WinCloseNot(Call& call) {
    Context& ctx = call.ctx;
    EnumWindows(CloseUnlessSpared<Char>, reinterpret_cast<LPARAM>(&ctx));
    if (ctx.Failed()) return false;
    // Once more, to leave the cursor on the ')'.
    if (!ReadSparedTitles<Char>(ctx, [](CText<Char>) { return true; })) return false;
    return call.Return(1);
}

// ---- Tests

template <class Char>
bool WinExist(Call& call) {
    return call.Return(LookupOnce<Char>(call) != nullptr);
}

template <class Char>
bool WinExistChild(Call& call) {
    return call.Return(FindChildWindow<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), 0) != nullptr);
}

enum WindowShowState : int32_t { kHidden = -1, kNoWindow = 0, kIconic = 1, kNormal = 2, kZoomed = 3 };

template <class Char>
bool WinState(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Return(kNoWindow);
    if (!IsWindowVisible(window)) return call.Return(kHidden);
    if (IsZoomed(window)) return call.Return(kZoomed);
    return call.Return(IsIconic(window) ? kIconic : kNormal);
}

template <class Char>
bool WinIsDos(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!IsWindow(window)) return call.Fail(Error::WinIsDosNotFound);
    return call.Return(IsDosWindow(window));
}

template <class Char>
bool WinIsRuntimeApp(Call& call) {
    if (!g_system.osNtFamily || !g_system.osWin8OrLater) return call.Return(0);
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinActivateNotFound);
    using IsImmersive = BOOL(WINAPI*)(HANDLE);
    const auto isImmersive = FindProc<IsImmersive>(GetModuleHandleA("USER32.DLL"), "IsImmersiveProcess");
    if (!isImmersive) return call.Return(0);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0 || processId == DWORD(-1)) return call.Return(0);
    const KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process) return call.Return(0);
    return call.Return(isImmersive(process.get()) != FALSE);
}

// ---- Texts of windows

template <class Char>
bool WinName(Call& call) {
    return call.Return(View(WindowTitle<Char>(call.ctx.host.mainWindow)));
}

template <class Char>
bool WinGetActive(Call& call) {
    const HWND window = GetForegroundWindow();
    return call.Return(View(window && IsWindow(window) ? WindowTitle<Char>(window) : Text<Char>()));
}

template <class Char>
bool FindWindowOfClass(Call& call) {
    const HWND window = FindWindowA(call.Str(1).c_str(), nullptr);
    return call.Return(View(window ? WindowTitle<Char>(window) : Text<Char>()));
}

constexpr LONG kMessageTextStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX;

bool MsgTextGet(Call& call) {
    const CStr title = call.Str(1);
    const HWND box = IsWinId<char>(title) ? ParseWinId<char>(title, true) : FindWindowA("#32770", title.c_str());
    if (!box) return call.Return(std::string_view());
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        if (style != kMessageTextStyle && style != (kMessageTextStyle | SS_EDITCONTROL)) continue;
        std::string text(GetWindowTextLengthA(child) + 1, 0);
        text.resize(GetWindowTextA(child, text.data(), static_cast<int>(text.size())));
        return call.Return(View(text));
    }
    return call.Return(std::string_view());
}

// ---- Handles and ids

template <class Char>
bool DllHwnd(Call& call) {
    return call.Return(PointerToInt(Lookup<Char>(call)));
}

template <class Char>
bool DllHinst(Call& call) {
    const HWND window = Lookup<Char>(call);
    return call.Return(window ? GetWindowLongA(window, GWL_HINSTANCE) : 0);
}

template <class Char>
bool WinIdGet(Call& call) {
    Context& ctx = call.ctx;
    const CText<Char> child = call.Text<Char>(2);
    const HWND window = child.empty()
                            ? Lookup<Char>(call)
                            : FindChildWindow<Char>(ctx, call.Text<Char>(1), child, ctx.options.windowRetryCount);
    if (!window) return call.Fail(Error::WinIdGetNotFound);
    return call.Return(View(FormatWinId<Char>(window)));
}

// The wide text of a handle for a window id, or the other way round; anything else gives the empty text.
bool WinIdConvert(Call& call) {
    Context& ctx = call.ctx;
    ValueCell& value = call.Arg(1);
    HWND window = nullptr;
    if (value.Has(VF_STRING)) {
        window = ParseWinId<char>(TextOf<char>(ctx, value), false);
    } else if (value.Has(VF_WIDE) || (ComIsBstrVariant(value) && ComVariantToType(ctx, VF_WIDE, value))) {
        window = ParseWinId<wchar_t>(TextOf<wchar_t>(ctx, value), false);
    }
    ctx.ClearError();
    if (window) return call.Return(View(Widen(LongToString(PointerToInt(window)))));
    const bool number =
        ConvertToInt(ctx, value, true) || (ConvertToFloat(ctx, value) && ConvertToInt(ctx, value, true));
    ctx.ClearError();
    if (number) return call.Return(View(FormatWinId<wchar_t>(IntToPointer<HWND>(value.integer))));
    return call.Return(std::wstring_view());
}

// ---- Programs

template <class Char>
bool WinExeName(Call& call) {
    const HWND window = Lookup<Char>(call);
    if (!window) return call.Fail(Error::WinExeNameNotFound);
    const auto name = GetWindowExeName<Char>(call.ctx, window);
    return call.Return(View(Truncate(name.value_or(Text<Char>()), kTitleBufferSize - 1)));
}

template <class Char>
bool WinWaitReady(Call& call) {
    const HWND window = LookupOnce<Char>(call);
    if (!window) return call.Fail(Error::IntControlWindowNotFound);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0) return call.Return(0);
    // Waiting needs SYNCHRONIZE besides the right to query.
    const KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId));
    if (!process) return call.Return(0);
    return call.Return(WaitForInputIdle(process.get(), call.Int(2)) == 0);
}

// ---- On top

template <class Char>
bool WindowOnTopOf(Call& call) {
    const bool retry = call.Has(3) && call.Int(3) != 0;
    const HWND window = retry ? Lookup<Char>(call) : LookupOnce<Char>(call);
    if (!IsWindow(window)) return call.Fail(Error::IntControlWindowNotFound);
    constexpr UINT kFlags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    switch (call.Int(2)) {
        case -1: return call.Return((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        case 1: return call.Return(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kFlags));
        case 0: {
            BOOL result = SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
            if (g_system.osWin8OrLater) result = SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
            return call.Return(result);
        }
        default: return call.Return(0);
    }
}

// ---- Messages

template <class Char>
bool SendMessageText(Call& call) {
    const CStr target = call.Str(1);
    HWND window;
    if (IsWinId<char>(target)) {
        window = ParseWinId<char>(target, true);
    } else if (IsIntString(target)) {
        window = IntToPointer<HWND>(StringToLong(target));
    } else {
        return call.Fail(Error::SendMessageBadWindow);
    }
    if (!IsWindow(window) && window != HWND_BROADCAST && window != kAllWindows) return call.Return(0);
    const CText<Char> text = call.Text<Char>(4);
    const size_t bytes = (text.size() + 1) * sizeof(Char);
    // A message such as WM_GETTEXT fills its lParam with up to wParam characters, whatever the text was.
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, std::max(bytes, kLongestAnswer * sizeof(Char))));
    if (!block) return call.Return(0);
    void* address = GlobalLock(block.get());
    if (!address) return call.Return(0);
    memcpy(address, text.c_str(), bytes);
    const UINT message = call.Int(2);
    const auto wParam = static_cast<WPARAM>(call.Int(3) & 0xFFFF);
    const auto lParam = reinterpret_cast<LPARAM>(address);
    // The answer to a broadcast is the system's, whatever each window answers, so a program that has stopped taking
    // messages does not hold it. A message to one window waits for that window's answer, which is the result.
    const bool broadcast = window == HWND_BROADCAST || window == kAllWindows;
    const LRESULT answer = broadcast ? SendUnlessHung<Char>(window, message, wParam, lParam)
                                     : TAV_AW(SendMessage)(window, message, wParam, lParam);
    GlobalUnlock(block.get());
    return call.Return(static_cast<int32_t>(answer));
}

// Runs a handler for a caller outside the script's statements.
template <class Handler>
int32_t CallWithTexts(Context& ctx, Keyword keyword, std::initializer_list<CStr> texts,
                      std::initializer_list<int32_t> numbers, Handler handler) {
    ScopedCell result(ctx);
    Call call(ctx, keyword, 0, result);
    for (const CStr text : texts) SetText(ctx, call.AddArgument(), text);
    for (const int32_t number : numbers) SetInt(ctx, call.AddArgument(), number);
    handler(call);
    return result.integer;
}

}  // namespace

bool IsDosWindow(HWND window) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(IntToPointer<HMODULE>(GetWindowLongA(window, GWL_HINSTANCE)), path, sizeof path);
    const char* file = path + (LastSlash(CStr(path)) == kNotFound ? 0 : LastSlash(CStr(path)) + 1);
    char className[256] = "";
    GetClassNameA(window, className, sizeof className);
    bool dos = false;
    for (const char* name : {"winoa386.mod", "winoldap.mod"}) dos |= lstrcmpiA(file, name) == 0;
    for (const char* name : {"ConsoleWindowClass", "tty", "woa"}) dos |= lstrcmpiA(className, name) == 0;
    return dos;
}

template <class Char>
std::optional<Text<Char>> GetWindowExeName(Context& ctx, HWND window) {
    if (!IsWindow(window)) return std::nullopt;
    return ToWidth<Char>(GetWindowExeName(ctx, window));
}

template std::optional<std::string> GetWindowExeName<char>(Context&, HWND);
template std::optional<std::wstring> GetWindowExeName<wchar_t>(Context&, HWND);

int32_t ActivateWindow(Context& ctx, CStr title) {
    return CallWithTexts(ctx, Keyword::WinActivate, {title}, {}, WinActivate<char>);
}

int32_t ActivateChildWindow(Context& ctx, CStr parent, CStr child) {
    return CallWithTexts(ctx, Keyword::WinActivChild, {parent, child}, {}, WinActivChild<char>);
}

HWND WindowByTitle(Context& ctx, CStr title) {
    return FindWindowByTitle<char>(ctx, title, ctx.options.windowRetryCount);
}

int32_t SendMessageByText(Context& ctx, CStr window, int32_t message, int32_t wParam, CStr text) {
    ScopedCell result(ctx);
    Call call(ctx, Keyword::SendMessageA, 0, result);
    SetText(ctx, call.AddArgument(), window);
    SetInt(ctx, call.AddArgument(), message);
    SetInt(ctx, call.AddArgument(), wParam);
    SetText(ctx, call.AddArgument(), text);
    SendMessageText<char>(call);
    return result.integer;
}

int32_t WindowOnTop(Context& ctx, CStr title, int32_t mode, bool retry) {
    return CallWithTexts(ctx, Keyword::WindowOnTop, {title}, {mode, retry}, WindowOnTopOf<char>);
}

int32_t WaitWindowReady(Context& ctx, CStr title, int32_t milliseconds) {
    return CallWithTexts(ctx, Keyword::WinWaitReady, {title}, {milliseconds}, WinWaitReady<char>);
}

extern const BuiltinTable kWindowControlBuiltins = {
    {Keyword::DllHinst, TAV_SYSTEM_TWINS(DllHinst)},
    {Keyword::DllHwnd, TAV_SYSTEM_TWINS(DllHwnd)},
    {Keyword::FindWindow, TAV_SYSTEM_TWINS(FindWindowOfClass)},
    {Keyword::MsgTextGet, MsgTextGet},
    {Keyword::SendMessageA, SendMessageText<char>},
    {Keyword::SendMessageW, SendMessageText<wchar_t>},
    {Keyword::WinActivate, TAV_SYSTEM_TWINS(WinActivate)},
    {Keyword::WinActivChild, TAV_SYSTEM_TWINS(WinActivChild)},
    {Keyword::WinActiveChild, TAV_SYSTEM_TWINS(WinActivChild)},
    {Keyword::WinClose, TAV_SYSTEM_TWINS(WinClose)},
    {Keyword::WinCloseNot, TAV_SYSTEM_TWINS(WinCloseNot)},
    {Keyword::WindowOnTop, TAV_SYSTEM_TWINS(WindowOnTopOf)},
    {Keyword::WinExeName, TAV_SYSTEM_TWINS(WinExeName)},
    {Keyword::WinExist, TAV_SYSTEM_TWINS(WinExist)},
    {Keyword::WinExistChild, TAV_SYSTEM_TWINS(WinExistChild)},
    {Keyword::WinGetActive, TAV_SYSTEM_TWINS(WinGetActive)},
    {Keyword::WinHide, TAV_SYSTEM_TWINS(WinHide)},
    {Keyword::WinIconize, TAV_SYSTEM_TWINS(WinIconize)},
    {Keyword::WinIdConvert, WinIdConvert},
    {Keyword::WinIdGet, TAV_SYSTEM_TWINS(WinIdGet)},
    {Keyword::WinIsDos, TAV_SYSTEM_TWINS(WinIsDos)},
    {Keyword::WinIsRuntimeApp, TAV_SYSTEM_TWINS(WinIsRuntimeApp)},
    {Keyword::WinName, TAV_SYSTEM_TWINS(WinName)},
    {Keyword::WinShow, TAV_SYSTEM_TWINS(WinShow)},
    {Keyword::WinState, TAV_SYSTEM_TWINS(WinState)},
    {Keyword::WinTitle, TAV_SYSTEM_TWINS(WinTitle)},
    {Keyword::WinWaitReady, TAV_SYSTEM_TWINS(WinWaitReady)},
    {Keyword::WinZoom, TAV_SYSTEM_TWINS(WinZoom)},
};

extern "C" BOOL __stdcall WinEnumClose(HWND window, LPARAM ctx) {
    return Guarded(FALSE, [&] { return CloseUnlessSpared<char>(window, ctx); });
}

}  // namespace tav
