// COMCONTROLs in running dialogs: Wine's web browser firing an event into the dialog procedure, and a windowed
// stand-in control of this process that shows what the dialog does around it (licence key, ambient colours, event
// freezing, focus and keys offered to the control first).
#include <exdisp.h>

#include <string>
#include <vector>

#include "base/com_object.h"
#include "com/control/host.h"
#include "com/events/sink.h"
#include "tests/com/licensed_factory.h"
#include "tests/com/ole_object_stub.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

HWND HostWindow(HWND dialog) { return GetDlgItem(dialog, 100); }

void Click(HWND dialog, int index) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(100 + index, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 100 + index)));
}

const std::string kBrowserDialog = R"(
CFormat = `TMDLGEDT,6.2`
CWidth = 200
CHeight = 140
CProcedure = `Proc`
CNumControls = 2
C001 = `8,8,180,100,COMCONTROL,web,DEFAULT,"about:blank",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
C002 = `8,112,40,12,PUSHBUTTON,ok,DEFAULT,"OK",1,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
)";

TEST_CASE("an event of the hosted browser reaches the dialog procedure, which sets its output argument") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kBrowserDialog + R"(
#DefineFunction Proc(handle, event, control, info, zero)
   if event == @deinit
      DialogObject(handle, "web", @doaddevent, "BeforeNavigate2", 7)
      return @retdefault
   endif
   if event == @decomevent
      Echo(event : " " : control : " " : info.eventname : " " : info.identifier : " " : info.count : " " : zero)
      info.parameters(7).value = 1
      return 5
   endif
   return @retdefault
#EndFunction
Echo(Dialog("C"))
)";
    const int32_t records = CComObjectAg::live;
    const int32_t sinks = CComSink::live;
    const std::string output =
        RunWithSteps(host, script, {[&](HWND dialog) {
                         ComPtr<IDispatch> control;
                         REQUIRE(ComGetHostedControl(HostWindow(dialog), control.put()) == S_OK);
                         ComPtr<IWebBrowser2> browser;
                         REQUIRE(control->QueryInterface(IID_IWebBrowser2, browser.put_void()) == S_OK);
                         Bstr url(SysAllocString(L"http://example.invalid/page.html"));
                         browser->Navigate(url.get(), nullptr, nullptr, nullptr, nullptr);
                     }});
    CHECK(output == "14 web BeforeNavigate2 7 7 0|5");
    CHECK(WindowsOfClass(kScriptDialogClass).empty());
    // The control's object and its sink went with the dialog.
    CHECK(CComObjectAg::live == records);
    CHECK(CComSink::live == sinks);
}

constexpr CLSID kStandIn = {0x3D9E5A70, 0x1B2C, 0x4D3E, {0x8F, 0x40, 0x51, 0x62, 0x73, 0x84, 0x95, 0xA6}};
constexpr wchar_t kLicenceKey[] = L"open sesame";

