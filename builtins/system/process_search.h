// Finding running programs. The NT family reads the process list from the registry's performance data, where an
// instance is named by its program file without path and extension; where the system has no performance data the
// Toolhelp snapshot stands in, with names cut the same way. The 9x family walks Toolhelp snapshots of processes and
// their modules. A search gives the process id, 0 when nothing matches, or -1 when the search itself failed (the
// failure is recorded in the settings file).
#pragma once

#include <span>
#include <vector>

#include "engine/context.h"

namespace tav {

// `byId`: the name is a process id in decimal.
int32_t FindProcessIdA(Context& ctx, CStr name, bool currentSession, bool byId);
int32_t FindProcessIdW(Context& ctx, CWStr name, bool currentSession);

// The program behind a window: the host's own file for the script's main window, else (NT family) the program's
// file name without path and extension, or "(16-bit application)". Empty on failure.
std::string GetWindowExeName(Context& ctx, HWND window);

// Whether the window's process runs natively on 64-bit Windows.
bool IsWindowProcess64Bit(HWND window);

struct PerfProcess {
    DWORD id;
    std::wstring name;  // empty for an instance without a name
};

enum class PerfParse { Ok, CounterNotFound };

// The instances of the first object of a performance data block, with the process id that the counter of index
// `idCounter` holds. A block that is cut short or points outside itself ends the list where it goes wrong.
PerfParse ParsePerfProcesses(std::span<const BYTE> block, DWORD idCounter, std::vector<PerfProcess>& processes);

}  // namespace tav
