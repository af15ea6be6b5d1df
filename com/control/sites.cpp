// The site objects of the control host: client, in-place, control and container sites, the advise sink, the
// ambient properties and the enumerator of the container's objects.
#include "com/control/sites.h"

#include <new>

#include "base/com_object.h"

namespace tav {
namespace {

// A control asking for an ambient property gets VT_BOOL false for one the host does not know: that is the answer
// controls expect, where an error would make some of them give up.
class CImpIAmbientDispatch final : public Site<IDispatch> {
public:
    using Site::Site;
    ~CImpIAmbientDispatch() override { VariantClear(&own_); }

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (iid != IID_NULL) return E_INVALIDARG;
        if (!result) {
            VariantClear(&own_);
            result = &own_;
        }
        VariantInit(result);
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        auto boolean = [&](bool value) {
            result->vt = VT_BOOL;
            result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        };
        switch (id) {
            case DISPID_AMBIENT_BACKCOLOR:
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(host_.backColor);
                break;
            case DISPID_AMBIENT_FONT:
                // A font that cannot be made is the control's to know, not an empty answer it would take for one.
                if (const HRESULT made = host_.MakeFontObject(); FAILED(made)) return made;
                result->vt = VT_DISPATCH;
                result->pdispVal = host_.fontObject.get();
                result->pdispVal->AddRef();
                break;
            case DISPID_AMBIENT_FORECOLOR:
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(host_.foreColor);
                break;
            case DISPID_AMBIENT_LOCALEID:
                result->vt = VT_UI4;
                result->ulVal = LOCALE_USER_DEFAULT;
                break;
            case DISPID_AMBIENT_MESSAGEREFLECT:
            case DISPID_AMBIENT_USERMODE:
            case DISPID_AMBIENT_SUPPORTSMNEMONICS:
            case kDispidAmbientDlControl: boolean(true); break;
            default:  // DISPID_AMBIENT_DISPLAYASDEFAULT among them
                boolean(false);
                break;
        }
        return S_OK;
    }

private:
    static constexpr DISPID kDispidAmbientDlControl = -8001;
    VARIANT own_{};
};

RECTL BoundsOf(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

class CImpIOleClientSite final : public Site<IOleClientSite> {
public:
    using Site::Site;
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (!out) return E_POINTER;
        return host_.QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP ShowObject() override {
        HDC dc = GetDC(host_.window);
        if (!dc) return E_FAIL;
        if (host_.viewObject) {
            const RECTL bounds = BoundsOf(host_.rect);
            host_.viewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        }
        ::ReleaseDC(host_.window, dc);
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
};

class CImpIServiceProvider final : public Site<IServiceProvider> {
public:
    using Site::Site;
    STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (service != IID_IInternetSecurityManager) return E_NOINTERFACE;
        return host_.QueryInterface(iid, out);
    }
};

// Script in a hosted page runs only when the script allowed active content; for everything else the browser's own
// zone policy decides.
class CImpIInternetSecurityManager final : public Site<IInternetSecurityManager> {
public:
    using Site::Site;
    STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite*) override { return INET_E_DEFAULT_ACTION; }
    STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite**) override { return INET_E_DEFAULT_ACTION; }
    STDMETHODIMP MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return INET_E_DEFAULT_ACTION; }
    STDMETHODIMP GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override { return INET_E_DEFAULT_ACTION; }
    STDMETHODIMP ProcessUrlAction(LPCWSTR, DWORD action, BYTE* policy, DWORD policySize, BYTE*, DWORD, DWORD,
                                  DWORD) override {
        if (!policy) return E_POINTER;
        if (host_.Has(host_option::kActiveContent) &&
            (action == URLACTION_SCRIPT_RUN || action == URLACTION_SCRIPT_JAVA_USE)) {
            if (policySize < sizeof(DWORD)) return S_FALSE;
            const DWORD allow = URLPOLICY_ALLOW;
            memcpy(policy, &allow, sizeof allow);
            return S_OK;
        }
        return INET_E_DEFAULT_ACTION;
    }
    STDMETHODIMP QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    STDMETHODIMP SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return INET_E_DEFAULT_ACTION; }
    STDMETHODIMP GetZoneMappings(DWORD, IEnumString**, DWORD) override { return INET_E_DEFAULT_ACTION; }
};

// Container units are twips.
constexpr int kTwipsPerInch = 1440;
constexpr int kHimetricPerInch = 2540;

class CImpIOleControlSite final : public Site<IOleControlSite> {
public:
    using Site::Site;
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_.oleObject) return E_NOINTERFACE;
        return host_.oleObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
        if (!himetric || !container) return E_POINTER;
        const bool size = flags & XFORMCOORDS_SIZE;
        if (!size && !(flags & XFORMCOORDS_POSITION)) return E_INVALIDARG;
        auto shape = [size](LONG value) { return size && value < 0 ? -value : value; };
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = static_cast<float>(shape(MulDiv(himetric->x, kTwipsPerInch, kHimetricPerInch)));
            container->y = static_cast<float>(shape(MulDiv(himetric->y, kTwipsPerInch, kHimetricPerInch)));
        } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
            himetric->x = shape(MulDiv(static_cast<LONG>(container->x), kHimetricPerInch, kTwipsPerInch));
            himetric->y = shape(MulDiv(static_cast<LONG>(container->y), kHimetricPerInch, kTwipsPerInch));
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL focus) override {
        host_.SetOption(host_option::kFocus, focus);
        return S_OK;
    }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }
};

