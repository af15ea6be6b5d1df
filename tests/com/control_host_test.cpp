// The control host with Wine's own web browser: creation, in-place activation, the answers of its site objects,
// and the dialog-side operations on its window.
#include <exdisp.h>
#include <exdispid.h>

#include <string>

#include "base/com_object.h"
#include "base/text.h"
#include "com/com_state.h"
#include "com/control/control_events.h"
#include "com/control/host.h"
#include "com/object_record.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

using test::TestHost;

struct HostFixture {
    TestHost testHost;
    Context& ctx = testHost.context();
    HWND parent = nullptr;
    HWND window = nullptr;

    HostFixture() {
        REQUIRE(InitOle(ctx));
        REQUIRE(ComRegisterControlClass());
        parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        REQUIRE(parent);
    }
    ~HostFixture() {
        if (IsWindow(window)) DestroyWindow(window);
        DestroyWindow(parent);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND Make(const std::wstring& identification, COLORREF back = kKeepBackColor, bool activeContent = false) {
        ComControlCreateData data{kComControlCreateDataSize, &ctx, nullptr, nullptr, 0, nullptr, back, 1,
                                  activeContent ? 1u : 0u};
        window = CreateWindowExW(0, L"TavComWin", identification.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 300,
                                 200, parent, nullptr, nullptr, &data);
        return window;
    }
    CComHost& Host() {
        CComHost* host = HostOfWindow(window);
        REQUIRE(host);
        return *host;
    }
    template <class I>
    ComPtr<I> Ask(REFIID iid) {
        ComPtr<I> site;
        REQUIRE(Host().QueryInterface(iid, site.put_void()) == S_OK);
        return site;
    }
};

// Counts BeforeNavigate2 and cancels it, so that nothing is loaded.
class NavigationSink final : public ComObject<ComLifetime::Counted, IDispatch> {
public:
    int beforeNavigate = 0;
    int argumentCount = 0;
    void* Find(REFIID iid) override {
        const bool answers = iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2;
        return answers ? static_cast<IDispatch*>(this) : nullptr;
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != DISPID_BEFORENAVIGATE2) return S_OK;
        ++beforeNavigate;
        argumentCount = static_cast<int>(params->cArgs);
        if (params->cArgs == 7 && params->rgvarg[0].vt == (VT_BOOL | VT_BYREF)) {
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        return S_OK;
    }
};

TEST_CASE("a URL makes a web browser that is in place active and has navigated") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    CComHost& host = f.Host();
    CHECK(host.Has(host_option::kInPlaceActive));
    CHECK(host.Has(host_option::kBrowserWithUrl));
    CHECK(GetWindowTextLengthW(f.window) == 0);  // the identification is read once and cleared
    CHECK(host.backColor == GetSysColor(COLOR_BTNFACE));
    REQUIRE(host.viewObject);
    CHECK(SendMessageW(f.window, WM_PAINT, 0, 0) == 1);  // the windowed control paints itself

    // The control's object for the dialogs, and its events: hosted, a navigation fires BeforeNavigate2 (Wine
    // delivers it from the message loop).
    ComPtr<IDispatch> dispatch;
    REQUIRE(ComGetHostedControl(f.window, dispatch.put()) == S_OK);
    ComPtr<IWebBrowser2> browser;
    REQUIRE(dispatch->QueryInterface(IID_IWebBrowser2, browser.put_void()) == S_OK);
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(browser->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    ComPtr<IConnectionPoint> point;
    REQUIRE(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put()) == S_OK);
    NavigationSink sink;
    DWORD cookie = 0;
    REQUIRE(point->Advise(&sink, &cookie) == S_OK);
    Bstr url(SysAllocString(L"http://example.invalid/page.html"));
    browser->Navigate(url.get(), nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 100 && sink.beforeNavigate == 0; ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(10);
    }
    CHECK(sink.beforeNavigate == 1);
    CHECK(sink.argumentCount == 7);
    point->Unadvise(cookie);

