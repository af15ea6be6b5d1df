// Pause and AskYesNo: system message boxes with the interpreter's frame around them.
#include "dialogs/box_frame.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr UINT kPauseStyle = MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND;
constexpr UINT kYesNoStyle = MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND;

// The box's answer; the input block stays lifted for the caller to give back.
template <class Char>
int AskUser(Context& ctx, TextView<Char> title, TextView<Char> text, UINT style, int32_t& savedInput) {
    ForceForeground(ctx, ctx.host.mainWindow);
    savedInput = AllowUserInput(ctx, true);
    PlayEventSound(ctx, "SystemQuestion");
    return MyMessageBox<Char>(ctx, ctx.host.window, text, Text<Char>(Truncate(title, kLongestBoxLine)), style);
}

void GiveInputBack(Context& ctx, int32_t savedInput) {
    if (savedInput != -1) AllowUserInput(ctx, savedInput);
}

template <class Char>
bool Pause(Call& call) {
    int32_t savedInput = -1;
    const int answer = AskUser<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), kPauseStyle, savedInput);
    GiveInputBack(call.ctx, savedInput);
    if (answer == IDCANCEL) return call.Fail(Error::Cancel);
    return call.Return(1);
}

template <class Char>
bool AskYesNo(Call& call) {
    int32_t savedInput = -1;
    const int answer = AskUser<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), kYesNoStyle, savedInput);
    // Cancel leaves the user's input free, as it always has.
    if (answer == IDCANCEL) return call.Fail(Error::Cancel);
    GiveInputBack(call.ctx, savedInput);
    return call.Return(answer == IDYES);
}

}  // namespace

extern const BuiltinTable kMessageBoxBuiltins = {
    {Keyword::AskYesNo, TAV_SYSTEM_TWINS(AskYesNo)},
    {Keyword::Pause, TAV_TWINS(Pause)},
};

}  // namespace tav
