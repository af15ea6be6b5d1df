// Texts, edit boxes, buttons, group boxes and pictures.
#include "dialogs/controls.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/variables.h"

namespace tav {
namespace {

// The last steps of every constructor: the font, and the window into the record.
bool Finish(DialogRecord&, ControlRecord& control, HWND made) {
    SetDefaultGuiFont(made, control);
    control.window = made;
    return true;
}

bool MakeTextControl(DialogRecord& dialog, int index, HWND window, DWORD base, DWORD extended, const std::wstring& text,
                     std::string_view contextName) {
    ControlRecord& control = dialog[index];
    const DWORD style = control.kind == ControlKind::GroupBox ? (BaseControlStyle(control, base) | WS_GROUP)
                                                              : BaseControlStyle(control, base);
    const HWND made = CreateControlWindow(dialog, extended, control, text.c_str(), style, window, index);
    if (!made) return ControlWindowFailed(dialog.ctx, contextName);
    return Finish(dialog, control, made);
}

}  // namespace

bool CreateStaticText(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    return MakeTextControl(dialog, index, window, WS_CHILD | (control.menu ? SS_NOTIFY : 0), 0, control.text,
                           "StaticText");
}

bool CreateGroupBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    return MakeTextControl(dialog, index, window, WS_CHILD | WS_GROUP | BS_GROUPBOX, WS_EX_TRANSPARENT, control.text,
                           "GroupBox");
}

bool CreatePicture(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    return MakeTextControl(dialog, index, window, WS_CHILD | SS_OWNERDRAW | (control.menu ? SS_NOTIFY : 0),
                           WS_EX_TRANSPARENT, control.text, "Picture");
}

bool CreateVaryText(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    bool exists = false;
    std::wstring& text = dialog.textBuffer;
    if (!ReadControlVariable(dialog.ctx, control, text, exists)) return false;
    if (!exists) text = control.text;
    return MakeTextControl(dialog, index, window, WS_CHILD | (control.menu ? SS_NOTIFY : 0), 0, text, "VaryText");
}

bool CreateEditBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    std::wstring text;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, text, exists)) return false;
    if (!exists) text = control.text;

    const bool multiline = control.kind == ControlKind::MultilineBox;
    DWORD base = multiline
                     ? WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
                     : WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    if (control.kind == ControlKind::Spinner) base = WS_CHILD | WS_TABSTOP | ES_RIGHT;
    // A variable named for a password hides what is typed.
    if (control.kind == ControlKind::EditBox && control.variable.size() > 2 &&
        StartsWithNoCase(control.variable, "PW_")) {
        base |= ES_PASSWORD;
    }
    const DWORD style = BaseControlStyle(control, base);
    const HWND made =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", nullptr, style, control.x, control.y, control.width, control.height,
                        window, IntToPointer<HMENU>(index + kControlIdBase), OwnModule(), nullptr);
    if (!made) return ControlWindowFailed(ctx, control.kind == ControlKind::Spinner ? "Spinner" : "EditBox");
    SetDefaultGuiFont(made, control);
    SendMessageW(made, EM_LIMITTEXT, 0, 0);
    SetWindowTextW(made, text.c_str());
    control.window = made;
    // The spinner puts a filter of its own on its edit.
    if (control.kind != ControlKind::Spinner) SubclassControl(dialog, control, made, EditSubclassProc);
    return true;
}

bool CreateRadioButton(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& first = dialog[index];
    if (first.window) return true;
    Context& ctx = dialog.ctx;
    const int32_t chosen = ReadControlVariableInt(ctx, first);
    if (ctx.Failed()) return false;

    std::vector<int> group;
    for (int at = index; at < dialog.Count(); ++at) {
        const ControlRecord& other = dialog[at];
        if (other.kind == ControlKind::RadioButton && !other.window && EqualsNoCase(other.variable, first.variable)) {
            group.push_back(at);
        }
    }
    const int32_t groupNumber = dialog.radioGroups++;
    for (size_t i = 0; i < group.size(); ++i) {
        ControlRecord& button = dialog[group[i]];
        button.linkA = groupNumber;
        button.state = button.value == chosen || (chosen == 0 && i == 0) ? 1 : 0;
        DWORD style = WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON;
        if (i == 0 && (!button.inGroupBox || group.size() > 1)) style |= WS_GROUP;
        ControlWindowStyle(style, button.style, button.kind);
        const HWND made = CreateControlWindow(dialog, 0, button, button.text.c_str(), style, window, group[i]);
        if (!made) return ControlWindowFailed(ctx, "RadioButton");
        SendMessageW(made, BM_SETCHECK, button.state ? BST_CHECKED : BST_UNCHECKED, 0);
        Finish(dialog, button, made);
        SubclassControl(dialog, button, made, RadioCheckSubclassProc);
    }
    return true;
}

bool CreateCheckBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    const int32_t bits = ReadControlVariableInt(ctx, control);
    if (ctx.Failed()) return false;
    control.state = (bits & control.value) != 0 ? 1 : 0;
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_TABSTOP | BS_CHECKBOX);
    const HWND made = CreateControlWindow(dialog, 0, control, control.text.c_str(), style, window, index);
    if (!made) return ControlWindowFailed(ctx, "CheckBox");
    SendMessageW(made, BM_SETCHECK, control.state ? BST_CHECKED : BST_UNCHECKED, 0);
    Finish(dialog, control, made);
    SubclassControl(dialog, control, made, RadioCheckSubclassProc);
    return true;
}

bool CreatePushButton(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    if ((control.style & kCsDefButton) && !dialog.defaultButton) {
        control.state |= kButtonDefault;
        dialog.defaultButton = &control;
    }
    if (control.value == 1 || control.value == 0) {
        const bool ok = control.value == 1;
        int32_t& slot = ok ? dialog.okButton : dialog.cancelButton;
        if (slot != dialog.controlCount) {
            return DialogFail(ctx, ok ? Error::DialogTwoDefaultButtons : Error::DialogTwoCancelButtons,
                              Format("%3.3d", control.number));
        }
        slot = index;
        if (control.text.empty()) {
            // The narrow names, which the older dialogs take too: they wait until a narrow box or a dialog's end.
            const auto& names = ctx.buttonNames.narrow;
            const std::wstring named = names ? Widen((*names)[ok ? 0 : 1], ctx.options.codePage) : std::wstring();
            control.text = !named.empty() ? named : LoadMyStringW(ctx, ok ? Msg::ButtonOk : Msg::ButtonCancel);
        }
    }
    if (!control.font) control.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The text stays in the record; the window shows it until the buttons are drawn by the dialog itself.
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_TABSTOP) |
                        (control.state & kButtonDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    const HWND made = CreateControlWindow(dialog, 0, control, control.text.c_str(), style, window, index);
    if (!made) return ControlWindowFailed(ctx, "PushButton");
    Finish(dialog, control, made);
    SubclassControl(dialog, control, made, PushButtonSubclassProc);
    return true;
}

}  // namespace tav
