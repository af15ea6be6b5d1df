// The box FILEWARN: which of two files to keep, with eight answers.
#include "builtins/files/overwrite_box.h"

#include "base/paths.h"

#include "builtins/files/file_times.h"
#include "builtins/files/overwrite_box_ids.h"
#include "engine/boxes.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {

// What the box shows, and where its answer goes. Handed to the procedure with WM_INITDIALOG.
struct OverwriteBox {
    Context* ctx;
    std::wstring sourceName, sourceDetails, targetName, targetDetails;
    OverwriteAnswer* answer;
};

namespace {

struct ButtonRow {
    int id;
    Msg text;
    OverwriteAnswer answer;
};
constexpr ButtonRow kButtons[] = {
    {IDOK, Msg::ButtonOverwrite, OverwriteAnswer::Overwrite},
    {FILEWARN_OVERWRITE_ALL, Msg::ButtonOverwriteAll, OverwriteAnswer::OverwriteAll},
    {FILEWARN_USE_NEWER, Msg::ButtonUseNewer, OverwriteAnswer::UseNewer},
    {FILEWARN_USE_NEWER_ALL, Msg::ButtonUseNewerAll, OverwriteAnswer::UseNewerAll},
    {FILEWARN_USE_OLDER, Msg::ButtonUseOlder, OverwriteAnswer::UseOlder},
    {FILEWARN_USE_OLDER_ALL, Msg::ButtonUseOlderAll, OverwriteAnswer::UseOlderAll},
    {FILEWARN_SKIP, Msg::ButtonSkip, OverwriteAnswer::Skip},
    {IDCANCEL, Msg::ButtonCancel, OverwriteAnswer::Cancel},
};

constexpr size_t kLongestShownName = 260;

template <class Char>
Text<Char> Message(const Context& ctx, Msg id) {
    if constexpr (kIsWide<Char>) {
        return LoadMyStringW(ctx, id);
    } else {
        return LoadMyString(id);
    }
}

template <class Char>
void SetText(HWND box, int id, const Text<Char>& text) {
    TAV_AW(SetDlgItemText)(box, id, text.c_str());
}

template <class Char>
void SetFittedText(HWND box, int id, Text<Char> text) {
    FitTextEllipsis(GetDlgItem(box, id), text);
    SetText<Char>(box, id, text);
}

template <class Char>
void FillBox(HWND box, const OverwriteBox& request) {
    const Context& ctx = *request.ctx;
    const UINT codePage = ctx.options.codePage;
    TAV_AW(SetWindowText)(box, Message<Char>(ctx, Msg::ConfirmFileReplace).c_str());
    SetText<Char>(box, FILEWARN_REPLACE_LABEL, Message<Char>(ctx, Msg::ReplaceFile));
    SetText<Char>(box, FILEWARN_WITH_LABEL, Message<Char>(ctx, Msg::WithFile));
    for (const ButtonRow& button : kButtons) SetText<Char>(box, button.id, Message<Char>(ctx, button.text));
    SetFittedText<Char>(box, FILEWARN_TARGET_NAME, ToWidth<Char>(request.targetName, codePage));
    SetText<Char>(box, FILEWARN_TARGET_DETAILS, ToWidth<Char>(request.targetDetails, codePage));
    SetFittedText<Char>(box, FILEWARN_SOURCE_NAME, ToWidth<Char>(request.sourceName, codePage));
    SetText<Char>(box, FILEWARN_SOURCE_DETAILS, ToWidth<Char>(request.sourceDetails, codePage));
}

template <class Char>
INT_PTR OverwriteProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* request = reinterpret_cast<OverwriteBox*>(lParam);
        SetWindowLongPtrW(box, DWLP_USER, lParam);
        // A host that shows the box without a request gets the template's own texts; the answer is the box's result.
        if (!request) {
            CenterWindow(box);
            return TRUE;
        }
        Context& ctx = *request->ctx;
        DlgPointRegister(box, ctx);
        CenterWindow(box);
        FillBox<Char>(box, *request);
        PlayEventSound(ctx, "SystemExclamation");
        if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, box);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* request = reinterpret_cast<OverwriteBox*>(GetWindowLongPtrW(box, DWLP_USER));
    for (const ButtonRow& button : kButtons) {
        if (LOWORD(wParam) != button.id) continue;
        if (request) *request->answer = button.answer;
        EndDialog(box, static_cast<INT_PTR>(button.answer));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK OverwriteProcW(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&] { return OverwriteProcedure<wchar_t>(box, message, wParam, lParam); });
}

