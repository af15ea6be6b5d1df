// The 4.0 and 5.0 templates: a header of variables and up to 101 comma-separated control definitions, shown in a
// plain window whose controls are placed in dialog units.
#include "base/number_text.h"
#include "dialogs/legacy_dialog.h"
#include "dialogs/template.h"
#include "dialogs/window_text.h"
#include "engine/boxes.h"
#include "engine/conversions.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

using enum LegacyKind;

constexpr size_t kMaxDefinition = 255;
constexpr size_t kMaxTextPart = 99;
constexpr size_t kMaxName = 29;
constexpr size_t kMaxTitle = 2049;
constexpr size_t kMaxFormat = 39;
constexpr size_t kMaxItem = 2047;
constexpr int kMaxSelected = 101;
constexpr int kMaxFields = 8;
constexpr DWORD kTemplateStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION;

// Field by field: a quote switches quoting and is dropped, blanks outside quotes and every tab are dropped.
bool NextDialogField5(std::string_view definition, std::string& field, size_t& cursor) {
    field.clear();
    if (cursor >= definition.size()) {
        field = "DEFAULT";
        return false;
    }
    bool quoted = false;
    for (; cursor < definition.size(); ++cursor) {
        const char c = definition[cursor];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            ++cursor;
            break;
        } else if (c != '\t' && (quoted || c != ' ')) {
            field += c;
        }
    }
    return true;
}

// Dialog units to pixels in signed integer division, in 64 bits so that no number a script writes can overflow.
int32_t Pixels(int32_t units, int base, int per, int extra = 0) {
    return SaturatedInt32(int64_t{units} * base / per + extra);
}

std::string DefinitionSuffix(int number) { return number < 10 ? Format("%02d", number) : Format("%d", number); }

std::optional<std::string> Definition(Context& ctx, int index, size_t limit) {
    auto text = GetDialogVar(ctx, DefinitionSuffix(index + 1));
    if (text && text->size() > limit) text->resize(limit);
    return text;
}

// The text field of a definition, read from its first 99 characters.
std::string GetControlText5(Context& ctx, int index) {
    const auto definition = Definition(ctx, index, kMaxTextPart);
    if (!definition) return {};
    std::string field;
    size_t cursor = 0;
    for (int at = 0; at <= 6; ++at) {
        if (!NextDialogField5(*definition, field, cursor)) return {};
    }
    return field;
}

std::optional<LegacyKind> KindByName(std::string_view name) {
    static constexpr std::pair<std::string_view, LegacyKind> kNames[] = {
        {"PUSHBUTTON", PushButton}, {"RADIOBUTTON", RadioButton}, {"CHECKBOX", CheckBox},       {"EDITBOX", EditBox},
        {"STATICTEXT", StaticText}, {"VARYTEXT", VaryText},       {"FILELISTBOX", FileListBox}, {"ITEMBOX", ItemBox},
    };
    for (const auto& [text, kind] : kNames) {
        if (EqualsNoCase(name, text)) return kind;
    }
    return std::nullopt;
}

bool TakesValue(LegacyKind kind) { return kind == PushButton || kind == RadioButton || kind == CheckBox; }