    CHECK(ComGetHostedControl(f.window, nullptr) == E_POINTER);
    CHECK(ComGetHostedControl(nullptr, dispatch.put()) == E_FAIL);
    ComFreezeControlEvents(f.window, true);  // Wine's browser answers E_NOTIMPL: no effect, no failure
    ComFreezeControlEvents(f.window, false);

    // The container enumerates exactly the hosted control.
    auto site = f.Ask<IOleClientSite>(IID_IOleClientSite);
    ComPtr<IOleContainer> oleContainer;
    REQUIRE(site->GetContainer(oleContainer.put()) == S_OK);
    ComPtr<IEnumUnknown> objects;
    REQUIRE(oleContainer->EnumObjects(OLECONTF_EMBEDDINGS, objects.put()) == S_OK);
    IUnknown* first = nullptr;
    ULONG fetched = 0;
    REQUIRE(objects->Next(1, &first, &fetched) == S_OK);
    CHECK(fetched == 1);
    CHECK(first == host.control.get());
    first->Release();
    CHECK(objects->Next(1, &first, &fetched) == S_FALSE);
    CHECK(objects->Next(0, &first, &fetched) == E_INVALIDARG);
    CHECK(objects->Next(2, &first, nullptr) == E_POINTER);
    CHECK(objects->QueryInterface(IID_IEnumUnknown, nullptr) == E_NOINTERFACE);
    CHECK(objects->Skip(1) == S_FALSE);
    ComPtr<IEnumUnknown> clone;
    REQUIRE(objects->Clone(clone.put()) == S_OK);
    CHECK(clone->Skip(1) == S_OK);  // a clone starts at the beginning
    CHECK(objects->Reset() == S_OK);
    CHECK(objects->Skip(2) == S_FALSE);
}

TEST_CASE("a hosted browser's events are bound through its object's sink") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    CComHost& host = f.Host();
    ScopedCell control(f.ctx);
    ScopedCell name(f.ctx);
    auto bind = [&](std::string_view event) {
        f.ctx.error.number = Error::None;
        REQUIRE(SetText(f.ctx, name, event));
        return ComAddControlEvent(f.ctx, f.parent, f.window, &control, name, "NoSuchProc", 3);
    };
    auto unbind = [&](std::string_view event) {
        f.ctx.error.number = Error::None;
        REQUIRE(SetText(f.ctx, name, event));
        return ComRemoveControlEvent(f.ctx, f.window, name);
    };
    CHECK_FALSE(unbind("BeforeNavigate2"));  // nothing is bound yet
    CHECK(f.ctx.error.number == Error::ComEventNotFound);
    CHECK_FALSE(bind("NoSuchEvent"));
    CHECK(f.ctx.error.number == Error::ComEventNotFound);
    REQUIRE(host.controlObject);
    const EventSink* sink = host.controlObject->sink;
    REQUIRE(sink);
    CHECK_FALSE(bind("BeforeNavigate2"));  // the event exists; the procedure does not
    CHECK(f.ctx.error.number == Error::UserFunctionNotFound);
    CHECK(host.controlObject->sink == sink);  // one sink, kept while it is not connected
    CHECK_FALSE(unbind(""));
    CHECK(f.ctx.error.number == Error::ComEventNotFound);
}

