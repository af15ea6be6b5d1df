// The COMCONTROL: a child window of the control host that holds one ActiveX control, web browser or HTML
// document. The dialog makes the window and passes the control's identification, licence key, font and colour;
// everything inside the window is the host's.
#include "com/control/host.h"
#include "dialogs/controls.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"

namespace tav {

bool CreateComControl(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    // The host has recorded why a control could not be made; the dialog names the control.
    auto fail = [&] {
        DialogErrorW(ctx, Error::DialogWindowFailed, {}, control.text);
        return ctx.Fail(Error::DialogWindowFailed);
    };
    if (!ComRegisterControlClass()) return fail();
    // The key is passed only when the template gives one: a class without licensing has no IClassFactory2.
    ComControlCreateData data{kComControlCreateDataSize,
                              &ctx,
                              control.extraText.empty() ? nullptr : control.extraText.c_str(),
                              nullptr,
                              0,
                              control.font,
                              static_cast<COLORREF>(control.backColor),
                              dialog.wide,
                              (control.style & kCsActiveContent) ? 1u : 0u};
    const DWORD style =
        BaseControlStyle(control, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP);
    const HWND made = CreateControlWindow(dialog, 0, control, control.text.c_str(), style, window, index, &data);
    if (!made) return fail();
    SetDefaultGuiFont(made, control);
    control.window = made;
    dialog.hasComControls = true;
    return true;
}

void FreezeDialogComControls(const DialogRecord& dialog, bool freeze) {
    for (const auto& control : dialog.controls) {
        if (control->kind == ControlKind::ComControl && control->window) {
            ComFreezeControlEvents(control->window, freeze);
        }
    }
}

}  // namespace tav
