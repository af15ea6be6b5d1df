// What one of our DLLs must give back when a process unloads it. The statically linked C++ runtime lays out an
// emergency pool for exceptions (some 18 KB) while the library starts, and nothing frees it when the library goes,
// so a host that loads and frees tavcore or an extender again and again would lose the pool every time.
#pragma once

#include "base/win32.h"

namespace __gnu_cxx {
void __freeres() noexcept;  // the runtime's own release of that pool; nothing else in the library uses it later
}

namespace tav {

// For DllMain. Only FreeLibrary counts: at the end of the process nothing needs freeing.
inline void ReleaseRuntimeOnUnload(DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) __gnu_cxx::__freeres();
}

}  // namespace tav
