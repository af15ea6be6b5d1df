// The interfaces of the .NET runtime that the CLR host calls, declared by hand where the system headers lack them.
//
// The hosting interfaces of the runtime's loader (ICLRMetaHost, ICLRRuntimeInfo) are ordinary C++ interfaces. The
// reflection interfaces of the core library are known only by the place of each method in the virtual table, so
// each of their methods calls its slot (QueryInterface is slot 0). All of them are stdcall and return an HRESULT;
// a result comes back through a last pointer. A .NET String is a BSTR, an Object a VARIANT passed by value, a bool
// a VARIANT_BOOL, an array a SAFEARRAY, an enumeration a 32-bit integer.
#pragma once

#include "base/com_ptr.h"
#include "base/win32.h"

#include <fusion.h>
#include <mscoree.h>
#include <oleauto.h>

namespace tav {

// ---- helpers

// The same object seen through another interface; empty when it has none.
template <class Other, class Interface>
ComPtr<Other> As(const ComPtr<Interface>& object, const IID& iid) {
    ComPtr<Other> other;
    if (object) object->QueryInterface(iid, other.put_void());
    return other;
}

// The VARIANT emptied, for a call that fills it.
inline VARIANT* Cleared(VARIANT& variant) {
    VariantClear(&variant);
    return &variant;
}

// The system's declarations take the source as writable, though it is only read.
inline HRESULT CopyVariant(VARIANT* target, const VARIANT* source) {
    return VariantCopy(target, const_cast<VARIANT*>(source));
}
inline HRESULT ChangeVariantType(VARIANT* target, const VARIANT* source, VARTYPE type) {
    return VariantChangeType(target, const_cast<VARIANT*>(source), 0, type);
}

// ---- the runtime's loader

inline constexpr GUID kClsidClrMetaHost = {
    0x9280188d, 0x0e8e, 0x4867, {0xb3, 0x0c, 0x7f, 0xa8, 0x38, 0x84, 0xe8, 0xde}};
inline constexpr GUID kIidClrMetaHost = {0xd332db9e, 0xb9b3, 0x4125, {0x82, 0x07, 0xa1, 0x48, 0x84, 0xf5, 0x32, 0x16}};
inline constexpr GUID kIidClrRuntimeInfo = {
    0xbd39d1d2, 0xba2f, 0x486a, {0x89, 0xb0, 0xb4, 0xb0, 0xcb, 0x46, 0x68, 0x91}};
inline constexpr GUID kClsidCorRuntimeHost = {
    0xcb2f6723, 0xab3a, 0x11d2, {0x9c, 0x40, 0x00, 0xc0, 0x4f, 0xa3, 0x0a, 0x3e}};
inline constexpr GUID kIidCorRuntimeHost = {
    0xcb2f6722, 0xab3a, 0x11d2, {0x9c, 0x40, 0x00, 0xc0, 0x4f, 0xa3, 0x0a, 0x3e}};

struct ICLRRuntimeInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR buffer, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR buffer, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE process, BOOL* loaded) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadErrorString(UINT id, LPWSTR buffer, DWORD* length, LONG locale) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadLibrary(LPCWSTR name, HMODULE* module) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcAddress(LPCSTR name, LPVOID* procedure) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID clsid, REFIID iid, LPVOID* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLoadable(BOOL* loadable) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD flags, LPCWSTR configFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD* flags, LPWSTR configFile, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsStarted(BOOL* started, DWORD* flags) = 0;
};

struct ICLRMetaHost : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR version, REFIID iid, LPVOID* runtime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR path, LPWSTR buffer, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** runtimes) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE process, IEnumUnknown** runtimes) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID iid, LPVOID* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExitProcess(INT32 exitCode) = 0;
};

// The exports of the runtime's loader and of its assembly cache, bound by name.
using ClrCreateInstanceProc = HRESULT(WINAPI*)(REFCLSID clsid, REFIID iid, LPVOID* object);
using CorBindToRuntimeExProc = HRESULT(WINAPI*)(LPCWSTR version, LPCWSTR flavour, DWORD startupFlags, REFCLSID clsid,
                                                REFIID iid, LPVOID* object);