// How the box shows a name: a very long one by its last component only.
std::wstring ShownName(const std::wstring& path) {
    return path.size() >= kLongestShownName ? std::wstring(FileNameOf(path)) : path;
}

bool SourceIsNewer(Context& ctx, const std::wstring& source, const std::wstring& target) {
    return FileIsNewer(ctx, source, target) == 1;
}

Confirmation ByAge(bool wanted) { return wanted ? Confirmation::GoAhead : Confirmation::Skip; }

OverwriteAnswer AskUser(Context& ctx, const std::wstring& source, const std::wstring& target) {
    OverwriteAnswer answer = OverwriteAnswer::Cancel;
    const Error pending = ctx.error.number;
    OverwriteBox request{&ctx,
                         ShownName(source),
                         Widen(FileDateTimeText(ctx, source, true).value_or(""), ctx.options.codePage),
                         ShownName(target),
                         Widen(FileDateTimeText(ctx, target, true).value_or(""), ctx.options.codePage),
                         &answer};
    ctx.error.number = pending;
    {
        const UserInputAllowed allowed(ctx);
        ForceForeground(ctx, ctx.host.mainWindow);
        const INT_PTR shown = UiDialogBoxParam<wchar_t>(ctx, L"FILEWARN", ctx.host.window, OverwriteProcW, &request);
        if (shown == -1 || shown == 0) answer = OverwriteAnswer::Cancel;
    }
    PumpMessages(ctx);
    if (ctx.host.currentCursor) SetCursor(ctx.host.currentCursor);
    return answer;
}

}  // namespace

Confirmation ConfirmOverwrite(Context& ctx, OverwriteState& state, const std::wstring& source,
                              const std::wstring& target) {
    if (state.answer == OverwriteAnswer::OverwriteAll) return Confirmation::GoAhead;
    if (state.answer == OverwriteAnswer::Cancel) return Confirmation::Cancel;
    const int newer = FileIsNewer(ctx, source, target);
    if (newer == -1) return Confirmation::SourceMissing;
    if (newer == -2) return Confirmation::GoAhead;
    if (state.answer == OverwriteAnswer::UseNewerAll) return ByAge(newer == 1);
    if (state.answer == OverwriteAnswer::UseOlderAll) return ByAge(newer == 0);

    state.answer = AskUser(ctx, source, target);
    state.userAnswered = true;
    switch (state.answer) {
        case OverwriteAnswer::Overwrite:
        case OverwriteAnswer::OverwriteAll: return Confirmation::GoAhead;
        case OverwriteAnswer::UseNewer:
        case OverwriteAnswer::UseNewerAll: return ByAge(SourceIsNewer(ctx, source, target));
        case OverwriteAnswer::UseOlder:
        case OverwriteAnswer::UseOlderAll: return ByAge(FileIsNewer(ctx, source, target) == 0);
        case OverwriteAnswer::Skip: return Confirmation::Skip;
        default: return Confirmation::Cancel;
    }
}

template <class Char>
bool FitTextEllipsis(HWND control, Text<Char>& text) {
    RECT client;
    if (!GetClientRect(control, &client)) return false;
    const HDC dc = GetDC(control);
    if (!dc) return false;
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const ScopeExit release([&] {
        SelectObject(dc, oldFont);
        ReleaseDC(control, dc);
    });
    const auto fits = [&](const Text<Char>& candidate) {
        SIZE size;
        return TAV_AW(GetTextExtentPoint32)(dc, candidate.c_str(), int(candidate.size()), &size) &&
               size.cx <= client.right;
    };
    if (fits(text)) return true;
    size_t half = 0;
    while (half < (text.size() + 1) / 2) half += CharSize(text, half);
    Text<Char> left = text.substr(0, half), right = text.substr(half);
    for (;;) {
        if (left.empty() || right.empty()) return false;
        left.resize(FindLast(left, [](auto) { return true; }));
        right.erase(0, CharSize(right, 0));
        // Both sides keep at least one character: "..." alone names no file.
        if (left.empty() || right.empty()) return false;
        Text<Char> candidate = left + TAV_TEXT("...") + right;
        if (fits(candidate)) {
            text = std::move(candidate);
            return true;
        }
    }
}

template bool FitTextEllipsis(HWND, std::string&);
template bool FitTextEllipsis(HWND, std::wstring&);

}  // namespace tav

// The ANSI procedure of the box, for hosts that show it themselves: the parameter of WM_INITDIALOG is the request.
extern "C" INT_PTR CALLBACK OverwriteProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    return tav::Guarded<INT_PTR>(FALSE, [&] { return tav::OverwriteProcedure<char>(box, message, wParam, lParam); });
}
