// The host of one ActiveX control, web browser or HTML document inside a "TavComWin" child window.
//
// A CComHost belongs to its window (one reference, dropped at WM_NCDESTROY) and answers the control through small
// site objects made on the control's first question for their interface; their counts all pass on to the host's,
// which alone decides its lifetime. The host records in `options` what the control reported of itself (in place,
// UI active, windowless, capture, focus). Close takes the control down once; after it the host holds no interface
// of the control.
#pragma once

#include <memory>

#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>
#include <urlmon.h>

#include "base/com_ptr.h"
#include "base/handles.h"
#include "engine/context.h"

namespace tav {

struct CComObjectAg;
class CExternalDisp;
class CComWindow;
struct SiteRoot;

namespace host_option {
inline constexpr uint32_t kOwnContextMenu = 0x1;
inline constexpr uint32_t kOwnMenus = 0x2;
inline constexpr uint32_t kActiveContent = 0x4;
inline constexpr uint32_t kInPlaceActive = 0x8;
inline constexpr uint32_t kUiActive = 0x10;
inline constexpr uint32_t kWindowless = 0x40;
inline constexpr uint32_t kCapture = 0x80;
inline constexpr uint32_t kFocus = 0x100;
inline constexpr uint32_t kClosing = 0x200;
inline constexpr uint32_t kContainerLocked = 0x400;
inline constexpr uint32_t kBrowserWithUrl = 0x800;
}  // namespace host_option

// The creation parameter of a "TavComWin" window; its layout is shared with the dialogs that make one.
struct ComControlCreateData {
    uint32_t size;  // kComControlCreateDataSize
    Context* context;
    const char* licenceText;
    const void* initData;
    uint32_t initDataLength;
    HFONT font;
    COLORREF backColor;  // kKeepBackColor for the default
    uint32_t wide;
    uint32_t allowActiveContent;
};
inline constexpr uint32_t kComControlCreateDataSize = 36;
inline constexpr COLORREF kKeepBackColor = static_cast<COLORREF>(-1);
static_assert(sizeof(void*) != 4 || sizeof(ComControlCreateData) == kComControlCreateDataSize);

enum class SiteKind {
    Ambient,
    ClientSite,
    InPlaceSite,
    ControlSite,
    Container,
    ServiceProvider,
    SecurityManager,
    AdviseSink,
    DocHostUiHandler,
    Count
};

class CComHost : public IUnknown {
public:
    static HRESULT Create(Context& ctx, const wchar_t* identification, HWND window, IStream* init, HFONT font,
                          COLORREF backColor, bool allowActiveContent, CComHost** host, const char* licence);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    HRESULT EmbedControl(const wchar_t* identification, HWND window, IStream* init, const char* licence);
    void Close();
    // The control's object record, made on first need; false with the error in the context.
    bool GetControlObject(Context& ctx);
    // The record's IDispatch with one reference for the caller, or null.
    IDispatch* ControlDispatch();
    void AmbientChanged(DISPID id);
    HRESULT MakeFontObject();

    // The window procedure's work (host_window.cpp).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ActivateAndFocus();
    bool ReflectMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The control's own child window, when it made one.
    HWND ControlWindow() const;

    bool Has(uint32_t option) const { return (options & option) != 0; }
    void SetOption(uint32_t option, bool on) { options = on ? options | option : options & ~option; }

    Context* context = nullptr;
    HWND window = nullptr;
    RECT rect{};
    HACCEL inPlaceAccelerators = nullptr;
    COLORREF backColor = 0;
    COLORREF foreColor = 0;
    HFONT font = nullptr;
    ComPtr<IFontDisp> fontObject;
    DWORD miscStatus = 0;
    SIZEL extentHimetric{};
    SIZEL extentPixels{};
    DWORD hostInfoFlags = 0;
    DWORD doubleClick = 0;
    uint32_t options = host_option::kOwnContextMenu;
    DWORD adviseCookie = 0;
    bool advised = false;

    ComPtr<IUnknown> control;
    ComPtr<IOleObject> oleObject;
    ComPtr<IViewObject> viewObject;
    // Which view interface `viewObject` is: the most capable one the control gave.
    enum class ViewKind { None, View, View2, ViewEx };
    ViewKind viewKind = ViewKind::None;
    ComPtr<IOleInPlaceObject> inPlaceObject;
    std::unique_ptr<CComObjectAg> controlObject;
    CExternalDisp* external = nullptr;  // one reference held
    CComWindow* frameWindow = nullptr;  // one reference held
    CComWindow* uiWindow = nullptr;     // one reference held
    // The in-place site's device context while an off-screen one is handed out.
    HDC savedDc = nullptr;
    HDC handedDc = nullptr;
    HBITMAP offscreenBitmap = nullptr;
    HGDIOBJ offscreenOld = nullptr;
    bool dcAvailable = true;
    LRESULT defaultResult = 0;

private:
    CComHost() = default;
    virtual ~CComHost();
    HRESULT CreateControl(const wchar_t* identification, bool& browser, const char* licence);
    // Sizes and activates a visible control in the host window.
    void ActivateInPlace(IOleClientSite* clientSite);
    // A windowless control's mouse or keyboard message; true when the control took it, with its result.
    bool HandleWindowlessInput(IOleInPlaceObjectWindowless& windowless, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result);
    void Resize(int width, int height);
    // The host window's own painting, for a windowless control or one without a view.
    void Paint();
    void* Site(SiteKind kind);

    ULONG references_ = 1;
    bool html_ = false;
    SiteRoot* sites_[static_cast<int>(SiteKind::Count)] = {};
};

// The control's IOleInPlaceObjectWindowless, or null for a windowed one.
IOleInPlaceObjectWindowless* WindowlessObject(CComHost& host);

// A stream over a movable copy of the bytes, freed with the stream; null when memory is short.
ComPtr<IStream> MakeMemoryStream(const void* data, size_t bytes);

// HIMETRIC (2540 per inch) and screen pixels.
SIZEL PixelsToHimetric(SIZEL pixels);
SIZEL HimetricToPixels(SIZEL himetric);

// What the dialogs use on a COMCONTROL window.
bool ComRegisterControlClass();
void ComFreezeControlEvents(HWND window, bool freeze);
HRESULT ComGetHostedControl(HWND window, IDispatch** out);
// A new object handle on the hosted control in `target`, whose old content the caller has released; false with
// 1540 when the window gives no control.
bool ComGetControlObject(Context& ctx, HWND window, Value& target);
// `which` names the ambient colour; false when the window does not exist.
inline constexpr int kAmbientBackColor = 0;
inline constexpr int kAmbientForeColor = 1;
bool ComSetControlAmbientColor(HWND window, COLORREF colour, int which);
bool ComSetControlSecurityOption(HWND window, bool allow);
// The picture at a full path or URL (the value's text) as an object handle in `target`, whose old content the
// caller has released; false with the error in the context.
bool ComLoadPicture(Context& ctx, const Value& path, Value& target);

// The two messages registered with the class.
UINT HostGetControlMessage();
UINT HostFreezeEventsMessage();

// The host of a "TavComWin" window, or null.
CComHost* HostOfWindow(HWND window);

}  // namespace tav
