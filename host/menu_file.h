// Menu files: script files whose indented title lines build up to four levels of the host's menus, and whose
// tab-indented lines are the code that an item runs. What the loader, the chooser and the status help share.
#pragma once

#include "engine/context.h"
#include "tav/host_interface.h"

namespace tav {

inline constexpr int kMenuLevels = 4;

enum class MenuLineKind { Comment, Code, Title };

struct MenuLine {
    MenuLineKind kind = MenuLineKind::Comment;
    int level = 0;           // of a title, 1 to 4
    std::string_view text;   // the whole line
    std::string_view title;  // a title after its indentation
    size_t offset = 0;       // of the line in the text
    size_t next = 0;         // of the line after it
};

MenuLine ClassifyMenuLine(std::string_view line, size_t offset);

// The lines of a prepared text: each ends at LF, NUL or Ctrl+Z, and is cut to what a line buffer holds.
std::vector<MenuLine> MenuLines(std::string_view text);

// "%M" or "%P", the set's letter and the number: the variable that holds an entry's status help.
std::string MenuHelpName(char kind, uint8_t set, uint32_t number);

// The hot key written after "\" in a title, with the text that the menu shows for it.
struct MenuHotKey {
    std::string shown;  // "Ctrl+O"
    uint16_t key = 0;   // 0 when no key was written
};
MenuHotKey ParseMenuHotKey(std::string_view text);

// The message in a box through MessageBoxOrLog; a number without a text shows "Undefined error code -> " and it.
void MenuError(Context& ctx, HWND owner, CStr caption, uint32_t number);

}  // namespace tav
