// Creating, embedding and closing the hosted control, and the operations the dialogs use on its window.
#include "com/control/host.h"

#include <exdisp.h>

#include <cwctype>
#include <new>
#include <string>

#include "base/text.h"
#include "com/com_errors.h"
#include "com/com_state.h"
#include "com/control/sites.h"
#include "com/object_record.h"
#include "engine/conversions.h"

namespace tav {
namespace {

// Neither is in the import library of this tool chain.
constexpr CLSID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
constexpr CLSID kWebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

constexpr wchar_t kHtmlPrefix[] = L"MSHTML:";
constexpr size_t kHtmlPrefixLength = 7;
constexpr size_t kLongestClassName = 254;
constexpr wchar_t kContainerName[] = L"VEZARO";

bool HasHtmlPrefix(const wchar_t* text) {
    for (size_t i = 0; i < kHtmlPrefixLength; ++i) {
        if (std::towupper(text[i]) != kHtmlPrefix[i]) return false;
    }
    return true;
}

SIZE ScreenPixelsPerInch() {
    SIZE perInch{96, 96};
    if (HDC screen = GetDC(nullptr)) {
        perInch = {GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
        ReleaseDC(nullptr, screen);
    }
    return perInch;
}

constexpr int kHimetricPerInch = 2540;

// The inline HTML of an "MSHTML:" identification as a stream of UTF-16 without terminator.
HRESULT LoadInlineHtml(IUnknown* document, const wchar_t* html) {
    ComPtr<IPersistStreamInit> persist;
    HRESULT result = document->QueryInterface(IID_IPersistStreamInit, persist.put_void());
    if (FAILED(result)) return result;
    const ComPtr<IStream> stream = MakeMemoryStream(html, wcslen(html) * sizeof(wchar_t));
    if (!stream) return E_OUTOFMEMORY;
    // The document was initialised as new with the other controls; the text is all that is loaded now.
    return persist->Load(stream.get());
}

// The control's saved state from the stream, or a fresh one without it.
HRESULT LoadControlState(IUnknown* control, IStream* init) {
    ComPtr<IPersistStreamInit> persistInit;
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, persistInit.put_void()))) {
        return init ? persistInit->Load(init) : persistInit->InitNew();
    }
    if (!init) return S_OK;
    ComPtr<IPersistStream> persist;
    const HRESULT result = control->QueryInterface(IID_IPersistStream, persist.put_void());
    return SUCCEEDED(result) ? persist->Load(init) : result;
}

HRESULT NavigateBrowser(IUnknown* control, const wchar_t* url) {
    ComPtr<IWebBrowser2> web;
    HRESULT result = control->QueryInterface(IID_IWebBrowser2, web.put_void());
    if (FAILED(result)) return result;
    web->put_Visible(VARIANT_TRUE);
    Bstr text(SysAllocString(url));
    if (!text.get()) return E_OUTOFMEMORY;
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = text.get();
    ScopedVariant empty;
    return web->Navigate2(&target, &empty, &empty, &empty, &empty);
}

}  // namespace

SIZEL PixelsToHimetric(SIZEL pixels) {
    const SIZE perInch = ScreenPixelsPerInch();
    return {MulDiv(pixels.cx, kHimetricPerInch, perInch.cx), MulDiv(pixels.cy, kHimetricPerInch, perInch.cy)};
}

SIZEL HimetricToPixels(SIZEL himetric) {
    const SIZE perInch = ScreenPixelsPerInch();
    return {MulDiv(himetric.cx, perInch.cx, kHimetricPerInch), MulDiv(himetric.cy, perInch.cy, kHimetricPerInch)};
}

ComPtr<IStream> MakeMemoryStream(const void* data, size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    if (!block) return {};
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return {};
    }
    memcpy(memory, data, bytes);
    GlobalUnlock(block);
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.put()))) {
        GlobalFree(block);
        return {};
    }
    ULARGE_INTEGER size;
    size.QuadPart = bytes;
    stream->SetSize(size);
    return stream;
}

