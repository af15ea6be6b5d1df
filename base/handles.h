// Owning types for what Windows hands out. An empty one is null, also where Windows says INVALID_HANDLE_VALUE.
#pragma once

#include <string>
#include <utility>

#include "base/scope.h"
#include "base/win32.h"

namespace tav {

template <class Handle, auto Close>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(PointerToInt(handle) == -1 ? nullptr : handle) {}
    Owned(Owned&& other) noexcept : handle_(other.release()) {}
    Owned& operator=(Owned other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Owned() { reset(); }

    explicit operator bool() const { return handle_ != nullptr; }
    Handle get() const { return handle_; }
    Handle release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (handle_) Close(release());
    }
    // For calls that deliver the handle through a pointer.
    Handle* out() {
        reset();
        return &handle_;
    }

private:
    Handle handle_ = nullptr;
};

using KernelHandle = Owned<HANDLE, CloseHandle>;
using FindHandle = Owned<HANDLE, FindClose>;
using RegistryKey = Owned<HKEY, RegCloseKey>;
using Library = Owned<HMODULE, FreeLibrary>;
using GlobalBlock = Owned<HGLOBAL, GlobalFree>;
using DeviceContext = Owned<HDC, DeleteDC>;
template <class Handle>
using GdiObject = Owned<Handle, DeleteObject>;

// Keeps a global memory block locked; null when it cannot be.
template <class T = char>
class GlobalLocked : Pinned {
public:
    explicit GlobalLocked(HGLOBAL block) : block_(block), data_(block ? static_cast<T*>(GlobalLock(block)) : nullptr) {}
    ~GlobalLocked() {
        if (data_) GlobalUnlock(block_);
    }

    explicit operator bool() const { return data_ != nullptr; }
    T* get() const { return data_; }

private:
    HGLOBAL block_;
    T* data_;
};

// Suppresses the system's own boxes ("no disk in drive") for a scope.
class [[nodiscard]] QuietSystemErrors : Pinned {
public:
    explicit QuietSystemErrors(UINT mode = SEM_FAILCRITICALERRORS) : saved_(SetErrorMode(mode)) {}
    ~QuietSystemErrors() { SetErrorMode(saved_); }

private:
    UINT saved_;
};

// Loads from the system directory only: the usual search would look in the current directory too.
inline Library LoadSystemLibrary(const wchar_t* name) {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    QuietSystemErrors quiet(SEM_NOOPENFILEERRORBOX);
    return Library(LoadLibraryW((std::wstring(directory) + L'\\' + name).c_str()));
}

// A function bound by name, as in FindProc<decltype(&BlockInput)>(user32, "BlockInput"); null when it is missing.
template <class Function>
Function FindProc(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace tav
