// Calls of extender functions at every level, and calls into the host: its functions and its events go through one
// callback, in the form of an extender's entry at level 4.
#include "host/extender_call.h"

#include "engine/boxes.h"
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

// Copies what the callee answered into the result cell. Gives the code, or kAnswerOutOfMemory when the value cannot
// be kept; an error's text goes to the block instead.
int32_t TakeAnswer(ServiceBlock& block, int32_t code, const ExtenderValue& value) {
    const uint32_t flags = value.flags;
    if ((flags & (VF_VARIANT | VF_OBJECT)) == (VF_VARIANT | VF_OBJECT)) return kAnswerOutOfMemory;
    Context& ctx = *block.context;
    if (code < 0) {
        // A failure's text, of either width; an array is still taken so that it is freed.
        if (flags & (VF_VARIANT | VF_ARRAY)) {
            block.errorText = LoadMyString(Msg::ExtenderUndefinedError);
        } else if ((flags & VF_WIDE) && value.wideText) {
            block.errorText = Truncate(Narrow(CWStr(value.wideText), ctx.options.codePage), kLineSize - 1);
        } else if ((flags & VF_STRING) && value.text) {
            block.errorText = Truncate(CStr(value.text), kLineSize - 1);
        } else {
            block.errorText = LoadMyString(Msg::ExtenderUndefinedError);
        }
        if (!(flags & VF_ARRAY)) return code;
    }
    if (!block.result) return code;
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

ServiceBlock::ServiceBlock(Context& ctx, ValueCell* result)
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

int32_t __stdcall VudazAnswer(int32_t code, uint32_t, ExtenderServices* services, const ExtenderValue* value) {
    return Guarded<int32_t>(kAnswerOutOfMemory, [&]() -> int32_t {
        if (!services || !value) return kAnswerOutOfMemory;
        // What went wrong is in the code answered; the script's error is for the call to set.
        const Restore pending(services->context->error.number);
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

// A callee gets a VARIANT of its own kind, never one of the interpreter's object handles. The texts that the
// argument's type asked for stay, so that a callee that takes text reads an object's text.
bool PlainVariant(Context& ctx, Value& cell) {
    if (cell.Has(VF_OBJECT)) {
        const Value texts = cell;
        cell.flags &= ~kTextForms;  // not freed with the handle
        const bool plain = ComObjectHandleToVariant(ctx, cell);
        cell.flags |= texts.flags & kTextForms;
        cell.text = texts.text;
        cell.wide = texts.wide;
        return plain || !ctx.Failed();
    }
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

int32_t __stdcall VudazAnswerCompat(int32_t code, uint32_t, ExtenderServices* services, const CompatValue* value) {
    return Guarded<int32_t>(kAnswerOutOfMemory, [&]() -> int32_t {
        if (!services || !value) return kAnswerOutOfMemory;
        auto& block = static_cast<ServiceBlock&>(*services);
        const Restore pending(block.context->error.number);
        if (value->flags & VF_ARRAY) {
            if (code < 0) {
                block.errorText = LoadMyString(Msg::ExtenderUndefinedError);
                return code;
            }
            if (!block.result) return code;
            return CompatResultToArray(*block.context, *value, *block.result, block.sentRecords) ? code
                                                                                                 : kAnswerArrayFailed;
        }
        const ExtenderValue widened{.real = value->real,
                                    .integer = value->integer,
                                    .flags = value->flags & (VF_INT | VF_STRING | VF_FLOAT),
                                    .text = value->text};
        return TakeAnswer(block, code, widened);
    });
}

int32_t __stdcall VudazAnswerLevel1(int32_t code, uint32_t reserved, ExtenderServices* services, int32_t type,
                                    int32_t number, const char* text) {
    return Guarded<int32_t>(kAnswerOutOfMemory, [&]() -> int32_t {
        if (!services) return kAnswerOutOfMemory;
        CompatValue value{};
        if (type == 0) {
            value.integer = number;
            value.flags = VF_INT;
        } else if (type == 2) {
            value.real = StringToFloat(*services->context, CStr(text)).value_or(0);
            value.flags = VF_FLOAT;
        } else {
            value.text = text;
            value.flags = VF_STRING;
        }
        return VudazAnswerCompat(code, reserved, services, &value);
    });
}

const char* EntryName(int32_t level) {
    if (level == kLevelStrings) return "_TAVExtender@48";
    if (level >= kLevelCompat && level <= kLevelCurrent) return "_TAVExtender2@40";
    return level == kLevelWide ? "_TAVExtender2W@40" : nullptr;
}

namespace {

// The owner of the boxes that come while an extender is loaded or unloaded.
HWND FocusOwner() { return GetFocus(); }

void EntryMissingBox(Context& ctx, Msg text) {
    MessageBoxOrLog(ctx, FocusOwner(), LoadMyString(text), LoadMyString(Msg::InternalError), MB_SETFOREGROUND);
}

int32_t CallStrings(Context& ctx, ExtenderSlot& slot, FARPROC entry, int32_t selector, Call& call,
                    ServiceBlock& services) {
    std::array<const char*, 5> texts{"", "", "", "", ""};
    for (int n = 1; n <= std::min<int>(call.count(), texts.size()); ++n) {
        if (!RequireString(ctx, call.Arg(n))) return 0;
        texts[n - 1] = TextOf(ctx, call.Arg(n)).c_str();
    }
    auto* strings = reinterpret_cast<StringsEntry*>(reinterpret_cast<void*>(entry));
    return strings(ctx.host.window, ctx.host.module, kInterfaceMagic, selector, VudazAnswerLevel1, &services,
                   &slot.word, texts[0], texts[1], texts[2], texts[3], texts[4]);
}

int32_t CallCompat(Context& ctx, ExtenderSlot& slot, ExtenderEntry* entry, int32_t selector, Call& call,
                   ServiceBlock& services) {
    CompatRecords records{};
    ScopeExit freeArrays([&] { FreeCompatArgArrays(records); });
    if (!ArgsToCompatRecords(ctx, call.Arguments(), records)) return 0;
    services.sentRecords = records;
    CompatValue work{};
    const int32_t answer =
        entry(ctx.host.window, ctx.host.module, kInterfaceMagic, selector,
              reinterpret_cast<ResultCallback*>(VudazAnswerCompat), &services, &slot.word,
              reinterpret_cast<ExtenderValue*>(records.data()), call.count(), reinterpret_cast<ExtenderValue*>(&work));
    CopyBackCompatArrays(ctx, call.Arguments(), records);
    return answer;
}

}  // namespace

bool CallExtenderFunction(Call& call) {
    Context& ctx = call.ctx;
    // Whatever the function shows is modal to the script, as a dialog of its own would be.
    const int32_t comGuard = ComModalGuard(ctx, 0);
    ScopeExit unguard([&] {
        if (comGuard) ComModalGuard(ctx, 1);
    });
    if (IsHostFunction(call.keyword)) {
        constexpr int kHostLevel = 4;
        Records records{};
        if (!MarshalArguments(call, kHostLevel, records)) return false;
        return InvokeHost(ctx, Number(call.keyword) - PARENTSTART, records, call.count(), call.result);
    }
    const size_t row = Number(call.keyword) - ADDONSTART;
    if (Number(call.keyword) < ADDONSTART || row >= ctx.extenderFunctions.size()) {
        return call.Fail(Error::FunctionNotDefined);
    }
    const int32_t id = static_cast<int32_t>(ctx.extenderFunctions[row].code);
    const int32_t selector = id % kSlotCodeStep;
    const int slotIndex = id / kSlotCodeStep - 1;
    if (slotIndex < 0 || slotIndex >= kMaxExtenders || !ctx.extenders->slots[slotIndex].module) {
        return call.Fail(Error::FunctionNotDefined);
    }
    ExtenderSlot& slot = ctx.extenders->slots[slotIndex];
    const FARPROC entry = GetProcAddress(slot.module, EntryName(slot.level));
    if (!entry) {
        EntryMissingBox(ctx, Msg::ExtenderCallEntryMissing);
        return call.Fail(Error::NotAnExtender);
    }
    ++slot.activeCalls;
    ScopeExit done([&] { --slot.activeCalls; });
    ServiceBlock services(ctx, &call.result);
    auto* current = reinterpret_cast<ExtenderEntry*>(reinterpret_cast<void*>(entry));
    int32_t answer;
    if (slot.level == kLevelStrings) {
        answer = CallStrings(ctx, slot, entry, selector, call, services);
    } else if (slot.level <= kLevelCompatLast) {
        answer = CallCompat(ctx, slot, current, selector, call, services);
    } else {
        Records records{};
        if (!MarshalArguments(call, slot.level == kLevelNarrow ? kLevelNarrow : kLevelCurrent, records)) return false;
        ExtenderValue work{};
        answer = current(ctx.host.window, ctx.host.module, kInterfaceMagic, selector, VudazAnswer, &services,
                         &slot.word, records.data(), call.count(), &work);
    }
    if (ctx.Failed()) return false;
    return answer >= 0 || ReportFailure(ctx, answer, services.errorText);
}

bool CallHost(Context& ctx, int32_t selector, const HostTexts& texts, ValueCell& result) {
    Records records{};
    for (size_t i = 0; i < texts.size(); ++i) records[i] = {.flags = VF_STRING, .text = texts[i]};
    return InvokeHost(ctx, selector, records, texts.size(), result);
}

}  // namespace tav
