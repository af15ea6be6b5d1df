#include "host/error_box.h"

namespace tav {

bool ShowErrorBox(Context& ctx, CStr errorText, CStr detail, bool fatal) {
    const UINT style = MB_SETFOREGROUND | (fatal ? MB_ICONHAND : MB_ICONEXCLAMATION | MB_OKCANCEL);
    return MessageBoxOrLog(ctx, ctx.host.window, detail, errorText, style) != IDCANCEL && !fatal;
}

bool ShowRuntimeError(Context& ctx, CStr detail, Error error, Severity severity) {
    ctx.error.lastError = Number(error);
    const ErrorMode mode = ctx.options.errorMode;
    const bool goOn =
        (severity == Severity::Minor && mode == ErrorMode::Off) ||
        ShowErrorBox(ctx, ErrorText(error), detail, mode == ErrorMode::Cancel || severity == Severity::Severe);
    if (goOn) ctx.ClearError();
    return goOn;
}

}  // namespace tav
