#include "engine/system_info.h"

#include "base/system_info.h"

namespace tav {
namespace {

constexpr int32_t kWow64View = 2;

void BindToolhelp(SystemBindings& bindings) {
    const HMODULE kernel = GetModuleHandleA("KERNEL32");
    bindings.createToolhelp32Snapshot =
        FindProc<decltype(&CreateToolhelp32Snapshot)>(kernel, "CreateToolhelp32Snapshot");
    bindings.process32First = FindProc<decltype(&Process32First)>(kernel, "Process32First");
    bindings.process32Next = FindProc<decltype(&Process32Next)>(kernel, "Process32Next");
    bindings.module32First = FindProc<decltype(&Module32First)>(kernel, "Module32First");
    bindings.module32Next = FindProc<decltype(&Module32Next)>(kernel, "Module32Next");
    const bool complete = bindings.createToolhelp32Snapshot && bindings.process32First && bindings.process32Next &&
                          bindings.module32First && bindings.module32Next;
    bindings.toolhelp = complete ? kernel : nullptr;
}

// From the system directory: the usual search would look in the current directory too.
void BindDrawDib(SystemBindings& bindings) {
    if (!bindings.drawDibLibrary) bindings.drawDibLibrary = LoadSystemLibrary(L"msvfw32.dll");
    const HMODULE library = bindings.drawDibLibrary.get();
    bindings.drawDibOpen = FindProc<decltype(&DrawDibOpen)>(library, "DrawDibOpen");
    bindings.drawDibRealize = FindProc<decltype(&DrawDibRealize)>(library, "DrawDibRealize");
    bindings.drawDibDraw = FindProc<decltype(&DrawDibDraw)>(library, "DrawDibDraw");
    bindings.drawDibClose = FindProc<decltype(&DrawDibClose)>(library, "DrawDibClose");
}

}  // namespace

void BindSystemFunctions(SystemBindings& bindings) {
    if (g_system.os9xFamily) BindToolhelp(bindings);
    const HMODULE user = GetModuleHandleA("USER32");
    const HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (g_system.osWin98OrMe || g_system.osWin2000OrLater)
        bindings.blockInput = FindProc<decltype(&BlockInput)>(user, "BlockInput");
    if (g_system.osWin2000OrLater) {
        bindings.regDeleteKeyExW =
            FindProc<decltype(bindings.regDeleteKeyExW)>(GetModuleHandleA("ADVAPI32"), "RegDeleteKeyExW");
        bindings.cancelWaitableTimer = FindProc<decltype(&CancelWaitableTimer)>(kernel, "CancelWaitableTimer");
        bindings.createWaitableTimerW = FindProc<decltype(&CreateWaitableTimerW)>(kernel, "CreateWaitableTimerW");
        bindings.setWaitableTimer = FindProc<decltype(&SetWaitableTimer)>(kernel, "SetWaitableTimer");
    }
    BindDrawDib(bindings);
    bindings.registryView = g_system.osWow64 ? kWow64View : 0;
}

}  // namespace tav
