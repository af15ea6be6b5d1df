/*
 * Reads COM type libraries to learn how a member wants to be called. A name is hashed and bound
 * through ITypeComp; the function or variable description found fills a MemberTypes, with each
 * TYPEDESC folded into one VARTYPE. Method and get lookups fall back to a search of the containing
 * library, put lookups ask once for each kind of put, and event lookups work on a source
 * interface, which can be found through the object's class. TypeAttr and Binding hold descriptions
 * that must go back to the type information they came from.
 */
#include "com/type_lookup.h"

#include <ocidl.h>

#include <string>

#include "base/scope.h"

namespace tav {
namespace {

constexpr LCID kUserLocale = 0x0400;
constexpr WORD kFuncOrGet = INVOKE_FUNC | INVOKE_PROPERTYGET;
constexpr int kMaxLibraryMatches = 16;

// The type attributes of a type information, given back when it goes.
class TypeAttr : Pinned {
public:
    // The pointer is borrowed without a reference, so `info` must outlive this object.
    explicit TypeAttr(ITypeInfo* info) : info_(info) {
        if (FAILED(info->GetTypeAttr(&attr_))) attr_ = nullptr;
    }
    ~TypeAttr() {
        if (attr_) info_->ReleaseTypeAttr(attr_);
    }
    explicit operator bool() const { return attr_ != nullptr; }
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// What one ITypeComp::Bind found, with the description given back when it goes.
class Binding : Pinned {
public:
    ~Binding() { Clear(); }

    DESCKIND kind = DESCKIND_NONE;
    ComPtr<ITypeInfo> info;
    const FUNCDESC* Func() const { return kind == DESCKIND_FUNCDESC ? bound_.lpfuncdesc : nullptr; }
    const VARDESC* Var() const { return kind == DESCKIND_VARDESC ? bound_.lpvardesc : nullptr; }

    // Binds `name`, following answers that are themselves a further ITypeComp.
    HRESULT Bind(ITypeComp* comp, const wchar_t* name, ULONG hash, WORD flags) {
        Clear();
        ComPtr<ITypeComp> next = ComPtr<ITypeComp>::Share(comp);
        for (;;) {
            ITypeInfo* found = nullptr;
            BINDPTR bound{};
            DESCKIND kind = DESCKIND_NONE;
            // A name that is not known can also come back as success with DESCKIND_NONE, so
            // callers look at `kind` as well as at the result.
            const HRESULT hr = next->Bind(const_cast<LPOLESTR>(name), hash, flags, &found, &kind, &bound);
            if (FAILED(hr)) return hr;
            if (kind != DESCKIND_TYPECOMP) {
                info = ComPtr<ITypeInfo>(found);
                this->kind = kind;
                bound_ = bound;
                return hr;
            }
            // Only the further ITypeComp matters here; `next` takes over its reference and lets
            // the previous one go.
            if (found) found->Release();
            next = ComPtr<ITypeComp>(bound.lptcomp);
        }
    }

private:
    void Clear() {
        // A description goes back to the very type information that gave it, so this must come
        // before info.reset().
        if (info && (kind == DESCKIND_FUNCDESC)) info->ReleaseFuncDesc(bound_.lpfuncdesc);
        if (info && (kind == DESCKIND_VARDESC || kind == DESCKIND_IMPLICITAPPOBJ)) {
            info->ReleaseVarDesc(bound_.lpvardesc);
        }
        info.reset();
        kind = DESCKIND_NONE;
        bound_ = {};
    }

