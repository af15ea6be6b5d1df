// The line boxes: AskLine and AskPassword, and the password box of encoded scripts.
#include "dialogs/line_box.h"

#include "dialogs/box_frame.h"
#include "dialogs/window_text.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// How the entered line is handed back.
enum class LineFormat : int32_t { Narrow = 0, Wide = 1, Hex = 2, HexToo = 3 };

template <class Char>
struct LineBox {
    Context& ctx;
    Text<Char> title, prompt, line;  // `line` is the default, then the answer
    bool password;
};

template <class Char>
INT_PTR InitLineBox(LineBox<Char>& box, HWND window) {
    Context& ctx = box.ctx;
    DlgPointRegister(window, ctx);
    ApplyButtonNames<Char>(ctx, window);
    TAV_AW(SetWindowText)(window, box.title.c_str());
    CenterWindow(window);
    TAV_AW(SetDlgItemText)(window, kBoxPrompt, box.prompt.c_str());
    TAV_AW(SetDlgItemText)(window, kBoxEdit, box.line.c_str());
    SendDlgItemMessageW(window, kBoxEdit, EM_LIMITTEXT, kLongestBoxLine, 0);
    if (ctx.options.boxListFont == BoxListFont::Gui || kIsWide<Char>)
        SetControlFont(window, {kBoxPrompt, kBoxEdit, IDOK, IDCANCEL}, GetStockObject(DEFAULT_GUI_FONT));
    PlayEventSound(ctx, "SystemQuestion");
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    const HWND edit = GetDlgItem(window, kBoxEdit);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return FALSE;
}

template <class Char>
INT_PTR LineBoxSteps(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LineBox<Char>* box = BoxRequest<LineBox<Char>>(window, message, lParam);
    if (!box) return UnattendedBox(window, message, wParam);
    if (message == WM_INITDIALOG) return InitLineBox(*box, window);
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        box->line = ControlText<Char>(GetDlgItem(window, kBoxEdit));
        EndDialog(window, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, 0);
        return TRUE;
    }
    return FALSE;
}

template <class Char>
INT_PTR CALLBACK LineBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&] { return LineBoxSteps<Char>(window, message, wParam, lParam); });
}

// Four hexadecimal digits for each UTF-16 unit, its low byte first: "A" is 4100.
std::string HexUnits(std::wstring_view units) {
    std::string hex;
    for (const wchar_t unit : units) hex += Format("%02X%02X", unit & 0xFF, (unit >> 8) & 0xFF);
    return hex;
}

template <class Char>
bool StoreLine(Context& ctx, ValueCell& result, const Text<Char>& line, LineFormat format) {
    const UINT codePage = ctx.options.codePage;
    switch (format) {
        case LineFormat::Narrow: return SetText(ctx, result, ToWidth<char>(line, codePage));
        case LineFormat::Wide: return SetText(ctx, result, ToWidth<wchar_t>(line, codePage));
        default: return SetText(ctx, result, HexUnits(ToWidth<wchar_t>(line, codePage)));
    }
}

}  // namespace

template <class Char>
bool AskLineBox(Context& ctx, TextView<Char> title, TextView<Char> prompt, TextView<Char> line, ValueCell& result,
                bool password, int32_t format) {
    if (format < 0 || format > 3) return ctx.Fail(Error::AskLineBadFormat);
    LineBox<Char> box{ctx, Text<Char>(Truncate(title, kLongestBoxLine)), Text<Char>(Truncate(prompt, kLongestBoxLine)),
                      password ? Text<Char>() : Text<Char>(Truncate(line, kLongestBoxLine)), password};
    INT_PTR answer = 0;
    {
        const UserInputAllowed input(ctx);
        ForceForeground(ctx, ctx.host.mainWindow);
        answer = UiDialogBoxParam<Char>(ctx, password ? TAV_TEXT("PSWDASK") : TAV_TEXT("LINEASK"), ctx.host.window,
                                        LineBoxProcedure<Char>, &box);
    }
    AfterResourceBox(ctx);
    if (answer == 0) return ctx.Fail(Error::Cancel);
    if (answer != 1) return false;
    return StoreLine<Char>(ctx, result, box.line, static_cast<LineFormat>(format));
}

template bool AskLineBox(Context&, std::string_view, std::string_view, std::string_view, ValueCell&, bool, int32_t);
template bool AskLineBox(Context&, std::wstring_view, std::wstring_view, std::wstring_view, ValueCell&, bool, int32_t);

std::optional<std::string> AskAuthorizationCode(Context& ctx, CStr title, CStr prompt) {
    ScopedCell answer(ctx);
    if (!AskLineBox<char>(ctx, title, prompt, {}, answer, true, 0)) return std::nullopt;
    return std::string(TextOf<char>(ctx, answer));
}

namespace {

bool AskLine(Call& call) {
    const int32_t format = call.Int(4, 0);
    const bool wide = g_system.osNtFamily && (call.anyWide || format == 1 || format == 2);
    if (!wide) return AskLineBox<char>(call.ctx, call.Str(1), call.Str(2), call.Str(3), call.result, false, format);
    std::array<std::wstring, 3> texts;
    for (int n = 1; n <= 3; ++n) {
        if (call.anyWide) {
            texts[n - 1] = call.Wide(n);
        } else if (auto widened = TryWiden(call.Str(n), call.ctx.options.codePage)) {
            texts[n - 1] = std::move(*widened);
        } else {
            return call.Fail(Error::NotConvertibleToWide);
        }
    }
    return AskLineBox<wchar_t>(call.ctx, texts[0], texts[1], texts[2], call.result, false, format);
}

template <class Char>
bool AskPassword(Call& call) {
    return AskLineBox<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), {}, call.result, true,
                            kIsWide<Char> ? 1 : 0);
}

}  // namespace

// Exported for hosts that show the templates themselves.
extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return LineBoxProcedure<char>(window, message, wParam, lParam);
}

extern const BuiltinTable kLineBoxBuiltins = {
    {Keyword::AskLine, AskLine},
    {Keyword::AskPassword, TAV_SYSTEM_TWINS(AskPassword)},
};

}  // namespace tav