TEST_CASE("ambient properties answer for the host and false for what it does not know") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank", RGB(1, 2, 3)));
    CComHost& host = f.Host();
    auto ambient = f.Ask<IDispatch>(IID_IDispatch);
    auto ask = [&](DISPID id, VARIANT& result, WORD flags = DISPATCH_PROPERTYGET) {
        DISPPARAMS none{};
        return ambient->Invoke(id, IID_NULL, 0, flags, &none, &result, nullptr, nullptr);
    };
    struct Row {
        DISPID id;
        VARTYPE type;
        LONG value;
    };
    const Row rows[] = {
        {DISPID_AMBIENT_BACKCOLOR, VT_I4, static_cast<LONG>(RGB(1, 2, 3))},
        {DISPID_AMBIENT_FORECOLOR, VT_I4, static_cast<LONG>(GetSysColor(COLOR_WINDOWTEXT))},
        {DISPID_AMBIENT_LOCALEID, VT_UI4, 1024},
        {DISPID_AMBIENT_MESSAGEREFLECT, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_USERMODE, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_DISPLAYASDEFAULT, VT_BOOL, VARIANT_FALSE},
        {DISPID_AMBIENT_SUPPORTSMNEMONICS, VT_BOOL, VARIANT_TRUE},
        {-8001, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_DISPLAYNAME, VT_BOOL, VARIANT_FALSE},
        {12345, VT_BOOL, VARIANT_FALSE},
    };
    for (const Row& row : rows) {
        CAPTURE(row.id);
        ScopedVariant result;
        CHECK(ask(row.id, result) == S_OK);
        CHECK(result.vt == row.type);
        const LONG value = row.type == VT_BOOL ? result.boolVal : result.lVal;
        CHECK(value == row.value);
    }
    ScopedVariant result;
    CHECK(ask(DISPID_AMBIENT_USERMODE, result, DISPATCH_PROPERTYPUT) == DISP_E_MEMBERNOTFOUND);
    DISPPARAMS none{};
    GUID other = IID_IUnknown;
    CHECK(ambient->Invoke(DISPID_AMBIENT_USERMODE, other, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) ==
          E_INVALIDARG);
    CHECK(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr,
                          nullptr) == S_OK);

    // The ambient font is the default GUI font, its size in points from the font's height.
    ScopedVariant font;
    REQUIRE(ask(DISPID_AMBIENT_FONT, font) == S_OK);
    REQUIRE(font.vt == VT_DISPATCH);
    ComPtr<IFont> fontObject;
    REQUIRE(font.pdispVal->QueryInterface(IID_IFont, fontObject.put_void()) == S_OK);
    LOGFONTW expected{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof expected, &expected);
    CY size{};
    fontObject->get_Size(&size);
    const int perInch = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
    CHECK(size.int64 == static_cast<int64_t>(std::abs(expected.lfHeight)) * 720000 / perInch);
    CHECK(font.pdispVal == static_cast<IDispatch*>(host.fontObject.get()));  // made once, kept

    // A new colour reaches the host and is told to the control.
    CHECK(ComSetControlAmbientColor(f.window, RGB(9, 8, 7), 1));
    CHECK(host.foreColor == RGB(9, 8, 7));
    CHECK(ComSetControlAmbientColor(f.window, RGB(4, 5, 6), 0));
    CHECK(host.backColor == RGB(4, 5, 6));
    CHECK_FALSE(ComSetControlAmbientColor(nullptr, 0, 0));
}

TEST_CASE("the security manager grants script running only with active content allowed") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    auto provider = f.Ask<IServiceProvider>(IID_IServiceProvider);
    ComPtr<IInternetSecurityManager> manager;
    REQUIRE(provider->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager, manager.put_void()) ==
            S_OK);
    ComPtr<IUnknown> nothing;
    CHECK(provider->QueryService(IID_IOleClientSite, IID_IUnknown, nothing.put_void()) == E_NOINTERFACE);

    auto run = [&](DWORD action, DWORD size, DWORD& policy) {
        policy = 0xFFFF;
        return manager->ProcessUrlAction(L"about:blank", action, reinterpret_cast<BYTE*>(&policy), size, nullptr, 0, 0,
                                         0);
    };
    DWORD policy;
    CHECK(run(URLACTION_SCRIPT_RUN, 4, policy) == INET_E_DEFAULT_ACTION);
    CHECK(ComSetControlSecurityOption(f.window, true));
    CHECK(run(URLACTION_SCRIPT_RUN, 4, policy) == S_OK);
    CHECK(policy == URLPOLICY_ALLOW);
    CHECK(run(URLACTION_SCRIPT_JAVA_USE, 4, policy) == S_OK);
    CHECK(run(URLACTION_SCRIPT_RUN, 2, policy) == S_FALSE);
    CHECK(run(URLACTION_ACTIVEX_RUN, 4, policy) == INET_E_DEFAULT_ACTION);
    CHECK(manager->ProcessUrlAction(L"x", URLACTION_SCRIPT_RUN, nullptr, 4, nullptr, 0, 0, 0) == E_POINTER);
    CHECK(ComSetControlSecurityOption(f.window, false));
    CHECK(run(URLACTION_SCRIPT_RUN, 4, policy) == INET_E_DEFAULT_ACTION);

    // The creation data's option sets it from the start.
    HostFixture g;
    REQUIRE(g.Make(L"about:blank", kKeepBackColor, true));
    CHECK(g.Host().Has(host_option::kActiveContent));
}

