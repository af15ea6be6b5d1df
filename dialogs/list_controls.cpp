// Item boxes and drop lists, and lists filled from tab-separated text.
#include "dialogs/controls.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"

namespace tav {
namespace {

// The pieces of a tab-separated text; the piece after the last tab only when it is not empty.
std::vector<std::wstring_view> TabPieces(std::wstring_view text) {
    std::vector<std::wstring_view> pieces;
    size_t start = 0;
    for (size_t tab; (tab = text.find(L'\t', start)) != std::wstring_view::npos; start = tab + 1) {
        pieces.push_back(text.substr(start, tab - start));
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// An undefined list variable is shown in the list itself; the dialog still runs.
void ShowUndefined(Context& ctx, HWND window, int id, ControlKind kind, const std::string& name) {
    const std::wstring lines = L"Error:\t" + Widen(name, ctx.options.codePage) + L"\tnot defined.";
    FillListFromText(ctx, window, id, kind, lines);
}

bool FillFromVariable(DialogRecord& dialog, ControlRecord& control, HWND window, int id) {
    Context& ctx = dialog.ctx;
    std::wstring items;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, items, exists)) return false;
    if (!exists) {
        ShowUndefined(ctx, window, id, control.kind, control.variable);
        return true;
    }
    return FillListFromText(ctx, window, id, control.kind, items) || ctx.FailUnlessFailed(Error::NoMemory);
}

}  // namespace

bool FillListFromText(Context&, HWND dialogWindow, int id, ControlKind kind, std::wstring_view text) {
    const bool list = kind == ControlKind::ItemBox;
    if (!list && kind != ControlKind::DropListBox) return false;
    const HWND control = GetDlgItem(dialogWindow, id);
    SendMessageW(control, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    for (const std::wstring_view piece : TabPieces(text)) {
        const std::wstring item(piece);
        const LRESULT added = SendMessageW(control, list ? LB_INSERTSTRING : CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(item.c_str()));
        if (added == LB_ERRSPACE || added == CB_ERRSPACE) return false;
    }
    return true;
}

bool SelectListItems(Context&, HWND dialogWindow, int id, ControlKind kind, std::wstring_view text) {
    if (kind != ControlKind::ItemBox && kind != ControlKind::FileListBox) return false;
    const HWND list = GetDlgItem(dialogWindow, id);
    const bool multiple = kind == ControlKind::ItemBox && (GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;
    if (text.empty()) {
        if (multiple) {
            SendMessageW(list, LB_SETSEL, FALSE, -1);
        } else {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        }
        return true;
    }
    bool found = false;
    for (const std::wstring_view piece : TabPieces(text)) {
        const std::wstring item(piece);
        const LRESULT at =
            SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.c_str()));
        if (at != LB_ERR) {
            if (multiple) {
                if (!found) SendMessageW(list, LB_SETSEL, FALSE, -1);
                SendMessageW(list, LB_SETSEL, TRUE, at);
            } else {
                SendMessageW(list, LB_SETCURSEL, at, 0);
            }
            found = true;
        }
        if (!multiple) break;
    }
    return found;
}

bool CreateItemBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    const bool multiple = ctx.options.itemBoxMultiSelect;
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT |
                                                      LBS_NOTIFY | (multiple ? LBS_EXTENDEDSEL : 0));
    const HWND made = CreateControlWindow(dialog, WS_EX_CLIENTEDGE, control, L"Items", style, window, index);
    if (!made) return ControlWindowFailed(ctx, "ItemListbox");
    SetDefaultGuiFont(made, control);
    control.window = made;
    if (multiple) SubclassControl(dialog, control, made, ItemBoxSubclassProc);
    const int id = index + kControlIdBase;
    if (!FillFromVariable(dialog, control, window, id)) return false;
    if (!control.text.empty()) SelectListItems(ctx, window, id, control.kind, control.text);
    return true;
}

bool CreateDropListBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    const DWORD style =
        BaseControlStyle(control, WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT |
                                      CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT);
    const HWND made = CreateControlWindow(dialog, WS_EX_CLIENTEDGE, control, L"", style, window, index);
    if (!made) return ControlWindowFailed(ctx, "DropListBox");
    SetDefaultGuiFont(made, control);
    control.window = made;
    COMBOBOXINFO parts{.cbSize = sizeof parts};
    if (g_system.osWin2000OrLater && GetComboBoxInfo(made, &parts) && parts.hwndItem && parts.hwndItem != made) {
        SubclassControl(dialog, control, parts.hwndItem, DropListSubclassProc);
    }
    if (!FillFromVariable(dialog, control, window, index + kControlIdBase)) return false;
    if (!control.text.empty()) {
        LRESULT at = SendMessageW(made, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(control.text.c_str()));
        if (at == CB_ERR) at = SendMessageW(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(control.text.c_str()));
        SendMessageW(made, CB_SETCURSEL, at, 0);
    }
    return true;
}

}  // namespace tav
