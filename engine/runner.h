// The line loop, shared by the main script, called files and function bodies.
#pragma once

#include "engine/context.h"

namespace tav {

// Runs from `start` to the end, to a `return` (whose value goes into `result`), or until something stops the
// script. An error that stopped it has been shown and is still pending.
Outcome RunScriptBuffer(Context& ctx, ValueCell& result, Script& script, uint32_t start = 0);

// What a host's entry does around a script: resets the state of the last run, shows the wait cursor, runs it.
void RunTopLevel(Context& ctx, Script& script);

// Makes `window` the owner of the interpreter's boxes.
void SetHostWindow(Context& ctx, HWND window);

}  // namespace tav
