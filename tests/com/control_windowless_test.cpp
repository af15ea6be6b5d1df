// The control host with a small control of its own, registered for this process only: class licensing, a
// windowless control's activation, painting and input, reflection, ambient notices and the teardown.
#include <string>
#include <vector>

#include "base/com_object.h"
#include "com/com_state.h"
#include "com/control/control_events.h"
#include "com/control/host.h"
#include "com/object_record.h"
#include "tests/com/licensed_factory.h"
#include "tests/com/ole_object_stub.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

using test::TestHost;

constexpr CLSID kTestControl = {0x5A1C0E11, 0x7B2D, 0x4E6F, {0x9A, 0x10, 0x3C, 0x44, 0x21, 0x8E, 0x60, 0x07}};
constexpr wchar_t kTestControlText[] = L"{5A1C0E11-7B2D-4E6F-9A10-3C44218E6007}";
constexpr wchar_t kLicenceKey[] = L"open sesame";
constexpr COLORREF kPaint = RGB(200, 10, 30);
constexpr UINT kReflectedCommand = 0x2000 + WM_COMMAND;

int liveControls = 0;

class WindowlessControl final : public ComObject<ComLifetime::Heap, test::OleObjectStub, IViewObjectEx,
                                                 IOleInPlaceObjectWindowless, IOleControl, IDispatch> {
public:
    std::vector<UINT> messages;
    std::vector<DISPID> ambientChanges;
    int freezes = 0;
    bool windowlessGranted = false;
    ComPtr<IOleClientSite> site;
    ComPtr<IOleInPlaceSiteWindowless> inPlace;
    RECT rect{};

    static inline WindowlessControl* last = nullptr;
    // OLEMISC bits that the next controls report beside their own.
    static inline DWORD extraMiscStatus = 0;

    WindowlessControl() {
        ++liveControls;
        last = this;
    }

    void* Find(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IOleObject) return static_cast<IOleObject*>(this);
        if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx) {
            return static_cast<IViewObjectEx*>(this);
        }
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless) {
            return static_cast<IOleInPlaceObjectWindowless*>(this);
        }
        if (iid == IID_IOleControl) return static_cast<IOleControl*>(this);
        if (iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        return nullptr;
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* given) override {
        site = ComPtr<IOleClientSite>::Share(given);
        return S_OK;
    }
    STDMETHODIMP Close(DWORD) override {
        if (inPlace) inPlace->OnInPlaceDeactivateEx(TRUE);
        inPlace.reset();
        return S_OK;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND, LPCRECT position) override {
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_UIACTIVATE) return E_NOTIMPL;
        if (inPlace) return S_OK;
        if (FAILED(active->QueryInterface(IID_IOleInPlaceSiteWindowless, inPlace.put_void()))) return E_FAIL;
        windowlessGranted = inPlace->CanWindowlessActivate() == S_OK;
        BOOL noRedraw = FALSE;
        inPlace->OnInPlaceActivateEx(&noRedraw, windowlessGranted ? ACTIVATE_WINDOWLESS : 0);
        if (position) rect = *position;
        return S_OK;
    }
    STDMETHODIMP GetUserClassID(CLSID* id) override {
        *id = kTestControl;
        return S_OK;
    }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | extraMiscStatus;
        return S_OK;
    }

    // IViewObjectEx
    STDMETHODIMP Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
        if (!bounds) return E_INVALIDARG;
        RECT area{bounds->left, bounds->top, bounds->left + 20, bounds->top + 20};
        HBRUSH brush = CreateSolidBrush(kPaint);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        return S_OK;
    }
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
    STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
        *size = extent_;
        return S_OK;
    }
    STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* status) override {
        *status = 0;
        return S_OK;
    }
    // Only the top-left 20 pixels are the control's.
    STDMETHODIMP QueryHitPoint(DWORD, LPCRECT bounds, POINT point, LONG, DWORD* hit) override {
        *hit = point.x >= bounds->left && point.x < bounds->left + 20 && point.y >= bounds->top &&
                       point.y < bounds->top + 20
                   ? HITRESULT_HIT
                   : HITRESULT_OUTSIDE;
        return S_OK;
    }
    STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override {
        return E_NOTIMPL;
    }

    // IOleInPlaceObjectWindowless
    STDMETHODIMP GetWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        rect = *position;
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnWindowMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override {
        messages.push_back(message);
        *result = 0x51;
        return S_OK;
    }
    STDMETHODIMP GetDropTarget(IDropTarget**) override { return E_NOTIMPL; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override {
        ambientChanges.push_back(id);
        return S_OK;
    }
    STDMETHODIMP FreezeEvents(BOOL freeze) override {
        freezes += freeze ? 1 : -1;
        return S_OK;
    }

    // IDispatch: no members
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ~WindowlessControl() override {
        if (last == this) last = nullptr;
        --liveControls;
    }
};

