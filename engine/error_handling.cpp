#include "engine/error_handling.h"

#include "engine/conversions.h"
#include "engine/message_pump.h"
#include "engine/statements.h"
#include "engine/user_functions.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr char kErrorArrayName[] = "tmerrorarray";
constexpr int kErrorArraySize = 12;
constexpr int kReplacementCell = 11;
constexpr int kFirstEventError = 100;
constexpr int kLastMinorError = 2000;
constexpr int kLastModerateError = 3000;

// Bits of a handler function's result
constexpr int32_t kKeepHandler = 1;
constexpr int32_t kNotHandled = 2;

// The variables that mirror the array's first cells; the number has none.
constexpr const char* kErrorVariables[] = {
    nullptr,
    "tmerrorhandlerline",
    "tmerrorhandleroffset",
    "tmerrorhandlerassignment",
    "tmerrorhandlerfile",
    "tmerrortextstring",
    "tmerroradditionalinfo",
    "tmerrorinsegment",
    "tmerrorhandlerlinenumber",
};

enum class Fill { ArrayOnly, WithVariables };

std::string_view AssignTargetName(Context& ctx) {
    const VarRef target = ctx.run.current->assignTarget;
    return target.frame == ctx.frames.current->number ? RowOf(ctx, target).name : "";
}

void BuildErrorArray(Context& ctx, bool cancel, Fill fill) {
    Restore pending(ctx.error.number);
    const ArrayRef array = CreateMyArray(ctx, {kErrorArraySize});
    if (!array || !SetVar(ctx, kErrorArrayName, array)) return;

    const ErrorState& error = ctx.error;
    const Run& run = *ctx.run.current;
    const LineInfo line = run.script.GetScriptLineInfo(run.lineOffset, ctx.run.fileName);
    const bool ownText = IsExtenderError(error.lastError) || IsUserError(error.lastError);
    Value* cell = array->cells;
    SetInt(ctx, *cell++, ownText || IsReported(static_cast<Error>(error.lastError)) ? error.detail : error.lastError);
    SetText(ctx, *cell++, ctx.CurrentLine());
    SetInt(ctx, *cell++, run.lineOffset);
    SetText(ctx, *cell++, AssignTargetName(ctx));
    SetText(ctx, *cell++, line.file);
    SetText(ctx, *cell++, cancel ? "Cancel" : ownText ? error.keptText : LoadMyString(MessageId(error.lastError)));
    SetText(ctx, *cell++, cancel ? "User pressed Cancel" : error.additionalInfo);
    SetText(ctx, *cell++, run.script.IsBody() ? ctx.functions.current->Name() : "");
    SetInt(ctx, *cell++, line.number);
    SetInt(ctx, *cell++, line.relativeLine);
    SetInt(ctx, *cell++, line.fileTag);
    SetInt(ctx, *cell++, 0);
    if (fill == Fill::ArrayOnly) return;
    for (size_t i = 1; i < std::size(kErrorVariables); ++i) SetVarValue(ctx, kErrorVariables[i], array->cells[i]);
}

Handler& HandlerFor(Context& ctx, Error error) {
    return error == Error::Cancel ? ctx.error.handlers.cancel : ctx.error.handlers.error;
}

bool CallErrorHandlerUdf(Context& ctx, Handler& handler) {
    UserFunction* function = IsLetter(handler.function[0]) ? FindUserFunction(ctx, handler.function) : nullptr;
    if (!function || function->parameters.size() != 1) return false;
    ScopedCell argument(ctx);
    if (const VarEntry* array = FindVariable(ctx, kErrorArrayName); array && array->Has(VF_ARRAY)) {
        CopyValue(ctx, *array, argument);
    }
    ScopedCell result(ctx);
    const bool called =
        CallUserFunction(ctx, *function, result, {static_cast<ValueCell*>(&argument), 1}, CallType::ErrorHandler);
    const int32_t bits = called && ConvertToInt(ctx, result, true) ? result.integer : 0;
    if (!(bits & kKeepHandler)) handler.mode = HandlerMode::Off;
    return !ctx.Failed() && !(bits & kNotHandled);
}

