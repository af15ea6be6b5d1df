// The exports of every extender built on the framework. Its .def file gives them their decorated names.
#pragma once

#include "zipext/framework/extender.h"

extern "C" {
int32_t __stdcall TAVExtenderQuery(int32_t type, void* a, int32_t b);
int32_t __stdcall TAVExtender2(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector,
                               tav::ResultCallback* answer, tav::ExtenderServices* services, uint32_t* slotWord,
                               void* a8, int32_t a9, tav::ExtenderValue* a10);
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID);
}