// A windowed control that makes an edit box as its window and tells what the host did to it.
class StandInControl final
    : public ComObject<ComLifetime::Heap, OleObjectStub, IOleInPlaceObject, IOleInPlaceActiveObject, IOleControl> {
public:
    static inline StandInControl* last = nullptr;
    static inline int live = 0;

    bool madeWithKey = false;
    LONG ambientBackAtStart = -1;
    int freezes = 0;
    std::vector<std::pair<DISPID, int>> ambientChanges;  // with the freeze depth at the time
    int translatedKeys = 0;
    HWND window = nullptr;

    StandInControl() {
        ++live;
        last = this;
    }

    void* Find(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IOleObject) return static_cast<IOleObject*>(this);
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) return static_cast<IOleInPlaceObject*>(this);
        if (iid == IID_IOleInPlaceActiveObject) return static_cast<IOleInPlaceActiveObject*>(this);
        if (iid == IID_IOleControl) return static_cast<IOleControl*>(this);
        return nullptr;
    }

    // IOleObject: the client site comes first, and the control asks it for the ambient background then.
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        site_ = ComPtr<IOleClientSite>::Share(site);
        ComPtr<IDispatch> ambient;
        if (!site || FAILED(site->QueryInterface(IID_IDispatch, ambient.put_void()))) return S_OK;
        DISPPARAMS none{};
        ScopedVariant back;
        if (ambient->Invoke(DISPID_AMBIENT_BACKCOLOR, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &back, nullptr,
                            nullptr) == S_OK) {
            ambientBackAtStart = back.lVal;
        }
        return S_OK;
    }
    STDMETHODIMP Close(DWORD) override {
        if (window) DestroyWindow(std::exchange(window, nullptr));
        if (inPlace_) inPlace_->OnInPlaceDeactivate();
        inPlace_.reset();
        frame_.reset();
        document_.reset();
        return S_OK;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND, LPCRECT position) override {
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_UIACTIVATE) return E_NOTIMPL;
        if (!inPlace_) {
            if (FAILED(active->QueryInterface(IID_IOleInPlaceSite, inPlace_.put_void()))) return E_FAIL;
            inPlace_->OnInPlaceActivate();
            RECT where{}, clip{};
            OLEINPLACEFRAMEINFO info{};
            info.cb = sizeof info;
            inPlace_->GetWindowContext(frame_.put(), document_.put(), &where, &clip, &info);
            HWND parent = nullptr;
            inPlace_->GetWindow(&parent);
            window = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, position->left, position->top,
                                     position->right - position->left, position->bottom - position->top, parent,
                                     nullptr, nullptr, nullptr);
        }
        if (verb == OLEIVERB_UIACTIVATE && !uiActive_) {
            uiActive_ = true;
            inPlace_->OnUIActivate();
            if (frame_) frame_->SetActiveObject(this, nullptr);
        }
        return S_OK;
    }
    STDMETHODIMP GetUserClassID(CLSID* id) override {
        *id = kStandIn;
        return S_OK;
    }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }

    // IOleWindow, IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* out) override {
        *out = window;
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT, LPCRECT) override { return S_OK; }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceActiveObject: F5 is the control's own key.
    STDMETHODIMP TranslateAccelerator(LPMSG message) override {
        if (message->message != WM_KEYDOWN || message->wParam != VK_F5) return S_FALSE;
        ++translatedKeys;
        return S_OK;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override {
        ambientChanges.emplace_back(id, freezes);
        return S_OK;
    }
    STDMETHODIMP FreezeEvents(BOOL freeze) override {
        freezes += freeze ? 1 : -1;
        return S_OK;
    }

private:
    ~StandInControl() override {
        if (last == this) last = nullptr;
        --live;
    }

    bool uiActive_ = false;
    ComPtr<IOleClientSite> site_;
    ComPtr<IOleInPlaceSite> inPlace_;
    ComPtr<IOleInPlaceFrame> frame_;
    ComPtr<IOleInPlaceUIWindow> document_;
};

