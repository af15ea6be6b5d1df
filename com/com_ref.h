// Owning types for what COM hands out: an interface pointer that holds one reference, and a block of the task
// allocator (a shell item's name, an item identifier list).
#pragma once

#include "base/handles.h"

#include <ole2.h>

namespace tav {

template <class Interface>
void ReleaseInterface(Interface* object) {
    object->Release();
}

template <class Interface>
using ComRef = Owned<Interface*, ReleaseInterface<Interface>>;

template <class T>
void FreeTaskMemory(T* block) {
    CoTaskMemFree(block);
}

template <class T>
using TaskMemory = Owned<T*, FreeTaskMemory<T>>;

}  // namespace tav
