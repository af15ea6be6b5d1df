#include "engine/system_info.h"

#include <vector>

#include "base/system_info.h"
#include "base/text.h"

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

// The index of a counter among the English names of the performance counters, which come in pairs of index and name.
// Names are compared exactly.
std::string CounterIndex(std::string_view name) {
    constexpr char kNames[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009\\";
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNames, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return {};
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), "Counter", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::string pairs(size, 0);
    if (RegQueryValueExA(key.get(), "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(pairs.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    pairs.resize(std::min<size_t>(size, pairs.size()));
    std::vector<std::string_view> items;
    for (size_t at = 0; at < pairs.size();) {
        const size_t end = std::min(pairs.find('\0', at), pairs.size());
        items.emplace_back(pairs.data() + at, end - at);
        at = end + 1;
    }
    // The walk ends at an index that does not fit in 80 characters, or a name that does not fit in 256.
    for (size_t i = 1; i < items.size(); i += 2) {
        if (items[i - 1].size() >= 79 || items[i].size() >= 256) return {};
        if (items[i] == name) return std::string(items[i - 1]);
    }
    return {};
}

}  // namespace

void BindSystemFunctions(SystemBindings& bindings) {
    // The NT family reads its process list from the performance data, or from these where it has none.
    BindToolhelp(bindings);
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
    if (g_system.osNtFamily) {
        bindings.processCounter = CounterIndex("Process");
        bindings.idProcessCounter = CounterIndex("ID Process");
    }
    bindings.registryView = g_system.osWow64 ? kWow64View : 0;
}

}  // namespace tav
