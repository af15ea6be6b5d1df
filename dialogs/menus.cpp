// The menu bar, menu items and the popups they go into. Items of one menu are ordered by their position key (kept as
// the item's data); a parent that comes later in tab order than its child is made on demand by the child.
#include "dialogs/menus.h"

#include "dialogs/template.h"

namespace tav {
namespace {

using enum ControlKind;

WORD CommandOf(int index) { return static_cast<WORD>(index + kMenuIdBase); }

// Items whose parent chain is being made; a chain that comes back to one of them never ends.
std::vector<const ControlRecord*>& ItemsInMaking() {
    static std::vector<const ControlRecord*> items;
    return items;
}

bool MenuFailed(Context& ctx, std::string_view name) { return DialogFail(ctx, Error::DialogMenuFailed, name); }

// The first item whose key is greater than `key`, or whose data cannot be read; the count when there is none.
UINT MenuInsertPosition(HMENU menu, int32_t key) {
    const int count = GetMenuItemCount(menu);
    for (int at = 0; at < count; ++at) {
        MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_DATA};
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(at), TRUE, &info)) return static_cast<UINT>(at);
        if (static_cast<int32_t>(info.dwItemData) > key) return static_cast<UINT>(at);
    }
    return static_cast<UINT>(std::max(count, 0));
}

bool ApplyMenuItemStyle(uint32_t style, HMENU menu, UINT position, int32_t key) {
    if (style & kCsInvisible) return RemoveMenu(menu, position, MF_BYPOSITION);
    MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_STATE | MIIM_FTYPE | MIIM_DATA};
    if (style & (kCsMenuCheck | kCsMenuRadio)) info.fState |= MFS_CHECKED;
    if (style & kCsDisabled) info.fState |= MFS_DISABLED | MFS_GRAYED;
    if (style & kCsMenuBreak) info.fType |= MFT_MENUBARBREAK;
    if (style & kCsMenuRadio) info.fType |= MFT_RADIOCHECK;
    if (style & kCsMenuSep) info.fType |= MFT_SEPARATOR;
    info.dwItemData = static_cast<ULONG_PTR>(key);
    return SetMenuItemInfoW(menu, position, TRUE, &info);
}

// Where the item with this command id stands in the menu; -1 when it is not there.
int PositionOfCommand(HMENU menu, WORD command) {
    const int count = GetMenuItemCount(menu);
    for (int at = 0; at < count; ++at) {
        MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_ID};
        if (GetMenuItemInfoW(menu, static_cast<UINT>(at), TRUE, &info) && info.wID == command) return at;
    }
    return -1;
}

bool IsDescendant(HWND ancestor, HWND window) {
    for (HWND at = window; at; at = GetParent(at)) {
        if (at == ancestor) return true;
    }
    return false;
}

// The control's id as the dialog knows it: its own, its parent's for a window inside a control; -1 for neither.
int ControlOfWindow(const DialogRecord& dialog, HWND dialogWindow, HWND window) {
    if (!window) return -1;
    const HWND parent = GetParent(window);
    int id = -1;
    if (parent == dialogWindow) {
        id = GetDlgCtrlID(window);
    } else if (parent && GetParent(parent) == dialogWindow) {
        id = GetDlgCtrlID(parent);
    }
    const int index = id - kControlIdBase;
    return index >= 0 && index < dialog.Count() ? index : -1;
}

}  // namespace

int FindControlByName(const DialogRecord& dialog, std::string_view name) {
    const uint32_t hash = HashNameNoCase(name);
    for (int index = 0; index < dialog.Count(); ++index) {
        const ControlRecord& control = dialog[index];
        if (control.nameHash == hash && EqualsNoCase(control.name, name)) return index;
    }
    return -1;
}

int FindControlByMenu(const DialogRecord& dialog, HMENU popup) {
    if (!popup) return -1;
    for (int index = 0; index < dialog.Count(); ++index) {
        const ControlRecord& control = dialog[index];
        if (control.menu == popup || (control.kind == MenuBar && MenuOf(control) == popup)) return index;
    }
    return -1;
}

bool ControlHasContextMenu(const DialogRecord& dialog, const ControlRecord& control) {
    if (control.menu && IsMenu(control.menu)) return true;
    const uint32_t hash = HashNameNoCase(control.name);
    return std::ranges::any_of(dialog.controls, [&](const auto& item) {
        return item->kind == MenuItem && !item->variable.empty() && item->parentHash == hash &&
               EqualsNoCase(item->variable, control.name);
    });
}

std::string ListMenuChildren(const DialogRecord& dialog, const ControlRecord& control) {
    const HMENU menu = control.kind == MenuBar ? MenuOf(control) : control.menu;
    std::string names;
    if (!menu) return names;
    for (const auto& item : dialog.controls) {
        if (item->kind != MenuItem || MenuOf(*item) != menu) continue;
        if (!names.empty()) names += '\t';
        names += item->name;
    }
    return names;
}

bool CreateMenuBar(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& bar = dialog[index];
    if (bar.window) return true;
    const HMENU menu = CreateMenu();
    if (!menu) return MenuFailed(dialog.ctx, bar.name);
    if (!SetMenu(window, menu)) {
        DestroyMenu(menu);
        return MenuFailed(dialog.ctx, bar.name);
    }
    bar.window = reinterpret_cast<HWND>(menu);  // from now on the window owns it
    return true;
}

