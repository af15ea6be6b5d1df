// Calls into the host: its functions and its events go through one callback, in the form of an extender's entry.
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/error_handling.h"
#include "engine/statements.h"
#include "host/error_box.h"
#include "host/extender_services.h"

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
                           ctx.host.mainWindow} {
        AttachServices(*this);
    }

    std::string errorText;
};

// Copies what the callee answered into the result cell. Gives the code, or kAnswerOutOfMemory when the value cannot
// be kept; an error's text goes to the block instead.
int32_t TakeAnswer(ServiceBlock& block, int32_t code, const ExtenderValue& value) {
    const uint32_t flags = value.flags;
    if ((flags & (VF_VARIANT | VF_OBJECT)) == (VF_VARIANT | VF_OBJECT)) return kAnswerOutOfMemory;
    const bool failed = code < 0;
    if (failed && (flags & VF_VARIANT)) {
        block.errorText = LoadMyString(Msg::ExtenderUndefinedError);
        return code;
    }
    if (failed && !(flags & (VF_ARRAY | VF_WIDE | VF_FLOAT | VF_INT))) {
        block.errorText = (flags & VF_STRING) && value.text ? Truncate(CStr(value.text), kLineSize - 1)
                                                            : CStr(LoadMyString(Msg::ExtenderUndefinedError));
        return code;
    }
    if (!block.result) return code;
    Context& ctx = *block.context;
    ValueCell& result = *block.result;
    result.ForgetOrigin();
    if (flags & VF_VARIANT) {
        Value given{};
        given.variant = value.variant;
        given.flags = VF_VARIANT;
        Value copy{};
        if (!ComVariantCopy(ctx, given, copy)) return kAnswerOutOfMemory;
        FreeValue(ctx, result);
        InitValue(result);
        result.variant = copy.variant;
        result.flags = VF_VARIANT;
    } else if (flags & VF_ARRAY) {
        // The extender made the array through the services, so the reference it holds passes to the cell.
        FreeValue(ctx, result);
        InitValue(result);
        result.block = value.block;
        result.flags = value.block ? VF_ARRAY : VF_INT;
    } else if (flags & VF_WIDE) {
        if (!SetText(ctx, result, CWStr(value.wideText))) return kAnswerOutOfMemory;
    } else if (flags & VF_FLOAT) {
        SetFloat(ctx, result, value.real);
    } else if (flags & VF_INT) {
        result.integer = value.integer;
    } else if (!(flags & VF_STRING) || !SetText(ctx, result, CStr(value.text))) {
        return kAnswerOutOfMemory;
    }
    return code;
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
        if (!services || !value) return kAnswerOutOfMemory;
        return TakeAnswer(static_cast<ServiceBlock&>(*services), code, *value);
    });
}

// Whether a cell's wide text goes to a callee that takes texts of either width.
bool PassesWide(const Call& call, ArgumentType type) {
    const bool nt = g_system.osNtFamily;
    return type == AT_WIDE || type == AT_ANY || (type == AT_TEXT && call.anyWide) || (type == AT_SYSTEXT && nt) ||
           (type == AT_NTTEXT && call.anyWide && nt);
}

constexpr bool TakesText(ArgumentType type) {
    return type == AT_STRING || type == AT_WIDE || type == AT_TEXT || type == AT_SYSTEXT || type == AT_NTTEXT ||
           type == AT_ANY;
}

// A callee gets a VARIANT of its own kind, never one of the interpreter's object handles.
bool PlainVariant(Context& ctx, Value& cell) {
    if (cell.Has(VF_OBJECT)) return ComObjectHandleToVariant(ctx, cell) || !ctx.Failed();
    Value copy{};
    if (!ComVariantCopy(ctx, cell, copy)) return false;
    ComVariantClear(cell);
    cell.variant = copy.variant;
    return true;
}

// One record for each argument. Below level 5 a callee reads narrow texts only. A record names one text, and its
// flags say which.
bool MarshalArguments(Call& call, int level, Records& records) {
    Context& ctx = call.ctx;
    for (int n = 1; n <= call.count(); ++n) {
        ValueCell& cell = call.Arg(n);
        if (level < 5 && cell.Has(VF_WIDE) && !cell.Has(VF_STRING) && !RequireString(ctx, cell)) return false;
        if (cell.Has(VF_VARIANT) && !PlainVariant(ctx, cell)) return false;
        ExtenderValue& record = records[n - 1] = {cell.variant, cell.real, cell.integer, cell.flags & ~kTextForms};
        const ArgumentType type = TypeOfArgument(call.argTypes, n);
        if (cell.Has(VF_ARRAY)) {
            record.block = cell.block;
        } else if (level >= 5 && cell.Has(VF_WIDE) && (!cell.Has(VF_STRING) || PassesWide(call, type))) {
            if (!TakesText(type)) continue;
            record.wideText = TextOf<wchar_t>(ctx, cell).c_str();
            record.flags |= VF_WIDE;
        } else if (cell.Has(VF_STRING)) {
            record.text = TextOf(ctx, cell).c_str();
            record.flags |= VF_STRING;
        }
    }
    return true;
}

bool CallExtenderFunction(Call& call) {
    Context& ctx = call.ctx;
    if (!IsHostFunction(call.keyword)) return call.Fail(Error::FunctionNotDefined);
    constexpr int kHostLevel = 4;
    Records records{};
    if (!MarshalArguments(call, kHostLevel, records)) return false;
    return InvokeHost(ctx, Number(call.keyword) - PARENTSTART, records, call.count(), call.result);
}

bool CallHost(Context& ctx, int32_t selector, const HostTexts& texts, ValueCell& result) {
    Records records{};
    for (size_t i = 0; i < texts.size(); ++i) records[i] = {.flags = VF_STRING, .text = texts[i]};
    return InvokeHost(ctx, selector, records, texts.size(), result);
}

}  // namespace tav
