// Which .NET type each argument of a call goes as: the type of a cast, the type of a wrapped .NET object, or the
// core library's type for the VARIANT's own type. The runtime chooses the overload by that list.
#include "com/clr/runtime.h"

namespace tav {

const wchar_t* DotNetTypeName(VARTYPE type) {
    if (type & VT_ARRAY) return L"System.Array";
    switch (type) {
        case VT_I1: return L"System.SByte";
        case VT_I2: return L"System.Int16";
        case VT_I4: return L"System.Int32";
        case VT_I8: return L"System.Int64";
        case VT_INT: return L"System.IntPtr";
        case VT_R4: return L"System.Single";
        case VT_R8: return L"System.Double";
        case VT_BOOL: return L"System.Boolean";
        case VT_DATE: return L"System.DateTime";
        case VT_BSTR: return L"System.String";
        case VT_UI1: return L"System.Byte";
        case VT_UI2: return L"System.UInt16";
        case VT_UI4: return L"System.UInt32";
        case VT_UI8: return L"System.UInt64";
        case VT_DECIMAL: return L"System.Decimal";
        case VT_DISPATCH:
        case VT_UNKNOWN: return L"System.Object";
        default: return nullptr;
    }
}

// ---- casts

CTypeCast::CTypeCast(BSTR typeName, const VARIANT& value) : typeName_(typeName), value_(value) {}

CTypeCast::~CTypeCast() { VariantClear(&value_); }

void* CTypeCast::Find(REFIID iid) {
    return iid == IID_IUnknown || iid == kIidTypeCast ? static_cast<IUnknown*>(this) : nullptr;
}

CTypeCast* AsTypeCast(IUnknown* object) {
    IUnknown* cast = nullptr;
    if (!object || FAILED(object->QueryInterface(kIidTypeCast, reinterpret_cast<void**>(&cast))) || !cast) {
        return nullptr;
    }
    cast->Release();
    return static_cast<CTypeCast*>(cast);
}

HRESULT MakeTypeCast(BSTR typeName, const VARIANT& value, IUnknown** cast) {
    *cast = nullptr;
    Bstr name(SysAllocString(typeName));
    VARIANT copy;
    VariantInit(&copy);
    if (!name.get()) return E_OUTOFMEMORY;
    if (const HRESULT hr = CopyVariant(&copy, &value); FAILED(hr)) return hr;
    auto* made = new (std::nothrow) CTypeCast(name.get(), copy);
    if (!made) {
        VariantClear(&copy);
        return E_OUTOFMEMORY;
    }
    name.release();
    *cast = made;
    return S_OK;
}

// ---- argument lists

ComPtr<IUnknown> InterfaceAt(SAFEARRAY* array, LONG index) {
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type))) return {};
    if (type == VT_VARIANT) {
        ScopedVariant element;
        if (FAILED(SafeArrayGetElement(array, &index, Cleared(element)))) return {};
        if (element.vt != VT_UNKNOWN && element.vt != VT_DISPATCH) return {};
        return ComPtr<IUnknown>(std::exchange(element.punkVal, nullptr));
    }
    if (type != VT_UNKNOWN && type != VT_DISPATCH) return {};
    ComPtr<IUnknown> element;
    if (FAILED(SafeArrayGetElement(array, &index, element.put_void()))) return {};
    return element;
}

HRESULT ArgumentBuilder::FindType(BSTR name, ComPtr<clr::Type>& type, ComPtr<clr::Assembly>* assembly) {
    type.reset();
    SafeArrayRef assemblies;
    if (const HRESULT hr = domain_->GetAssemblies(assemblies.out()); FAILED(hr)) return hr;
    LONG first = 0, last = -1;
    if (assemblies) {
        SafeArrayGetLBound(assemblies.get(), 1, &first);
        SafeArrayGetUBound(assemblies.get(), 1, &last);
    }
    for (LONG i = first; i <= last; ++i) {
        const auto candidate = As<clr::Assembly>(InterfaceAt(assemblies.get(), i), clr::kIidAssembly);
        if (!candidate || FAILED(candidate->GetType(name, type.put())) || !type) continue;
        if (assembly) *assembly = candidate;
        return S_OK;
    }
    return kTypeNameNotFound;
}

HRESULT ArgumentBuilder::CoreType(VARTYPE variantType, ComPtr<clr::Type>& type) {
    const wchar_t* name = DotNetTypeName(variantType);
    if (!name) return DISP_E_TYPEMISMATCH;
    const Bstr text(SysAllocString(name));
    if (!text.get()) return E_OUTOFMEMORY;
    if (const HRESULT hr = coreLibrary_->GetType(text.get(), type.put()); FAILED(hr)) return hr;
    return type ? S_OK : kTypeNameNotFound;
}