class CImpIAdviseSink final : public Site<IAdviseSink> {
public:
    using Site::Site;
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}
};

// The one object of the container: the hosted control.
class CImpIEnumUnknown final : public ComObject<ComLifetime::Heap, IEnumUnknown> {
public:
    explicit CImpIEnumUnknown(IUnknown* control) : control_(ComPtr<IUnknown>::Share(control)) {}

    STDMETHODIMP Next(ULONG count, IUnknown** objects, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (count == 0) return E_INVALIDARG;
        if (!objects || (count != 1 && !fetched)) return E_POINTER;
        if (Count() == 0) return E_FAIL;
        const ULONG remaining = Count() - position_;
        if (remaining < count) return S_FALSE;
        objects[0] = control_.get();
        objects[0]->AddRef();
        ++position_;
        if (fetched) *fetched = remaining;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG count) override {
        if (count == 0) return E_INVALIDARG;
        const ULONG remaining = Count() - position_;
        const ULONG skipped = count < remaining ? count : remaining;
        position_ += skipped;
        return skipped < count ? S_FALSE : S_OK;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* clone = new (std::nothrow) CImpIEnumUnknown(control_.get());
        if (!clone) return E_OUTOFMEMORY;
        const HRESULT result = clone->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(out));
        clone->Release();
        return result;
    }

private:
    ~CImpIEnumUnknown() override = default;
    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IEnumUnknown ? static_cast<IEnumUnknown*>(this) : nullptr;
    }
    HRESULT WithoutOutPointer() const override { return E_NOINTERFACE; }
    ULONG Count() const { return control_ ? 1 : 0; }

    ComPtr<IUnknown> control_;
    ULONG position_ = 0;
};

class CImpIOleContainer final : public Site<IOleContainer> {
public:
    using Site::Site;
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* enumerator = new (std::nothrow) CImpIEnumUnknown(host_.control.get());
        if (!enumerator) return E_OUTOFMEMORY;
        const HRESULT result = enumerator->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(out));
        enumerator->Release();
        return result;
    }
    STDMETHODIMP LockContainer(BOOL lock) override {
        host_.SetOption(host_option::kContainerLocked, lock);
        return S_OK;
    }
};

class CImpIOleInPlaceSiteWindowless final : public Site<IOleInPlaceSiteWindowless> {
public:
    using Site::Site;

