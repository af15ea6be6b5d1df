// The "TavComWin" window: its class, its window procedure, and how the messages of the control's own windows are
// passed back to them (reflection) and those of a windowless control handed to it.
#include <mutex>

#include "base/system_info.h"
#include "com/com_errors.h"
#include "com/com_state.h"
#include "com/control/host.h"

namespace tav {
namespace {

constexpr wchar_t kHostClass[] = L"TavComWin";
constexpr UINT kReflectBase = 0x2000;     // OCM__BASE
constexpr UINT kForwardMessage = 0x037F;  // WM_FORWARDMSG

UINT getControlMessage = 0;
UINT freezeEventsMessage = 0;

LRESULT OnCreate(HWND window, const CREATESTRUCTW& create) {
    const int length = GetWindowTextLengthW(window);
    std::wstring identification(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, identification.data(), length + 1);
    identification.resize(wcslen(identification.c_str()));
    SetWindowTextW(window, L"");

    const auto* data = static_cast<const ComControlCreateData*>(create.lpCreateParams);
    if (!data || data->size != kComControlCreateDataSize || !data->context) return -1;
    Context& ctx = *data->context;
    if (!InitOle(ctx)) return -1;
    ComPtr<IStream> init;
    if (data->initData && data->initDataLength) {
        init = MakeMemoryStream(data->initData, data->initDataLength);
        if (!init) {
            FailWithHresult(ctx, E_OUTOFMEMORY, "FComHostWindowProc");
            return -1;
        }
    }
    CComHost* host = nullptr;
    const HRESULT result = CComHost::Create(ctx, identification.c_str(), window, init.get(), data->font,
                                            data->backColor, data->allowActiveContent != 0, &host, data->licenceText);
    if (FAILED(result)) {
        if (host) host->Release();
        FailWithHresult(ctx, result, "FComHostWindowProc");
        return -1;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));

    if (HWND child = host->ControlWindow()) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        const LONG_PTR moved = style & (WS_GROUP | WS_TABSTOP);
        SetWindowLongPtrW(window, GWL_STYLE, style & ~moved);
        constexpr DWORD kStaysOff =
            OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL | OLEMISC_NOUIACTIVATE | OLEMISC_INVISIBLEATRUNTIME;
        if (!(host->miscStatus & kStaysOff)) {
            SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | moved);
        }
    }
    return 0;
}

bool IsMouseMessage(UINT message) {
    return message == WM_SETCURSOR || (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK);
}

bool IsKeyboardMessage(UINT message) {
    switch (message) {
        case WM_CANCELMODE:
        case WM_HELP:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSDEADCHAR:
        case WM_MBUTTONDBLCLK:
        case WM_IME_KEYDOWN:
        case WM_IME_KEYUP: return true;
        default: return message >= WM_IME_SETCONTEXT && message <= WM_IME_CHAR;
    }
}

LRESULT SendByKind(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(target) ? SendMessageW(target, message, wParam, lParam)
                                   : SendMessageA(target, message, wParam, lParam);
}

}  // namespace

UINT HostGetControlMessage() { return getControlMessage; }
UINT HostFreezeEventsMessage() { return freezeEventsMessage; }

CComHost* HostOfWindow(HWND window) {
    wchar_t className[16] = {};
    if (!GetClassNameW(window, className, 16) || wcscmp(className, kHostClass) != 0) return nullptr;
    return reinterpret_cast<CComHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND CComHost::ControlWindow() const {
    if (!inPlaceObject || Has(host_option::kWindowless)) return nullptr;
    HWND child = nullptr;
    if (FAILED(inPlaceObject->GetWindow(&child))) return nullptr;
    return child;
}

void CComHost::ActivateAndFocus() {
    SetOption(host_option::kFocus, true);
    if (Has(host_option::kClosing) || !oleObject) return;
    if (!Has(host_option::kUiActive)) {
        ComPtr<IOleClientSite> site;
        QueryInterface(IID_IOleClientSite, site.put_void());
        oleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site.get(), 0, window, &rect);
    }
    if (Has(host_option::kWindowless)) return;
    HWND child = ControlWindow();
    if (!child) return;
    // The host window itself passes the focus on: it is the control's window that takes the keys.
    if (!IsChild(window, GetFocus())) SetFocus(child);
}

