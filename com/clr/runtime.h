// The .NET host of one context: the runtime it started, its application domain and the core library, and the
// objects by which scripts use .NET classes: a dispatch wrapper over reflection for each .NET object, and type
// casts that tag a value with a .NET type for choosing an overload.
//
// The runtime is started on first use and stays in the process; the domain and the core library stay until the
// context ends. Version and application base can be chosen only before the start.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "com/clr/interfaces.h"
#include "engine/context.h"

namespace tav {

// How the interpreter knows its own objects; no published interface has these.
inline constexpr GUID kIidDotNetWrapper = {
    0x7a3c51e2, 0x44d0, 0x4b8e, {0x9f, 0x21, 0x5c, 0x07, 0xd1, 0x6e, 0x83, 0x4a}};
inline constexpr GUID kIidTypeCast = {0x7a3c51e3, 0x44d0, 0x4b8e, {0x9f, 0x21, 0x5c, 0x07, 0xd1, 0x6e, 0x83, 0x4a}};

// The .NET host's own failures: no type of that name, no member of that signature.
inline constexpr HRESULT kTypeNameNotFound = static_cast<HRESULT>(0x80045848);
inline constexpr HRESULT kSignatureNotFound = static_cast<HRESULT>(0x80045851);
// TargetInvocationException: the member ran and threw.
inline constexpr HRESULT kMemberThrew = static_cast<HRESULT>(0x80131604);

// The type list and the values of one call or construction, in the callee's order.
class ArgumentBuilder {
public:
    ArgumentBuilder(ComPtr<clr::Assembly> coreLibrary, ComPtr<clr::AppDomain> domain)
        : coreLibrary_(std::move(coreLibrary)), domain_(std::move(domain)) {}

    HRESULT Fill(std::span<const VARIANT* const> arguments);

    SAFEARRAY* types() const { return types_.get(); }
    SAFEARRAY* values() const { return values_.get(); }
    bool explicitTypes() const { return explicitTypes_; }
    // The first argument's type, or null.
    clr::Type* FirstType() const;

    // The type of that name in the domain's loaded assemblies; kTypeNameNotFound when none knows it.
    HRESULT FindType(BSTR name, ComPtr<clr::Type>& type, ComPtr<clr::Assembly>* assembly = nullptr);
    const ComPtr<clr::Assembly>& coreLibrary() const { return coreLibrary_; }
    const ComPtr<clr::AppDomain>& domain() const { return domain_; }

private:
    HRESULT TypeOf(const VARIANT& value, ComPtr<clr::Type>& type);
    HRESULT CoreType(VARTYPE type, ComPtr<clr::Type>& result);
    HRESULT ArrayTypeOf(clr::Type* element, ComPtr<clr::Type>& result);

    ComPtr<clr::Assembly> coreLibrary_;
    ComPtr<clr::AppDomain> domain_;
    SafeArrayRef types_;
    SafeArrayRef values_;
    bool explicitTypes_ = false;
};

// Element `index` of an array of interfaces, whichever way the runtime typed its elements.
ComPtr<IUnknown> InterfaceAt(SAFEARRAY* array, LONG index);

// The .NET type name of a VARIANT type; null for one that has none.
const wchar_t* DotNetTypeName(VARTYPE type);

class CDotNet : Pinned {
public:
    class CDotNetDisp;

    explicit CDotNet(Context& ctx);
    ~CDotNet();

    bool SetVersion(CWStr version) { return SetSetting(version_, version); }
    bool SetAppBase(CWStr folder) { return SetSetting(appBase_, folder); }
    bool Initialize();
    bool LoadAssembly(CWStr name);
    bool LoadAssemblyAny(CWStr partialName);
    // Arguments in the script's order, as script values or as VARIANTs. On success the holder has the new wrapper.
    bool CreateClassInstance(CWStr typeName, std::span<const Value* const> values, ComPtr<IDispatch>& holder) {
        return CreateClassInstance(typeName, values, {}, holder);
    }
    bool CreateClassInstance(CWStr typeName, std::span<const VARIANT* const> variants, ComPtr<IDispatch>& holder) {
        return CreateClassInstance(typeName, {}, variants, holder);
    }
    bool CreateCastObject(CWStr typeName, const VARIANT& value, VARIANT& result);