using LoadLibraryShimProc = HRESULT(WINAPI*)(LPCWSTR name, LPCWSTR version, LPVOID reserved, HMODULE* module);
using CreateAssemblyNameObjectProc = HRESULT(WINAPI*)(IAssemblyName** name, LPCWSTR text, DWORD flags, LPVOID reserved);
using CreateAssemblyEnumProc = HRESULT(WINAPI*)(IAssemblyEnum** enumerator, IUnknown* reserved, IAssemblyName* name,
                                                DWORD flags, LPVOID reserved2);

inline constexpr DWORD kStartupFlags = 0x1 | 0x2;  // concurrent collection, single-domain loader optimisation
inline constexpr DWORD kGlobalAssemblyCache = 2;
inline constexpr DWORD kDisplayNameFlags = 0x87;  // version, culture, public key token, processor architecture

namespace clr {

// ---- the core library's reflection, by slot

template <int Slot, class... Args>
HRESULT CallSlot(void* self, Args... args) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
    return (*static_cast<Method**>(self))[Slot](self, args...);
}

// BindingFlags
enum Binding : int32_t {
    kIgnoreCase = 1,
    kInstance = 4,
    kStatic = 8,
    kPublic = 16,
    kNonPublic = 32,
    kFlattenHierarchy = 64,
    kInvokeMethod = 256,
    kCreateInstance = 512,
    kGetField = 1024,
    kSetField = 2048,
    kGetProperty = 4096,
    kSetProperty = 8192,
};
inline constexpr int32_t kAnyInstance = kInstance | kPublic | kNonPublic;                              // 52
inline constexpr int32_t kAnyMember = kInstance | kStatic | kPublic | kNonPublic | kFlattenHierarchy;  // 124
inline constexpr int32_t kConstruction = kCreateInstance | kFlattenHierarchy | kNonPublic | kPublic | kInstance;

// MemberTypes
enum MemberKind : int32_t { kField = 4, kMethod = 8, kProperty = 16 };

inline constexpr GUID kIidAppDomain = {0x05F696DC, 0x2B29, 0x3663, {0xAD, 0x8B, 0xC4, 0x38, 0x9C, 0xF2, 0xA7, 0x13}};
inline constexpr GUID kIidAppDomainSetup = {
    0x27FFF232, 0xA7A8, 0x40DD, {0x8D, 0x4A, 0x73, 0x4A, 0xD5, 0x9F, 0xCD, 0x41}};
inline constexpr GUID kIidAssembly = {0x17156360, 0x2F1A, 0x384A, {0xBC, 0x52, 0xFD, 0xE9, 0x3C, 0x21, 0x5C, 0x5B}};
inline constexpr GUID kIidType = {0xBCA8B44D, 0xAAD6, 0x3A86, {0x8A, 0xB7, 0x03, 0x34, 0x9F, 0x4F, 0x2D, 0xA2}};
inline constexpr GUID kIidMemberInfo = {0xF7102FA9, 0xCABB, 0x3A74, {0xA6, 0xDA, 0xB4, 0x56, 0x7E, 0xF1, 0xB0, 0x79}};
inline constexpr GUID kIidMethodInfo = {0xFFCC1B5D, 0xECB8, 0x38DD, {0x9B, 0x01, 0x3D, 0xC8, 0xAB, 0xC2, 0xAA, 0x5F}};
inline constexpr GUID kIidConstructorInfo = {
    0xE9A19478, 0x9646, 0x3679, {0x9B, 0x10, 0x84, 0x11, 0xAE, 0x1F, 0xD5, 0x7D}};
inline constexpr GUID kIidPropertyInfo = {0xF59ED4E4, 0xE68F, 0x3218, {0xBD, 0x77, 0x06, 0x1A, 0xA8, 0x28, 0x24, 0xBF}};
inline constexpr GUID kIidException = {0xB36B5C63, 0x42EF, 0x38BC, {0xA0, 0x7E, 0x0B, 0x34, 0xC9, 0x8F, 0x16, 0x4A}};
inline constexpr GUID kIidObject = {0x65074F7F, 0x63C0, 0x304E, {0xAF, 0x0A, 0xD5, 0x17, 0x41, 0xCB, 0x4A, 0x8D}};
inline constexpr GUID kIidEnumerable = {0x496B0ABE, 0xCDEE, 0x11D3, {0x88, 0xE8, 0x00, 0x90, 0x27, 0x54, 0xC4, 0x3A}};

struct Type;
struct MethodInfo;

