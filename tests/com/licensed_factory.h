// The class factory of a stand-in control that the tests register for their own process: it makes the control
// with the licence key, and without one only when `kKeyless` says so. A control that has `madeWithKey` learns which.
#pragma once

#include <string>

#include <ocidl.h>

#include "base/com_object.h"

namespace tav::test {

template <class Control, bool kKeyless>
class LicensedFactory final : public ComObject<ComLifetime::Counted, IClassFactory2> {
public:
    explicit LicensedFactory(const wchar_t* key) : key_(key) {}

    // The factory lives on the test's stack.
    void* Find(REFIID iid) override {
        const bool answers = iid == IID_IUnknown || iid == IID_IClassFactory || iid == IID_IClassFactory2;
        return answers ? static_cast<IClassFactory2*>(this) : nullptr;
    }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override {
        *out = nullptr;
        return kKeyless ? Make(false, iid, out) : CLASS_E_NOTLICENSED;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    STDMETHODIMP GetLicInfo(LICINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP RequestLicKey(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateInstanceLic(IUnknown*, IUnknown*, REFIID iid, BSTR key, void** out) override {
        *out = nullptr;
        if (!key || std::wstring(key, SysStringLen(key)) != key_) return CLASS_E_NOTLICENSED;
        return Make(true, iid, out);
    }

private:
    static HRESULT Make(bool withKey, REFIID iid, void** out) {
        auto* control = new Control;
        if constexpr (requires { control->madeWithKey; }) control->madeWithKey = withKey;
        const HRESULT result = control->QueryInterface(iid, out);
        control->Release();
        return result;
    }

    const wchar_t* key_;
};

}  // namespace tav::test
