// Starting programs for the Run family: a command line, or what a shortcut points to, optionally waiting for the
// end. The exit code of the last program waited for is the context's (99999 from the start of every launch).
#pragma once

#include "engine/context.h"

namespace tav {

// Waits for the process to end while messages are pumped; stops early when the script is aborted or the handle cannot
// be waited on. The exit code, STILL_ACTIVE when it stopped early.
DWORD WaitForProcessEnd(Context& ctx, HANDLE process);

// 0 when the program started (and, with `wait`, ended), else the Windows error. The process id goes to `processId`.
template <class Char>
DWORD LaunchProgram(Context& ctx, TextView<Char> commandLine, TextView<Char> directory, int show, bool wait,
                    DWORD* processId);

template <class Char>
struct ShortcutRun {
    int32_t result = -1;     // -1: the link cannot be read; else as LaunchProgram
    Text<Char> commandLine;  // what was started, the target quoted; the caller cuts it to its buffer
};

// Starts the target of the link with the link's own arguments and directory, or else the given ones.
template <class Char>
ShortcutRun<Char> RunShortcut(Context& ctx, TextView<Char> link, TextView<Char> parameters, TextView<Char> directory,
                              bool wait, DWORD* processId);

}  // namespace tav
