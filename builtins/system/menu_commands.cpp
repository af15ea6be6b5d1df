// SendMenusTo and SendMenusToEx: choose a menu item of a window by its path, or a control of the command bars of a
// running automation server.
#include "builtins/system/menu_commands.h"

#include <array>

#include "base/com_ptr.h"
#include "builtins/system/input_lock.h"
#include "builtins/system/send_keys.h"
#include "builtins/system/window_control.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

// Chooses a command in another program's menu, either through Win32 menu handles or through the
// CommandBars objects of a running automation server. SendMenuByPath finds and activates the
// window, has FindMenuItemId walk its menu and posts the id that comes back. ExecuteCommandBarMenu
// attaches to the server by its program id and follows the path from control to control before it
// executes the last one.
constexpr size_t kMaxPath = 2049;
constexpr int kMaxMenuDepth = 10;
constexpr LCID kPropertyLocale = 1024;

// The letters and digits of the text up to its first tab (a menu text's shortcut) or, unless the backslashes
// separate its levels, its first backslash.
std::string Reduced(std::string_view text, bool menuText, MenuPathBackslash backslash = MenuPathBackslash::EndsPath) {
    std::string reduced;
    for (size_t i = 0; i < text.size() && reduced.size() < kMaxPath; ++i) {
        const char c = text[i];
        if ((c == '\\' && backslash == MenuPathBackslash::EndsPath) || (menuText && c == '\t')) break;
        // A double-byte pair is copied whole, so a trail byte with the value of a backslash does
        // not end the text.
        if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < text.size()) {
            reduced.append(text.substr(i, 2));
            ++i;
        } else if (IsCharAlphaNumericA(c)) {
            reduced += c;
        }
    }
    return reduced;
}

std::string MenuText(HMENU menu, int position) {
    char text[kMaxPath + 1] = "";
    const int length = GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return std::string(text, std::max(length, 0));
}

// The place reached in one popup. An empty popup has a last of -1, so the walk leaves it at once.
struct Level {
    HMENU menu;
    int position;
    int last;
};

bool PostMenuCommand(Context& ctx, HWND window, int32_t id) {
    // Posted, not sent, so the script does not hang while the command shows a modal dialog.
    // Success means that the message was queued, not that the command has run.
    if (!PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0)) return ctx.Fail(Error::MenuPostFailed);
    if (ctx.options.windowActionPause) WaitPumping(ctx, ctx.options.windowActionPause);
    return true;
}

bool SendMenuByPath(Call& call) {
    Context& ctx = call.ctx;
    // The main window, a window id, or one search for the title
    const HWND window = FindWindowByTitle<char>(ctx, call.Str(1), 0);
    if (!window) return call.Fail(Error::WinActivateNotFound);
    if (ctx.options.waitForIdleKeys) {
        TrackKeyWindow(ctx, window);
        if (ctx.input->idleWaitActive) WaitForInputIdleLoop(ctx, window);
    }
    ActivateWindowOrPopup(ctx, window);
    const HMENU menu = GetMenu(window);
    if (!menu || GetMenuItemCount(menu) <= 0) return call.Fail(Error::MenuNotAccessible);
    const int32_t id = FindMenuItemId(ctx, call.Str(2), menu);
    if (id == -1) return call.Fail(Error::MenuItemNotFound);
    return PostMenuCommand(ctx, window, id) && call.Return(1);
}

// ---- Command bars

