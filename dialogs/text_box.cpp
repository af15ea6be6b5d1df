// AskTextBox: several lines of text, typed or edited in a resizable box.
#include "dialogs/box_frame.h"
#include "dialogs/window_text.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

enum TextBoxFlags : int32_t { kNoWrap = 1, kCaretAtEnd = 2 };

// Posted when the edit first has the focus, so that its selection goes after the dialog has made it.
constexpr UINT kDropSelection = 2027;

struct TextBox {
    Context& ctx;
    std::wstring title, prompt, text;  // `text` is the default, then the answer
    int32_t flags;
    bool caretPlaced = false;
};

INT_PTR InitTextBox(TextBox& box, HWND window) {
    Context& ctx = box.ctx;
    DlgPointRegister(window, ctx);
    ApplyButtonNames<wchar_t>(ctx, window);
    SetWindowTextW(window, box.title.c_str());
    CenterWindow(window);
    SetDlgItemTextW(window, kBoxPrompt, box.prompt.c_str());
    SetDlgItemTextW(window, kBoxEdit, box.text.c_str());
    PlaceAtNextBoxRect(ctx, window);
    SetControlFont(window, {kBoxPrompt, kBoxEdit, IDOK, IDCANCEL}, GetStockObject(DEFAULT_GUI_FONT));
    PlayEventSound(ctx, "SystemQuestion");
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    return TRUE;
}

void LayOutTextBox(HWND window, int width, int height) {
    const int button = ControlHeight(window, IDOK);
    const int promptHeight = ControlHeight(window, kBoxPrompt);
    RECT edit{};
    GetWindowRect(GetDlgItem(window, kBoxEdit), &edit);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&edit), 1);
    SetWindowPos(GetDlgItem(window, kBoxPrompt), nullptr, 0, 0, width - 18, promptHeight, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(window, kBoxEdit), nullptr, edit.left, edit.top, width - 18,
                 height - promptHeight - button * 5 / 2, SWP_NOZORDER);
    CentreButtonPair(window, width, height - button * 5 / 4);
}

bool ReadAnswer(TextBox& box, HWND window) {
    try {
        box.text = ControlText<wchar_t>(GetDlgItem(window, kBoxEdit));
        return true;
    } catch (const std::bad_alloc&) {
        return box.ctx.Fail(Error::NoMemory);
    }
}

INT_PTR TextBoxSteps(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TextBox* box = BoxRequest<TextBox>(window, message, lParam);
    if (!box) return UnattendedBox(window, message, wParam);
    if (message == WM_INITDIALOG) return InitTextBox(*box, window);
    switch (message) {
        case WM_SIZE:
            if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
                LayOutTextBox(window, LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case kDropSelection:
            SendDlgItemMessageW(window, kBoxEdit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            SendDlgItemMessageW(window, kBoxEdit, EM_SCROLLCARET, 0, 0);
            return TRUE;
        case WM_COMMAND: break;
        default: return FALSE;
    }
    switch (LOWORD(wParam)) {
        case kBoxEdit:
            if (HIWORD(wParam) == EN_SETFOCUS && !box->caretPlaced) {
                box->caretPlaced = true;
                if (box->flags & kCaretAtEnd) PostMessageW(window, kDropSelection, 0, 0);
            }
            return FALSE;
        case IDOK: EndDialog(window, ReadAnswer(*box, window) ? 1 : -1); return TRUE;
        case IDCANCEL: EndDialog(window, 0); return TRUE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK TextBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&] { return TextBoxSteps(window, message, wParam, lParam); });
}

std::wstring WideArgument(const Call& call, int n) {
    return g_system.osNtFamily ? std::wstring(call.Wide(n)) : Widen(call.Str(n), call.ctx.options.codePage);
}

// The fifth argument has never had a use.
bool AskTextBox(Call& call) {
    Context& ctx = call.ctx;
    TextBox box{ctx, std::wstring(Truncate(WideArgument(call, 1), kLongestBoxLine)),
                std::wstring(Truncate(WideArgument(call, 2), kLongestBoxLine)), WideArgument(call, 3), call.Int(4)};
    INT_PTR answer = 0;
    {
        const UserInputAllowed input(ctx);
        ForceForeground(ctx, ctx.host.mainWindow);
        answer = UiDialogBoxParam<wchar_t>(ctx, (box.flags & kNoWrap) ? L"ASKTEXTBOX_NOWRAP" : L"ASKTEXTBOX_WRAP",
                                           ctx.host.window, TextBoxProcedure, &box);
    }
    AfterResourceBox(ctx);
    if (answer == 0) return call.Fail(Error::Cancel);
    if (answer != 1) return false;
    return call.Return(std::wstring_view(box.text));
}

}  // namespace

extern const BuiltinTable kTextBoxBuiltins = {
    {Keyword::AskTextBox, AskTextBox},
};

}  // namespace tav
