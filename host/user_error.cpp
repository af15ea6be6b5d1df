// ErrorEvent: a script's own error, handled by ErrorMode and the error handler like any other.
#include "host/user_error.h"

#include "engine/builtin.h"
#include "engine/upcalls.h"
#include "host/error_box.h"

namespace tav {

constexpr size_t kLongestKeptText = 255;
constexpr int32_t kFirstUserCode = 7000, kLastUserCode = 7999;

bool RaiseUserError(Context& ctx, int32_t severity, int32_t code, std::string_view text) {
    switch (severity) {
        case -1: ctx.Fail(Error::UserMinor); break;
        case -2: ctx.Fail(Error::UserModerate); break;
        case -3: ctx.Fail(Error::UserSevere); break;
        default: return ctx.Fail(Error::ErrorEventBadSeverity);
    }
    if (code < kFirstUserCode || code > kLastUserCode) return ctx.Fail(Error::ErrorEventBadCode);
    ErrorState& error = ctx.error;
    error.detail = code;
    error.keptText = Truncate(text, kLongestKeptText);

    const ErrorMode mode = ctx.options.errorMode;
    if ((mode == ErrorMode::Off && severity == -1) || error.handlers.error.mode != HandlerMode::Off) return false;
    const std::string message = LoadMyString(Msg::UserErrorLabel) + "  " + std::to_string(code) + ": " + error.keptText;
    const bool goOn = ShowErrorBox(ctx, message, error.keptText, mode == ErrorMode::Cancel || severity == -3);
    error.goOn = goOn;
    return ctx.Fail(Error::UserReported);
}

namespace {

bool ErrorEvent(Call& call) {
    RaiseUserError(call.ctx, call.Int(1), call.Int(2), call.Str(3));
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kUserErrorBuiltins = {
    {Keyword::ErrorEvent, ErrorEvent},
};

}  // namespace tav