std::wstring Widened(std::string_view text, size_t limit) {
    text = text.substr(0, limit);
    std::wstring wide(text.size(), L'\0');
    // No character gives more wide characters than it has bytes, so the buffer suffices; the
    // resize drops the unused tail.
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

// Invokes a member by name; the result, when it is an object, becomes `object`.
bool Invoke(IDispatch* target, const wchar_t* name, WORD kind, VARIANT* argument, ComPtr<IDispatch>* object) {
    DISPID id = 0;
    auto* names = const_cast<LPOLESTR>(name);
    if (FAILED(target->GetIDsOfNames(IID_NULL, &names, 1, kPropertyLocale, &id))) return false;
    DISPPARAMS parameters{argument, nullptr, argument ? 1u : 0u, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT invoked = target->Invoke(id, IID_NULL, kPropertyLocale, kind, &parameters, &result, nullptr, nullptr);
    bool ok = SUCCEEDED(invoked);
    if (ok && object) {
        ok = result.vt == VT_DISPATCH && result.pdispVal;
        // Taking the pointer out of the result keeps VariantClear below from releasing the
        // reference handed to the ComPtr.
        if (ok) *object = ComPtr<IDispatch>(std::exchange(result.pdispVal, nullptr));
    }
    VariantClear(&result);
    return ok;
}

ComPtr<IDispatch> Property(IDispatch* target, const wchar_t* name, VARIANT* argument = nullptr) {
    ComPtr<IDispatch> object;
    Invoke(target, name, DISPATCH_PROPERTYGET, argument, &object);
    return object;
}

// "File | Save As" gives "File" and "Save As". Even an empty path gives one item, an empty one.
std::vector<std::wstring> CommandBarItems(std::string_view path) {
    std::vector<std::wstring> items;
    for (;;) {
        const size_t bar = path.find('|');
        std::string_view item = path.substr(0, bar);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        items.push_back(Widened(item, 200));
        if (bar == std::string_view::npos) return items;
        path.remove_prefix(bar + 1);
    }
}

bool RunCommandBarControl(IDispatch* application, std::string_view path) {
    ComPtr<IDispatch> bars = Property(application, L"CommandBars");
    if (!bars) return false;
    ComPtr<IDispatch> current = Property(bars.get(), L"ActiveMenuBar");
    ComPtr<IDispatch> control;
    bool first = true;
    for (const std::wstring& item : CommandBarItems(path)) {
        if (!current) return false;
        if (!first) {
            // From the second item on, the control found last must have a bar of its own. For
            // "File|Save", File is looked up on the active menu bar and Save among the controls of
            // File's bar.
            current = Property(control.get(), L"CommandBar");
            if (!current) return false;
        }
        first = false;
        ComPtr<IDispatch> controls = Property(current.get(), L"Controls");
        if (!controls) return false;
        const Bstr name(SysAllocString(item.c_str()));
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        // The argument borrows the string that `name` owns; clearing the VARIANT as well would
        // free it twice.
        argument.bstrVal = name.get();
        control = Property(controls.get(), L"Item", &argument);
        if (!control) return false;
    }
    return control && Invoke(control.get(), L"Execute", DISPATCH_METHOD, nullptr, nullptr);
}

struct ComSession : Pinned {
    HRESULT started = CoInitialize(nullptr);
    ~ComSession() {
        // CoInitialize gives S_FALSE when COM was already started on this thread. That counts as
        // success and needs its CoUninitialize too.
        if (SUCCEEDED(started)) CoUninitialize();
    }
};

bool ExecuteCommandBarMenu(std::string_view programId, std::string_view path) {
    if (programId.empty() || path.empty()) return false;
    const std::wstring wideId = Widened(programId, 200);
    // Declared before the COM pointers, so that they are released before COM is shut down.
    const ComSession com;
    CLSID classId{};
    if (FAILED(CLSIDFromProgID(wideId.c_str(), &classId))) return false;
    ComPtr<IUnknown> running;
    // Attaches to an instance that is already running; none is started.
    if (FAILED(GetActiveObject(classId, nullptr, running.put())) || !running) return false;
    ComPtr<IDispatch> application;
    if (FAILED(running->QueryInterface(IID_IDispatch, application.put_void()))) return false;
    return RunCommandBarControl(application.get(), path);
}

bool SendMenusTo(Call& call) { return SendMenuByPath(call); }

bool SendMenusToEx(Call& call) {
    // Mode 0 walks the window's menu and mode 1 uses the command bars; other values return 0
    // without an error.
    switch (call.Int(4)) {
        case 0: return SendMenuByPath(call);
        case 1:
            if (!call.Str(1).empty()) ActivateWindow(call.ctx, call.Str(1));
            if (!ExecuteCommandBarMenu(call.Str(3), call.Str(2))) return call.Fail(Error::MenuItemNotFound);
            return call.Return(1);
        default: return call.Return(0);
    }
}

}  // namespace

int32_t FindMenuItemId(Context&, std::string_view path, HMENU menu, MenuPathBackslash backslash) {
    const std::string wanted = Reduced(path, false, backslash);
    // The walk keeps its way down on this fixed stack instead of recursing.
    std::array<Level, kMaxMenuDepth> levels{};
    int depth = 0;
    levels[0] = {menu, 0, GetMenuItemCount(menu) - 1};
    while (depth >= 0) {
        Level& level = levels[depth];
        if (level.position > level.last) {
            // A finished popup is left by moving its parent past the item that opened it. Leaving
            // the top menu makes depth -1, which ends the search.
            if (--depth >= 0) ++levels[depth].position;
            continue;
        }
        if (const HMENU sub = GetSubMenu(level.menu, level.position)) {
            // An item that opens a submenu is entered, not matched itself; one below the tenth
            // level is skipped.
            if (depth + 1 < kMaxMenuDepth) {
                levels[++depth] = {sub, 0, GetMenuItemCount(sub) - 1};
            } else {
                ++level.position;
            }
            continue;
        }
        std::string joined;
        // The texts from the top menu down are joined and then reduced: "&File" and "&Open..."
        // give "FileOpen", which matches the path "file open".
        for (int d = 0; d <= depth; ++d) joined += MenuText(levels[d].menu, levels[d].position);
        if (joined.size() > kMaxPath + 1) joined.resize(kMaxPath + 1);
        if (lstrcmpiA(Reduced(joined, true).c_str(), wanted.c_str()) == 0) {
            return static_cast<int32_t>(GetMenuItemID(level.menu, level.position));
        }
        ++level.position;
    }
    return -1;
}

extern const BuiltinTable kMenuCommandBuiltins = {
    {Keyword::SendMenusTo, SendMenusTo},
    {Keyword::SendMenusToEx, SendMenusToEx},
};

}  // namespace tav