// True, with the error cleared, when the handler function has dealt with it.
bool OfferToFunction(Context& ctx) {
    const Error error = ctx.error.number;
    if (error != Error::Cancel) ctx.error.lastError = Number(error);
    BuildErrorArray(ctx, error == Error::Cancel, Fill::ArrayOnly);
    ctx.ClearError();
    if (CallErrorHandlerUdf(ctx, HandlerFor(ctx, error))) return true;
    return ctx.error.number != Error::Exit && ctx.Fail(error);
}

// True, with the error cleared, when the script goes on at the handler's label.
bool OfferToLabel(Context& ctx) {
    const Error error = ctx.error.number;
    const bool cancel = error == Error::Cancel;
    HandlerMode& mode = HandlerFor(ctx, error).mode;
    StructureStack& stack = ctx.structures;
    const int32_t depth = stack.depth;
    const bool inLoop = stack.inLoop;
    if (mode == HandlerMode::Gosub) {
        if (!PushGosub(ctx, cancel ? Error::CancelHandlerTooDeep : Error::ErrorHandlerTooDeep)) return false;
        ctx.debug.handlerGosub = cancel ? HandlerGosub::Cancel : HandlerGosub::Error;
    }
    if (!cancel) ctx.error.lastError = Number(error);
    BuildErrorArray(ctx, cancel, Fill::WithVariables);
    if (!cancel && mode == HandlerMode::Goto && (stack.TopIs(StructKind::If) || stack.TopIs(StructKind::Switch))) {
        stack.Top()->skip = kExecuting;
    }
    if (mode != HandlerMode::JumpAlways) mode = HandlerMode::Off;

    ctx.ClearError();
    if (JumpToLabel(ctx, cancel ? "CANCEL" : "TMERRORHANDLER")) return true;
    PopStructuresTo(ctx, depth);
    stack.inLoop = inLoop;
    return ctx.Fail(error);
}

bool OfferToHandler(Context& ctx) {
    const HandlerMode mode = HandlerFor(ctx, ctx.error.number).mode;
    return mode != HandlerMode::Off && (mode == HandlerMode::Function ? OfferToFunction(ctx) : OfferToLabel(ctx));
}

// True when the script goes on.
bool HandleError(Context& ctx) {
    ErrorState& error = ctx.error;
    if (error.number == Error::Cancel && OfferToHandler(ctx)) return true;
    if (IsControlCode(error.number)) return false;

    if (Number(error.number) >= kFirstEventError && (ctx.host.options & kWantErrors)) {
        NotifyErrorEvent(ctx, ErrorText(error.number));
    }
    const bool arrayBuilt = error.handlers.error.mode != HandlerMode::Off;
    if (OfferToHandler(ctx)) return true;
    if (IsControlCode(error.number)) return false;

    const int number = Number(error.number);
    const Severity severity = number <= kLastMinorError      ? Severity::Minor
                              : number <= kLastModerateError ? Severity::Moderate
                                                             : Severity::Severe;
    if (severity == Severity::Minor && ctx.options.errorMode == ErrorMode::Off && !arrayBuilt) {
        error.lastError = number;
        BuildErrorArray(ctx, false, Fill::WithVariables);
    }
    const bool goOn = ShowRuntimeError(ctx, ctx.CurrentLine(), error.number, severity);
    error.additionalInfo.clear();
    return goOn;
}

// False when the user has cancelled in the debugger.
bool WatchStatement(Context& ctx) {
    DebugState& debug = ctx.debug;
    if (debug.IsTracing() && !ctx.structures.IsSkipping()) {
        TraceStatement(ctx, TraceEvent::BeforeStatement);
        debug.traceStatementText = ctx.CurrentLine();
    }
    // The box is left out for a statement of a skipped block, which is known only from the stack at this point.
    debug.skipping = ctx.structures.IsSkipping();
    const bool goOn = debug.debugMode == 0 || DebugStep(ctx, ctx.CurrentLine());
    debug.lastStatementText = debug.debugMode != 0 ? ctx.CurrentLine() : CStr();
    SetInt(ctx, debug.lastValue, 0);
    return goOn;
}

void WatchRunEnd(Context& ctx) {
    DebugState& debug = ctx.debug;
    if (debug.traceMode != TraceMode::Off && !debug.traceFileName.empty()) TraceRunEnd(ctx);
    if (debug.debugMode != 0 && (!IsControlCode(ctx.error.number) || IsReported(ctx.error.number))) {
        ShowEndOfJob(ctx, true);
    }
    SetInt(ctx, debug.lastValue, 0);
}

