// What the DialogBox form and the 4.0/5.0 templates share: the window's data, the modal loop, radio groups, check
// boxes and the file list with its edit field and path text.
#include "base/paths.h"
#include "builtins/files/directories.h"
#include "dialogs/controls.h"
#include "dialogs/legacy_dialog.h"
#include "dialogs/window_text.h"
#include "engine/message_pump.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr int kStateSlot = 0;
constexpr int kRunSlot = 4;
constexpr size_t kMaxSelection = 2050;

LegacyDialog* g_inMaking = nullptr;

// DlgDirSelectExA: true for a directory or drive, whose name is then in `selection`.
bool SelectedEntry(HWND window, int id, std::string& selection) {
    char buffer[kMaxSelection] = "";
    const bool directory = DlgDirSelectExA(window, buffer, static_cast<int>(std::size(buffer)), id);
    selection = buffer;
    return directory;
}

void ShowInEdit(LegacyDialog&, HWND window, const LegacyControl& list, const std::string& text) {
    if (list.editLink != kLegacyNoLink) SetDlgItemTextA(window, list.editLink + kLegacyIdBase, text.c_str());
}

// A new mask typed into the edit field: the list shows it, the window stays.
void TakeNewMask(LegacyDialog& dialog, HWND window, int index, const std::string& typed) {
    const LegacyControl& list = dialog.controls[static_cast<size_t>(index)];
    if (dialog.form) dialog.maskCompareText = typed;
    std::string mask(FileNameOf(typed));
    std::erase(mask, ' ');
    dialog.currentMask = mask.empty() ? "*.*" : mask;
    ShowInEdit(dialog, window, list, dialog.currentMask);
    // Listed with the mask as kept, without the blanks that were typed into it.
    std::string pathMask = std::string(DirectoryOf(typed)) + dialog.currentMask;
    FillLegacyFileList(dialog, window, pathMask, index);
    if (!dialog.form) dialog.maskCompareText = dialog.currentMask;
}

}  // namespace

LegacyDialog::LegacyDialog(Context& ctx) : ctx(ctx) {
    const LONG units = GetDialogBaseUnits();
    baseX = LOWORD(units);
    baseY = HIWORD(units);
    ctlHeight = baseY * 3 / 2;
    rowPitch = ctlHeight + GetSystemMetrics(SM_CYBORDER);
    textTop = baseY / 8 + 2 * GetSystemMetrics(SM_CYBORDER);
    captionHeight = GetSystemMetrics(SM_CYCAPTION);
}

LegacyControl* LegacyDialog::ById(int id) {
    const int index = id - kLegacyIdBase;
    return index >= 0 && index < Count() ? &controls[static_cast<size_t>(index)] : nullptr;
}

LegacyDialog* AttachLegacy(HWND window, LPARAM createParameters) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(createParameters);
    SetWindowLongPtrA(window, kStateSlot, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    SetWindowLongPtrA(window, kRunSlot, reinterpret_cast<LONG_PTR>(g_inMaking));
    return g_inMaking;
}

LegacyDialog* LegacyOf(HWND window) {
    if (!GetWindowLongPtrA(window, kStateSlot)) return nullptr;
    return reinterpret_cast<LegacyDialog*>(GetWindowLongPtrA(window, kRunSlot));
}

HWND MakeLegacyWindow(LegacyDialog& dialog, const char* className, const std::string& caption, DWORD style, POINT at,
                      SIZE size) {
    Context& ctx = dialog.ctx;
    constexpr int32_t kBoxOptionSystemMenu = 1;
    const bool systemMenu = ctx.options.boxOptions & kBoxOptionSystemMenu;
    if (systemMenu) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    g_inMaking = &dialog;
    const HWND window = CreateWindowExA(0, className, caption.c_str(), style, at.x, at.y, size.cx, size.cy,
                                        ctx.host.window, nullptr, OwnModule(), ctx.host.stateHandle);
    g_inMaking = nullptr;
    if (window && systemMenu) {
        if (const HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MYICON")) {
            SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
    }
    return window;
}

LRESULT LegacyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LegacyCreate create,
                         LegacyDispatch dispatch) {
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        if (message == WM_CREATE) {
            LegacyDialog* dialog = AttachLegacy(window, lParam);
            return dialog && create(*dialog, window) ? 0 : -1;
        }
        LegacyDialog* dialog = LegacyOf(window);
        if (!dialog) return DefWindowProcA(window, message, wParam, lParam);
        if (message == WM_DESTROY) {
            dialog->running = false;
            PostMessageA(window, WM_NULL, 0, 0);
            return 0;
        }
        return dispatch(*dialog, window, message, wParam, lParam);
    });
}

