// IDispatch over .NET reflection. A name gets a DISPID by its first member; the overload is chosen at each call
// from the types of its arguments.
#include "com/clr/runtime.h"

namespace tav {
namespace {

using Wrapper = CDotNet::CDotNetDisp;

constexpr WORD kCallKinds = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

// The binding of a call of that kind on a member of that kind, or 0 with the refusal.
struct Binding {
    int32_t flags = 0;
    HRESULT refusal = S_OK;
};

Binding BindingFor(WORD call, int32_t member, UINT argumentCount) {
    if (call & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (member != clr::kProperty && member != clr::kField) return {0, DISP_E_TYPEMISMATCH};
        if (argumentCount > 1) return {0, DISP_E_TYPEMISMATCH};
        return {member == clr::kProperty ? clr::kSetProperty : clr::kSetField};
    }
    if ((call & DISPATCH_METHOD) && member == clr::kMethod) return {clr::kInvokeMethod};
    // A property or field is read only by a call that asks for a value.
    if (!(call & DISPATCH_PROPERTYGET)) return {0, DISP_E_TYPEMISMATCH};
    if (member == clr::kProperty) return {clr::kGetProperty};
    if (member == clr::kField) return {clr::kGetField};
    return {0, DISP_E_TYPEMISMATCH};
}

HRESULT CheckCallKind(WORD flags, const DISPPARAMS& params) {
    if (params.cNamedArgs > params.cArgs || !(flags & kCallKinds) || (flags & ~kCallKinds)) return E_INVALIDARG;
    if ((params.cArgs && !params.rgvarg) || (params.cNamedArgs && !params.rgdispidNamedArgs)) return E_INVALIDARG;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) return E_INVALIDARG;
        if (params.cNamedArgs > 1) return E_INVALIDARG;
        if (params.cNamedArgs == 0 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
        return S_OK;
    }
    return params.cNamedArgs == 0 ? S_OK : E_INVALIDARG;
}

// The runtime's exception as the caller's EXCEPINFO.
void FillException(EXCEPINFO& exception, HRESULT hr) {
    Bstr source, description;
    ErrorTextOfRuntime(source, description);
    exception.bstrSource = source.release();
    exception.bstrDescription = description.release();
    exception.scode = hr;
}

}  // namespace

Wrapper::CDotNetDisp(const VARIANT& object, ComPtr<clr::Type> type, ComPtr<clr::Assembly> coreLibrary,
                     ComPtr<clr::AppDomain> domain, LONG references)
    : references_(references),
      type_(std::move(type)),
      coreLibrary_(std::move(coreLibrary)),
      domain_(std::move(domain)),
      ownerThread_(GetCurrentThreadId()) {
    VariantInit(&object_);
    CopyVariant(&object_, &object);
}

Wrapper::~CDotNetDisp() { VariantClear(&object_); }

HRESULT Wrapper::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == kIidDotNetWrapper) return S_OK;  // a question only, which gives no pointer
    if (iid == clr::kIidType) {
        if (!type_) return E_NOINTERFACE;
        type_->AddRef();
        *object = type_.get();
        return S_OK;
    }
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG Wrapper::AddRef() { return InterlockedIncrement(&references_); }

ULONG Wrapper::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
}

HRESULT Wrapper::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT Wrapper::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (GetCurrentThreadId() != ownerThread_) return E_UNEXPECTED;
    if (!info) return E_POINTER;
    *info = nullptr;
    return index == 0 ? E_NOTIMPL : DISP_E_BADINDEX;
}

