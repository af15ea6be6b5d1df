// The IUnknown of the COM objects that this process makes itself, written once. A class names the interfaces it
// derives from and tells, in Find, which of its interface pointers answers an IID. Its count starts with the one
// reference of its maker. A heap object deletes itself when the last reference goes; a counted one, which lives
// as long as its owner says (a test's object on the stack), only counts.
#pragma once

#include "base/win32.h"

namespace tav {

enum class ComLifetime { Heap, Counted };

template <ComLifetime kLifetime, class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return WithoutOutPointer();
        *out = Find(iid);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (kLifetime == ComLifetime::Heap && left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    ULONG references() const { return static_cast<ULONG>(references_); }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // The pointer that answers `iid` (IUnknown too), cast to that interface; null when the object has none.
    virtual void* Find(REFIID iid) = 0;
    // What QueryInterface answers when it is given nowhere to store the pointer.
    virtual HRESULT WithoutOutPointer() const { return E_POINTER; }

private:
    LONG references_ = 1;
};

}  // namespace tav
