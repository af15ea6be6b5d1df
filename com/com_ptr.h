// An owning interface pointer: it holds one reference, which it gives back when it goes.
#pragma once

#include <utility>

#include "base/win32.h"

namespace tav {

template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference that the caller already holds.
    explicit ComPtr(Interface* pointer) : pointer_(pointer) {}
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(other.release()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adds a reference of its own to a borrowed pointer.
    static ComPtr Share(Interface* pointer) {
        if (pointer) pointer->AddRef();
        return ComPtr(pointer);
    }

    explicit operator bool() const { return pointer_ != nullptr; }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* release() { return std::exchange(pointer_, nullptr); }
    void reset() {
        if (pointer_) release()->Release();
    }
    // For calls that deliver the pointer through an argument.
    Interface** out() {
        reset();
        return &pointer_;
    }

    // QueryInterface for another interface of the same object.
    template <class Other>
    HRESULT As(const IID& iid, ComPtr<Other>& result) const {
        if (!pointer_) return E_POINTER;
        return pointer_->QueryInterface(iid, reinterpret_cast<void**>(result.out()));
    }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace tav
