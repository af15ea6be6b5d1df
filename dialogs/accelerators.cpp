// Accelerators named in menu item texts: "label\^+{F2}" shows the label, a tab and the key's name, and adds an
// entry that makes the key choose the item.
#include <cwctype>

#include "dialogs/menus.h"
#include "dialogs/template.h"

namespace tav {
namespace {

struct KeyName {
    const wchar_t* name;
    BYTE code;
};

constexpr KeyName kKeyNames[] = {
    {L"BACKSPACE", VK_BACK},  {L"BS", VK_BACK},
    {L"CLEAR", VK_CLEAR},     {L"DELETE", VK_DELETE},
    {L"DEL", VK_DELETE},      {L"DOWN", VK_DOWN},
    {L"END", VK_END},         {L"ENTER", VK_RETURN},
    {L"ESCAPE", VK_ESCAPE},   {L"ESC", VK_ESCAPE},
    {L"HELP", VK_HELP},       {L"HOME", VK_HOME},
    {L"INSERT", VK_INSERT},   {L"INS", VK_INSERT},
    {L"LEFT", VK_LEFT},       {L"PGDN", VK_NEXT},
    {L"PGUP", VK_PRIOR},      {L"PRTSC", VK_SNAPSHOT},
    {L"RIGHT", VK_RIGHT},     {L"TAB", VK_TAB},
    {L"UP", VK_UP},           {L"F1", VK_F1},
    {L"F2", VK_F2},           {L"F3", VK_F3},
    {L"F4", VK_F4},           {L"F5", VK_F5},
    {L"F6", VK_F6},           {L"F7", VK_F7},
    {L"F8", VK_F8},           {L"F9", VK_F9},
    {L"F10", VK_F10},         {L"F11", VK_F11},
    {L"F12", VK_F12},         {L"F13", VK_F13},
    {L"F14", VK_F14},         {L"F15", VK_F15},
    {L"F16", VK_F16},         {L"SPACE", VK_SPACE},
    {L"SP", VK_SPACE},        {L"NUMPAD0", VK_NUMPAD0},
    {L"NUMPAD1", VK_NUMPAD1}, {L"NUMPAD2", VK_NUMPAD2},
    {L"NUMPAD3", VK_NUMPAD3}, {L"NUMPAD4", VK_NUMPAD4},
    {L"NUMPAD5", VK_NUMPAD5}, {L"NUMPAD6", VK_NUMPAD6},
    {L"NUMPAD7", VK_NUMPAD7}, {L"NUMPAD8", VK_NUMPAD8},
    {L"NUMPAD9", VK_NUMPAD9}, {L"NUMPAD*", VK_MULTIPLY},
    {L"NUMPAD+", VK_ADD},     {L"NUMPAD-", VK_SUBTRACT},
    {L"NUMPAD.", VK_DECIMAL}, {L"NUMPAD/", VK_DIVIDE},
};
constexpr size_t kMaxKeyName = 32;
constexpr int kMaxModifierName = 30;
constexpr LPARAM kAnySideBit = 1 << 25;

// The keyboard layout's name of a key; empty when it has none.
std::wstring SystemKeyName(UINT key) {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    wchar_t name[64] = L"";
    const int length = GetKeyNameTextW(static_cast<LONG>(scan << 16) | kAnySideBit, name, std::size(name));
    return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

// Fetched once: Alt, Shift and Ctrl.
const std::wstring& ModifierName(BYTE flag) {
    static const std::array<std::wstring, 3> names = [] {
        std::array<std::wstring, 3> made;
        const UINT keys[] = {VK_MENU, VK_SHIFT, VK_CONTROL};
        for (size_t i = 0; i < made.size(); ++i) {
            made[i] = SystemKeyName(keys[i]).substr(0, kMaxModifierName);
        }
        return made;
    }();
    return names[flag == FALT ? 0 : flag == FSHIFT ? 1 : 2];
}

std::optional<BYTE> NamedKey(std::wstring_view name) {
    for (const KeyName& row : kKeyNames) {
        if (name == row.name) return row.code;
    }
    return std::nullopt;
}

// The part after the backslash: modifiers, then one key that ends the text.
bool ParseKey(std::wstring_view rest, std::wstring& display, ACCEL& entry) {
    entry.fVirt = FVIRTKEY;
    size_t at = 0;
    for (; at < rest.size(); ++at) {
        const wchar_t c = rest[at];
        if (c == L' ' || c == L'\t') continue;
        const BYTE flag = c == L'!' ? FALT : c == L'+' ? FSHIFT : c == L'^' ? FCONTROL : 0;
        if (!flag) break;
        entry.fVirt |= flag;
        display += ModifierName(flag) + L"+";
    }
    if (at >= rest.size()) return false;  // modifiers without a key
    std::wstring key;
    if (rest[at] == L'{') {
        const size_t close = rest.find(L'}', at);
        if (close == std::wstring_view::npos || close + 1 != rest.size()) return false;
        key = rest.substr(at + 1, close - at - 1);
        if (key.empty() || key.size() > kMaxKeyName) return false;
    } else {
        if (at + 1 != rest.size()) return false;
        key = rest.substr(at, 1);
    }
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
    if (key.size() == 1) {
        entry.key = key[0];
    } else if (const auto code = NamedKey(key)) {
        entry.key = *code;
    } else {
        return false;
    }
    const std::wstring name = SystemKeyName(entry.key);
    if (name.empty()) return false;
    display += name;
    return true;
}

void RemoveEntry(DialogRecord& dialog, WORD command, bool& changed) {
    auto end = dialog.accelerators.begin() + dialog.acceleratorCount;
    const auto kept =
        std::remove_if(dialog.accelerators.begin(), end, [&](const ACCEL& a) { return a.cmd == command; });
    const int removed = static_cast<int>(end - kept);
    if (removed == 0) return;
    dialog.acceleratorCount -= removed;
    changed = true;
}

}  // namespace

bool ParseAccelerator(DialogRecord& dialog, std::wstring& text, WORD command) {
    std::wstring label;
    label.reserve(text.size());
    size_t at = 0;
    bool changed = false, hasKey = false;
    for (; at < text.size(); ++at) {
        if (text[at] != L'\\') {
            label += text[at];
            continue;
        }
        changed = true;
        if (at + 1 < text.size() && text[at + 1] == L'\\') {
            label += L'\\';
            ++at;
            continue;
        }
        hasKey = true;
        break;
    }
    if (hasKey) {
        const std::wstring_view rest = std::wstring_view(text).substr(at + 1);
        ACCEL entry{};
        label += L'\t';
        if (rest.empty() || !ParseKey(rest, label, entry)) return dialog.ctx.Fail(Error::DialogBadAccelerator);
        entry.cmd = command;
        if (static_cast<size_t>(dialog.acceleratorCount) >= dialog.accelerators.size()) {
            dialog.accelerators.resize(static_cast<size_t>(dialog.acceleratorCount) + 1);
        }
        dialog.accelerators[static_cast<size_t>(dialog.acceleratorCount++)] = entry;
    }
    if (changed) text = std::move(label);
    return true;
}

bool RebuildAccelerators(DialogRecord& dialog, HWND dialogWindow, int index, std::wstring_view text) {
    Context& ctx = dialog.ctx;
    ControlRecord& item = dialog[index];
    const WORD command = static_cast<WORD>(index + kMenuIdBase);
    item.text = text;
    bool changed = false;
    RemoveEntry(dialog, command, changed);
    const int before = dialog.acceleratorCount;
    if (!ParseAccelerator(dialog, item.text, command)) {
        if (ctx.error.number == Error::DialogBadAccelerator) {
            DialogErrorW(ctx, Error::DialogBadAccelerator, {}, text);
        } else {
            DialogError(ctx, ctx.error.number, item.name);
        }
        return false;
    }
    if (changed || dialog.acceleratorCount != before) {
        if (dialog.acceleratorTable) DestroyAcceleratorTable(std::exchange(dialog.acceleratorTable, nullptr));
        if (dialog.acceleratorCount > 0) {
            dialog.acceleratorTable = CreateAcceleratorTableW(dialog.accelerators.data(), dialog.acceleratorCount);
        }
    }
    MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_STRING};
    info.dwTypeData = item.text.data();
    const bool set = SetMenuItemInfoW(MenuOf(item), command, FALSE, &info);
    if (dialog.menuBarRows) DrawMenuBar(dialogWindow);
    return set;
}

}  // namespace tav