bool CComHost::ReflectMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND target = nullptr;
    switch (message) {
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item && item->CtlType != ODT_MENU) target = item->hwndItem;
            break;
        }
        case WM_MEASUREITEM: {
            const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
            if (item && item->CtlType != ODT_MENU) target = GetDlgItem(window, static_cast<int>(item->CtlID));
            break;
        }
        case WM_DELETEITEM: {
            const auto* item = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
            if (item) target = GetDlgItem(window, static_cast<int>(item->CtlID));
            break;
        }
        case WM_COMPAREITEM: {
            const auto* item = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
            if (item) target = GetDlgItem(window, static_cast<int>(item->CtlID));
            break;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header) target = header->hwndFrom;
            break;
        }
        case WM_COMMAND:
            if (lParam) target = reinterpret_cast<HWND>(lParam);
            break;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: target = reinterpret_cast<HWND>(lParam); break;
        case WM_PARENTNOTIFY:
            if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY) {
                target = reinterpret_cast<HWND>(lParam);
            } else {
                target = GetDlgItem(window, HIWORD(wParam));
            }
            break;
        default: return false;
    }
    if (IOleInPlaceObjectWindowless* windowless = WindowlessObject(*this)) {
        if (!Has(host_option::kInPlaceActive)) return false;
        return SUCCEEDED(windowless->OnWindowMessage(message + kReflectBase, wParam, lParam, &result));
    }
    if (!target || !IsWindow(target)) return false;
    result = SendByKind(target, message + kReflectBase, wParam, lParam);
    return true;
}

bool CComHost::HandleWindowlessInput(IOleInPlaceObjectWindowless& windowless, UINT message, WPARAM wParam,
                                     LPARAM lParam, LRESULT& result) {
    if (IsMouseMessage(message)) {
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (message == WM_SETCURSOR) {
            GetCursorPos(&point);
            ScreenToClient(window, &point);
        }
        DWORD hit = HITRESULT_OUTSIDE;
        if (!Has(host_option::kCapture) && viewKind == ViewKind::ViewEx) {
            static_cast<IViewObjectEx*>(viewObject.get())->QueryHitPoint(DVASPECT_CONTENT, &rect, point, 0, &hit);
        }
        return (Has(host_option::kCapture) || hit == HITRESULT_HIT) && Has(host_option::kInPlaceActive) &&
               windowless.OnWindowMessage(message, wParam, lParam, &result) == S_OK;
    }
    return Has(host_option::kInPlaceActive) && windowless.OnWindowMessage(message, wParam, lParam, &result) != S_FALSE;
}

void CComHost::Resize(int width, int height) {
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    extentPixels = {rect.right - rect.left, rect.bottom - rect.top};
    extentHimetric = PixelsToHimetric(extentPixels);
    if (oleObject) oleObject->SetExtent(DVASPECT_CONTENT, &extentHimetric);
    if (inPlaceObject) inPlaceObject->SetObjectRects(&rect, &rect);
    if (Has(host_option::kWindowless)) InvalidateRect(window, nullptr, TRUE);
}

void CComHost::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    if (viewObject) {
        // Drawn off screen on the back colour, then copied in one go.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            HBRUSH brush = CreateSolidBrush(backColor);
            FillRect(memory, &client, brush);
            DeleteObject(brush);
            const RECTL bounds{rect.left, rect.top, rect.right, rect.bottom};
            viewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        if (memory) DeleteDC(memory);
    } else {
        HBRUSH brush = CreateSolidBrush(backColor);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    EndPaint(window, &paint);
}

