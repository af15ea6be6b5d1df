/*
 * Passes the interpreter's calls to the one extender object and keeps C++ exceptions from crossing
 * the stdcall boundary. An exception in a call becomes an error result; if making that result
 * throws too, only the severe code is returned.
 */
#include "zipext/framework/entry_points.h"

using tav::ext::CTavExtender;

extern "C" {

int32_t __stdcall TAVExtenderQuery(int32_t type, void* a, int32_t b) {
    try {
        return CTavExtender::instance ? CTavExtender::instance->Query(type, a, b) : 0;
    } catch (...) {
        return 0;
    }
}

int32_t __stdcall TAVExtender2(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector,
                               tav::ResultCallback* answer, tav::ExtenderServices* services, uint32_t* slotWord,
                               void* a8, int32_t a9, tav::ExtenderValue* a10) {
    CTavExtender* extender = CTavExtender::instance;
    if (!extender) return -1;
    try {
        return extender->Call(owner, host, magic, selector, answer, services, slotWord, a8, a9, a10);
    } catch (...) {
        try {
            // Must run inside the catch block, since ReturnCaughtError rethrows the current
            // exception to learn its type.
            return extender->ReturnCaughtError();
        } catch (...) {
            return tav::kAnswerSevereError;
        }
    }
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return tav::ext::ExtenderDllMain(module, reason, reserved);
}
}
