// The status help of the menu entry under the mouse: the help text that the menu file gave it, or else the path
// of the entry in words, such as "Open" menu item.
#include "engine/variables.h"
#include "host/menu_file.h"

namespace tav {
namespace {

constexpr int kDeepestSearch = 10;
constexpr uint32_t kSystemCommandTexts = 700;

// The menu whose popup entry opens `popup`, and the entry's position in it.
std::optional<std::pair<HMENU, int>> FindPopup(HMENU menu, HMENU popup, int depth) {
    if (!menu || depth > kDeepestSearch) return std::nullopt;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const HMENU sub = GetSubMenu(menu, i);
        if (!sub) continue;
        if (sub == popup) return std::pair{menu, i};
        if (auto found = FindPopup(sub, popup, depth + 1)) return found;
    }
    return std::nullopt;
}

std::string EntryText(HMENU menu, UINT which, UINT how) {
    char text[256] = "";
    GetMenuStringA(menu, which, text, sizeof text, how);
    return text;
}

// The entry's text in quotes, cut at its tab, and the suffix; without the "&" marks, and within `size`.
std::string PathText(std::string_view entry, Msg suffixMessage) {
    entry = TrimRight(entry.substr(0, std::min(entry.find('\t'), entry.size())));
    const std::string suffix = LoadMyString(suffixMessage);
    std::string path = '"' + std::string(entry) + '"' + (suffix.starts_with(' ') ? "" : " ") + suffix;
    std::string plain;
    for (size_t i = 0; i < path.size(); i += CharSize(path, i)) {
        if (path[i] != '&') plain.append(path, i, CharSize(path, i));
    }
    return plain;
}

// Nothing for a popup that is not found.
std::optional<std::string> GetMenuItemPath(HMENU root, HMENU popup, uint32_t item, bool isPopup) {
    if (isPopup) {
        const auto found = FindPopup(root, popup, 1);
        if (!found) return std::nullopt;
        return PathText(EntryText(found->first, found->second, MF_BYPOSITION), Msg::PopupMenuSuffix);
    }
    const std::string text = root ? EntryText(root, item, MF_BYCOMMAND) : std::string();
    if (text.empty()) return LoadMyString(Msg::MenuItemSuffix);
    return PathText(text, Msg::MenuItemSuffix);
}

int32_t Answer(std::optional<std::string> text, int32_t answer, char* output, int32_t size) {
    if (output && size > 0) xstrncpy(output, std::string_view(text.value_or("")), static_cast<size_t>(size));
    return answer;
}

}  // namespace

extern "C" int32_t __stdcall MenuSelectProcessing(HGLOBAL state, HWND window, uint32_t itemValue, HMENU menu,
                                                  int32_t firstId, int32_t lastId, char* output, int32_t size,
                                                  MenuFileRecord* file, int32_t menuGiven) {
    return Guarded<int32_t>(kMenuHelpNoContext, [&]() -> int32_t {
        LockedContext locked(state);
        if (!locked) return kMenuHelpNoContext;
        Context& ctx = *locked;
        const auto inMain = SwitchVarFrame(ctx, ctx.frames.all[0]);
        Restore pending(ctx.error.number, Error::None);
        const uint32_t item = LOWORD(itemValue);
        const uint32_t flags = HIWORD(itemValue);
        if (flags == 0xFFFF && item == 0) return Answer("", kMenuClosed, output, size);
        const uint8_t set = file ? file->setNumber : 0;
        const bool popup = flags & MF_POPUP;

        if (flags & MF_SYSMENU) {
            const HMENU system = menuGiven ? menu : GetSystemMenu(window, FALSE);
            if (popup) return Answer(GetMenuItemPath(system, menu, item, true), kMenuHelpSystemPath, output, size);
            if (item == 0) return Answer("", kMenuHelpSeparator, output, size);
            const std::string help = LoadMyString(MessageId(kSystemCommandTexts + (item / 16) % 32));
            if (!help.empty()) return Answer(help, kMenuHelpFound, output, size);
            return Answer(GetMenuItemPath(system, menu, item, false), kMenuHelpSystemPath, output, size);
        }
        const HMENU root = menuGiven ? menu : GetMenu(window);
        if (popup) {
            if (auto help = GetVarText(ctx, MenuHelpName('P', set, item)))
                return Answer(help, kMenuHelpFound, output, size);
            return Answer(GetMenuItemPath(root, menu, item, true), kMenuHelpPopupPath, output, size);
        }
        if (static_cast<int32_t>(item) < firstId || static_cast<int32_t>(item) > lastId) {
            if (item == 0) return Answer("", kMenuHelpSeparator, output, size);
            return Answer(GetMenuItemPath(root, menu, item, false), kMenuHelpOtherItemPath, output, size);
        }
        if (auto help = GetVarText(ctx, MenuHelpName('M', set, item)))
            return Answer(help, kMenuHelpFound, output, size);
        return Answer(GetMenuItemPath(root, menu, item, false), kMenuHelpFound, output, size);
    });
}

}  // namespace tav
