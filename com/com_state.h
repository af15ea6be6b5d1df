// What a context keeps of COM: whether it has entered OLE. The state is made on the first object use and its
// destructor is the context's COM shutdown, after every value that could hold an object has been released.
#pragma once

#include "engine/context.h"

namespace tav {

struct ComState : Pinned {
    ~ComState();

    bool oleInitialized = false;
};

// Enters OLE for the context once; a failure is tried again by the next call. False with 1318.
bool InitOle(Context& ctx);

}  // namespace tav
