// Owning types for COM's own resources: one interface reference, one BSTR, one VARIANT, one SAFEARRAY, one block
// of the task allocator (a shell item's name, an item identifier list).
#pragma once

#include <utility>

#include "base/handles.h"
#include "base/scope.h"
#include "base/win32.h"

namespace tav {

// One counted reference on an interface, or none.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference that the caller holds.
    explicit ComPtr(Interface* taken) : p_(taken) {}
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adds a reference of its own.
    static ComPtr Share(Interface* p) {
        if (p) p->AddRef();
        return ComPtr(p);
    }

    Interface* get() const { return p_; }
    Interface* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    Interface* release() { return std::exchange(p_, nullptr); }
    void reset() {
        if (Interface* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For an out parameter; what was held is released first.
    Interface** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    Interface* p_ = nullptr;
};

class Bstr : Pinned {
public:
    Bstr() = default;
    explicit Bstr(BSTR taken) : text_(taken) {}
    ~Bstr() { SysFreeString(text_); }

    BSTR get() const { return text_; }
    BSTR release() { return std::exchange(text_, nullptr); }
    BSTR* put() {
        SysFreeString(std::exchange(text_, nullptr));
        return &text_;
    }
    UINT size() const { return SysStringLen(text_); }

private:
    BSTR text_ = nullptr;
};

using SafeArrayRef = Owned<SAFEARRAY*, SafeArrayDestroy>;

template <class T>
void FreeTaskMemory(T* block) {
    CoTaskMemFree(block);
}

template <class T>
using TaskMemory = Owned<T*, FreeTaskMemory<T>>;

// A scratch VARIANT that is cleared when it goes.
struct ScopedVariant : VARIANT, Pinned {
    ScopedVariant() { VariantInit(this); }
    ~ScopedVariant() { VariantClear(this); }
};

}  // namespace tav