HRESULT CComHost::Create(Context& ctx, const wchar_t* identification, HWND window, IStream* init, HFONT font,
                         COLORREF backColor, bool allowActiveContent, CComHost** out, const char* licence) {
    *out = nullptr;
    CComHost* host = new (std::nothrow) CComHost;
    if (!host) return E_OUTOFMEMORY;
    host->context = &ctx;
    host->foreColor = GetSysColor(COLOR_WINDOWTEXT);
    host->hostInfoFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_ENABLE_INPLACE_NAVIGATION;
    host->font = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!host->font) host->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    if (backColor != kKeepBackColor) host->backColor = backColor;
    host->SetOption(host_option::kActiveContent, allowActiveContent);
    const HRESULT result = host->EmbedControl(identification, window, init, licence);
    *out = host;
    return result;
}

CComHost::~CComHost() {
    Close();
    for (SiteRoot* site : sites_) delete site;
}

STDMETHODIMP CComHost::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    SiteKind kind;
    if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    if (iid == IID_IOleClientSite) {
        kind = SiteKind::ClientSite;
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx ||
               iid == IID_IOleInPlaceSiteWindowless) {
        kind = SiteKind::InPlaceSite;
    } else if (iid == IID_IOleContainer) {
        kind = SiteKind::Container;
    } else if (iid == IID_IOleControlSite) {
        kind = SiteKind::ControlSite;
    } else if (iid == IID_IAdviseSink) {
        kind = SiteKind::AdviseSink;
    } else if (iid == IID_IServiceProvider) {
        kind = SiteKind::ServiceProvider;
    } else if (iid == IID_IInternetSecurityManager) {
        kind = SiteKind::SecurityManager;
    } else if (iid == IID_IDocHostUIHandler) {
        kind = SiteKind::DocHostUiHandler;
    } else if (iid == IID_IDispatch) {
        kind = SiteKind::Ambient;
    } else {
        return E_NOINTERFACE;
    }
    void* site = Site(kind);
    if (!site) return E_OUTOFMEMORY;
    *out = site;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CComHost::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) CComHost::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

void* CComHost::Site(SiteKind kind) {
    SiteRoot*& site = sites_[static_cast<int>(kind)];
    if (!site) site = MakeSite(*this, kind);
    return site ? site->Interface() : nullptr;
}

HRESULT CComHost::CreateControl(const wchar_t* identification, bool& browser, const char* licence) {
    browser = false;
    html_ = false;
    if (HasHtmlPrefix(identification)) {
        browser = html_ = true;
        return CoCreateInstance(kHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void());
    }
    if (wcschr(identification, L':')) {
        browser = true;
        return CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void());
    }
    if (wcslen(identification) > kLongestClassName) return E_FAIL;
    CLSID classId;
    HRESULT result = identification[0] == L'{' ? CLSIDFromString(identification, &classId)
                                               : CLSIDFromProgID(identification, &classId);
    if (FAILED(result)) return result;
    if (!licence) {
        return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void());
    }
    ComPtr<IClassFactory2> factory;
    result = CoGetClassObject(classId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory2, factory.put_void());
    if (FAILED(result)) return result;
    Bstr key;
    if (*licence) {
        const std::wstring wide = Widen(licence, context->options.codePage);
        *key.put() = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!key.get()) return E_OUTOFMEMORY;
    }
    return factory->CreateInstanceLic(nullptr, nullptr, IID_IUnknown, key.get(), control.put_void());
}