TEST_CASE("twips and HIMETRIC convert both ways, sizes as absolute values") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    auto site = f.Ask<IOleControlSite>(IID_IOleControlSite);
    POINTL himetric{-2540, 5080};
    POINTF twips{};
    CHECK(site->TransformCoords(&himetric, &twips, XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_POSITION) == S_OK);
    CHECK(twips.x == -1440.0f);
    CHECK(twips.y == 2880.0f);
    CHECK(site->TransformCoords(&himetric, &twips,
                                XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_SIZE | XFORMCOORDS_POSITION) == S_OK);
    CHECK(twips.x == 1440.0f);
    twips = {-720.9f, 144.0f};
    CHECK(site->TransformCoords(&himetric, &twips, XFORMCOORDS_CONTAINERTOHIMETRIC | XFORMCOORDS_SIZE) == S_OK);
    CHECK(himetric.x == 1270);
    CHECK(himetric.y == 254);
    CHECK(site->TransformCoords(&himetric, &twips, XFORMCOORDS_CONTAINERTOHIMETRIC) == E_INVALIDARG);
    CHECK(site->TransformCoords(&himetric, &twips, XFORMCOORDS_POSITION) == E_INVALIDARG);
}

TEST_CASE("window.external changes the document host flags and GetHostInfo reports them") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    CComHost& host = f.Host();
    auto handler = f.Ask<IDocHostUIHandler>(IID_IDocHostUIHandler);
    ComPtr<IDispatch> external;
    REQUIRE(handler->GetExternal(external.put()) == S_OK);

    auto id = [&](const wchar_t* name) {
        DISPID found = 99;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        CHECK(external->GetIDsOfNames(IID_NULL, names, 1, 0, &found) == S_OK);
        return found;
    };
    auto put = [&](const wchar_t* name, VARIANT_BOOL value) {
        VARIANT argument;
        argument.vt = VT_BOOL;
        argument.boolVal = value;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&argument, &named, 1, 1};
        return external->Invoke(id(name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    };
    auto get = [&](const wchar_t* name) {
        ScopedVariant result;
        DISPPARAMS none{};
        CHECK(external->Invoke(id(name), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) == S_OK);
        CHECK(result.vt == VT_BOOL);
        return result.boolVal == VARIANT_TRUE;
    };
    CHECK(id(L"ThreeDBorder") == 3);
    CHECK_FALSE(get(L"threedborder"));  // the host starts without the 3-D border
    CHECK(get(L"inplacenavigation"));
    CHECK(get(L"scrollable"));
    CHECK(get(L"contextmenu"));

    const DWORD flatBefore = host.hostInfoFlags & DOCHOSTUIFLAG_FLAT_SCROLLBAR;
    CHECK(put(L"threedborder", VARIANT_TRUE) == S_OK);
    CHECK((host.hostInfoFlags & DOCHOSTUIFLAG_NO3DBORDER) == 0);
    CHECK(put(L"threedborder", VARIANT_FALSE) == S_OK);
    CHECK((host.hostInfoFlags & DOCHOSTUIFLAG_NO3DBORDER) != 0);
    CHECK((host.hostInfoFlags & DOCHOSTUIFLAG_FLAT_SCROLLBAR) == flatBefore);
    CHECK(put(L"scrollable", VARIANT_FALSE) == S_OK);
    CHECK((host.hostInfoFlags & DOCHOSTUIFLAG_SCROLL_NO) != 0);
    CHECK(put(L"flatscrollbars", VARIANT_TRUE) == S_OK);
    CHECK(get(L"flatscrollbars"));

    CHECK(handler->ShowContextMenu(0, nullptr, nullptr, nullptr) == S_FALSE);
    CHECK(put(L"contextmenu", VARIANT_FALSE) == S_OK);
    CHECK(handler->ShowContextMenu(0, nullptr, nullptr, nullptr) == S_OK);

    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    info.dwDoubleClick = 7;
    CHECK(handler->GetHostInfo(&info) == S_OK);
    CHECK(info.dwFlags == host.hostInfoFlags);
    CHECK(info.dwDoubleClick == 0);
    CHECK(handler->GetHostInfo(nullptr) == E_POINTER);

    DISPID unknown = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"nothing")};
    CHECK(external->GetIDsOfNames(IID_NULL, names, 1, 0, &unknown) == DISP_E_UNKNOWNNAME);
    ComPtr<IDispatch> again;
    REQUIRE(handler->GetExternal(again.put()) == S_OK);
    CHECK(again.get() == external.get());
}