bool ReadDefinition(LegacyDialog& dialog, const std::string& definition, LegacyControl& control, int& height) {
    Context& ctx = dialog.ctx;
    static constexpr int kDefaults[] = {8, 16, 44, 32};
    std::string field;
    size_t cursor = 0;
    int count = 0;
    bool typed = false, valued = false;
    while (NextDialogField5(definition, field, cursor)) {
        const int slot = count++;
        if (slot >= kMaxFields) return ctx.Fail(Error::DialogTooManyItems);
        if (slot < 4) {
            const int32_t units = EqualsNoCase(Trim(field), "DEFAULT") ? kDefaults[slot] : StringToLong(field);
            switch (slot) {
                case 0: control.x = Pixels(units, dialog.baseX, 4); break;
                case 1: control.y = Pixels(units, dialog.baseY, 8); break;
                case 2: control.width = Pixels(units, dialog.baseX, 4); break;
                default: height = Pixels(units, dialog.baseY, 8); break;
            }
        } else if (slot == 4) {
            const auto kind = KindByName(field);
            if (!kind) return ctx.Fail(Error::DialogBadControlType);
            control.kind = *kind;
            typed = true;
        } else if (slot == 5) {
            control.name = field.substr(0, kMaxName);
        } else if (slot == 7) {
            if (!TakesValue(control.kind)) return ctx.Fail(Error::DialogTooManyItems);
            control.value = static_cast<int8_t>(StringToLong(field) & 0xFF);
            valued = true;
            if (control.value == 0 && control.kind != PushButton) return ctx.Fail(Error::DialogBadButtonValue);
        }
    }
    if (!typed) return ctx.Fail(Error::DialogBadControlType);
    if ((control.kind == RadioButton || control.kind == CheckBox) && !valued) {
        return ctx.Fail(Error::DialogBadButtonValue);
    }
    return true;
}

bool ReadControls5(LegacyDialog& dialog) {
    Context& ctx = dialog.ctx;
    int count = GetDialogVarInt(ctx, "NumControls");
    if (count > kLegacyMaxControls - 1) count = kLegacyMaxControls;
    dialog.controls.clear();
    for (int index = 0; index < count; ++index) {
        const auto definition = Definition(ctx, index, kMaxDefinition);
        if (!definition) return ctx.Fail(Error::DialogControlMissing);
        LegacyControl control;  // nothing of an earlier dialog's entry stays
        int height = 32 * dialog.baseY / 8;
        if (!ReadDefinition(dialog, *definition, control, height)) return false;
        if (control.kind == FileListBox || control.kind == ItemBox) control.value = static_cast<int16_t>(height);
        dialog.controls.push_back(std::move(control));
    }
    return true;
}

HWND MakeChild(LegacyDialog& dialog, HWND window, int index, DWORD extended, const char* className,
               const std::string& text, DWORD style, int id = 0) {
    const LegacyControl& control = dialog.controls[static_cast<size_t>(index)];
    const bool tall = control.kind == FileListBox || control.kind == ItemBox;
    const HWND made = CreateWindowExA(extended, className, text.c_str(), style, control.x, control.y, control.width,
                                      tall ? control.value : dialog.ctlHeight, window,
                                      IntToPointer<HMENU>(id ? id : index + kLegacyIdBase), OwnModule(), nullptr);
    if (made && g_system.osNewShell && dialog.ctx.run.legacyDialogFont) {
        SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.ctx.run.legacyDialogFont), FALSE);
    }
    return made;
}

int32_t VariableNumber(Context& ctx, const std::string& name) {
    const auto text = GetVarText(ctx, name);
    if (!text) {
        SetVar(ctx, name, 0);
        return 0;
    }
    return StringToLong(*text);
}

