// Calling foreign code with a list of 32-bit stack words, as the x86 conventions stdcall and cdecl pass them.
//
// The stub (native_call.S) keeps spare stack below its own frame, so a callee that takes more words than it was
// given cannot harm it, and compares the stack pointer before the pushes with the one after the call. With `guarded`
// it links an exception record for the length of the call: any structured exception inside ends the call at once
// with `faulted` set, and neither the stack nor the x87 state is left as the fault left them.
#pragma once

#include <cstdint>

#include "base/win32.h"

namespace tav {

#pragma pack(push, 4)
struct NativeCallFrame {
    const void* entry = nullptr;
    const uint32_t* words = nullptr;  // words[0] is the first argument: pushed last
    uint32_t count = 0;
    uint32_t callerCleans = 0;
    uint32_t guarded = 0;

    uint32_t eax = 0;
    uint32_t edx = 0;
    double real = 0;       // the x87 top after the call, when there was one
    uint32_t hasReal = 0;  // the x87 stack was not empty
    uint32_t espBefore = 0;
    uint32_t espAfter = 0;
    uint32_t faulted = 0;
    uint16_t controlWord = 0;
};
#pragma pack(pop)
static_assert(offsetof(NativeCallFrame, real) == 28 && offsetof(NativeCallFrame, espBefore) == 40 &&
              offsetof(NativeCallFrame, controlWord) == 52);

extern "C" void TavNativeCall(NativeCallFrame* frame);

// What the callback dispatcher hands back to the thunk's caller.
struct CallbackOutcome {
    uint32_t eax = 0;
    uint32_t popBytes = 0;  // 0 when the caller removes the arguments
    uint32_t isDouble = 0;  // the result goes on the x87 stack
    uint32_t unused = 0;
    double real = 0;
};
static_assert(offsetof(CallbackOutcome, real) == 16);

// The common target of the thunks, in native_call.S; it calls TavDispatchCallback.
extern "C" void TavCallbackEntry();
extern "C" void TavDispatchCallback(HGLOBAL descriptor, const uint32_t* arguments, CallbackOutcome* outcome);

}  // namespace tav
