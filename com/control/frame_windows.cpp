// The frame and document windows of an in-place activation. Each is a hidden top-level window of its own that
// hands the focus back to the host window when it is activated, and answers the control's questions about menus,
// borders and tool space with "nothing to do".
#include <new>

#include "base/com_object.h"
#include "base/system_info.h"
#include "com/control/sites.h"

namespace tav {
namespace {

constexpr wchar_t kInPlaceClass[] = L"RurerAdodevOvovivid";
constexpr wchar_t kFrameText[] = L"TAV Frame Window";
constexpr wchar_t kUiText[] = L"TAV UI Window";

LRESULT CALLBACK ComWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND host = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
                if (IsWindow(host)) SetFocus(host);
                return 0;
            }
            return MA_NOACTIVATE;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterInPlaceClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = ComWindowProc;
        windowClass.hInstance = OwnModule();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        windowClass.lpszClassName = kInPlaceClass;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

// The frame answers IOleInPlaceFrame as well; the document window only its base interfaces.
class CComWindow final : public ComObject<ComLifetime::Heap, IOleInPlaceFrame> {
public:
    CComWindow(CComHost& host, bool frame) : hostWindow_(host.window), frame_(frame) {}

    STDMETHODIMP GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        if (!window_ && RegisterInPlaceClass()) {
            window_ = CreateWindowExW(0, kInPlaceClass, frame_ ? kFrameText : kUiText, WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                      OwnModule(), hostWindow_);
        }
        *out = window_;
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP GetBorder(LPRECT border) override {
        if (!border) return E_POINTER;
        GetClientRect(hostWindow_, border);
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        active_ = ComPtr<IOleInPlaceActiveObject>::Share(object);
        return S_OK;
    }

    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // The control's active object, which a dialog's message loop offers keys first.
    IOleInPlaceActiveObject* Active() const { return active_.get(); }

private:
    ~CComWindow() override {
        active_.reset();
        if (window_) DestroyWindow(window_);
    }

    void* Find(REFIID iid) override {
        const bool answers = iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
                             (frame_ && iid == IID_IOleInPlaceFrame);
        return answers ? static_cast<IOleInPlaceFrame*>(this) : nullptr;
    }
    // A null out pointer is E_NOINTERFACE here, as it has always been for the container's own objects.
    HRESULT WithoutOutPointer() const override { return E_NOINTERFACE; }

    HWND hostWindow_;
    HWND window_ = nullptr;
    bool frame_;
    ComPtr<IOleInPlaceActiveObject> active_;
};

CComWindow* MakeInPlaceWindow(CComHost& host, bool frame) { return new (std::nothrow) CComWindow(host, frame); }

IOleInPlaceUIWindow* InPlaceWindowInterface(CComWindow* window) { return window; }

void ReleaseInPlaceWindow(CComWindow* window) { window->Release(); }

}  // namespace tav