    bool loaded() const { return loaded_; }
    SAFEARRAY* emptyTypes() const { return emptyTypes_.get(); }
    const ComPtr<clr::Assembly>& coreLibrary() const { return coreLibrary_; }
    const ComPtr<clr::AppDomain>& domain() const { return domain_; }

private:
    bool SetSetting(std::wstring& setting, CWStr text);
    HRESULT StartRuntime();
    HRESULT BringUp();
    bool LoadByName(BSTR name);
    bool CreateClassInstance(CWStr typeName, std::span<const Value* const> values,
                             std::span<const VARIANT* const> variants, ComPtr<IDispatch>& holder);
    HRESULT Construct(BSTR name, std::span<const Value* const> values, std::span<const VARIANT* const> variants,
                      ComPtr<IDispatch>& holder, Error& chosen);

    Context& ctx_;
    bool loaded_ = false;
    ComPtr<ICorRuntimeHost> host_;
    ComPtr<clr::AppDomain> domain_;
    ComPtr<clr::Assembly> coreLibrary_;
    std::wstring version_;
    std::wstring appBase_;
    SafeArrayRef emptyTypes_;  // this context's own
};

// The dispatch wrapper of a .NET object, or of a class without instance for its static members.
class CDotNet::CDotNetDisp final : public IDispatch {
public:
    CDotNetDisp(const VARIANT& object, ComPtr<clr::Type> type, ComPtr<clr::Assembly> coreLibrary,
                ComPtr<clr::AppDomain> domain, LONG references);
    virtual ~CDotNetDisp();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    const VARIANT& object() const { return object_; }
    clr::Type* type() const { return type_.get(); }

private:
    struct Member : Pinned {
        Member(BSTR name, int32_t kind) : name(name), kind(kind) {}
        Bstr name;
        int32_t kind;
    };

    HRESULT Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT& result, bool wanted);
    HRESULT Enumerator(VARIANT* result);
    HRESULT WrapResult(const Member& member, clr::MethodInfo* method, VARIANT& result) const;

    std::unordered_map<std::wstring, DISPID> names_;
    std::deque<Member> members_;
    LONG references_;
    VARIANT object_;
    ComPtr<clr::Type> type_;
    ComPtr<clr::Assembly> coreLibrary_;
    ComPtr<clr::AppDomain> domain_;
    DWORD ownerThread_;
};

// A value tagged with the .NET type it is to be passed as.
class CTypeCast final : public ComObject<ComLifetime::Heap, IUnknown> {
public:
    CTypeCast(BSTR typeName, const VARIANT& value);  // both are taken
    ~CTypeCast() override;

    BSTR typeName() const { return typeName_.get(); }
    const VARIANT& value() const { return value_; }

private:
    void* Find(REFIID iid) override;

    Bstr typeName_;
    VARIANT value_;
};

// Our own object behind an interface, or null.
CDotNet::CDotNetDisp* AsDotNetWrapper(IUnknown* object);
CTypeCast* AsTypeCast(IUnknown* object);
inline CDotNet::CDotNetDisp* AsDotNetWrapper(const VARIANT& value) {
    return value.vt == VT_DISPATCH ? AsDotNetWrapper(value.pdispVal) : nullptr;
}
inline CTypeCast* AsTypeCast(const VARIANT& value) {
    return value.vt == VT_UNKNOWN ? AsTypeCast(value.punkVal) : nullptr;
}

// A script value as its natural VARIANT (an object handle as VT_DISPATCH), and an array as one of `arrays`.
bool ScriptValueToVariant(Context& ctx, const Value& value, VARTYPE arrays, VARIANT& target);

// The context's host, made on first use; null when it cannot be made.
CDotNet* GetContextDotNet(Context& ctx);

// A wrapper for a .NET object that arrived as a VARIANT, typed by its runtime type, with no reference counted yet.
// Null when the context has no host or the object is no .NET object.
HRESULT WrapDotNetObject(Context& ctx, const VARIANT& object, IDispatch** wrapper);

// A new cast of the value (copied) to the named type, for type prefixes of member calls.
HRESULT MakeTypeCast(BSTR typeName, const VARIANT& value, IUnknown** cast);

// The runtime's text of the error it has just raised: the inner exception's, when it wrapped one.
void ErrorTextOfRuntime(Bstr& source, Bstr& description);
void ReportRuntimeError(Context& ctx);

}  // namespace tav