    BINDPTR bound_{};
};

ULONG NameHash(const wchar_t* name) { return LHashValOfNameSys(SYS_WIN32, kUserLocale, name); }

HRESULT BindOn(ITypeInfo* info, const wchar_t* name, ULONG hash, WORD flags, Binding& binding) {
    ComPtr<ITypeComp> comp;
    const HRESULT hr = info->GetTypeComp(comp.put());
    if (FAILED(hr)) return hr;
    return binding.Bind(comp.get(), name, hash, flags);
}

// A property read or written as a variable: one parameter of its type.
void FillFromVar(ITypeInfo* holder, const VARDESC& var, MemberTypes& list) {
    list.Reserve(1, 0);
    TypeDescToVarType(holder, var.elemdescVar.tdesc, list.types[0]);
}

// TypeDescToVarType ORs into its target, so the type starts at 0; it stays 0 for a function
// declared void or HRESULT.
VARTYPE ReturnType(ITypeInfo* holder, const FUNCDESC& func) {
    VARTYPE type = 0;
    TypeDescToVarType(holder, func.elemdescFunc.tdesc, type);
    return type;
}

HRESULT FillFromFunc(ITypeInfo* holder, const FUNCDESC& func, MemberTypes& list, VARTYPE* resultType) {
    const HRESULT hr = FuncDescParamTypes(holder, func, list);
    if (SUCCEEDED(hr) && resultType) *resultType = ReturnType(holder, func);
    return hr;
}

HRESULT UnknownIsNothing(HRESULT hr) { return hr == DISP_E_UNKNOWNNAME ? S_OK : hr; }

}  // namespace

// Previous contents are dropped, so the types start at 0, as the ORing of TypeDescToVarType needs.
void MemberTypes::Reserve(uint32_t count, uint32_t optional) {
    types.assign(count, 0);
    flags.assign(count, 0);
    optionalCount = optional;
}

// Walks the nested description from the outside in and collects the flags of its levels. A pointer
// to a SAFEARRAY of BSTR gives VT_BYREF (0x4000), then VT_ARRAY (0x2000), then VT_BSTR (8),
// together 0x6008. Several pointer levels collapse into one VT_BYREF. In the switch, `continue`
// goes one level deeper and `break` ends the walk.
HRESULT TypeDescToVarType(ITypeInfo* holder, const TYPEDESC& desc, VARTYPE& type) {
    const TYPEDESC* at = &desc;
    for (;;) {
        switch (at->vt) {
            case VT_PTR:
                type |= VT_BYREF;
                at = at->lptdesc;
                continue;
            case VT_SAFEARRAY:
                type |= VT_ARRAY;
                at = at->lptdesc;
                continue;
            case VT_CARRAY:
                type |= VT_CARRAY;
                at = &at->lpadesc->tdescElem;
                continue;
            case VT_USERDEFINED: type |= RefTypeToVarType(holder, at->hreftype); break;
            case VT_VOID:
            case VT_HRESULT: break;
            default: type |= at->vt; break;
        }
        return S_OK;
    }
}

// Reduces a reference to a named type to the VARTYPE that carries it in a VARIANT. A reference
// that cannot be resolved gives VT_EMPTY, which is 0 and so adds nothing where the caller ORs it
// in.
VARTYPE RefTypeToVarType(ITypeInfo* holder, HREFTYPE reference) {
    ComPtr<ITypeInfo> info;
    if (FAILED(holder->GetRefTypeInfo(reference, info.put()))) return VT_EMPTY;
    const TypeAttr attr(info.get());
    if (!attr) return VT_EMPTY;
    switch (attr->typekind) {
        case TKIND_ENUM: return VT_I4;
        case TKIND_RECORD: return VT_RECORD;
        case TKIND_INTERFACE: return (attr->wTypeFlags & TYPEFLAG_FDUAL) ? VT_DISPATCH : VT_UNKNOWN;
        case TKIND_DISPATCH: return VT_DISPATCH;
        case TKIND_COCLASS: return (attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) ? VT_DISPATCH : VT_UNKNOWN;
        case TKIND_ALIAS: {
            // An HREFTYPE has meaning only in the type information that issued it, so the alias
            // itself becomes the holder for the next step. An alias of an alias of an enum ends as
            // VT_I4.
            if (attr->tdescAlias.vt == VT_USERDEFINED) return RefTypeToVarType(info.get(), attr->tdescAlias.hreftype);
            VARTYPE type = 0;
            TypeDescToVarType(info.get(), attr->tdescAlias, type);
            return type;
        }
        default: return VT_EMPTY;
    }
}

HRESULT TypeInfoOfGuid(ITypeInfo* holder, const GUID& guid, ComPtr<ITypeInfo>& result) {
    ComPtr<ITypeLib> library;
    UINT index = 0;
    const HRESULT hr = holder->GetContainingTypeLib(library.put(), &index);
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(guid, result.put());
}

HRESULT GetCoClassTypeInfo(IDispatch* object, const CLSID& clsid, ITypeInfo* typeInfo, ComPtr<ITypeInfo>& result) {
    if (!object) return E_NOTIMPL;
    if (typeInfo && clsid != GUID_NULL && SUCCEEDED(TypeInfoOfGuid(typeInfo, clsid, result))) return S_OK;
    ComPtr<IProvideClassInfo> provider;
    const HRESULT asked = object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(provider.put()));
    // An object that offers IProvideClassInfo has the last word, even when its answer is a
    // failure. IPersist is tried only after a plain E_NOINTERFACE.
    if (SUCCEEDED(asked)) return provider->GetClassInfo(result.put());
    if (asked != E_NOINTERFACE) return asked;
    ComPtr<IPersist> persist;
    CLSID classId{};
    if (typeInfo && SUCCEEDED(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(persist.put()))) &&
        SUCCEEDED(persist->GetClassID(&classId)) && SUCCEEDED(TypeInfoOfGuid(typeInfo, classId, result))) {
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT FindDefaultSourceInterface(ITypeInfo* typeInfo, IDispatch* object, const CLSID& clsid,
                                   ComPtr<ITypeInfo>& result) {
    if (!object) return E_FAIL;
    ComPtr<ITypeInfo> coclass;
    HRESULT hr = GetCoClassTypeInfo(object, clsid, typeInfo, coclass);
    if (FAILED(hr)) return hr;
    const TypeAttr attr(coclass.get());
    if (!attr) return E_FAIL;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
        // Both bits must be set: a default interface without the source flag is one the object
        // implements, not one it calls.
        if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
            (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
            continue;
        }
        HREFTYPE reference = 0;
        hr = coclass->GetRefTypeOfImplType(i, &reference);
        if (SUCCEEDED(hr)) hr = coclass->GetRefTypeInfo(reference, result.put());
        return hr;
    }
    return E_NOTIMPL;
}

HRESULT FuncDescParamTypes(ITypeInfo* holder, const FUNCDESC& func, MemberTypes& list) {
    const uint32_t count = func.cParams > 0 ? static_cast<uint32_t>(func.cParams) : 0;
    // cParamsOpt is -1 for a function with a variable argument list, which counts here as no
    // optional parameters.
    list.Reserve(count, func.cParamsOpt > 0 ? static_cast<uint32_t>(func.cParamsOpt) : 0);
    for (uint32_t i = 0; i < count; ++i) {
        const ELEMDESC& param = func.lprgelemdescParam[i];
        TypeDescToVarType(holder, param.tdesc, list.types[i]);
        list.flags[i] = param.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT);
    }
    return S_OK;
}

