#include "builtins/system/process_search.h"

#include <tlhelp32.h>
#include <winperf.h>
#include <wtsapi32.h>

#include "base/handles.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "builtins/system/launch_lookup.h"
#include "engine/messages.h"
#include "engine/system_info.h"

namespace tav {
namespace {

constexpr size_t kPerfBlockStep = 16384;
constexpr size_t kLongestInstanceName = 259;
constexpr size_t kLongestWideIndex = 159;
constexpr char kSixteenBit[] = "(16-bit application)";

int32_t SearchFailed(Context& ctx, DWORD code, std::string_view step) {
    ReportApiError(ctx, code, step, true);
    return -1;
}

template <class T>
const T* At(std::span<const BYTE> block, size_t offset) {
    if (offset > block.size() || block.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(block.data() + offset);
}

// What a search looks for: a process id, or a name with the name and extension taken apart.
template <class Char>
struct Wanted {
    bool byId = false;
    DWORD id = 0;
    Text<Char> name;       // as given
    Text<Char> bareName;   // without extension
    Text<Char> extension;  // without its dot
    Text<Char> joined;     // bare name, a dot and the extension

    // A performance instance: the program file without path and extension.
    bool MatchesInstance(DWORD processId, TextView<Char> instance) const {
        if (byId) return processId == id;
        return !instance.empty() && (EqualsNoCase(instance, bareName) || EqualsNoCase(instance, joined));
    }
};

template <class Char>
Text<Char> InstanceName(TextView<Char> exeFile) {
    const PathParts<Char> parts = SplitPath(exeFile);
    return Text<Char>(parts.name);
}

// ---- Performance data

template <class Char>
std::optional<std::vector<BYTE>> ReadPerformanceData(Context& ctx, const std::string& index) {
    struct Closer {
        ~Closer() { RegCloseKey(HKEY_PERFORMANCE_DATA); }
    } closer;
    const Text<Char> valueName(Truncate(ToWidth<Char>(index), kLongestWideIndex));
    DWORD size = 0;
    LONG status = TAV_AW(RegQueryValueEx)(HKEY_PERFORMANCE_DATA, valueName.c_str(), nullptr, nullptr, nullptr, &size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
        return SearchFailed(ctx, status, "RegQueryValueEx"), std::nullopt;
    std::vector<BYTE> block;
    for (size_t capacity = kPerfBlockStep;; capacity += kPerfBlockStep) {
        try {
            block.assign(capacity, 0);
        } catch (const std::bad_alloc&) {
            return SearchFailed(ctx, 0, capacity == kPerfBlockStep ? "HeapAlloc" : "HeapReAlloc"), std::nullopt;
        }
        size = static_cast<DWORD>(block.size());
        status =
            TAV_AW(RegQueryValueEx)(HKEY_PERFORMANCE_DATA, valueName.c_str(), nullptr, nullptr, block.data(), &size);
        if (status != ERROR_MORE_DATA) break;
    }
    if (status != ERROR_SUCCESS) return SearchFailed(ctx, status, "RegQueryValueEx"), std::nullopt;
    block.resize(std::min<size_t>(size, block.size()));
    return block;
}

template <class Char>
struct ProcessName {
    DWORD id;
    Text<Char> name;
};

// Every process with its instance name, from the performance data, or from a snapshot where there are none.
template <class Char>
std::optional<std::vector<ProcessName<Char>>> ListInstances(Context& ctx) {
    const SystemBindings& system = *ctx.system;
    std::vector<ProcessName<Char>> list;
    if (system.processCounter.empty()) {
        if (!system.createToolhelp32Snapshot) return SearchFailed(ctx, 0, "GetMyCounterIndex (1)"), std::nullopt;
        const KernelHandle snapshot(system.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return SearchFailed(ctx, GetLastError(), "CreateToolhelp32Snapshot (1)"), std::nullopt;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (bool more = system.process32First(snapshot.get(), &entry); more;
             more = system.process32Next(snapshot.get(), &entry)) {
            const Text<Char> exe = ToWidth<Char>(std::string_view(entry.szExeFile));
            list.push_back({entry.th32ProcessID, Text<Char>(Truncate(InstanceName<Char>(exe), kLongestInstanceName))});
        }
        return list;
    }
    auto block = ReadPerformanceData<Char>(ctx, system.processCounter);
    if (!block) return std::nullopt;
    if (system.idProcessCounter.empty()) return SearchFailed(ctx, 0, "GetMyCounterIndex (2)"), std::nullopt;
    std::vector<PerfProcess> processes;
    if (ParsePerfProcesses(*block, static_cast<DWORD>(StringToLong(system.idProcessCounter)), processes) !=
        PerfParse::Ok)
        return SearchFailed(ctx, 0, "'Performance counter not found'"), std::nullopt;
    for (const PerfProcess& process : processes)
        list.push_back({process.id, Text<Char>(Truncate(ToWidth<Char>(process.name), kLongestInstanceName))});
    return list;
}

// ---- Terminal-services session

template <class Char>
using WtsProcessInfo = std::conditional_t<kIsWide<Char>, WTS_PROCESS_INFOW, WTS_PROCESS_INFOA>;

// The answer of the current session's process list; nothing when the list cannot be had.
template <class Char>
std::optional<int32_t> SearchSession(const Wanted<Char>& wanted) {
    using Enumerate = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, WtsProcessInfo<Char>**, DWORD*);
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, Char**, DWORD*);
    using Free = void(WINAPI*)(void*);
    const Library library = LoadSystemLibrary(L"wtsapi32.dll");
    const auto enumerate =
        FindProc<Enumerate>(library.get(), kIsWide<Char> ? "WTSEnumerateProcessesW" : "WTSEnumerateProcessesA");
    const auto query =
        FindProc<Query>(library.get(), kIsWide<Char> ? "WTSQuerySessionInformationW" : "WTSQuerySessionInformationA");
    const auto free = FindProc<Free>(library.get(), "WTSFreeMemory");
    if (!enumerate || !query || !free) return std::nullopt;
    Char* sessionData = nullptr;
    DWORD bytes = 0;
    if (!query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &sessionData, &bytes) || !sessionData)
        return std::nullopt;
    const DWORD session = bytes >= sizeof(DWORD) ? *reinterpret_cast<const DWORD*>(sessionData) : 0;
    free(sessionData);
    if (bytes < sizeof(DWORD)) return std::nullopt;
    WtsProcessInfo<Char>* processes = nullptr;
    DWORD count = 0;
    if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count)) return std::nullopt;
    const auto release = ScopeExit([&] { free(processes); });
    for (DWORD i = 0; i < count; ++i) {
        const WtsProcessInfo<Char>& process = processes[i];
        if (process.SessionId != session) continue;
        if (wanted.byId) {
            if (process.ProcessId == wanted.id) return static_cast<int32_t>(process.ProcessId);
            continue;
        }
        const PathParts<Char> parts = SplitPath(CText<Char>(process.pProcessName));
        if (EqualsNoCase(parts.name, wanted.bareName) &&
            (wanted.extension.empty() || EqualsNoCase(parts.extension, wanted.extension)))
            return static_cast<int32_t>(process.ProcessId);
    }
    return 0;
}

