// The one place that includes the core Windows headers.
//
// Windows spells many functions as macros that pick the A or W form. Those that collide with a built-in's name are
// removed here; the code always writes the A or W itself, or lets TAV_AW choose. Other Windows headers (commctrl.h,
// shlobj.h...) are included after this one. shlwapi.h is not included anywhere: its functions are bound by name.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <cstdint>
#include <type_traits>

#undef DialogBox
#undef FindWindow
#undef GetObject
#undef RegCreateKey
#undef RegDeleteKey
#undef RegOpenKey
#undef RegOpenKeyEx
#undef RegQueryValue
#undef RegSetValue
#undef ReplaceFile
#undef ShellExecute
#undef WinHelp
#undef Yield

namespace tav {

template <class Char>
inline constexpr bool kIsWide = std::is_same_v<Char, wchar_t>;

template <class Char, class Narrow, class Wide>
constexpr auto ByWidth(Narrow narrow, Wide wide) {
    if constexpr (kIsWide<Char>) {
        return wide;
    } else {
        return narrow;
    }
}

// Handles and addresses travel through scripts and hosts as 32-bit integers.
template <class Pointer>
Pointer IntToPointer(int32_t value) {
    return reinterpret_cast<Pointer>(static_cast<intptr_t>(value));
}

inline int32_t PointerToInt(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)); }

// Sends a message that other programs' windows may get (HWND_BROADCAST: every top-level window) and waits at most
// five seconds on each of them, none on one whose thread has already stopped taking messages, so that no program that
// hangs can hold the script. The answer of a window that does not reply in time is 0.
template <class Char = char>
LRESULT SendUnlessHung(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr UINT kPatience = 5000;
    DWORD_PTR answer = 0;
    ByWidth<Char>(SendMessageTimeoutA, SendMessageTimeoutW)(window, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                                            kPatience, &answer);
    return static_cast<LRESULT>(answer);
}

// Non-zero when the range cannot be read (written).
inline bool ProbeRead(const void* address, size_t length) { return IsBadReadPtr(address, length); }
inline bool ProbeWrite(void* address, size_t length) { return IsBadWritePtr(address, length); }

}  // namespace tav

// Inside a template over `Char`: the A or W form of a function or structure, and a literal of that width.
#define TAV_AW(function) (::tav::ByWidth<Char>(function##A, function##W))
#define TAV_AW_TYPE(type) std::conditional_t<::tav::kIsWide<Char>, type##W, type##A>
#define TAV_TEXT(literal) (::tav::ByWidth<Char>(literal, L##literal))