// Binds the name on the interface first and searches the library only when that gives neither a
// function nor a variable nor an application object. A failed bind leaves `list` as it was and
// answers S_OK, so the call can go out untyped.
HRESULT GetMemberParamTypes(ITypeInfo* typeInfo, const wchar_t* name, MemberTypes& list, VARTYPE* resultType) {
    if (!typeInfo) return S_OK;
    const ULONG hash = NameHash(name);
    Binding binding;
    if (FAILED(BindOn(typeInfo, name, hash, kFuncOrGet, binding))) return S_OK;
    if (const FUNCDESC* func = binding.Func()) return FillFromFunc(binding.info.get(), *func, list, resultType);
    if (const VARDESC* var = binding.Var()) {
        FillFromVar(binding.info.get(), *var, list);
        if (resultType) *resultType = 0;
        return S_OK;
    }
    if (binding.kind == DESCKIND_IMPLICITAPPOBJ) return S_OK;
    return UnknownIsNothing(FindMemberInTypeLib(typeInfo, name, hash, list, resultType));
}

HRESULT FindMemberInTypeLib(ITypeInfo* typeInfo, const wchar_t* name, ULONG hash, MemberTypes& list,
                            VARTYPE* resultType) {
    ComPtr<ITypeLib> library;
    UINT index = 0;
    HRESULT hr = typeInfo->GetContainingTypeLib(library.put(), &index);
    if (FAILED(hr)) return hr;
    // FindName writes the library's spelling into the name it is given.
    std::wstring spelled(name);
    ITypeInfo* infos[kMaxLibraryMatches] = {};
    MEMBERID ids[kMaxLibraryMatches] = {};
    USHORT found = kMaxLibraryMatches;
    hr = library->FindName(spelled.data(), hash, infos, ids, &found);
    std::array<ComPtr<ITypeInfo>, kMaxLibraryMatches> owned;
    // The matches are put under ownership before the first is examined, because the loop below can
    // return early.
    for (USHORT i = 0; SUCCEEDED(hr) && i < found && i < kMaxLibraryMatches; ++i)
        owned[i] = ComPtr<ITypeInfo>(infos[i]);
    if (FAILED(hr)) return hr;
    for (USHORT i = 0; i < found && i < kMaxLibraryMatches; ++i) {
        // MEMBERID_NIL means that the name matched a type itself, not a member of it.
        if (ids[i] == MEMBERID_NIL || !owned[i]) continue;
        Binding binding;
        if (FAILED(BindOn(owned[i].get(), name, hash, kFuncOrGet, binding))) continue;
        // The same name can belong to unrelated interfaces of the library; the expected DISPID
        // picks the right function.
        if (const FUNCDESC* func = binding.Func(); func && func->memid == list.expectedId) {
            return FillFromFunc(binding.info.get(), *func, list, resultType);
        }
        if (const VARDESC* var = binding.Var()) {
            FillFromVar(binding.info.get(), *var, list);
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

// A property can have one function for put and another for put by reference. The first one found
// fills the parameters and putKinds[0]; a second one adds only its value type and putKinds[1].
// With both present, putKinds becomes {INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}, that is {4, 8};
// with the reference form alone, a fresh list ends with {8, 0}.
HRESULT GetPutParamTypes(ITypeInfo* typeInfo, const wchar_t* name, MemberTypes& list) {
    if (!typeInfo) return S_OK;
    const ULONG hash = NameHash(name);
    bool described = false;
    HRESULT hr = S_OK;
    for (const WORD kind : {INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}) {
        Binding binding;
        hr = BindOn(typeInfo, name, hash, kind, binding);
        if (FAILED(hr) || binding.kind == DESCKIND_NONE || binding.kind == DESCKIND_IMPLICITAPPOBJ) {
            hr = DISP_E_UNKNOWNNAME;
        } else if (const FUNCDESC* func = binding.Func()) {
            if (!described) {
                hr = FuncDescParamTypes(binding.info.get(), *func, list);
                list.putKinds[0] = static_cast<uint16_t>(func->invkind);
            } else {
                VARTYPE value = 0;
                if (func->cParams > 0) {
                    // The new value is the last parameter; those before it are the indexes of the
                    // property.
                    TypeDescToVarType(binding.info.get(), func->lprgelemdescParam[func->cParams - 1].tdesc, value);
                }
                list.putValueType = value;
                list.putKinds[1] = static_cast<uint16_t>(func->invkind);
            }
            described = true;
        } else if (const VARDESC* var = binding.Var(); var && !described) {
            FillFromVar(binding.info.get(), *var, list);
            described = true;
        }
        if (FAILED(hr) && hr != DISP_E_UNKNOWNNAME) break;
    }
    return UnknownIsNothing(hr);
}

// Stricter than the lookups above: a name that is not a function of the source interface answers
// DISP_E_MEMBERNOTFOUND rather than S_OK, and only E_OUTOFMEMORY passes through from a failed
// bind. A null `source` still answers S_OK and fills nothing.
HRESULT GetEventMember(ITypeInfo* source, const wchar_t* name, MemberTypes& list, VARTYPE& resultType) {
    if (!source) return S_OK;
    Binding binding;
    const HRESULT hr = BindOn(source, name, NameHash(name), kFuncOrGet, binding);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_MEMBERNOTFOUND;
    const FUNCDESC* func = binding.Func();
    if (!func) return DISP_E_MEMBERNOTFOUND;
    list.memberId = func->memid;
    resultType = 0;
    return FillFromFunc(binding.info.get(), *func, list, &resultType);
}

}  // namespace tav
