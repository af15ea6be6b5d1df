// The base of the program's own automation objects. Each derived class lists its members in a table of rows;
// GetIDsOfNames and Invoke are answered from that table, and a member's work is one virtual call. No type
// information is made, so the objects work the same on every system.
//
// What stays true: a member runs only with the arguments its row declares, already coerced to the declared type;
// Invoke answers a failure of the call itself, or else the result that the member stored.
#pragma once

#include <span>

#include "base/com_object.h"
#include "base/win32.h"

namespace tav {

class CPrivDisp : public ComObject<ComLifetime::Heap, IDispatch> {
public:
    enum class Kind : WORD { Get = DISPATCH_PROPERTYGET, Put = DISPATCH_PROPERTYPUT };

    struct Member {
        const wchar_t* name;
        DISPID id;
        Kind kind;
        const wchar_t* parameter;  // null when the member takes none
        VARTYPE parameterType;
    };

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT* argumentError) override;

    // Objects of all kinds, for the tests that none outlives its users.
    static inline int32_t live = 0;

protected:
    CPrivDisp() { ++live; }
    ~CPrivDisp() override { --live; }

    virtual std::span<const Member> Members() const = 0;
    // Runs the member; `argument` is null for a member without a parameter, `result` null for a put or when the
    // caller wants none. What it stores in `stored` is the answer of Invoke.
    virtual void Run(const Member& member, const VARIANT* argument, VARIANT* result) = 0;

    HRESULT stored = S_OK;

private:
    void* Find(REFIID iid) override;
    // Callers of the automation objects have always been told E_NOINTERFACE, not E_POINTER, for a null out pointer.
    HRESULT WithoutOutPointer() const override { return E_NOINTERFACE; }
};

}  // namespace tav