HRESULT CComHost::EmbedControl(const wchar_t* identification, HWND hostWindow, IStream* init, const char* licence) {
    if (control) return E_POINTER;
    Close();
    if (!IsWindow(hostWindow)) return S_FALSE;
    window = hostWindow;
    if (backColor == 0) backColor = GetSysColor(COLOR_BTNFACE);

    auto fail = [&](HRESULT result) {
        Close();
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return result;
    };

    bool browser = false;
    HRESULT result = CreateControl(identification, browser, licence);
    if (FAILED(result)) return fail(result);

    ComPtr<IOleClientSite> clientSite;
    QueryInterface(IID_IOleClientSite, clientSite.put_void());
    bool siteGiven = false;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, oleObject.put_void()))) {
        oleObject->GetMiscStatus(DVASPECT_CONTENT, &miscStatus);
        if (miscStatus & OLEMISC_SETCLIENTSITEFIRST) {
            oleObject->SetClientSite(clientSite.get());
            siteGiven = true;
        }
    }

    result = LoadControlState(control.get(), init);
    if (FAILED(result)) {
        if (siteGiven) oleObject->SetClientSite(nullptr);
        miscStatus = 0;
        oleObject.reset();
        control.reset();
        return fail(result);
    }

    if (oleObject && !siteGiven) oleObject->SetClientSite(clientSite.get());
    if (SUCCEEDED(control->QueryInterface(IID_IViewObjectEx, viewObject.put_void()))) {
        viewKind = ViewKind::ViewEx;
    } else if (SUCCEEDED(control->QueryInterface(IID_IViewObject2, viewObject.put_void()))) {
        viewKind = ViewKind::View2;
    } else if (SUCCEEDED(control->QueryInterface(IID_IViewObject, viewObject.put_void()))) {
        viewKind = ViewKind::View;
    }
    ComPtr<IAdviseSink> adviseSink;
    QueryInterface(IID_IAdviseSink, adviseSink.put_void());
    if (oleObject) {
        advised = SUCCEEDED(oleObject->Advise(adviseSink.get(), &adviseCookie));
        oleObject->SetHostNames(kContainerName, nullptr);
    }
    if (viewObject) viewObject->SetAdvise(DVASPECT_CONTENT, 0, adviseSink.get());

    if (oleObject && !(miscStatus & OLEMISC_INVISIBLEATRUNTIME)) ActivateInPlace(clientSite.get());

    ComPtr<IObjectWithSite> withSite;
    if (SUCCEEDED(control->QueryInterface(IID_IObjectWithSite, withSite.put_void()))) {
        withSite->SetSite(static_cast<IUnknown*>(this));
    }

    if (html_) {
        result = LoadInlineHtml(control.get(), identification + kHtmlPrefixLength);
        if (FAILED(result)) return fail(result);
    } else if (browser) {
        result = NavigateBrowser(control.get(), identification);
        if (FAILED(result)) return fail(result);
        SetOption(host_option::kBrowserWithUrl, true);
    }
    return S_OK;
}

void CComHost::ActivateInPlace(IOleClientSite* clientSite) {
    // The control is offered the window's size and may answer with its own.
    GetClientRect(window, &rect);
    extentPixels = {rect.right - rect.left, rect.bottom - rect.top};
    extentHimetric = PixelsToHimetric(extentPixels);
    oleObject->SetExtent(DVASPECT_CONTENT, &extentHimetric);
    if (SUCCEEDED(oleObject->GetExtent(DVASPECT_CONTENT, &extentHimetric))) {
        extentPixels = HimetricToPixels(extentHimetric);
        rect.right = rect.left + extentPixels.cx;
        rect.bottom = rect.top + extentPixels.cy;
    }
    oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, window, &rect);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

void CComHost::Close() {
    if (Has(host_option::kClosing)) return;  // a call from the control while it is taken down
    SetOption(host_option::kClosing, true);
    if (viewObject) viewObject->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    controlObject.reset();
    if (external) ExternalInterface(std::exchange(external, nullptr))->Release();
    if (oleObject) {
        if (advised) oleObject->Unadvise(adviseCookie);
        advised = false;
        oleObject->Close(OLECLOSE_NOSAVE);
        oleObject->SetClientSite(nullptr);
    }
    if (control) {
        ComPtr<IObjectWithSite> withSite;
        if (SUCCEEDED(control->QueryInterface(IID_IObjectWithSite, withSite.put_void()))) withSite->SetSite(nullptr);
    }
    viewObject.reset();
    viewKind = ViewKind::None;
    inPlaceObject.reset();
    oleObject.reset();
    control.reset();
    if (frameWindow) ReleaseInPlaceWindow(std::exchange(frameWindow, nullptr));
    if (uiWindow) ReleaseInPlaceWindow(std::exchange(uiWindow, nullptr));
    fontObject.reset();
    options &= ~(host_option::kInPlaceActive | host_option::kUiActive | host_option::kWindowless |
                 host_option::kCapture | host_option::kClosing);
    if (inPlaceAccelerators) DestroyAcceleratorTable(std::exchange(inPlaceAccelerators, nullptr));
}

bool CComHost::GetControlObject(Context& ctx) {
    if (controlObject) return true;
    if (!control) return ctx.Fail(Error::ComNoMemory);
    ComPtr<IDispatch> dispatch;
    HRESULT result = control->QueryInterface(IID_IDispatch, dispatch.put_void());
    if (FAILED(result)) return FailWithHresult(ctx, result, "CComHost::MakeControlDispatchObject");
    std::unique_ptr<CComObjectAg> record(new (std::nothrow) CComObjectAg);
    if (!record) return ctx.Fail(Error::ComNoMemory);
    CDispBuilder builder(dispatch.get(), true);
    result = AttachObject(*record, builder);
    if (FAILED(result)) return FailWithHresult(ctx, result, "CComHost::MakeControlDispatchObject");
    controlObject = std::move(record);
    return true;
}