struct StandInRegistration : Pinned {
    // Without a key the control is made too; a wrong key makes none.
    LicensedFactory<StandInControl, true> factory{kLicenceKey};
    DWORD cookie = 0;
    StandInRegistration() {
        CoInitialize(nullptr);
        REQUIRE(CoRegisterClassObject(kStandIn, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK);
    }
    ~StandInRegistration() {
        CoRevokeClassObject(cookie);
        CoUninitialize();
    }
};

// The control with the licence key in its variable field and a black background; tab order puts it first.
std::string StandInDialog(std::string_view licence, std::string_view font = "DEFAULT") {
    return std::string(R"(
SFormat = `TMDLGEDT,6.2`
SWidth = 200
SHeight = 140
SProcedure = `Proc`
SNumControls = 2
S001 = `8,8,180,60,COMCONTROL,ctl,)") +
           std::string(licence) + R"(,"{3D9E5A70-1B2C-4D3E-8F40-5162738495A6}",DEFAULT,1,DEFAULT,)" +
           std::string(font) + R"(,DEFAULT,0|0|0`
S002 = `8,112,40,12,PUSHBUTTON,ok,DEFAULT,"OK",1,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
#DefineSubroutine Proc(handle, event, control, zero, info)
   if event == @deinit
      DialogControlSet(handle, "ctl", @dcbackcolor, "1|2|3")
      if timed then DialogProcOptions(handle, @detimer, 100000)
   endif
   if event == @detimer then Echo(DialogControlState(handle, "", @dcsgetfocus, ""))
   return @retdefault
#EndSubroutine
timed = 0
)";
}

TEST_CASE("the dialog makes the control with its key, freezes it around its procedure and lets it see keys first") {
    StandInRegistration registration;
    TestHost host;
    host.ShowBoxes();
    HWND focusedAtStart = nullptr;
    HWND controlWindow = nullptr;
    LONG_PTR hostStyle = 0;
    LONG_PTR controlStyle = 0;
    HWND focusedAfterTab = nullptr;
    HWND okButton = nullptr;
    int keysBefore = -1;
    int keysAfter = -1;
    const std::string output =
        RunWithSteps(host, StandInDialog("open sesame") + "Echo(Dialog('S'))\nEcho(Dialog('S'))\n",
                     {[&](HWND dialog) {
                          REQUIRE(StandInControl::last);
                          controlWindow = StandInControl::last->window;
                          focusedAtStart = GetFocus();
                          hostStyle = GetWindowLongPtrW(HostWindow(dialog), GWL_STYLE);
                          controlStyle = GetWindowLongPtrW(controlWindow, GWL_STYLE);
                          keysBefore = StandInControl::last->translatedKeys;
                          PostKey(dialog, VK_F5);
                      },
                      [&](HWND dialog) {
                          keysAfter = StandInControl::last->translatedKeys;
                          PostKey(dialog, VK_TAB);
                      },
                      [&](HWND dialog) {
                          focusedAfterTab = GetFocus();
                          okButton = GetDlgItem(dialog, 101);
                          Click(dialog, 1);
                      },
                      // A second dialog runs as long as the first: the first one's end left it nothing to quit on.
                      [&](HWND dialog) { Click(dialog, 1); }});
    CHECK(output == "1|1");
    CHECK(StandInControl::live == 0);
    // The quit message that the control host posts as it goes is not left to the host program.
    MSG quit;
    CHECK_FALSE(PeekMessageW(&quit, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE));

    // The initial focus went through the host to the control's own window, which also took the tab stop.
    CHECK(focusedAtStart == controlWindow);
    CHECK((hostStyle & WS_TABSTOP) == 0);
    CHECK((controlStyle & WS_TABSTOP) != 0);
    CHECK(keysBefore == 0);
    CHECK(keysAfter == 1);
    // Keys the control does not take are the dialog's: Tab goes on to the next control.
    CHECK(focusedAfterTab == okButton);
}

TEST_CASE("the focus inside the hosted control is the COMCONTROL's") {
    StandInRegistration registration;
    TestHost host;
    const std::string output = RunWithSteps(
        host, StandInDialog("DEFAULT") + "timed = 1\nEcho(Dialog('S'))\n",
        {[](HWND dialog) { PostMessageW(dialog, WM_TIMER, 1, 0); }, [](HWND dialog) { Click(dialog, 1); }});
    CHECK(output == "ctl|1");
}

TEST_CASE("the creation passes the key, the font, the ambient colour and its changes to the control") {
    StandInRegistration registration;
    TestHost host;
    struct Row {
        std::string_view licence;
        std::string_view font;
        bool made;
        bool withKey;
        std::wstring face;
    };
    LOGFONTW guiFont{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof guiFont, &guiFont);
    const Row rows[] = {{"open sesame", "Courier New|8192|40|0", true, true, L"Courier New"},
                        {"DEFAULT", "DEFAULT", true, false, guiFont.lfFaceName},
                        {"wrong", "DEFAULT", false, false, L""}};
    for (const Row& row : rows) {
        CAPTURE(row.licence);
        bool madeWithKey = false;
        LONG ambientBack = -1;
        std::wstring face;
        std::vector<std::pair<DISPID, int>> changes;
        int freezes = -1;
        const std::string output =
            RunWithSteps(host, StandInDialog(row.licence, row.font) + "Echo(Dialog('S'))\n", {[&](HWND dialog) {
                             madeWithKey = StandInControl::last->madeWithKey;
                             ambientBack = StandInControl::last->ambientBackAtStart;
                             LOGFONTW font{};
                             GetObjectW(HostOfWindow(HostWindow(dialog))->font, sizeof font, &font);
                             face = font.lfFaceName;
                             changes = StandInControl::last->ambientChanges;
                             freezes = StandInControl::last->freezes;
                             Click(dialog, 1);
                         }});
        CHECK(WindowsOfClass(kScriptDialogClass).empty());
        CHECK(StandInControl::live == 0);
        if (!row.made) {
            CHECK(output == "error 3104");
            continue;
        }
        CHECK(output == "1");
        CHECK(madeWithKey == row.withKey);
        CHECK(face == row.face);  // the ambient font: the control's, else the default GUI font
        // Black is taken for "not set": the control starts on the button face.
        CHECK(ambientBack == static_cast<LONG>(GetSysColor(COLOR_BTNFACE)));
        // The procedure's colour change reached the control while its events were frozen, and they were thawed.
        const std::vector<std::pair<DISPID, int>> expected = {{DISPID_AMBIENT_BACKCOLOR, 1}};
        CHECK(changes == expected);
        CHECK(freezes == 0);
    }
}

}  // namespace
}  // namespace tav::test