bool RunLegacyLoop(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    MSG message{};
    while (dialog.running) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // someone else's end
            break;
        }
        if (got == -1) break;
        CheckBreak(ctx);
        if (ctx.run.abortFlag) break;
        if (IsWindow(window) && IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // A window left behind would keep the context's handle.
    if (IsWindow(window)) {
        SetWindowLongPtrA(window, kRunSlot, 0);
        DestroyWindow(window);
    }
    return !ctx.run.abortFlag;
}

int FindLegacyControl(const LegacyDialog& dialog, LegacyKind kind, std::string_view name, int except) {
    for (int at = 0; at < dialog.Count(); ++at) {
        const LegacyControl& other = dialog.controls[static_cast<size_t>(at)];
        if (at != except && other.kind == kind && EqualsNoCase(other.name, name)) return at;
    }
    return kLegacyNoLink;
}

bool IsPushButtonWindow(HWND window) {
    char name[16] = "";
    GetClassNameA(window, name, static_cast<int>(std::size(name)));
    return EqualsNoCase(name, "BUTTON") && (GetWindowLongA(window, GWL_STYLE) & 6) == 0;
}

void CheckRadioInGroup(LegacyDialog& dialog, HWND window, int index) {
    const LegacyControl& chosen = dialog.controls[static_cast<size_t>(index)];
    for (int at = 0; at < dialog.Count(); ++at) {
        const LegacyControl& other = dialog.controls[static_cast<size_t>(at)];
        if (other.kind != LegacyKind::RadioButton || !EqualsNoCase(other.name, chosen.name)) continue;
        CheckDlgButton(window, at + kLegacyIdBase, at == index ? BST_CHECKED : BST_UNCHECKED);
    }
}