HRESULT ArgumentBuilder::ArrayTypeOf(clr::Type* element, ComPtr<clr::Type>& type) {
    ComPtr<clr::Type> typeOfTypes;
    const Bstr typeName(SysAllocString(L"System.Type")), method(SysAllocString(L"MakeArrayType"));
    const SafeArrayRef noArguments(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    if (!typeName.get() || !method.get() || !noArguments) return E_OUTOFMEMORY;
    if (const HRESULT hr = coreLibrary_->GetType(typeName.get(), typeOfTypes.put()); FAILED(hr) || !typeOfTypes) {
        return FAILED(hr) ? hr : kTypeNameNotFound;
    }
    VARIANT target;
    target.vt = VT_UNKNOWN;
    target.punkVal = element;
    ScopedVariant made;
    const HRESULT hr = typeOfTypes->InvokeMember(method.get(), clr::kInvokeMethod | clr::kPublic | clr::kInstance,
                                                 nullptr, target, noArguments.get(), Cleared(made));
    if (FAILED(hr)) return hr;
    if ((made.vt != VT_UNKNOWN && made.vt != VT_DISPATCH) || !made.punkVal) return DISP_E_TYPEMISMATCH;
    return SUCCEEDED(made.punkVal->QueryInterface(clr::kIidType, type.put_void())) && type ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT ArgumentBuilder::TypeOf(const VARIANT& value, ComPtr<clr::Type>& type) {
    const VARTYPE element = value.vt & VT_TYPEMASK;
    if (!(value.vt & VT_ARRAY) || element == VT_VARIANT) return CoreType(value.vt, type);
    ComPtr<clr::Type> elementType;
    if (const HRESULT hr = CoreType(element, elementType); FAILED(hr)) return hr;
    return ArrayTypeOf(elementType.get(), type);
}

HRESULT ArgumentBuilder::Fill(std::span<const VARIANT* const> arguments) {
    const auto count = static_cast<ULONG>(arguments.size());
    explicitTypes_ = false;
    types_ = SafeArrayRef(SafeArrayCreateVector(VT_UNKNOWN, 0, count));
    values_ = SafeArrayRef(SafeArrayCreateVector(VT_VARIANT, 0, count));
    if (!types_ || !values_) return E_OUTOFMEMORY;
    IUnknown** types = nullptr;
    VARIANT* values = nullptr;
    if (FAILED(SafeArrayAccessData(types_.get(), reinterpret_cast<void**>(&types)))) return E_FAIL;
    const ScopeExit unlockTypes([&] { SafeArrayUnaccessData(types_.get()); });
    if (FAILED(SafeArrayAccessData(values_.get(), reinterpret_cast<void**>(&values)))) return E_FAIL;
    const ScopeExit unlockValues([&] { SafeArrayUnaccessData(values_.get()); });

    for (ULONG i = 0; i < count; ++i) {
        const VARIANT& argument = *arguments[i];
        const VARIANT* value = &argument;
        ComPtr<clr::Type> type;
        HRESULT hr = S_OK;
        if (const CTypeCast* cast = AsTypeCast(argument)) {
            hr = FindType(cast->typeName(), type);
            if (SUCCEEDED(hr) && (cast->value().vt & VT_ARRAY) && _wcsicmp(cast->typeName(), L"System.Array") != 0) {
                ComPtr<clr::Type> element = std::move(type);
                hr = ArrayTypeOf(element.get(), type);
            }
            explicitTypes_ = true;
            value = &cast->value();
        } else if (const auto* wrapper = AsDotNetWrapper(argument); wrapper && wrapper->type()) {
            type = ComPtr<clr::Type>(wrapper->type());
            type->AddRef();
            value = &wrapper->object();
        } else {
            hr = TypeOf(argument, type);
        }
        if (FAILED(hr)) return hr;
        types[i] = type.release();
        if (hr = CopyVariant(&values[i], value); FAILED(hr)) return hr;
    }
    return S_OK;
}

clr::Type* ArgumentBuilder::FirstType() const {
    IUnknown* first = nullptr;
    if (!types_ || types_.get()->rgsabound[0].cElements == 0) return nullptr;
    first = static_cast<IUnknown**>(types_.get()->pvData)[0];
    return static_cast<clr::Type*>(first);
}

}  // namespace tav
