// The window classes of the interpreter, which all contexts of the process share.
#pragma once

#include "base/win32.h"

namespace tav {

// A class that already exists counts as registered.
bool RegisterWindowClasses();
void UnregisterWindowClasses();

// The bottom edge that Windows gives a window of default size and position.
int32_t MeasureDefaultWindowBottom(HGLOBAL state);

}  // namespace tav