IDispatch* CComHost::ControlDispatch() {
    if (!controlObject || !controlObject->Dispatch()) return nullptr;
    IDispatch* dispatch = controlObject->Dispatch();
    dispatch->AddRef();
    return dispatch;
}

void CComHost::AmbientChanged(DISPID id) {
    if (!control) return;
    ComPtr<IOleControl> oleControl;
    if (SUCCEEDED(control->QueryInterface(IID_IOleControl, oleControl.put_void()))) {
        oleControl->OnAmbientPropertyChange(id);
    }
}

HRESULT CComHost::MakeFontObject() {
    if (fontObject) return S_OK;
    LOGFONTA description{};
    GetObjectA(font, sizeof description, &description);
    HDC screen = GetDC(nullptr);
    if (!screen) {
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    std::wstring face = Widen(description.lfFaceName, CP_ACP);
    FONTDESC wanted{};
    wanted.cbSizeofstruct = sizeof wanted;
    wanted.lpstrName = face.data();
    wanted.cySize.Lo = static_cast<unsigned long>((static_cast<int64_t>(std::abs(description.lfHeight)) * 720000) /
                                                  (perInch ? perInch : 96));
    wanted.cySize.Hi = 0;
    wanted.sWeight = static_cast<short>(description.lfWeight);
    wanted.sCharset = description.lfCharSet;
    wanted.fItalic = description.lfItalic;
    wanted.fUnderline = description.lfUnderline;
    wanted.fStrikethrough = description.lfStrikeOut;
    return OleCreateFontIndirect(&wanted, IID_IFontDisp, fontObject.put_void());
}

HRESULT ComGetHostedControl(HWND window, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsWindow(window) || !ComRegisterControlClass()) return E_FAIL;
    *out = reinterpret_cast<IDispatch*>(SendMessageW(window, HostGetControlMessage(), 0, 0));
    return *out ? S_OK : E_FAIL;
}

bool ComGetControlObject(Context& ctx, HWND window, Value& target) {
    ComPtr<IDispatch> dispatch;
    if (FAILED(ComGetHostedControl(window, dispatch.put()))) return ctx.Fail(Error::NullObject);
    CDispBuilder builder(dispatch.get(), true);
    return MakeObject(ctx, builder, target);
}

void ComFreezeControlEvents(HWND window, bool freeze) {
    if (IsWindow(window) && ComRegisterControlClass()) {
        SendMessageW(window, HostFreezeEventsMessage(), freeze ? 1 : 0, 0);
    }
}

bool ComSetControlAmbientColor(HWND window, COLORREF colour, int which) {
    CComHost* host = IsWindow(window) ? HostOfWindow(window) : nullptr;
    if (!host) return false;
    if (which == kAmbientForeColor) {
        host->foreColor = colour;
        host->AmbientChanged(DISPID_AMBIENT_FORECOLOR);
    } else {
        host->backColor = colour;
        host->AmbientChanged(DISPID_AMBIENT_BACKCOLOR);
    }
    return true;
}

bool ComSetControlSecurityOption(HWND window, bool allow) {
    CComHost* host = IsWindow(window) ? HostOfWindow(window) : nullptr;
    if (!host) return false;
    host->SetOption(host_option::kActiveContent, allow);
    return true;
}

bool ComLoadPicture(Context& ctx, const Value& path, Value& target) {
    const auto wide = ValueText<wchar_t>(ctx, path);
    if (!wide) return ctx.FailUnlessFailed(Error::NotConvertibleToWide);
    if (!InitOle(ctx)) return false;
    ComPtr<IDispatch> picture;
    Bstr name(SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size())));
    if (!name.get()) return ctx.Fail(Error::ComNoMemory);
    const HRESULT result = OleLoadPicturePath(name.get(), nullptr, 0, 0, IID_IDispatch, picture.put_void());
    if (FAILED(result)) return FailWithHresult(ctx, result, "CComHost::LoadPicture");
    CDispBuilder builder(picture.get(), true);
    return MakeObject(ctx, builder, target);
}

}  // namespace tav
