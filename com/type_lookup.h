// What an object's type information says of its members: the type each parameter expects, its direction, the
// result type, the property-put kinds, and the class with its default event interface. Every lookup answers
// with an HRESULT and leaves the script's error alone; the callers decide what a failure means. Nothing found
// about a member is no failure: the record then stays empty and the call goes out untyped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/com_ptr.h"
#include "base/win32.h"

namespace tav {

// The type part of a call description. Once filled it is not changed again, so that calls of the member that
// run inside one another can share it.
struct MemberTypes {
    DISPID memberId = DISPID_UNKNOWN;    // the event lookup sets it
    DISPID expectedId = DISPID_UNKNOWN;  // what the type information calls the name: input of the library search
    uint32_t optionalCount = 0;
    std::vector<VARTYPE> types;          // one per parameter, the first parameter first
    std::vector<uint16_t> flags;         // PARAMFLAG_FIN and PARAMFLAG_FOUT of each parameter
    VARTYPE putValueType = 0;            // the value type of the second property-put function
    std::array<uint16_t, 2> putKinds{};  // INVOKEKIND of the first and of the second property-put function

    uint32_t Count() const { return static_cast<uint32_t>(types.size()); }
    // Makes room for `count` parameters, all of them still untyped.
    void Reserve(uint32_t count, uint32_t optional);
};

// Whether the type, with or without VT_ARRAY, is one of the numeric automation types (VT_BOOL, VT_ERROR and
// VT_DATE among them).
constexpr bool IsNumericVarType(VARTYPE type) {
    switch (type & ~VT_ARRAY) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_ERROR:
        case VT_BOOL:
        case VT_DECIMAL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT: return true;
        default: return false;
    }
}

// ORs the type that `desc` describes into `type`. Always S_OK.
HRESULT TypeDescToVarType(ITypeInfo* holder, const TYPEDESC& desc, VARTYPE& type);
VARTYPE RefTypeToVarType(ITypeInfo* holder, HREFTYPE reference);

// The type information of `guid` in the library that holds `holder`.
HRESULT TypeInfoOfGuid(ITypeInfo* holder, const GUID& guid, ComPtr<ITypeInfo>& result);
// The class of `object`: by its known `clsid` (GUID_NULL: unknown), IProvideClassInfo or IPersist. The library
// of `typeInfo`, which may be null, is searched for the class id.
HRESULT GetCoClassTypeInfo(IDispatch* object, const CLSID& clsid, ITypeInfo* typeInfo, ComPtr<ITypeInfo>& result);
// The interface that the object's class marks as its default source.
HRESULT FindDefaultSourceInterface(ITypeInfo* typeInfo, IDispatch* object, const CLSID& clsid,
                                   ComPtr<ITypeInfo>& result);

HRESULT FuncDescParamTypes(ITypeInfo* holder, const FUNCDESC& func, MemberTypes& list);
// Parameters, and the result type when `resultType` is given, of a method or property get. A null `typeInfo`
// knows nothing and answers S_OK.
HRESULT GetMemberParamTypes(ITypeInfo* typeInfo, const wchar_t* name, MemberTypes& list, VARTYPE* resultType);
// Parameters of a property put and put by reference.
HRESULT GetPutParamTypes(ITypeInfo* typeInfo, const wchar_t* name, MemberTypes& list);
// The search of the whole library, for a name that the interface itself does not know; only a member with
// the list's expected DISPID is taken.
HRESULT FindMemberInTypeLib(ITypeInfo* typeInfo, const wchar_t* name, ULONG hash, MemberTypes& list,
                            VARTYPE* resultType);
// The DISPID, parameters and result type of an event of a source interface.
HRESULT GetEventMember(ITypeInfo* source, const wchar_t* name, MemberTypes& list, VARTYPE& resultType);

}  // namespace tav