struct Fixture {
    TestHost testHost;
    Context& ctx = testHost.context();
    test::LicensedFactory<WindowlessControl, false> factory{kLicenceKey};
    DWORD registration = 0;
    HWND parent = nullptr;
    HWND window = nullptr;

    Fixture() {
        REQUIRE(InitOle(ctx));
        REQUIRE(ComRegisterControlClass());
        REQUIRE(CoRegisterClassObject(kTestControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &registration) == S_OK);
        parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        REQUIRE(parent);
    }
    ~Fixture() {
        if (IsWindow(window)) DestroyWindow(window);
        DestroyWindow(parent);
        CoRevokeClassObject(registration);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND Make(const char* licence) {
        ComControlCreateData data{kComControlCreateDataSize, &ctx, licence, nullptr, 0, nullptr, RGB(0, 0, 255), 1, 0};
        window = CreateWindowExW(0, L"TavComWin", kTestControlText, WS_CHILD | WS_VISIBLE, 0, 0, 100, 60, parent,
                                 nullptr, nullptr, &data);
        return window;
    }
};

TEST_CASE("a licensed control is made only with its key") {
    const struct {
        const char* licence;
        bool made;
    } rows[] = {{"open sesame", true}, {"wrong", false}, {"", false}, {nullptr, false}};
    for (const auto& row : rows) {
        CAPTURE(row.licence ? row.licence : "(none)");
        Fixture f;
        CHECK((f.Make(row.licence) != nullptr) == row.made);
        CHECK(f.ctx.Failed() != row.made);
    }
    CHECK(liveControls == 0);
}

TEST_CASE("a windowless control is activated, painted and given its input") {
    {
        Fixture f;
        REQUIRE(f.Make("open sesame"));
        CComHost* host = HostOfWindow(f.window);
        REQUIRE(host);
        WindowlessControl* control = WindowlessControl::last;
        REQUIRE(control);
        CHECK(control->windowlessGranted);
        CHECK(host->Has(host_option::kInPlaceActive));
        CHECK(host->Has(host_option::kWindowless));
        CHECK(host->viewKind == CComHost::ViewKind::ViewEx);
        CHECK(control->rect.right == 100);

        // The host paints the control off screen over the ambient background.
        InvalidateRect(f.window, nullptr, TRUE);
        UpdateWindow(f.window);
        HDC dc = GetDC(f.window);
        CHECK(GetPixel(dc, 5, 5) == kPaint);
        CHECK(GetPixel(dc, 50, 40) == RGB(0, 0, 255));
        ReleaseDC(f.window, dc);

        // Mouse messages reach the control where it is hit; keys once it has the focus.
        control->messages.clear();
        CHECK(SendMessageW(f.window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)) == 0x51);
        SendMessageW(f.window, WM_LBUTTONDOWN, 0, MAKELPARAM(50, 40));
        SendMessageW(f.window, WM_KEYDOWN, 'A', 0);
        host->SetOption(host_option::kFocus, true);
        SendMessageW(f.window, WM_KEYDOWN, 'B', 0);
        SendMessageW(f.window, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(f.parent));
        const std::vector<UINT> expected = {WM_LBUTTONDOWN, WM_KEYDOWN, kReflectedCommand};
        CHECK(control->messages == expected);

        // The dialog side reaches the control through its window.
        ComFreezeControlEvents(f.window, true);
        CHECK(control->freezes == 1);
        ComFreezeControlEvents(f.window, false);
        CHECK(control->freezes == 0);
        CHECK(ComSetControlAmbientColor(f.window, RGB(1, 1, 1), 1));
        CHECK(ComSetControlAmbientColor(f.window, RGB(2, 2, 2), 0));
        const std::vector<DISPID> ambient = {DISPID_AMBIENT_FORECOLOR, DISPID_AMBIENT_BACKCOLOR};
        CHECK(control->ambientChanges == ambient);
        ComPtr<IDispatch> dispatch;
        REQUIRE(ComGetHostedControl(f.window, dispatch.put()) == S_OK);
        CHECK(dispatch.get() == static_cast<IDispatch*>(control));

        // Without type information the control has no events to bind.
        ScopedCell name(f.ctx);
        REQUIRE(SetText(f.ctx, name, std::string_view("Click")));
        CHECK_FALSE(ComAddControlEvent(f.ctx, f.parent, f.window, nullptr, name, "Proc", 1));
        CHECK(f.ctx.error.number == Error::ComNoEvents);
    }
    CHECK(liveControls == 0);  // the window's end takes the control down and releases it
}