TEST_CASE("the in-place window context names the dialog and two windows of the host") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    auto site = f.Ask<IOleInPlaceSite>(IID_IOleInPlaceSite);
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT position{};
    RECT clip{};
    OLEINPLACEFRAMEINFO info{};
    REQUIRE(site->GetWindowContext(frame.put(), document.put(), &position, &clip, &info) == S_OK);
    RECT client;
    GetClientRect(f.window, &client);
    CHECK(EqualRect(&position, &client));
    CHECK(EqualRect(&clip, &client));
    CHECK(info.cb == 20);
    CHECK_FALSE(info.fMDIApp);
    CHECK(info.hwndFrame == f.parent);
    CHECK(info.haccel != nullptr);
    CHECK(info.cAccelEntries == 1);
    CHECK(site->GetWindowContext(frame.put(), document.put(), &position, &clip, nullptr) == E_POINTER);
    CHECK_FALSE(frame);

    REQUIRE(site->GetWindowContext(frame.put(), document.put(), &position, &clip, &info) == S_OK);
    RECT border{};
    CHECK(frame->GetBorder(&border) == S_OK);
    CHECK(EqualRect(&border, &client));
    CHECK(frame->RequestBorderSpace(nullptr) == INPLACE_E_NOTOOLSPACE);
    CHECK(frame->TranslateAccelerator(nullptr, 0) == S_FALSE);
    ComPtr<IOleInPlaceFrame> notFrame;
    CHECK(document->QueryInterface(IID_IOleInPlaceFrame, notFrame.put_void()) == E_NOINTERFACE);
    CHECK(document->QueryInterface(IID_IOleWindow, nullptr) == E_NOINTERFACE);
    CHECK(frame->QueryInterface(IID_IOleInPlaceFrame, nullptr) == E_NOINTERFACE);

    HWND frameWindow = nullptr;
    REQUIRE(frame->GetWindow(&frameWindow) == S_OK);
    wchar_t text[32] = {};
    GetWindowTextW(frameWindow, text, 32);
    CHECK(std::wstring(text) == L"TAV Frame Window");
    CHECK_FALSE(IsWindowVisible(frameWindow));
    CHECK(GetWindowLongPtrW(frameWindow, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(f.window));
    HWND documentWindow = nullptr;
    REQUIRE(document->GetWindow(&documentWindow) == S_OK);
    GetWindowTextW(documentWindow, text, 32);
    CHECK(std::wstring(text) == L"TAV UI Window");
    CHECK(SendMessageW(frameWindow, WM_MOUSEACTIVATE, 0, 0) == MA_NOACTIVATE);

    // Closing the control lets the windows go with their last reference.
    frame.reset();
    document.reset();
    DestroyWindow(f.window);
    CHECK_FALSE(IsWindow(frameWindow));
    CHECK_FALSE(IsWindow(documentWindow));
}