// Everything that a statement without an error, and without anyone watching, does not need.
[[gnu::noinline]] Outcome Conclude(Context& ctx, Outcome outcome, const Value& value) {
    DebugState& debug = ctx.debug;
    ErrorState& error = ctx.error;
    if (debug.IsWatching()) {
        Restore pending(error.number);
        ReadValue(ctx, value, debug.lastValue);
    }
    debug.lastStatementError = error.number == Error::Handled ? std::exchange(error.detail, 0) : Number(error.number);
    if (ctx.Failed()) {
        // The handler function's own statements must not be mistaken for this one.
        const int32_t statementError = debug.lastStatementError;
        const bool goOn = std::exchange(error.goOn, false) || error.number == Error::Handled || HandleError(ctx);
        debug.lastStatementError = statementError;
        if (goOn) ctx.ClearError();
        outcome = goOn ? Outcome::GoOn : Outcome::Stopped;
    }
    if (outcome != Outcome::GoOn && debug.IsWatching()) WatchRunEnd(ctx);
    return outcome;
}

}  // namespace

Outcome ProcessStatement(Context& ctx, ValueCell& result) {
    DebugState& debug = ctx.debug;
    if (debug.IsWatching() && !WatchStatement(ctx)) return Outcome::Stopped;
    debug.kind = StatementKind::Value;
    debug.skipping = false;
    ctx.error.goOn = false;
    ctx.ClearError();

    ScopedCell value(ctx);
    Outcome outcome = Outcome::Stopped;
    if (ctx.tokens.line->tooLong) {
        ctx.Fail(Error::LineTooLong);
    } else {
        outcome = ExecuteStatement(ctx, value);
    }
    if (ctx.Failed() || debug.IsWatching()) outcome = Conclude(ctx, outcome, value);
    if (outcome == Outcome::Returned) {
        FreeValue(ctx, result);
        result = value;
        InitValue(value);
    }
    return outcome;
}

// An error that the handler function settles here is done with: the statement counts as done, and the host hears
// nothing of it. One that it declines goes on to the statement's own handling, which tells the host first.
bool AskHandlerForValue(Context& ctx, ValueCell& value) {
    const Error error = ctx.error.number;
    if (IsControlCode(error) && error != Error::Cancel) return false;
    if (HandlerFor(ctx, error).mode != HandlerMode::Function || !OfferToFunction(ctx)) return false;

    const VarEntry* array = FindVariable(ctx, kErrorArrayName);
    const Value* cell = array && array->Has(VF_ARRAY) ? ArrayCell(*array->block, {kReplacementCell}) : nullptr;
    value.ForgetOrigin();
    SetInt(ctx, value, 0);
    const bool emptyText = cell && !cell->Has(kValueForms & ~kTextForms) && TextOf(ctx, *cell).empty() &&
                           TextOf<wchar_t>(ctx, *cell).empty();
    return !cell || emptyText || CopyValue(ctx, *cell, value);
}

void NotifyErrorEvent(Context& ctx, CStr errorText) {
    if (!(ctx.host.options & kWantErrors)) return;
    const auto [script, offset] = ctx.Location();
    const std::string file(Truncate(ctx.run.fileName, MAX_PATH));
    Restore pending(ctx.error.number);
    ScopedCell ignored(ctx);
    CallHost(ctx, kEventError,
             {file.c_str(), NumberSlot(script ? script->bodyStart() + offset : 0), errorText.c_str(), "", ""}, ignored);
}

void ShowEndOfJob(Context& ctx, bool stoppedByStatement) {
    if (ctx.functions.current) return;
    if (stoppedByStatement) ctx.debug.lastStatementError += DebugState::kTerminal;
    Restore skipping(ctx.debug.skipping, false);
    DebugStep(ctx, ";;;" + LoadMyString(Msg::EndOfJob) + ";;;");
}

bool IsExtenderError(int32_t number) {
    using enum Error;
    return number == Number(ExtenderMinor) || number == Number(ExtenderModerate) || number == Number(ExtenderSevere) ||
           number == Number(ExtenderReported);
}

bool IsUserError(int32_t number) {
    using enum Error;
    return number == Number(UserMinor) || number == Number(UserModerate) || number == Number(UserSevere) ||
           number == Number(UserReported);
}

}  // namespace tav
