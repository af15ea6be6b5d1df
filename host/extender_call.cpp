// Calls into the host: its functions and its events go through one callback, in the form of an extender's entry.
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/error_handling.h"
#include "engine/statements.h"
#include "host/error_box.h"

namespace tav {
namespace {

constexpr size_t kLongestKeptText = 255;

using Records = std::array<ExtenderValue, kMaxArguments>;

// The service block of one call, and what the result callback leaves for the caller.
struct ServiceBlock : ExtenderServices {
    ServiceBlock(Context& ctx, ValueCell* result)
        : ExtenderServices{&ctx,
                           result,
                           kServiceVersion,
                           sizeof(ExtenderServices),
                           DLLServices,
                           ctx.host.stateHandle,
                           ctx.host.runAsToken,
                           ctx.host.mainWindow} {}

    std::string errorText;
};

bool StoreAnswer(Context& ctx, const ExtenderValue& value, ValueCell& result) {
    result.ForgetOrigin();
    if (value.flags & VF_WIDE) return SetText(ctx, result, CWStr(value.wideText));
    if (value.flags & VF_FLOAT) {
        SetFloat(ctx, result, value.real);
    } else if (value.flags & VF_INT) {
        SetInt(ctx, result, value.integer);
    } else {
        return (value.flags & VF_STRING) && SetText(ctx, result, CStr(value.text));
    }
    return true;
}

// Always false: the statement fails, though the user may have let the script go on.
bool ReportFailure(Context& ctx, int32_t answer, std::string text) {
    ErrorState& error = ctx.error;
    if (text.empty()) text = LoadMyString(Msg::ExtenderUndefinedError);
    const int32_t number = StringToLong(text.substr(0, 10));
    error.detail = number != 0 ? number : kNoDetail;
    error.keptText = Truncate(text, kLongestKeptText);
    switch (answer) {
        case kAnswerOutOfMemory: return ctx.Fail(Error::ExtenderResultLost);
        case kAnswerCancel: return ctx.Fail(Error::Cancel);
        case kAnswerStopQuietly: return ctx.Fail(Error::Stopped);
        case kAnswerArrayFailed: return ctx.Fail(Error::ExtenderArrayFailed);
        case kAnswerMinorError: ctx.Fail(Error::ExtenderMinor); break;
        case kAnswerModerateError: ctx.Fail(Error::ExtenderModerate); break;
        case kAnswerSevereError: ctx.Fail(Error::ExtenderSevere); break;
        default: ctx.Fail(Error::ExtenderResultLost);
    }
    const ErrorMode mode = ctx.options.errorMode;
    if ((answer == kAnswerMinorError && mode == ErrorMode::Off) || error.handlers.error.mode != HandlerMode::Off)
        return false;
    if (ctx.structures.inExecute) {
        if (!ShowExecuteBox(ctx, text)) return ctx.Fail(Error::Cancel);
        error.goOn = true;
    } else {
        const std::string caption = LoadMyString(Msg::ExtenderErrorLabel) + "  " + text;
        NotifyErrorEvent(ctx, caption);
        error.goOn =
            ShowErrorBox(ctx, caption, ctx.CurrentLine(), mode == ErrorMode::Cancel || answer <= kAnswerSevereError);
    }
    return ctx.Fail(Error::ExtenderReported);
}

bool InvokeHost(Context& ctx, int32_t selector, Records& records, int count, ValueCell& result) {
    if (!ctx.host.callback) return true;
    ServiceBlock services(ctx, &result);
    ExtenderValue work{};
    const int32_t answer = ctx.host.callback(ctx.host.window, ctx.host.module, kInterfaceMagic, selector, VudazAnswer,
                                             &services, nullptr, records.data(), count, &work);
    // A host that fails to take the news of an error must not be sent the news of that.
    return answer >= 0 || selector == kEventError || ReportFailure(ctx, answer, services.errorText);
}

}  // namespace

int32_t __stdcall VudazAnswer(int32_t code, uint32_t, ExtenderServices* services, const ExtenderValue* value) {
    return Guarded<int32_t>(kAnswerOutOfMemory, [&]() -> int32_t {
        auto& block = static_cast<ServiceBlock&>(*services);
        if (code >= 0)
            return block.result && StoreAnswer(*block.context, *value, *block.result) ? code : kAnswerOutOfMemory;
        if (value->flags & VF_STRING) block.errorText = Truncate(CStr(value->text), kLineSize - 1);
        return code;
    });
}

bool CallExtenderFunction(Call& call) {
    Context& ctx = call.ctx;
    if (!IsHostFunction(call.keyword)) return call.Fail(Error::FunctionNotDefined);
    Records records{};
    for (int n = 1; n <= call.count(); ++n) {
        ValueCell& cell = call.Arg(n);
        if (cell.Has(VF_WIDE) && !RequireString(ctx, cell)) return false;
        ExtenderValue& record = records[n - 1] = {cell.variant, cell.real, cell.integer, cell.flags & ~VF_WIDE};
        if (cell.Has(VF_STRING)) record.text = TextOf(ctx, cell).c_str();
        if (cell.Has(VF_ARRAY)) record.block = cell.block;
    }
    return InvokeHost(ctx, Number(call.keyword) - PARENTSTART, records, call.count(), call.result);
}

bool CallHost(Context& ctx, int32_t selector, const HostTexts& texts, ValueCell& result) {
    Records records{};
    for (size_t i = 0; i < texts.size(); ++i) records[i] = {.flags = VF_STRING, .text = texts[i]};
    return InvokeHost(ctx, selector, records, texts.size(), result);
}

}  // namespace tav