bool CreateMenuPopup(DialogRecord& dialog, int parent, HWND window, HMENU& popup) {
    Context& ctx = dialog.ctx;
    ControlRecord* owner = parent >= 0 ? &dialog[parent] : nullptr;
    HMENU& slot = owner ? owner->menu : dialog.contextMenu;
    if (slot) {
        popup = slot;
        return true;
    }
    const std::string_view name = owner ? std::string_view(owner->name) : std::string_view();
    HMENU made = CreatePopupMenu();
    if (!made) return MenuFailed(ctx, name);
    if (owner && owner->kind == MenuItem) {
        if (!owner->window && !CreateMenuItem(dialog, parent, window)) {
            DestroyMenu(made);
            if (ctx.error.number == Error::DialogBadMenuParent) return false;
            return MenuFailed(ctx, name);
        }
        if (owner->menu) {  // made while its own parent was made
            DestroyMenu(made);
            popup = owner->menu;
            return true;
        }
        owner->menu = made;
        if (!(owner->style & kCsInvisible)) {
            MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_SUBMENU};
            info.hSubMenu = made;
            if (!SetMenuItemInfoW(MenuOf(*owner), CommandOf(parent), FALSE, &info)) {
                owner->menu = nullptr;
                DestroyMenu(made);
                return MenuFailed(ctx, name);
            }
        }
    } else {
        slot = made;
    }
    popup = made;
    return true;
}

bool CreateMenuItem(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& item = dialog[index];
    if (item.window) return true;
    Context& ctx = dialog.ctx;
    auto& making = ItemsInMaking();
    if (std::ranges::find(making, &item) != making.end()) {
        return DialogFail(ctx, Error::DialogBadMenuParent, item.name, item.variable);
    }
    making.push_back(&item);
    struct Done {
        std::vector<const ControlRecord*>& items;
        ~Done() { items.pop_back(); }
    } done{making};

    HMENU menu = nullptr;
    bool topLevel = false;
    if (item.variable.empty()) {
        if (!CreateMenuPopup(dialog, -1, window, menu)) return false;
    } else {
        const int parent = FindControlByName(dialog, item.variable);
        if (parent < 0) return DialogFail(ctx, Error::DialogMenuParentNotFound, {}, item.variable);
        ControlRecord& owner = dialog[parent];
        if (owner.kind == MenuBar) {
            if (!owner.window && !CreateMenuBar(dialog, parent, window)) return false;
            menu = MenuOf(owner);
            topLevel = true;
        } else if (!CreateMenuPopup(dialog, parent, window, menu)) {
            return false;
        }
    }
    if (item.window) return true;  // made on demand while its parent was made

    const WORD command = CommandOf(index);
    if (!item.hasText) item.text.clear();
    if (!ParseAccelerator(dialog, item.text, command)) {
        if (ctx.error.number == Error::DialogBadAccelerator) {
            DialogErrorW(ctx, Error::DialogBadAccelerator, {}, item.text);
        } else {
            DialogError(ctx, ctx.error.number, item.name);
        }
        return false;
    }
    if (!(item.style & kCsInvisible)) {
        const UINT position = MenuInsertPosition(menu, item.value);
        if (!InsertMenuW(menu, position, MF_BYPOSITION | MF_STRING, command, item.text.c_str()) ||
            !ApplyMenuItemStyle(item.style, menu, position, item.value)) {
            return MenuFailed(ctx, item.name);
        }
    }
    if (topLevel && (item.style & kCsMenuBreak)) ++dialog.menuBarRows;
    item.window = reinterpret_cast<HWND>(menu);
    return true;
}

bool UpdateMenuItem(DialogRecord& dialog, HWND dialogWindow, int index) {
    ControlRecord& item = dialog[index];
    const HMENU menu = MenuOf(item);
    if (!menu) return false;
    const WORD command = CommandOf(index);
    int position = PositionOfCommand(menu, command);
    if (position < 0) {
        if (item.style & kCsInvisible) return false;
        position = static_cast<int>(MenuInsertPosition(menu, item.value));
        MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_ID | MIIM_STRING};
        info.wID = command;
        info.dwTypeData = item.text.data();
        if (item.menu) {
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = item.menu;
        }
        if (!InsertMenuItemW(menu, static_cast<UINT>(position), TRUE, &info)) return false;
    } else if (item.menu && (item.style & kCsInvisible)) {
        // Taken out of its menu, the submenu would be destroyed with it: it stays the item's.
        MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_SUBMENU};
        SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    }
    const bool applied = ApplyMenuItemStyle(item.style, menu, static_cast<UINT>(position), item.value);
    if (dialog.menuBarRows) DrawMenuBar(dialogWindow);
    return applied;
}

bool TrackDialogContextMenu(DialogRecord& dialog, HWND dialogWindow, HWND window, int x, int y) {
    if (x == -1 && y == -1) {
        window = GetFocus();
        RECT frame{};
        if (window) GetWindowRect(window, &frame);
        x = frame.left;
        y = frame.top;
    }
    HMENU menu = nullptr;
    if (window == dialogWindow) {
        menu = dialog.contextMenu;
    } else {
        const int index = ControlOfWindow(dialog, dialogWindow, window);
        if (index >= 0) menu = dialog[index].menu;
        if (!menu && IsDescendant(dialogWindow, window)) menu = dialog.contextMenu;
    }
    if (!menu) return false;
    return TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, dialogWindow, nullptr) != 0;
}

int MenuBarHeight(const DialogRecord& dialog, HWND dialogWindow) {
    DrawMenuBar(dialogWindow);
    MENUBARINFO info{.cbSize = sizeof info};
    const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    if (GetMenuBarInfo(dialogWindow, OBJID_MENU, 0, &info) && info.rcBar.bottom > info.rcBar.top &&
        (info.rcBar.top >= screenTop || info.rcBar.bottom >= screenTop)) {
        return info.rcBar.bottom - info.rcBar.top;
    }
    return GetSystemMetrics(SM_CYMENU) * std::max(dialog.menuBarRows, 1);
}

}  // namespace tav