struct Assembly : IUnknown {
    HRESULT GetType(BSTR name, Type** type) { return CallSlot<17>(this, name, type); }
    HRESULT CreateInstance(BSTR name, VARIANT_BOOL ignoreCase, int32_t binding, IUnknown* binder, SAFEARRAY* arguments,
                           IUnknown* culture, SAFEARRAY* activation, VARIANT* instance) {
        return CallSlot<43>(this, name, ignoreCase, binding, binder, arguments, culture, activation, instance);
    }
};

struct AppDomain : IUnknown {
    HRESULT Load(BSTR name, Assembly** assembly) { return CallSlot<44>(this, name, assembly); }
    HRESULT GetAssemblies(SAFEARRAY** assemblies) { return CallSlot<57>(this, assemblies); }
};

struct AppDomainSetup : IUnknown {
    HRESULT PutApplicationBase(BSTR folder) { return CallSlot<4>(this, folder); }
};

struct MemberInfo : IUnknown {
    HRESULT GetMemberType(int32_t* kind) { return CallSlot<11>(this, kind); }
};

struct MethodInfo : IUnknown {
    HRESULT Invoke(VARIANT object, int32_t binding, IUnknown* binder, SAFEARRAY* arguments, IUnknown* culture,
                   VARIANT* result) {
        return CallSlot<23>(this, object, binding, binder, arguments, culture, result);
    }
    HRESULT GetReturnType(Type** type) { return CallSlot<38>(this, type); }
};

struct ConstructorInfo : IUnknown {
    HRESULT Invoke(int32_t binding, IUnknown* binder, SAFEARRAY* arguments, IUnknown* culture, VARIANT* instance) {
        return CallSlot<38>(this, binding, binder, arguments, culture, instance);
    }
};

struct PropertyInfo : IUnknown {
    HRESULT GetPropertyType(Type** type) { return CallSlot<18>(this, type); }
    HRESULT GetSetMethod(VARIANT_BOOL nonPublic, MethodInfo** method) { return CallSlot<25>(this, nonPublic, method); }
};

struct Type : IUnknown {
    HRESULT GetConstructors(SAFEARRAY** constructors) { return CallSlot<61>(this, constructors); }
    HRESULT GetMember(BSTR name, int32_t binding, SAFEARRAY** members) {
        return CallSlot<52>(this, name, binding, members);
    }
    HRESULT GetMethod(BSTR name, int32_t binding, IUnknown* binder, SAFEARRAY* types, SAFEARRAY* modifiers,
                      MethodInfo** method) {
        return CallSlot<44>(this, name, binding, binder, types, modifiers, method);
    }
    HRESULT GetProperty(BSTR name, int32_t binding, PropertyInfo** property) {
        return CallSlot<49>(this, name, binding, property);
    }
    HRESULT GetProperty(BSTR name, int32_t binding, IUnknown* binder, Type* returnType, SAFEARRAY* types,
                        SAFEARRAY* modifiers, PropertyInfo** property) {
        return CallSlot<50>(this, name, binding, binder, returnType, types, modifiers, property);
    }
    HRESULT InvokeMember(BSTR name, int32_t binding, IUnknown* binder, VARIANT target, SAFEARRAY* arguments,
                         VARIANT* result) {
        return CallSlot<57>(this, name, binding, binder, target, arguments, result);
    }
    HRESULT GetConstructor(int32_t binding, IUnknown* binder, SAFEARRAY* types, SAFEARRAY* modifiers,
                           ConstructorInfo** constructor) {
        return CallSlot<59>(this, binding, binder, types, modifiers, constructor);
    }
    HRESULT GetIsClass(VARIANT_BOOL* answer) { return CallSlot<94>(this, answer); }
    HRESULT GetIsValueType(VARIANT_BOOL* answer) { return CallSlot<96>(this, answer); }
    HRESULT GetIsAbstract(VARIANT_BOOL* answer) { return CallSlot<97>(this, answer); }
};

struct Exception : IUnknown {
    HRESULT GetMessageText(BSTR* text) { return CallSlot<11>(this, text); }
    HRESULT GetSource(BSTR* text) { return CallSlot<16>(this, text); }
    HRESULT GetInnerException(Exception** inner) { return CallSlot<19>(this, inner); }
};

struct Object : IUnknown {
    HRESULT GetType(Type** type) { return CallSlot<10>(this, type); }
};

struct Enumerable : IUnknown {
    HRESULT GetEnumerator(IEnumVARIANT** enumerator) { return CallSlot<7>(this, enumerator); }
};

}  // namespace clr
}  // namespace tav