// ---- The 9x family

enum class ModuleLookup { Found, Missing, Failed };

// The module that a process of a snapshot runs. Failed, with the failure recorded, when its modules cannot be listed.
ModuleLookup ProcessModule(Context& ctx, const PROCESSENTRY32& process, MODULEENTRY32& module) {
    const SystemBindings& system = *ctx.system;
    const KernelHandle modules(system.createToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID));
    if (!modules) return SearchFailed(ctx, GetLastError(), "CreateToolhelp32Snapshot (2)"), ModuleLookup::Failed;
    module = MODULEENTRY32{};
    module.dwSize = sizeof module;
    for (bool more = system.module32First(modules.get(), &module); more;
         more = system.module32Next(modules.get(), &module)) {
        if (module.th32ModuleID == process.th32ModuleID) return ModuleLookup::Found;
    }
    return ModuleLookup::Missing;
}

int32_t SearchSnapshots(Context& ctx, const Wanted<char>& wanted) {
    const SystemBindings& system = *ctx.system;
    if (!system.toolhelp) return SearchFailed(ctx, 0, "GetProcAddress");
    const KernelHandle snapshot(system.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return SearchFailed(ctx, GetLastError(), "CreateToolhelp32Snapshot (1)");
    PROCESSENTRY32 process{};
    process.dwSize = sizeof process;
    if (!system.process32First(snapshot.get(), &process)) {
        ReportApiError(ctx, GetLastError(), "Process32First", true);
        return 0;
    }
    do {
        if (wanted.byId) {
            if (process.th32ProcessID == wanted.id) return static_cast<int32_t>(process.th32ProcessID);
            continue;
        }
        MODULEENTRY32 module;
        const ModuleLookup lookup = ProcessModule(ctx, process, module);
        if (lookup == ModuleLookup::Failed) return -1;
        if (lookup == ModuleLookup::Found && (EqualsNoCase(CStr(module.szModule), wanted.name) ||
                                              IsSameProgram<char>(wanted.name, CStr(module.szExePath), ".EXE")))
            return static_cast<int32_t>(process.th32ProcessID);
    } while (system.process32Next(snapshot.get(), &process));
    return 0;
}

template <class Char>
int32_t FindProcessId(Context& ctx, CText<Char> name, bool currentSession, bool byId) {
    Wanted<Char> wanted;
    wanted.byId = byId;
    if (byId) {
        wanted.id = static_cast<DWORD>(StringToLong(name));
    } else {
        wanted.name = Text<Char>(name);
    }
    if constexpr (!kIsWide<Char>) {
        if (g_system.os9xFamily) return SearchSnapshots(ctx, wanted);
    }
    if (!g_system.osNtFamily) return SearchFailed(ctx, 0, "'Unsupported platform'");
    if (!byId) {
        const PathParts<Char> parts = SplitPath(TextView<Char>(name));
        if (parts.name.empty()) return SearchFailed(ctx, 0, "'Invalid application name'");
        wanted.bareName = Text<Char>(parts.name);
        wanted.extension = Text<Char>(parts.extension);
        wanted.joined = wanted.bareName + Char('.') + wanted.extension;
    }
    if (currentSession) {
        if (auto found = SearchSession(wanted)) return *found;
    }
    const auto instances = ListInstances<Char>(ctx);
    if (!instances) return -1;
    for (const ProcessName<Char>& instance : *instances) {
        if (wanted.MatchesInstance(instance.id, instance.name)) return static_cast<int32_t>(instance.id);
    }
    return 0;
}

}  // namespace