LRESULT CComHost::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    auto reflectOrDefault = [&]() -> LRESULT {
        LRESULT result = 0;
        if (ReflectMessage(message, wParam, lParam, result)) return result;
        return DefWindowProcW(window, message, wParam, lParam);
    };

    if (message == getControlMessage) {
        if (!context || !GetControlObject(*context)) return 0;
        return reinterpret_cast<LRESULT>(ControlDispatch());
    }
    if (message == freezeEventsMessage) {
        ComPtr<IOleControl> oleControl;
        if (control && SUCCEEDED(control->QueryInterface(IID_IOleControl, oleControl.put_void()))) {
            oleControl->FreezeEvents(static_cast<BOOL>(wParam));
        }
        return 1;
    }

    IOleInPlaceObjectWindowless* windowless = WindowlessObject(*this);
    if (windowless && (IsMouseMessage(message) || (Has(host_option::kFocus) && IsKeyboardMessage(message)))) {
        LRESULT result = 0;
        if (HandleWindowlessInput(*windowless, message, wParam, lParam, result)) return result;
        return reflectOrDefault();
    }

    switch (message) {
        case WM_DESTROY: {
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            Close();
            return result;
        }
        case WM_SIZE: Resize(LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_SETFOCUS: ActivateAndFocus(); return 0;
        case WM_KILLFOCUS: SetOption(host_option::kFocus, false); return reflectOrDefault();
        case WM_PAINT:
            // A windowed control paints itself; a windowless one is the host's to paint, in place or not.
            if (viewObject && !Has(host_option::kWindowless)) {
                DefWindowProcW(window, message, wParam, lParam);
            } else {
                Paint();
            }
            return 1;
        case WM_ERASEBKGND: {
            if (!viewObject) return DefWindowProcW(window, message, wParam, lParam);
            HWND child = ControlWindow();
            if (child && !IsWindowVisible(child)) {
                RECT area;
                GetWindowRect(window, &area);
                HWND parent = GetParent(window);
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
                RedrawWindow(parent, &area, nullptr, RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
            }
            return 1;
        }
        case WM_MOUSEACTIVATE:
            // A control that is never UI active is only brought in place; once it is, a click focuses it.
            if ((miscStatus & OLEMISC_NOUIACTIVATE) && !Has(host_option::kInPlaceActive)) {
                if (oleObject) {
                    ComPtr<IOleClientSite> site;
                    QueryInterface(IID_IOleClientSite, site.put_void());
                    oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, window, &rect);
                }
            } else {
                ActivateAndFocus();
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_PARENTNOTIFY:
            if (LOWORD(wParam) == WM_CREATE &&
                (GetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
                SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
            }
            return reflectOrDefault();
        case kForwardMessage: {
            auto* forwarded = reinterpret_cast<MSG*>(lParam);
            ComPtr<IOleInPlaceActiveObject> active;
            if (!forwarded || !control ||
                FAILED(control->QueryInterface(IID_IOleInPlaceActiveObject, active.put_void()))) {
                return 0;
            }
            return active->TranslateAccelerator(forwarded) == S_OK ? 1 : 0;
        }
        default: return reflectOrDefault();
    }
}

namespace {

LRESULT CALLBACK FComHostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return OnCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    auto* host = reinterpret_cast<CComHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!host) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        host->Release();
        // A control may have swallowed the quit message that ends the dialog's loop; give it a new one.
        MSG pending;
        if (!PeekMessageW(&pending, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_NOREMOVE)) PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    host->AddRef();  // the control may destroy the window while it answers
    const LRESULT result = host->HandleMessage(message, wParam, lParam);
    host->Release();
    return result;
}

}  // namespace

bool ComRegisterControlClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        getControlMessage = RegisterWindowMessageW(L"WM_HOSTGETCONTROL");
        freezeEventsMessage = RegisterWindowMessageW(L"WM_HOSTFREZEEVENTS");
    });
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(OwnModule(), kHostClass, &existing)) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
    windowClass.lpfnWndProc = FComHostWindowProc;
    windowClass.hInstance = OwnModule();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = kHostClass;
    registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered && getControlMessage && freezeEventsMessage;
}

}  // namespace tav
