// The context's client of the Restart Manager, which tells what processes hold a file open. It is made on the first
// FileLockItemize and keeps its library until the context shuts down.
#pragma once

#include "base/handles.h"
#include "engine/context.h"

// After windows.h, which it needs.
#include <restartmanager.h>

namespace tav {

struct RestartManagerState {
    RestartManagerState();

    bool loaded = false;  // the library and all five functions are there
    Library library;
    decltype(&RmStartSession) startSession = nullptr;
    decltype(&RmRegisterResources) registerResources = nullptr;
    decltype(&RmGetList) getList = nullptr;
    decltype(&RmEndSession) endSession = nullptr;
    BOOL(WINAPI* queryImageName)(HANDLE, DWORD, wchar_t*, DWORD*) = nullptr;
};

}  // namespace tav