TEST_CASE("a device context is handed out once until it is released") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    auto site = f.Ask<IOleInPlaceSiteWindowless>(IID_IOleInPlaceSiteWindowless);
    HDC first = nullptr;
    HDC second = nullptr;
    REQUIRE(site->GetDC(nullptr, 0, &first) == S_OK);
    CHECK(site->GetDC(nullptr, 0, &second) == E_FAIL);
    CHECK(site->ReleaseDC(first) == S_OK);
    REQUIRE(site->GetDC(nullptr, OLEDC_OFFSCREEN, &second) == S_OK);
    CHECK(GetObjectType(second) == OBJ_MEMDC);
    CHECK(site->ReleaseDC(second) == S_OK);
    CHECK(site->GetDC(nullptr, 0, nullptr) == E_POINTER);

    HWND window = nullptr;
    CHECK(site->GetWindow(&window) == S_OK);
    CHECK(window == f.window);
    CHECK(site->GetCapture() == S_FALSE);
    CHECK(site->SetFocus(TRUE) == S_OK);
    CHECK(site->GetFocus() == S_OK);
}

TEST_CASE("an identification that cannot be made fails the window and leaves the error") {
    struct Row {
        std::wstring identification;
    };
    const Row rows[] = {
        {std::wstring(255, L'a')},
        {L"No.Such.Class"},
        {L"{00000000-0000-0000-0000-00000000ABCD}"},
    };
    for (const Row& row : rows) {
        HostFixture f;
        CHECK_FALSE(f.Make(row.identification));
        CHECK(f.ctx.Failed());
    }
}

TEST_CASE("destroying the host window posts a quit message when none is pending") {
    HostFixture f;
    REQUIRE(f.Make(L"about:blank"));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(f.window);
    CHECK(PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_FALSE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Stands in for the HTML document object, which Wine cannot make, and keeps what it was given.
class DocumentStandIn final : public ComObject<ComLifetime::Counted, IPersistStreamInit, IClassFactory> {
public:
    int initNew = 0;
    int loads = 0;
    std::wstring loaded;

    void* Find(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IPersistStreamInit) return static_cast<IPersistStreamInit*>(this);
        if (iid == IID_IClassFactory) return static_cast<IClassFactory*>(this);
        return nullptr;
    }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream* stream) override {
        ++loads;
        wchar_t buffer[64];
        ULONG read = 0;
        while (stream->Read(buffer, sizeof buffer, &read) == S_OK && read) loaded.append(buffer, read / 2);
        return S_OK;
    }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override {
        ++initNew;
        return S_OK;
    }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override { return QueryInterface(iid, out); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST_CASE("inline HTML after the prefix in any case goes to a new document as UTF-16 without terminator") {
    constexpr CLSID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
    HostFixture f;
    DocumentStandIn document;
    DWORD cookie = 0;
    REQUIRE(CoRegisterClassObject(kHtmlDocument, static_cast<IClassFactory*>(&document), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie) == S_OK);
    CHECK(f.Make(L"mshtml:<p>a:b</p>"));
    CoRevokeClassObject(cookie);
    CHECK(document.initNew == 1);  // as a new object, before the text is loaded
    CHECK(document.loads == 1);
    CHECK(document.loaded == L"<p>a:b</p>");
}

}  // namespace
}  // namespace tav