PerfParse ParsePerfProcesses(std::span<const BYTE> block, DWORD idCounter, std::vector<PerfProcess>& processes) {
    const auto* data = At<PERF_DATA_BLOCK>(block, 0);
    if (!data || data->NumObjectTypes == 0) return PerfParse::CounterNotFound;
    const size_t objectAt = data->HeaderLength;
    const auto* object = At<PERF_OBJECT_TYPE>(block, objectAt);
    if (!object) return PerfParse::CounterNotFound;
    std::optional<DWORD> idOffset;
    size_t counterAt = objectAt + object->HeaderLength;
    for (DWORD i = 0; i < object->NumCounters; ++i) {
        const auto* counter = At<PERF_COUNTER_DEFINITION>(block, counterAt);
        if (!counter || counter->ByteLength == 0) break;
        if (counter->CounterNameTitleIndex == idCounter) {
            idOffset = counter->CounterOffset;
            break;
        }
        counterAt += counter->ByteLength;
    }
    if (!idOffset || *idOffset == MAXDWORD) return PerfParse::CounterNotFound;
    size_t instanceAt = objectAt + object->DefinitionLength;
    for (LONG i = 0; i < object->NumInstances; ++i) {
        const auto* instance = At<PERF_INSTANCE_DEFINITION>(block, instanceAt);
        if (!instance || instance->ByteLength < sizeof(PERF_INSTANCE_DEFINITION)) break;
        const size_t countersAt = instanceAt + instance->ByteLength;
        const auto* counters = At<PERF_COUNTER_BLOCK>(block, countersAt);
        const auto* id = At<DWORD>(block, countersAt + *idOffset);
        if (!counters || !id || counters->ByteLength == 0) break;
        PerfProcess process{*id, {}};
        const size_t nameAt = instanceAt + instance->NameOffset;
        if (instance->NameLength >= sizeof(wchar_t) && instance->NameOffset != 0 && nameAt <= block.size() &&
            block.size() - nameAt >= instance->NameLength) {
            const auto* name = reinterpret_cast<const wchar_t*>(block.data() + nameAt);
            const size_t length = instance->NameLength / sizeof(wchar_t);
            process.name.assign(name, std::min(std::wstring_view(name, length).find(L'\0'), length));
        }
        processes.push_back(std::move(process));
        instanceAt = countersAt + counters->ByteLength;
    }
    return PerfParse::Ok;
}