HRESULT Wrapper::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (GetCurrentThreadId() != ownerThread_) return E_UNEXPECTED;
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!ids) return E_POINTER;
    if (!names || count == 0 || !names[0]) return DISP_E_UNKNOWNNAME;
    return Guarded<HRESULT>(E_OUTOFMEMORY, [&] {
        std::fill_n(ids, count, DISPID_UNKNOWN);
        const std::wstring name(names[0]);
        if (const auto known = names_.find(name); known != names_.end()) {
            ids[0] = known->second;
        } else {
            if (!type_) return DISP_E_UNKNOWNNAME;
            Bstr text(SysAllocString(names[0]));
            SafeArrayRef found;
            LONG first = 0, last = -1;
            if (FAILED(type_->GetMember(text.get(), clr::kAnyMember, found.out())) || !found ||
                FAILED(SafeArrayGetLBound(found.get(), 1, &first)) ||
                FAILED(SafeArrayGetUBound(found.get(), 1, &last)) || last < first) {
                return DISP_E_UNKNOWNNAME;
            }
            const auto info = As<clr::MemberInfo>(InterfaceAt(found.get(), first), clr::kIidMemberInfo);
            int32_t kind = 0;
            if (!info || FAILED(info->GetMemberType(&kind))) return DISP_E_UNKNOWNNAME;
            const auto id = static_cast<DISPID>(members_.size());
            members_.emplace_back(text.release(), kind);
            names_.emplace(name, id);
            ids[0] = id;
        }
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    });
}