    STDMETHODIMP GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = host_.window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        Activate(false);
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        host_.SetOption(host_option::kUiActive, true);
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                  OLEINPLACEFRAMEINFO* info) override {
        if (frame) *frame = nullptr;
        if (document) *document = nullptr;
        if (!frame || !document || !position || !clip || !info) return E_POINTER;
        if (!host_.frameWindow) host_.frameWindow = MakeInPlaceWindow(host_, true);
        if (!host_.uiWindow) host_.uiWindow = MakeInPlaceWindow(host_, false);
        if (!host_.frameWindow || !host_.uiWindow) return E_OUTOFMEMORY;
        InPlaceWindowInterface(host_.frameWindow)
            ->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(frame));
        InPlaceWindowInterface(host_.uiWindow)
            ->QueryInterface(IID_IOleInPlaceUIWindow, reinterpret_cast<void**>(document));
        GetClientRect(host_.window, position);
        GetClientRect(host_.window, clip);
        if (!host_.inPlaceAccelerators) {
            ACCEL none{};
            host_.inPlaceAccelerators = CreateAcceleratorTableW(&none, 1);
        }
        info->cb = sizeof(OLEINPLACEFRAMEINFO);
        info->fMDIApp = FALSE;
        info->hwndFrame = GetParent(host_.window);
        info->haccel = host_.inPlaceAccelerators;
        info->cAccelEntries = host_.inPlaceAccelerators ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        host_.SetOption(host_option::kUiActive, false);
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        Deactivate();
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return E_NOTIMPL; }

    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
        if (noRedraw) *noRedraw = FALSE;
        Activate(flags & ACTIVATE_WINDOWLESS);
        if (host_.inPlaceObject) host_.inPlaceObject->SetObjectRects(&host_.rect, &host_.rect);
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override {
        Deactivate();
        return S_OK;
    }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }

    STDMETHODIMP CanWindowlessActivate() override { return S_OK; }
    STDMETHODIMP GetCapture() override { return host_.Has(host_option::kCapture) ? S_OK : S_FALSE; }
    STDMETHODIMP SetCapture(BOOL capture) override {
        if (capture) {
            ::SetCapture(host_.window);
        } else {
            ::ReleaseCapture();
        }
        host_.SetOption(host_option::kCapture, capture);
        return S_OK;
    }
    STDMETHODIMP GetFocus() override { return host_.Has(host_option::kFocus) ? S_OK : S_FALSE; }
    STDMETHODIMP SetFocus(BOOL focus) override {
        host_.SetOption(host_option::kFocus, focus);
        return S_OK;
    }
    STDMETHODIMP GetDC(LPCRECT, DWORD flags, HDC* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_.dcAvailable) return E_FAIL;
        HDC windowDc = ::GetDC(host_.window);
        if (!windowDc) return E_FAIL;
        host_.dcAvailable = false;
        HDC handed = windowDc;
        RECT client;
        GetClientRect(host_.window, &client);
        if ((flags & OLEDC_OFFSCREEN) && !(flags & OLEDC_NODRAW)) {
            HDC memory = CreateCompatibleDC(windowDc);
            HBITMAP bitmap = memory ? CreateCompatibleBitmap(windowDc, client.right, client.bottom) : nullptr;
            if (bitmap) {
                host_.savedDc = windowDc;
                host_.offscreenBitmap = bitmap;
                host_.offscreenOld = SelectObject(memory, bitmap);
                handed = memory;
            } else if (memory) {
                DeleteDC(memory);
            }
        }
        if ((flags & OLEDC_PAINTBKGND) && !(flags & OLEDC_NODRAW)) {
            FillRect(handed, &client, GetSysColorBrush(COLOR_WINDOW));
        }
        host_.handedDc = handed;
        *out = handed;
        return S_OK;
    }
    STDMETHODIMP ReleaseDC(HDC dc) override {
        host_.dcAvailable = true;
        if (host_.savedDc) {
            RECT client;
            GetClientRect(host_.window, &client);
            BitBlt(host_.savedDc, 0, 0, client.right, client.bottom, host_.handedDc, 0, 0, SRCCOPY);
            SelectObject(host_.handedDc, host_.offscreenOld);
            DeleteObject(std::exchange(host_.offscreenBitmap, nullptr));
            DeleteDC(host_.handedDc);
            ::ReleaseDC(host_.window, std::exchange(host_.savedDc, nullptr));
        } else {
            ::ReleaseDC(host_.window, dc);
        }
        host_.handedDc = nullptr;
        return S_OK;
    }
    STDMETHODIMP InvalidateRect(LPCRECT rect, BOOL erase) override {
        ::InvalidateRect(host_.window, rect, erase);
        return S_OK;
    }
    STDMETHODIMP InvalidateRgn(HRGN region, BOOL erase) override {
        ::InvalidateRgn(host_.window, region, erase);
        return S_OK;
    }
    STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return S_OK; }
    STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
    STDMETHODIMP OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        host_.defaultResult = DefWindowProcW(host_.window, message, wParam, lParam);
        if (result) *result = host_.defaultResult;
        return S_OK;
    }

private:
    void Activate(bool windowless) {
        host_.SetOption(host_option::kInPlaceActive, true);
        if (host_.control) OleLockRunning(host_.control.get(), TRUE, FALSE);
        host_.SetOption(host_option::kWindowless, false);
        host_.inPlaceObject.reset();
        if (!host_.control) return;
        if (windowless &&
            SUCCEEDED(host_.control->QueryInterface(IID_IOleInPlaceObjectWindowless, host_.inPlaceObject.put_void()))) {
            host_.SetOption(host_option::kWindowless, true);
            return;
        }
        host_.control->QueryInterface(IID_IOleInPlaceObject, host_.inPlaceObject.put_void());
    }
    void Deactivate() {
        host_.SetOption(host_option::kInPlaceActive, false);
        host_.inPlaceObject.reset();
    }
};

}  // namespace

IOleInPlaceObjectWindowless* WindowlessObject(CComHost& host) {
    if (!host.Has(host_option::kWindowless) || !host.inPlaceObject) return nullptr;
    return static_cast<IOleInPlaceObjectWindowless*>(host.inPlaceObject.get());
}

SiteRoot* MakeSite(CComHost& host, SiteKind kind) {
    switch (kind) {
        case SiteKind::Ambient: return new (std::nothrow) CImpIAmbientDispatch(host);
        case SiteKind::ClientSite: return new (std::nothrow) CImpIOleClientSite(host);
        case SiteKind::InPlaceSite: return new (std::nothrow) CImpIOleInPlaceSiteWindowless(host);
        case SiteKind::ControlSite: return new (std::nothrow) CImpIOleControlSite(host);
        case SiteKind::Container: return new (std::nothrow) CImpIOleContainer(host);
        case SiteKind::ServiceProvider: return new (std::nothrow) CImpIServiceProvider(host);
        case SiteKind::SecurityManager: return new (std::nothrow) CImpIInternetSecurityManager(host);
        case SiteKind::AdviseSink: return new (std::nothrow) CImpIAdviseSink(host);
        case SiteKind::DocHostUiHandler: return MakeBrowserSite(host);
        case SiteKind::Count: break;
    }
    return nullptr;
}

}  // namespace tav
