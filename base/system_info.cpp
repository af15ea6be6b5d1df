#include "base/system_info.h"

#include "base/handles.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tav {

SystemVersionFlags g_system;
AnsiTables g_ansi;

namespace {

bool RunsUnderWow64() {
    const auto ask = FindProc<decltype(&IsWow64Process)>(GetModuleHandleA("KERNEL32"), "IsWow64Process");
    BOOL wow64 = FALSE;
    return ask && ask(GetCurrentProcess(), &wow64) && wow64;
}

SystemVersionFlags ReadVersion() {
    OSVERSIONINFOA version{sizeof version};
    GetVersionExA(&version);
    SystemVersionFlags os{version.dwMajorVersion, version.dwMinorVersion};
    const auto is9x = [&](uint32_t minor) { return os.os9xFamily && os.major == 4 && os.minor == minor; };
    const auto ntFrom = [&](uint32_t major, uint32_t minor) {
        return os.osNtFamily && std::pair(os.major, os.minor) >= std::pair(major, minor);
    };
    os.osNtFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    os.os9xFamily = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    os.osWin95 = is9x(0);
    os.osWin95First = os.osWin95 && LOWORD(version.dwBuildNumber) <= 1000;
    os.osWin98 = is9x(10);
    os.osWinMe = is9x(90);
    os.osWin98OrMe = os.osWin98 || os.osWinMe;
    os.osNewShell = os.os9xFamily || ntFrom(4, 0);
    os.osWin2000OrLater = ntFrom(5, 0);
    os.osXpOrLater = ntFrom(5, 1);
    os.osVistaOrLater = ntFrom(6, 0);
    os.osWin7OrLater = ntFrom(6, 1);
    os.osWin8OrLater = ntFrom(6, 2);
    os.osWin81OrLater = ntFrom(6, 3);
    os.osWin10OrLater = ntFrom(7, 0);
    os.osWow64 = os.osWin2000OrLater && RunsUnderWow64();
    os.dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
    return os;
}

}  // namespace

void LearnSystem() {
    g_system = ReadVersion();
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        g_ansi.leadByte[byte] = IsDBCSLeadByte(static_cast<BYTE>(byte));
        g_ansi.letter[byte] = IsCharAlphaA(c);
        g_ansi.letterOrDigit[byte] = IsCharAlphaNumericA(c);
        g_ansi.lower[byte] = g_ansi.upper[byte] = c;
        if (g_ansi.leadByte[byte]) continue;
        CharLowerBuffA(&g_ansi.lower[byte], 1);
        CharUpperBuffA(&g_ansi.upper[byte], 1);
    }
}

HMODULE OwnModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

}  // namespace tav