void MakeRadioGroup(LegacyDialog& dialog, HWND window, int first) {
    Context& ctx = dialog.ctx;
    const std::string& name = dialog.controls[static_cast<size_t>(first)].name;
    const int16_t chosen = static_cast<int16_t>(VariableNumber(ctx, name));
    for (int at = first; at < dialog.Count(); ++at) {
        const LegacyControl& button = dialog.controls[static_cast<size_t>(at)];
        if (button.kind != RadioButton || !EqualsNoCase(button.name, name)) continue;
        const HWND made =
            MakeChild(dialog, window, at, 0, "BUTTON", GetControlText5(ctx, at), at == first ? 0x50030004 : 0x50010004);
        const bool checked = chosen == button.value || (chosen == 0 && at == first);
        SendMessageA(made, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// An item list at its tabs: an empty piece between two tabs counts, one after the last does not, and a piece of
// 2047 characters is the last.
void FillItemBox(HWND list, std::string_view items) {
    size_t start = 0;
    while (start < items.size()) {
        size_t tab = items.find('\t', start);
        std::string_view piece =
            items.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        const bool last = piece.size() >= kMaxItem || tab == std::string_view::npos;
        const std::string item(piece.substr(0, kMaxItem));
        SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.c_str()));
        if (last) break;
        start = tab + 1;
    }
}

bool MakeItemBox(LegacyDialog& dialog, HWND window, int at) {
    Context& ctx = dialog.ctx;
    const LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
    const HWND list = MakeChild(dialog, window, at, WS_EX_CLIENTEDGE, "LISTBOX", "",
                                ctx.options.itemBoxMultiSelect ? 0x50A3000B : 0x50A30003);
    if (ctx.options.boxListFont == BoxListFont::Fixed) {
        SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
    }
    const VarEntry* variable = FindVariable(ctx, control.name);
    if (!variable || variable->Has(VF_UNSET)) {
        SetVar(ctx, control.name, std::string_view());
        ctx.ClearError();
        FillItemBox(list, "Error:\t" + control.name + "\tnot defined.");
        return true;
    }
    const auto items = ValueText<char>(ctx, *variable);
    if (!items) {
        dialog.pendingError = Error::NotConvertibleToString;
        return false;
    }
    FillItemBox(list, *items);
    return true;
}

void CreateControls5(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    for (int at = 0; at < dialog.Count(); ++at) {
        LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
        switch (control.kind) {
            case StaticText: MakeChild(dialog, window, at, 0, "STATIC", GetControlText5(ctx, at), 0x50020000); break;
            case VaryText:
                MakeChild(dialog, window, at, 0, "STATIC",
                          GetVarText(ctx, control.name).value_or(GetControlText5(ctx, at)), 0x50020000);
                break;
            case EditBox: {
                const bool password = control.name.size() >= 3 && StartsWithNoCase(control.name, "PW_");
                auto text = GetVarText(ctx, control.name);
                if (!text) {
                    SetVar(ctx, control.name, std::string_view());
                    text = GetControlText5(ctx, at);
                }
                control.link = FindLegacyControl(dialog, FileListBox, control.name);
                if (control.link != kLegacyNoLink) text = dialog.currentMask.empty() ? "*.*" : dialog.currentMask;
                MakeChild(dialog, window, at, WS_EX_CLIENTEDGE, "EDIT", *text,
                          0x50830080 | (password ? ES_PASSWORD : 0));
                break;
            }
            case RadioButton:
                if (FindLegacyControl(dialog, RadioButton, control.name) == at) MakeRadioGroup(dialog, window, at);
                break;
            case CheckBox: {
                const int32_t bits = VariableNumber(ctx, control.name);
                const HWND made = MakeChild(dialog, window, at, 0, "BUTTON", GetControlText5(ctx, at), 0x50030002);
                SendMessageA(made, BM_SETCHECK, (bits & control.value) ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            }
            case FileListBox: {
                auto mask = GetVarText(ctx, control.name);
                if (!mask) SetVar(ctx, control.name, std::string_view());
                dialog.currentMask = dialog.maskCompareText = mask && !mask->empty() ? *mask : "*.*";
                MakeChild(dialog, window, at, WS_EX_CLIENTEDGE, "LISTBOX", "Files", 0x50A30003);
                control.link = FindLegacyControl(dialog, VaryText, control.name);
                control.editLink = FindLegacyControl(dialog, EditBox, control.name);
                if (control.editLink != kLegacyNoLink) {
                    SetDlgItemTextA(window, control.editLink + kLegacyIdBase, dialog.currentMask.c_str());
                }
                break;
            }
            case PushButton: {
                std::string text = GetControlText5(ctx, at);
                int id = 0;
                if (control.value == 1 || control.value == 0) {
                    const bool ok = control.value == 1;
                    id = ok ? IDOK : IDCANCEL;
                    if (text.empty() || EqualsNoCase(text, "DEFAULT")) {
                        const auto& names = ctx.buttonNames.narrow;
                        const std::string named = names ? (*names)[ok ? 0 : 1] : std::string();
                        text = !named.empty() ? named : LoadMyString(ok ? Msg::ButtonOk : Msg::ButtonCancel);
                    }
                }
                MakeChild(dialog, window, at, 0, "BUTTON", text, 0x50030000, id);
                break;
            }
            case ItemBox:
                if (!MakeItemBox(dialog, window, at)) return;
                break;
        }
    }
    for (int at = 0; at < dialog.Count(); ++at) {
        if (dialog.controls[static_cast<size_t>(at)].kind != FileListBox) continue;
        std::string pathMask = dialog.currentMask;
        FillLegacyFileList(dialog, window, pathMask, at);
        dialog.currentMask = pathMask;
    }
}

bool OnCreate(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    RECT frame{};
    GetWindowRect(window, &frame);
    if (frame.left < 0 || frame.top < 0 || frame.right > GetSystemMetrics(SM_CXSCREEN) ||
        frame.bottom > GetSystemMetrics(SM_CYSCREEN)) {
        CenterWindow(window);
    }
    if (!ReadControls5(dialog)) return false;
    CreateControls5(dialog, window);
    if (ctx.options.soundsOn) PlayEventSound(ctx, "SystemQuestion");
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    SetLegacyFocus(dialog, window);
    dialog.lastFocus = GetFocus();
    if (dialog.lastFocus && IsPushButtonWindow(dialog.lastFocus)) {
        PostMessageA(dialog.lastFocus, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    return true;
}

// The selection of an item box; an error leaves the variable as it was.
void CollectItemBox(LegacyDialog& dialog, HWND list, const LegacyControl& control) {
    Context& ctx = dialog.ctx;
    if (!ctx.options.itemBoxMultiSelect) {
        const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
        SetVar(ctx, control.name, std::string_view(at == LB_ERR ? std::string() : ListItemText<char>(list, at)));
        return;
    }
    const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> selected(kMaxSelected);
    if (count > kMaxSelected ||
        SendMessageA(list, LB_GETSELITEMS, kMaxSelected, reinterpret_cast<LPARAM>(selected.data())) != count) {
        if (dialog.pendingError == Error::None) dialog.pendingError = Error::AskSelectionFailed;
        return;
    }
    std::string joined;
    for (LRESULT i = 0; i < count; ++i)
        joined += (i ? "\t" : "") + ListItemText<char>(list, selected[static_cast<size_t>(i)]);
    SetVar(ctx, control.name, std::string_view(joined));
}

void Collect(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    for (const LegacyControl& control : dialog.controls) {
        if (control.kind == CheckBox) SetVar(ctx, control.name, 0);
    }
    bool stays = false;
    for (int at = 0; at < dialog.Count(); ++at) {
        const LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
        const int id = at + kLegacyIdBase;
        const bool checked = IsDlgButtonChecked(window, id) == BST_CHECKED;
        switch (control.kind) {
            case EditBox:
                if (control.link == kLegacyNoLink) SetVar(ctx, control.name, ControlText<char>(GetDlgItem(window, id)));
                break;
            case RadioButton:
                if (checked) SetVar(ctx, control.name, static_cast<int32_t>(control.value));
                break;
            case CheckBox:
                if (checked) SetVar(ctx, control.name, VariableNumber(ctx, control.name) | control.value);
                break;
            case FileListBox: stays |= CollectFileList(dialog, window, at); break;
            case ItemBox: CollectItemBox(dialog, GetDlgItem(window, id), control); break;
            default: break;
        }
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    ctx.options.lastDialogPosition = {frame.left * 4 / dialog.baseX, frame.top * 8 / dialog.baseY};
    if (!stays) DestroyWindow(window);
}

void OnCommand(LegacyDialog& dialog, HWND window, int id, int notification) {
    Context& ctx = dialog.ctx;
    if (id == 0) {  // the system menu's Close
        dialog.result = ctx.options.dialogCloseValue;
        if (dialog.result == 0) {
            DestroyWindow(window);
        } else {
            Collect(dialog, window);
        }
        return;
    }
    if (id == IDCANCEL) {
        dialog.result = 0;
        DestroyWindow(window);
        return;
    }
    if (id == IDOK) {
        dialog.result = 1;
        Collect(dialog, window);
        return;
    }
    const LegacyControl* control = dialog.ById(id);
    if (!control) return;
    const int index = id - kLegacyIdBase;
    switch (control->kind) {
        case PushButton:
            dialog.result = control->value;
            Collect(dialog, window);
            break;
        case RadioButton: CheckRadioInGroup(dialog, window, index); break;
        case CheckBox: ToggleCheckBox(window, index); break;
        case FileListBox: OnFileListClick(dialog, window, index, notification); break;
        default: break;
    }
}

LRESULT Dispatch(LegacyDialog& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(dialog, window, LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                PostMessageA(window, WM_COMMAND, 0, 0);
                return 0;
            }
            if ((wParam & 0xFFF0) == SC_MINIMIZE) {
                if (const HWND focus = GetFocus()) dialog.lastFocus = focus;
            }
            break;
        case WM_ACTIVATE:
            if (HIWORD(wParam) != 0) break;
            if (LOWORD(wParam) != WA_INACTIVE) {
                if (dialog.lastFocus && IsWindow(dialog.lastFocus)) SetFocus(dialog.lastFocus);
            } else if (const HWND focus = GetFocus()) {
                dialog.lastFocus = focus;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return LegacyWindowProc(window, message, wParam, lParam, OnCreate, Dispatch);
}

int32_t RunDialog5(Context& ctx, CStr name) {
    LegacyDialog dialog(ctx);
    const int32_t blocking = AllowUserInput(ctx, true);
    if (name.size() > kMaxTemplateName) return ctx.Fail(Error::DialogNameTooLong);
    CurrentTemplateName(ctx) = std::string(name);
    const auto format = GetDialogVar(ctx, "Format");
    if (!format) return ctx.Fail(Error::DialogFormatMissing);
    const std::string stored = format->substr(0, kMaxFormat);
    if (!EqualsNoCase(stored, "TMDLGEDT,4.0") && !EqualsNoCase(stored, "TMDLGEDT,5.0")) {
        return ctx.Fail(Error::DialogFormatUnsupported);
    }
    int32_t x = GetDialogVarInt(ctx, "x"), y = GetDialogVarInt(ctx, "y");
    const int32_t width = GetDialogVarInt(ctx, "width"), height = GetDialogVarInt(ctx, "height");
    if (x == kMissingInt || y == kMissingInt || width == kMissingInt || height == kMissingInt) {
        return ctx.Fail(Error::DialogBadPlacement);
    }
    const POINT last = ctx.options.lastDialogPosition;
    if (x == -1 && last.x != -1) x = last.x;
    if (y == -1 && last.y != -1) y = last.y;
    const std::string caption = GetDialogVar(ctx, "Caption").value_or("").substr(0, kMaxTitle);

    dialog.result = ctx.options.dialogCloseValue;
    ForceForeground(ctx, ctx.host.mainWindow);
    const POINT at{Pixels(x, dialog.baseX, 4), Pixels(y, dialog.baseY, 8)};
    const SIZE size{Pixels(width, dialog.baseX, 4), Pixels(height, dialog.baseY, 8, GetSystemMetrics(SM_CYCAPTION))};
    const HWND window = MakeLegacyWindow(dialog, "tm0wcdl2", caption, kTemplateStyle, at, size);
    bool finished = true;
    if (window) {
        if (g_system.osNewShell && ctx.run.legacyDialogFont) {
            SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(ctx.run.legacyDialogFont), FALSE);
        }
        finished = RunLegacyLoop(dialog, window);
    } else {
        PumpMessages(ctx);
        ctx.FailUnlessFailed(Error::DialogWindowFailed);
        dialog.result = 0;
    }
    ctx.buttonNames.narrow.reset();
    if (!finished) return 0;
    if (dialog.pendingError != Error::None && !ctx.Failed()) ctx.Fail(dialog.pendingError);
    if (dialog.result != 0 || ctx.Failed()) {
        if (blocking != -1) AllowUserInput(ctx, blocking);
    } else {
        ctx.Fail(Error::Cancel);
    }
    return ctx.Failed() ? 0 : dialog.result;
}

}  // namespace tav
