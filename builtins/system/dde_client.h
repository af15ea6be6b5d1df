// The context's DDE conversations, as a client of the DDE management library. A context has one client instance,
// made on its first DDEInitiate, and up to ten conversations, numbered 1 to 10. A slot is in use exactly while its
// conversation handle is set; its two string handles belong to it and go when it is cleared. Ending the state
// closes every conversation and the instance.
#pragma once

#include "base/win32.h"  // before the other Windows headers

#include <ddeml.h>

#include <array>

#include "engine/context.h"

namespace tav {

struct DdeSlot {
    HCONV conversation = nullptr;
    HSZ service = nullptr;
    HSZ topic = nullptr;
};

struct DdeState : Pinned {
    static constexpr int kSlots = 10;

    bool initialised = false;
    DWORD instance = 0;
    std::array<DdeSlot, kSlots> slots{};  // channel n is slots[n - 1]

    ~DdeState();
    // Frees the slot's string handles and marks it free; the conversation is the caller's business.
    void Clear(DdeSlot& slot);
};

// The library's callback for every context's instance. It finds the context by the conversation.
extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT format, HCONV conversation, HSZ string1, HSZ string2,
                                            HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);

}  // namespace tav
