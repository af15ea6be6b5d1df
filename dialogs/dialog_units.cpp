// Dialog units to pixels, by the dialog's base units, or by the template's own when it was laid out at another DPI
// than the screen's.
#include "dialogs/template.h"

namespace tav {

int32_t GetScreenDpi() {
    const HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int32_t dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void ScaleDialogUnits(const DialogRecord& dialog, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const bool own = dialog.templateDpi != dialog.screenDpi;
    const auto across = [&](int32_t* v) {
        if (!v) return;
        *v = own ? MulDiv(*v, dialog.templateBaseX * dialog.screenDpi, dialog.templateDpi * 4)
                 : MulDiv(*v, dialog.baseUnitX, 4);
    };
    const auto down = [&](int32_t* v) {
        if (!v) return;
        *v = own ? MulDiv(*v, dialog.templateBaseY * dialog.screenDpi, dialog.templateDpi * 8)
                 : MulDiv(*v, dialog.baseUnitY, 8);
    };
    across(x);
    down(y);
    across(width);
    down(height);
}

}  // namespace tav
