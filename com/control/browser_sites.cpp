// What a hosted browser asks of the host beyond the control sites: the document-host UI handler, and the object a
// page reaches as window.external, whose five properties change how the browser shows the document.
#include <mshtmhst.h>

#include <new>

#include "com/control/sites.h"

namespace tav {
namespace {

class CImpIDocHostUIHandler final : public Site<IDocHostUIHandler> {
public:
    using Site::Site;
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return host_.Has(host_option::kOwnContextMenu) ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        if (!info) return E_POINTER;
        info->dwFlags = host_.hostInfoFlags;
        info->dwDoubleClick = host_.doubleClick;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        return host_.Has(host_option::kOwnMenus) ? S_FALSE : S_OK;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* path, DWORD) override {
        if (!path) return E_POINTER;
        *path = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetExternal(IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_.external) host_.external = MakeExternal(host_);
        if (!host_.external) return E_NOINTERFACE;
        *out = ExternalInterface(host_.external);
        (*out)->AddRef();
        return S_OK;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
};

// One property of window.external: how it reads the host and how a new value changes it.
struct ExternalProperty {
    const wchar_t* name;
    bool (*get)(const CComHost& host);
    void (*put)(CComHost& host, VARIANT_BOOL value);
    bool tellsControl;  // the browser reads the host information again
};

void SetFlag(CComHost& host, DWORD flag, bool on) {
    host.hostInfoFlags = on ? host.hostInfoFlags | flag : host.hostInfoFlags & ~flag;
}

const ExternalProperty kExternalProperties[] = {
    {L"scrollable", [](const CComHost& h) { return !(h.hostInfoFlags & DOCHOSTUIFLAG_SCROLL_NO); },
     [](CComHost& h, VARIANT_BOOL v) { SetFlag(h, DOCHOSTUIFLAG_SCROLL_NO, v != VARIANT_TRUE); }, true},
    {L"contextmenu", [](const CComHost& h) { return h.Has(host_option::kOwnContextMenu); },
     [](CComHost& h, VARIANT_BOOL v) { h.SetOption(host_option::kOwnContextMenu, v == VARIANT_TRUE); }, false},
    {L"flatscrollbars", [](const CComHost& h) { return (h.hostInfoFlags & DOCHOSTUIFLAG_FLAT_SCROLLBAR) != 0; },
     [](CComHost& h, VARIANT_BOOL v) { SetFlag(h, DOCHOSTUIFLAG_FLAT_SCROLLBAR, v != 0); }, true},
    {L"threedborder", [](const CComHost& h) { return !(h.hostInfoFlags & DOCHOSTUIFLAG_NO3DBORDER); },
     [](CComHost& h, VARIANT_BOOL v) { SetFlag(h, DOCHOSTUIFLAG_NO3DBORDER, v != VARIANT_TRUE); }, true},
    {L"inplacenavigation",
     [](const CComHost& h) { return (h.hostInfoFlags & DOCHOSTUIFLAG_ENABLE_INPLACE_NAVIGATION) != 0; },
     [](CComHost& h, VARIANT_BOOL v) { SetFlag(h, DOCHOSTUIFLAG_ENABLE_INPLACE_NAVIGATION, v != 0); }, true},
};
constexpr DISPID kExternalCount = sizeof kExternalProperties / sizeof kExternalProperties[0];

}  // namespace

// Answers its names and calls from a table: the property's index is its DISPID.
class CExternalDisp final : public IDispatch {
public:
    explicit CExternalDisp(CComHost& host) : host_(host) { host_.AddRef(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // Each reference beyond the first also holds the host; the first is released with the object.
    STDMETHODIMP_(ULONG) AddRef() override {
        host_.AddRef();
        return ++references_;
    }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        } else {
            host_.Release();
        }
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        HRESULT result = S_OK;
        ids[0] = DISPID_UNKNOWN;
        for (DISPID id = 0; id < kExternalCount; ++id) {
            if (names[0] && _wcsicmp(names[0], kExternalProperties[id].name) == 0) ids[0] = id;
        }
        if (ids[0] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
        for (UINT i = 1; i < count; ++i) {  // the one argument of a put has no name of its own here
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argumentError) override {
        if (id < 0 || id >= kExternalCount) return DISP_E_MEMBERNOTFOUND;
        const ExternalProperty& property = kExternalProperties[id];
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            VARIANT value;
            VariantInit(&value);
            if (FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, VT_BOOL))) {
                if (argumentError) *argumentError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            property.put(host_, value.boolVal);
            if (property.tellsControl) host_.AmbientChanged(DISPID_UNKNOWN);
            return S_OK;
        }
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (result) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = property.get(host_) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }

private:
    ~CExternalDisp() { host_.Release(); }

    CComHost& host_;
    ULONG references_ = 1;
};

SiteRoot* MakeBrowserSite(CComHost& host) { return new (std::nothrow) CImpIDocHostUIHandler(host); }

CExternalDisp* MakeExternal(CComHost& host) { return new (std::nothrow) CExternalDisp(host); }

IDispatch* ExternalInterface(CExternalDisp* external) { return external; }

}  // namespace tav
