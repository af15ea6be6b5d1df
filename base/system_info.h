// What the process knows about the system it runs on. Filled once; after that only tests write it.
#pragma once

#include <array>

#include "base/win32.h"

namespace tav {

struct SystemVersionFlags {
    uint32_t major = 0;
    uint32_t minor = 0;
    bool osNtFamily = false;  // the wide twins of the system's functions work
    bool os9xFamily = false;
    bool osWin95 = false;
    bool osWin95First = false;
    bool osWin98 = false;
    bool osWinMe = false;
    bool osWin98OrMe = false;
    bool osNewShell = false;
    bool osWin2000OrLater = false;
    bool osXpOrLater = false;
    bool osVistaOrLater = false;
    bool osWin7OrLater = false;
    bool osWin8OrLater = false;
    bool osWin81OrLater = false;
    bool osWin10OrLater = false;
    bool osWow64 = false;
    bool dbcs = false;  // the ANSI code page has double-byte characters
};

// The system's answers for each byte of the ANSI code page, so that hot loops need not ask.
struct AnsiTables {
    std::array<char, 256> lower;
    std::array<char, 256> upper;
    std::array<bool, 256> letter;
    std::array<bool, 256> letterOrDigit;
    std::array<bool, 256> leadByte;
};

extern SystemVersionFlags g_system;
extern AnsiTables g_ansi;

// Fills both. It calls user32, which is not allowed while the loader runs, so the first context does it.
void LearnSystem();

// The module this code is linked into; it holds the string table and the dialog templates.
HMODULE OwnModule();

}  // namespace tav