TEST_CASE("a windowless control is still painted by the host after it left the in-place state") {
    {
        Fixture f;
        REQUIRE(f.Make("open sesame"));
        CComHost* host = HostOfWindow(f.window);
        REQUIRE(host);
        WindowlessControl* control = WindowlessControl::last;
        REQUIRE(control->inPlace);
        CHECK(control->inPlace->OnInPlaceDeactivate() == S_OK);
        CHECK_FALSE(host->Has(host_option::kInPlaceActive));
        HDC dc = GetDC(f.window);
        RECT client;
        GetClientRect(f.window, &client);
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &client, green);
        DeleteObject(green);
        InvalidateRect(f.window, nullptr, TRUE);
        UpdateWindow(f.window);
        CHECK(GetPixel(dc, 5, 5) == kPaint);
        CHECK(GetPixel(dc, 50, 40) == RGB(0, 0, 255));
        ReleaseDC(f.window, dc);
    }
    CHECK(liveControls == 0);
}

TEST_CASE("a click gives the focus to a control that is in place active, also one that is never UI active") {
    for (const DWORD misc : {DWORD{0}, DWORD{OLEMISC_NOUIACTIVATE}}) {
        CAPTURE(misc);
        WindowlessControl::extraMiscStatus = misc;
        Fixture f;
        REQUIRE(f.Make("open sesame"));
        CComHost* host = HostOfWindow(f.window);
        REQUIRE(host);
        REQUIRE(host->Has(host_option::kInPlaceActive));
        host->SetOption(host_option::kFocus, false);
        SendMessageW(f.window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(f.parent),
                     MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        CHECK(host->Has(host_option::kFocus));
        // Its keys now reach it.
        WindowlessControl::last->messages.clear();
        SendMessageW(f.window, WM_KEYDOWN, 'A', 0);
        CHECK(WindowlessControl::last->messages == std::vector<UINT>{WM_KEYDOWN});
    }
    WindowlessControl::extraMiscStatus = 0;
    CHECK(liveControls == 0);
}

TEST_CASE("a picture file becomes an object; a missing one is an error") {
    TestHost testHost;
    Context& ctx = testHost.context();
    // A bitmap of one white pixel: file header, information header, one padded row.
    const unsigned char bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,  0,   0,   0, 1, 0,
                                    0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,   0,   0,   0, 0, 0,
                                    0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 255, 255, 255, 0};
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tav_control_picture.bmp";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bitmap, sizeof bitmap, &written, nullptr);
    CloseHandle(file);

    const int32_t before = CComObjectAg::live;
    {
        ScopedCell name(ctx);
        ScopedCell picture(ctx);
        REQUIRE(SetText(ctx, name, std::wstring_view(path)));
        REQUIRE(ComLoadPicture(ctx, name, picture));
        CHECK(CComObjectAg::live == before + 1);
        REQUIRE(SetText(ctx, name, std::wstring_view(path + L".missing")));
        ScopedCell missing(ctx);
        CHECK_FALSE(ComLoadPicture(ctx, name, missing));
        CHECK(ctx.Failed());
    }
    CHECK(CComObjectAg::live == before);
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace tav