HRESULT Wrapper::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT*) {
    if (result) VariantInit(result);
    if (exception) *exception = {};
    if (GetCurrentThreadId() != ownerThread_) return E_UNEXPECTED;
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_POINTER;
    if (const HRESULT hr = CheckCallKind(flags, *params); FAILED(hr)) return hr;
    if (id == DISPID_NEWENUM) return Enumerator(result);
    if (id < 0 || static_cast<size_t>(id) >= members_.size()) return DISP_E_MEMBERNOTFOUND;

    // Held for the call: a member may release the last script reference to this object.
    AddRef();
    const ComPtr<IDispatch> alive(this);
    ScopedVariant scratch;
    VARIANT& answer = result ? *result : *Cleared(scratch);
    const HRESULT hr =
        Guarded<HRESULT>(E_OUTOFMEMORY, [&] { return Call(id, flags, *params, answer, result != nullptr); });
    if (SUCCEEDED(hr)) return hr;
    VariantClear(&answer);
    if (HRESULT_FACILITY(hr) == FACILITY_URT && exception) {
        FillException(*exception, hr);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

HRESULT Wrapper::Enumerator(VARIANT* result) {
    if (object_.vt != VT_DISPATCH && object_.vt != VT_UNKNOWN) return E_NOINTERFACE;
    ComPtr<clr::Enumerable> enumerable;
    if (!object_.punkVal || FAILED(object_.punkVal->QueryInterface(clr::kIidEnumerable, enumerable.put_void())) ||
        !enumerable) {
        return E_NOINTERFACE;
    }
    ComPtr<IEnumVARIANT> enumerator;
    if (const HRESULT hr = enumerable->GetEnumerator(enumerator.put()); FAILED(hr)) return hr;
    ComPtr<IUnknown> unknown = As<IUnknown>(enumerator, IID_IUnknown);
    if (!unknown) return E_NOINTERFACE;
    if (result) {
        result->vt = VT_UNKNOWN;
        result->punkVal = unknown.release();
    }
    return S_OK;
}

HRESULT Wrapper::Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT& result, bool wanted) {
    const Member& member = members_[id];
    const Binding binding = BindingFor(flags, member.kind, params.cArgs);
    if (FAILED(binding.refusal)) return binding.refusal;
    const bool get = binding.flags == clr::kGetProperty || binding.flags == clr::kGetField;
    if (get && !wanted) return S_OK;
    if (!type_) return DISP_E_UNKNOWNINTERFACE;

    // The lists are the call's own: a member may call back into the script, which may call this object again.
    ArgumentBuilder builder(coreLibrary_, domain_);
    std::vector<const VARIANT*> arguments(params.cArgs);
    for (UINT i = 0; i < params.cArgs; ++i) arguments[i] = &params.rgvarg[params.cArgs - 1 - i];
    if (const HRESULT hr = builder.Fill(arguments); FAILED(hr)) return hr;

    ComPtr<clr::MethodInfo> method;
    if (binding.flags == clr::kInvokeMethod) {
        type_->GetMethod(member.name.get(), clr::kAnyMember, nullptr, builder.types(), nullptr, method.put());
        if (!method && builder.explicitTypes()) return kSignatureNotFound;
    } else if (binding.flags == clr::kSetProperty) {
        const SafeArrayRef noTypes(SafeArrayCreateVector(VT_UNKNOWN, 0, 0));
        ComPtr<clr::PropertyInfo> property;
        type_->GetProperty(member.name.get(), clr::kAnyMember, nullptr, builder.FirstType(), noTypes.get(), nullptr,
                           property.put());
        if (property) property->GetSetMethod(VARIANT_TRUE, method.put());
        if (!method && builder.explicitTypes()) return kSignatureNotFound;
    }

    HRESULT first = S_OK;
    if (method) {
        first = method->Invoke(object_, binding.flags, nullptr, builder.values(), nullptr, &result);
        if (SUCCEEDED(first))
            return get || binding.flags == clr::kInvokeMethod ? WrapResult(member, method.get(), result) : first;
        // A member that ran and threw is not run a second time.
        if (first == kMemberThrew) return first;
        VariantClear(&result);
    }
    const HRESULT hr =
        type_->InvokeMember(member.name.get(), binding.flags, nullptr, object_, builder.values(), &result);
    if (FAILED(hr)) return method ? first : hr;
    return get || binding.flags == clr::kInvokeMethod ? WrapResult(member, method.get(), result) : hr;
}

// An object that comes back is wrapped in turn, typed by what it is, or else by what the member declares.
HRESULT Wrapper::WrapResult(const Member& member, clr::MethodInfo* method, VARIANT& result) const {
    if (result.vt != VT_DISPATCH && result.vt != VT_UNKNOWN && result.vt != VT_RECORD) return S_OK;
    ComPtr<clr::Type> type;
    if (result.vt != VT_RECORD && result.punkVal) {
        ComPtr<clr::Object> object;
        result.punkVal->QueryInterface(clr::kIidObject, object.put_void());
        if (object) object->GetType(type.put());
    }
    if (!type && member.kind == clr::kProperty) {
        ComPtr<clr::PropertyInfo> property;
        if (SUCCEEDED(type_->GetProperty(member.name.get(), clr::kAnyMember, property.put())) && property) {
            property->GetPropertyType(type.put());
        }
    } else if (!type && method) {
        method->GetReturnType(type.put());
    }
    if (!type) return DISP_E_TYPEMISMATCH;
    auto* wrapper = new (std::nothrow) Wrapper(result, type, coreLibrary_, domain_, 1);
    if (!wrapper) return E_OUTOFMEMORY;
    VariantClear(&result);
    result.vt = VT_DISPATCH;
    result.pdispVal = wrapper;
    return S_OK;
}

CDotNet::CDotNetDisp* AsDotNetWrapper(IUnknown* object) {
    void* none = nullptr;
    if (!object || object->QueryInterface(kIidDotNetWrapper, &none) != S_OK) return nullptr;
    return static_cast<CDotNet::CDotNetDisp*>(static_cast<IDispatch*>(object));
}

HRESULT WrapDotNetObject(Context& ctx, const VARIANT& object, IDispatch** wrapper) {
    *wrapper = nullptr;
    CDotNet* host = ctx.dotNet.get();
    if (!host || !host->loaded() || (object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH) || !object.punkVal) {
        return S_OK;
    }
    ComPtr<clr::Object> dotNetObject;
    ComPtr<clr::Type> type;
    object.punkVal->QueryInterface(clr::kIidObject, dotNetObject.put_void());
    if (!dotNetObject || FAILED(dotNetObject->GetType(type.put())) || !type) return S_OK;
    *wrapper = new (std::nothrow) CDotNet::CDotNetDisp(object, type, host->coreLibrary(), host->domain(), 0);
    return *wrapper ? S_OK : E_OUTOFMEMORY;
}

}  // namespace tav