void ToggleCheckBox(HWND window, int index) {
    const int id = index + kLegacyIdBase;
    CheckDlgButton(window, id, IsDlgButtonChecked(window, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
}

namespace {

// One listing of a folder and mask: the system's for the form, else our own. True when the folder was entered.
bool ListFiles(LegacyDialog& dialog, HWND window, std::string& pathMask, int index) {
    const LegacyControl& list = dialog.controls[static_cast<size_t>(index)];
    const int listId = index + kLegacyIdBase;
    const int pathId = list.link == kLegacyNoLink ? 0 : list.link + kLegacyIdBase;
    if (dialog.form) {
        // The system lists and enters the folder, leaving the file name part in the buffer.
        std::vector<char> buffer(pathMask.begin(), pathMask.end());
        buffer.resize(std::max<size_t>(buffer.size(), MAX_PATH) + 1, 0);
        const bool entered = DlgDirListA(window, buffer.data(), listId, pathId, kFileListAttributes);
        RememberDriveDirectory();
        pathMask = buffer.data();
        return entered;
    }
    std::wstring wide = Widen(pathMask, dialog.ctx.options.codePage);
    const bool entered = FillFileListBox(dialog.ctx, window, wide, listId, pathId, kFileListAttributes);
    pathMask = Narrow(wide, dialog.ctx.options.codePage);
    // The template's list leaves out files whose names begin with a dot; directories are all listed.
    const HWND box = GetDlgItem(window, listId);
    for (LRESULT at;
         (at = SendMessageA(box, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("."))) != LB_ERR;) {
        SendMessageA(box, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    }
    return entered;
}

}  // namespace

void FillLegacyFileList(LegacyDialog& dialog, HWND window, std::string& pathMask, int index) {
    if (ListFiles(dialog, window, pathMask, index)) return;
    // A mask in a directory that does not exist: everything here, and that is the mask the caller keeps.
    pathMask = "*.*";
    dialog.currentMask = pathMask;
    if (!dialog.form) dialog.maskCompareText = pathMask;
    ListFiles(dialog, window, pathMask, index);
    ShowInEdit(dialog, window, dialog.controls[static_cast<size_t>(index)], "*.*");
}

void OnFileListClick(LegacyDialog& dialog, HWND window, int index, int notification) {
    if (notification != LBN_SELCHANGE && notification != LBN_DBLCLK) return;
    const LegacyControl& list = dialog.controls[static_cast<size_t>(index)];
    std::string selection;
    if (!SelectedEntry(window, index + kLegacyIdBase, selection)) {
        ShowInEdit(dialog, window, list, selection);
        return;
    }
    std::string moved = selection + dialog.currentMask;
    if (notification == LBN_SELCHANGE) {
        ShowInEdit(dialog, window, list, moved);
        return;
    }
    ShowInEdit(dialog, window, list, dialog.currentMask);
    FillLegacyFileList(dialog, window, moved, index);
}

bool CollectFileList(LegacyDialog& dialog, HWND window, int index) {
    Context& ctx = dialog.ctx;
    const LegacyControl& list = dialog.controls[static_cast<size_t>(index)];
    const bool needsFile = ctx.options.fileListNeedsFile;
    if (list.editLink != kLegacyNoLink) {
        const std::string typed = ControlText<char>(GetDlgItem(window, list.editLink + kLegacyIdBase));
        if (HasWildcard(typed) && (needsFile || typed != dialog.maskCompareText)) {
            TakeNewMask(dialog, window, index, typed);
            return true;
        }
        if (!typed.empty() && !HasWildcard(typed)) {
            SetVar(ctx, list.name, std::string_view(typed));
            DirChange<char>(ctx, MyGetCurrentDirectory<char>());
            return false;
        }
        if (typed.empty() && needsFile) {
            TakeNewMask(dialog, window, index, typed);
            return true;
        }
    }
    std::string selection;
    if (SelectedEntry(window, index + kLegacyIdBase, selection)) {
        std::string moved = selection + dialog.currentMask;
        ShowInEdit(dialog, window, list, dialog.currentMask);
        SetVar(ctx, list.name, std::string_view(moved));
        FillLegacyFileList(dialog, window, moved, index);
        return true;
    }
    const bool found = !selection.empty() && FileExists(Widen(selection, ctx.options.codePage)) != Presence::Absent;
    SetVar(ctx, list.name, std::string_view(found ? selection : "NOFILESELECTED"));
    return !found && needsFile;
}

}  // namespace tav

namespace tav {

void SetLegacyFocus(LegacyDialog& dialog, HWND window) {
    using enum LegacyKind;
    for (int at = 0; at < dialog.Count(); ++at) {
        const LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
        int id = at + kLegacyIdBase;
        switch (control.kind) {
            case EditBox: {
                const HWND edit = GetDlgItem(window, id);
                SendMessageA(edit, EM_SETSEL, 0, -1);
                if (dialog.form) dialog.maskCompareText = ControlText<char>(edit);
                SetFocus(edit);
                return;
            }
            case CheckBox:
            case FileListBox: SetFocus(GetDlgItem(window, id)); return;
            case PushButton:
            case ItemBox:
                if (dialog.form) continue;
                if (control.kind == PushButton && (control.value == 1 || control.value == 0)) {
                    id = control.value == 1 ? IDOK : IDCANCEL;
                }
                SetFocus(GetDlgItem(window, id));
                return;
            case RadioButton:
                for (int later = at; later < dialog.Count(); ++later) {
                    const LegacyControl& other = dialog.controls[static_cast<size_t>(later)];
                    if (other.kind == RadioButton && EqualsNoCase(other.name, control.name) &&
                        IsDlgButtonChecked(window, later + kLegacyIdBase) == BST_CHECKED) {
                        SetFocus(GetDlgItem(window, later + kLegacyIdBase));
                        return;
                    }
                }
                continue;
            default: continue;
        }
    }
    SetFocus(GetDlgItem(window, IDOK));
}

}  // namespace tav