int32_t FindProcessIdA(Context& ctx, CStr name, bool currentSession, bool byId) {
    return FindProcessId<char>(ctx, name, currentSession, byId);
}

int32_t FindProcessIdW(Context& ctx, CWStr name, bool currentSession) {
    return FindProcessId<wchar_t>(ctx, name, currentSession, false);
}

std::string GetWindowExeName(Context& ctx, HWND window) {
    if (!IsWindow(window)) return SearchFailed(ctx, GetLastError(), "IsWindow"), std::string();
    if (window == ctx.host.mainWindow) return ModuleFileName<char>(nullptr);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (g_system.os9xFamily) {
        const SystemBindings& system = *ctx.system;
        if (!system.toolhelp) return SearchFailed(ctx, 0, "GetProcAddress"), std::string();
        const KernelHandle snapshot(system.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return SearchFailed(ctx, GetLastError(), "CreateToolhelp32Snapshot (1)"), std::string();
        PROCESSENTRY32 process{};
        process.dwSize = sizeof process;
        if (!system.process32First(snapshot.get(), &process))
            return SearchFailed(ctx, GetLastError(), "Process32First"), std::string();
        do {
            if (process.th32ProcessID != processId) continue;
            MODULEENTRY32 module;
            if (ProcessModule(ctx, process, module) != ModuleLookup::Found) return {};
            if (EqualsNoCase(CStr(module.szModule), "KERNEL32.DLL")) return kSixteenBit;
            return module.szExePath;
        } while (system.process32Next(snapshot.get(), &process));
        return {};
    }
    if (processId == 0) return SearchFailed(ctx, 0, "GetWindowThreadProcessId"), std::string();
    const auto instances = ListInstances<char>(ctx);
    if (!instances) return {};
    for (const ProcessName<char>& instance : *instances) {
        if (instance.id != processId) continue;
        return EqualsNoCase(instance.name, "ntvdm") ? std::string(kSixteenBit) : instance.name;
    }
    return {};
}

bool IsWindowProcess64Bit(HWND window) {
    if (!g_system.osWow64) return false;
    const auto isWow64 = FindProc<decltype(&IsWow64Process)>(GetModuleHandleA("KERNEL32.DLL"), "IsWow64Process");
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!isWow64 || processId == 0) return false;
    const DWORD access = g_system.osVistaOrLater ? PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_QUERY_INFORMATION;
    const KernelHandle process(OpenProcess(access, FALSE, processId));
    BOOL wow64 = TRUE;
    return process && isWow64(process.get(), &wow64) && !wow64;
}

}  // namespace tav
