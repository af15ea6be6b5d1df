/*
 * Answers the late-bound calls on an object from the table of rows that a derived class returns
 * from Members(). GetIDsOfNames turns a member name into the DISPID of its row; Invoke finds the
 * row again by that DISPID and the kind of call, checks and coerces the argument and passes both
 * to Run. Run leaves its outcome in `stored`, which Invoke returns.
 */
#include "com/simple_dispatch.h"

#include "base/com_ptr.h"

namespace tav {

void* CPrivDisp::Find(REFIID iid) {
    return iid == IID_IDispatch || iid == IID_IUnknown ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT CPrivDisp::GetTypeInfoCount(UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

// The member's name first, then the names of its parameters, which count from 0.
HRESULT CPrivDisp::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    const Member* found = nullptr;
    for (const Member& member : Members()) {
        if (names[0] && _wcsicmp(names[0], member.name) == 0) {
            found = &member;
            break;
        }
    }
    HRESULT answer = found ? S_OK : DISP_E_UNKNOWNNAME;
    ids[0] = found ? found->id : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) {
        // Every row of one name has the same parameter name, or none.
        const bool known = found && names[i];
        ids[i] = DISPID_UNKNOWN;
        for (const Member& member : Members()) {
            if (known && member.id == found->id && member.parameter && _wcsicmp(names[i], member.parameter) == 0) {
                ids[i] = 0;
            }
        }
        if (ids[i] == DISPID_UNKNOWN) answer = DISP_E_UNKNOWNNAME;
    }
    return answer;
}

// A get row and a put row may share one DISPID, so the flags decide which of them fits; a call
// flagged both as method and as property get takes the get row.
HRESULT CPrivDisp::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                          UINT* argumentError) {
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const Member* found = nullptr;
    for (const Member& member : Members()) {
        const bool fits = put ? member.kind == Kind::Put
                              : member.kind == Kind::Get && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
        if (member.id == id && fits) found = &member;
    }
    if (!found) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    const DISPPARAMS& given = params ? *params : none;
    const UINT wanted = found->parameter ? 1 : 0;
    if (given.cArgs != wanted) return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < given.cNamedArgs; ++i) {
        const DISPID named = given.rgdispidNamedArgs[i];
        // A get may name its argument only by 0, the id that GetIDsOfNames gives the parameter; a
        // put names its new value DISPID_PROPERTYPUT.
        if (named != (put ? DISPID_PROPERTYPUT : 0)) return DISP_E_PARAMNOTFOUND;
    }

    ScopedVariant argument;
    if (wanted) {
        VARIANT& source = given.rgvarg[0];
        // VT_VARIANT is no type that VariantChangeType can coerce to, so such a parameter gets a
        // plain copy.
        const HRESULT coerced = found->parameterType == VT_VARIANT
                                    ? VariantCopy(&argument, &source)
                                    : VariantChangeType(&argument, &source, 0, found->parameterType);
        if (FAILED(coerced)) {
            if (argumentError) *argumentError = 0;
            return DISP_E_TYPEMISMATCH;
        }
    }
    ScopedVariant scratch;
    VARIANT* answer = put ? nullptr : result ? result : &scratch;
    if (answer) VariantInit(answer);
    stored = S_OK;
    // Run may cause the last outside reference to be dropped. The extra one keeps the object
    // alive, and `stored` is read before Release, which may destroy it.
    AddRef();
    Run(*found, wanted ? &argument : nullptr, answer);
    const HRESULT outcome = stored;
    Release();
    return outcome;
}

}  // namespace tav
