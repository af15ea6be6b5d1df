/*
 * Supplies the interpreter's message boxes, the button texts they carry, and the table that leads
 * from a window to its context. Button names given by a script wait in the context, once per
 * width, until ApplyButtonNames takes them for a box. Message and Terminate share ShowNotice,
 * which ends in MyMessageBox. Lookups in g_owners go by a window's owner, so DlgPointRegister has
 * to come before DlgPointLookup, and DlgPointForget clears a context's rows.
 */
#include "engine/boxes.h"

#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestBoxText = 20000;
constexpr size_t kLongestButtonName = 24;
constexpr size_t kLongestButtonText = 39;

struct OwnerRow {
    HWND owner;
    Context* ctx;
};
std::array<OwnerRow, 100> g_owners;

HWND OwnerOf(HWND window) { return IntToPointer<HWND>(GetWindowLongA(window, GWL_HWNDPARENT)); }

template <class Char>
auto& PendingNames(Context& ctx) {
    return *ByWidth<Char>(&ctx.buttonNames.narrow, &ctx.buttonNames.wide);
}

template <class Char, class Given>
void KeepNames(Context& ctx, CText<Given> ok, CText<Given> cancel) {
    // The cut comes after the conversion, so the 24 counts characters of the stored width, not of
    // the given one.
    const auto cut = [&](CText<Given> name) {
        return Text<Char>(Truncate(ToWidth<Char>(name, ctx.options.codePage), kLongestButtonName));
    };
    PendingNames<Char>(ctx) = {cut(ok), cut(cancel)};
}

template <class Char>
bool SetButtonNames(Call& call) {
    // Both widths are filled because the box that uses the names may be narrow or wide, whatever
    // the system.
    KeepNames<char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2));
    KeepNames<wchar_t>(call.ctx, call.Text<Char>(1), call.Text<Char>(2));
    call.ctx.ClearError();
    return call.Return(1);
}

template <class Char>
int ShowNotice(Context& ctx, TextView<Char> title, TextView<Char> text, CStr sound, bool soundFirst = false) {
    // Terminate sounds before it takes the foreground, Message once it has it.
    if (soundFirst) PlayEventSound(ctx, sound);
    ForceForeground(ctx, ctx.host.mainWindow);
    const UserInputAllowed input(ctx);
    if (!soundFirst) PlayEventSound(ctx, sound);
    return MyMessageBox<Char>(ctx, ctx.host.window, text, Text<Char>(Truncate(title, kLineSize - 1)), MB_SETFOREGROUND);
}

template <class Char>
bool Message(Call& call) {
    return call.Return(ShowNotice<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), "SystemAsterisk") != 0);
}

template <class Char>
bool Terminate(Call& call) {
    // A zero condition lets the script go on with 1 as the result; anything else ends in
    // Error::Stopped, with a box before it unless title and text are both empty.
    if (!call.Int(1)) return call.Return(1);
    Text<Char> title(call.Text<Char>(2));
    Text<Char> text(call.Text<Char>(3));
    if (!title.empty() || !text.empty()) {
        if constexpr (!kIsWide<Char>) {
            if (title.empty()) title = LoadMyString(Msg::TerminatedTitle);
            if (text.empty()) text = LoadMyString(Msg::TerminatedText);
        }
        ShowNotice<Char>(call.ctx, title, text, "SystemHand", true);
    }
    return call.Fail(Error::Stopped);
}

}  // namespace

template <class Char>
int MyMessageBox(Context& ctx, HWND owner, TextView<Char> text, CText<Char> caption, UINT style) {
    Text<Char> shown(Truncate(text, kLongestBoxText));
    // A text of 20005 characters is shown as its first 20000 and three dots, 20003 in all.
    if (shown.size() < text.size()) shown += TAV_TEXT("...");
    return UiMessageBox<Char>(ctx, owner, shown, caption, style);
}

template <class Char>
void ApplyButtonNames(Context& ctx, HWND box) {
    // Taking the names empties the slot of this width, so the next box of that width gets the
    // defaults.
    const auto names = std::exchange(PendingNames<Char>(ctx), std::nullopt);
    for (const int id : {IDOK, IDCANCEL}) {
        // IDOK is 1 and IDCANCEL is 2, so they pick entries 0 and 1 of the pair.
        Text<Char> name = names ? (*names)[id - IDOK] : Text<Char>();
        if (name.empty())
            name = ToWidth<Char>(LoadMyString(id == IDOK ? Msg::ButtonOk : Msg::ButtonCancel), ctx.options.codePage);
        TAV_AW(SetDlgItemText)(box, id, Text<Char>(Truncate(name, kLongestButtonText)).c_str());
    }
}

template int MyMessageBox(Context&, HWND, std::string_view, CStr, UINT);
template int MyMessageBox(Context&, HWND, std::wstring_view, CWStr, UINT);
template void ApplyButtonNames<char>(Context&, HWND);
template void ApplyButtonNames<wchar_t>(Context&, HWND);

void CenterWindow(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width,
               height, FALSE);
}

bool DlgPointRegister(HWND window, Context& ctx) {
    const HWND owner = OwnerOf(window);
    auto row = std::ranges::find(g_owners, owner, &OwnerRow::owner);
    // With no row for this owner yet, one whose window is gone is taken; IsWindow is false for
    // null, so free rows qualify too.
    if (row == g_owners.end())
        row = std::ranges::find_if(g_owners, [](const OwnerRow& other) { return !IsWindow(other.owner); });
    if (!owner || row == g_owners.end()) return false;
    *row = {owner, &ctx};
    return true;
}

Context* DlgPointLookup(HWND window, bool quiet) {
    const auto row = std::ranges::find(g_owners, OwnerOf(window), &OwnerRow::owner);
    // A window without an owner can only match a free row, whose null context makes the lookup
    // fail.
    if (row != g_owners.end() && row->ctx) return row->ctx;
    if (!quiet) MessageBoxA(GetFocus(), "DlgPointLookup Failure", "Internal Error", MB_SETFOREGROUND);
    return nullptr;
}

void DlgPointForget(const Context& ctx) {
    for (OwnerRow& row : g_owners) {
        if (row.ctx == &ctx) row = {};
    }
}

extern const BuiltinTable kNoticeBuiltins = {
    {Keyword::ButtonNames, TAV_SYSTEM_TWINS(SetButtonNames)},
    {Keyword::Message, TAV_TWINS(Message)},
    {Keyword::Terminate, TAV_TWINS(Terminate)},
};

}  // namespace tav
