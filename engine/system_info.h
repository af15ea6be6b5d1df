// The system functions that a context binds by name when it starts, because not every Windows has them. Each is null
// where it is missing; the built-ins that need one test it.
#pragma once

#include <tlhelp32.h>
#include <vfw.h>

#include <string>

#include "base/handles.h"

namespace tav {

struct SystemBindings {
    // The process list of the 9x family; the module is kept only when all five are there.
    HMODULE toolhelp = nullptr;
    decltype(&CreateToolhelp32Snapshot) createToolhelp32Snapshot = nullptr;
    decltype(&Process32First) process32First = nullptr;
    decltype(&Process32Next) process32Next = nullptr;
    decltype(&Module32First) module32First = nullptr;
    decltype(&Module32Next) module32Next = nullptr;

    decltype(&BlockInput) blockInput = nullptr;
    LONG(WINAPI* regDeleteKeyExW)(HKEY, const wchar_t*, REGSAM, DWORD) = nullptr;
    decltype(&CancelWaitableTimer) cancelWaitableTimer = nullptr;
    decltype(&CreateWaitableTimerW) createWaitableTimerW = nullptr;
    decltype(&SetWaitableTimer) setWaitableTimer = nullptr;

    Library drawDibLibrary;
    decltype(&DrawDibOpen) drawDibOpen = nullptr;
    decltype(&DrawDibRealize) drawDibRealize = nullptr;
    decltype(&DrawDibDraw) drawDibDraw = nullptr;
    decltype(&DrawDibClose) drawDibClose = nullptr;

    // The indexes, as text, of the performance counters "Process" and "ID Process" (NT family); empty when unknown.
    std::string processCounter;
    std::string idProcessCounter;

    // The registry view that the registry built-ins start from: 2 under WOW64, else 0.
    int32_t registryView = 0;
};

void BindSystemFunctions(SystemBindings& bindings);

}  // namespace tav
