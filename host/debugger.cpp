// The single-step box DEBUG, shown before each statement while the debug mode is on, and the texts that it and
// the trace show for the statement that has just run.
#include "host/debugger.h"

#include "base/win32.h"
#include "engine/boxes.h"
#include "engine/conversions.h"
#include "engine/error_handling.h"
#include "engine/message_pump.h"
#include "engine/user_functions.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr size_t kLongestValueText = 1281;

enum Control : int {
    kNext = IDOK,
    kCancel = IDCANCEL,
    kRun = 3,
    kShowVar = 4,
    kLastStatement = 10,
    kResult = 11,
    kError = 12,
    kNextText = 13,
    kVariableField = 14,
    kNextLabel = 201,
};

struct KindTexts {
    Msg whenTrue;
    Msg whenFalse;
    bool withValue;
};

// By StatementKind.
constexpr KindTexts kKindTexts[] = {
    {Msg::StepValue, Msg::StepValue, true},
    {Msg::StepTrue, Msg::StepFalse, true},
    {Msg::StepSkipped, Msg::StepSkipped, false},
    {Msg::StepWhileTrue, Msg::StepWhileFalse, false},
    {Msg::StepEnd, Msg::StepEnd, false},
    {Msg::StepSwitch, Msg::StepSwitch, true},
    {Msg::StepBreaking, Msg::StepBreakIgnored, false},
    {Msg::StepContinuing, Msg::StepContinueIgnored, false},
    {Msg::StepForTrue, Msg::StepForFalse, true},
    {Msg::StepGosub, Msg::StepReturnValue, false},
    {Msg::StepIfTrue, Msg::StepIfFalse, false},
    {Msg::StepElseTrue, Msg::StepElseFalse, false},
    {Msg::StepCaseTrue, Msg::StepCaseFalse, true},
    {Msg::StepCallingUdf, Msg::StepReturningFromUdf, false},
    {Msg::StepCallingScript, Msg::StepReturningFromScript, false},
    {Msg::StepElseIfTrue, Msg::StepElseIfFalse, false},
};

bool HasOwnNumber(int32_t number) {
    return IsExtenderError(number) || IsUserError(number) || number == Number(Error::FunctionReported);
}

}  // namespace

std::string ValueTypeText(const Value& value) {
    if (value.flags == 0) return "UNDEFINED";
    if (value.flags == VF_UNSET) return "UNINITIALIZED";
    std::string text;
    const auto add = [&text](std::string_view part) { text.append(text.empty() ? "" : "/").append(part); };
    const bool integer = value.Has(VF_INT);
    if (integer && !value.Has(VF_FILE_HANDLE | VF_BINARY_HANDLE)) add("INT");
    if (value.Has(VF_STRING)) add("STRING");
    if (integer && value.Has(VF_FILE_HANDLE)) add("FILE");
    if (value.Has(VF_FLOAT)) add("FLOAT");
    if (integer && value.Has(VF_BINARY_HANDLE)) add("BINBUF");
    if (value.Has(VF_ARRAY)) add("ARRAY");
    if (value.Has(VF_VARIANT)) add(value.Has(VF_OBJECT) ? "COMOBJ" : "VARIANT_" + ComVariantTypeName(value.variant.vt));
    if (value.Has(VF_WIDE)) add("UNICODE");
    if (value.Has(VF_TEMP)) add("COMTEMP");
    return text.empty() ? "UNKNOWN" : text;
}

std::string DebugValueText(Context& ctx, const Value& value) {
    if (value.Has(VF_ARRAY)) return "<array>";
    Restore pending(ctx.error.number, Error::None);
    ScopedCell copy(ctx);
    std::string text;
    if (CopyValue(ctx, value, copy) && ConvertToString(ctx, copy)) text = TextOf(ctx, copy);
    if (value.Has(kTextForms)) text = '"' + text + '"';
    return std::string(Truncate(text, kLongestValueText));
}

std::string StatementResultText(Context& ctx, bool traceForm) {
    const DebugState& debug = ctx.debug;
    const auto kind = static_cast<size_t>(debug.kind);
    if (kind >= std::size(kKindTexts)) return {};
    const KindTexts& texts = kKindTexts[kind];
    std::string text = LoadMyString(debug.condition ? texts.whenTrue : texts.whenFalse);
    const bool returning = debug.kind == StatementKind::GosubOrReturn && !debug.condition;
    if (debug.kind == StatementKind::Value || returning) {
        if (traceForm)
            return text + ' ' + ValueTypeText(debug.lastValue) + " => " + DebugValueText(ctx, debug.lastValue);
        return text + "=> " + DebugValueText(ctx, debug.lastValue);
    }
    if (debug.kind == StatementKind::GosubOrReturn && debug.handlerGosub != HandlerGosub::None) {
        return text + ' ' +
               LoadMyString(debug.handlerGosub == HandlerGosub::Cancel ? Msg::CancelHandler : Msg::ErrorHandler);
    }
    if (traceForm && debug.kind == StatementKind::FunctionCall) {
        const std::string name(ctx.functions.current ? ctx.functions.current->Name() : "");
        return Format("%s (%s)", text.c_str(), name.c_str());
    }
    if (traceForm && debug.kind == StatementKind::ScriptCall) {
        return Format("%s (%s)", text.c_str(), ctx.run.fileName.c_str());
    }
    if (texts.withValue && (debug.condition || debug.kind != StatementKind::SingleLine)) {
        text += DebugValueText(ctx, debug.lastValue);
    }
    return text;
}

std::string StatementErrorText(Context& ctx, bool withText) {
    const int32_t word = ctx.debug.lastStatementError;
    const int32_t terminal = DebugState::kTerminal;
    if (word == 0 || word == terminal || word == terminal + Number(Error::Exit)) return {};
    const bool suppressed = word < terminal + 1;
    int32_t number = word >= terminal ? word - terminal : word;
    const int32_t detail = ctx.error.detail ? ctx.error.detail : number;
    Msg label = suppressed ? Msg::ErrorSuppressed : Msg::TerminalError;
    std::string text;
    if (IsExtenderError(number)) {
        label = suppressed ? Msg::ExtenderErrorSuppressed : Msg::TerminalExtenderError;
        text = ctx.error.keptText;
    } else if (IsUserError(number)) {
        label = suppressed ? Msg::UserErrorSuppressed : Msg::TerminalUserError;
        text = ctx.error.keptText;
    } else if (number == Number(Error::FunctionReported)) {
        label = suppressed ? Msg::UdfErrorSuppressed : Msg::TerminalUdfError;
    }
    if (HasOwnNumber(number) || number == Number(Error::Reported)) number = detail;
    if (text.empty()) text = LoadMyString(MessageId(static_cast<uint32_t>(number)));
    std::string line = LoadMyString(label) + std::to_string(number);
    if (withText && !text.empty()) line += " (" + text + ")";
    return line;
}

bool DebugStep(Context& ctx, std::string_view nextStatement) {
    DebugState& debug = ctx.debug;
    if (debug.skipping && debug.debugMode != -1) return true;
    DebuggerState& state = *ctx.debugger;
    state.nextStatement = nextStatement;
    const int32_t inputBlock = AllowUserInput(ctx, true);
    const INT_PTR answer = UiDialogBoxParam<char>(ctx, "DEBUG", ctx.host.window, DebugProc, &ctx);
    if (answer != 0 && inputBlock != -1) AllowUserInput(ctx, inputBlock);
    WaitPumping(ctx, 20);
    PumpMessages(ctx);
    if (ctx.host.currentCursor) SetCursor(ctx.host.currentCursor);
    return answer != 0;
}

namespace {

void SetText(HWND dialog, int control, const std::string& text) { SetDlgItemTextA(dialog, control, text.c_str()); }

void PlaceBox(HWND dialog, const DebuggerState& state) {
    RECT box;
    GetWindowRect(dialog, &box);
    int x, y;
    if (state.boxRectValid) {
        x = state.boxRect.left;
        y = state.boxRect.top;
    } else {
        x = GetSystemMetrics(SM_CXSCREEN) * 95 / 100 - (box.right - box.left);
        y = GetSystemMetrics(SM_CYSCREEN) * 95 / 100 - (box.bottom - box.top);
    }
    SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void OpenBox(HWND dialog, Context& ctx) {
    DebuggerState& state = *ctx.debugger;
    DebugState& debug = ctx.debug;
    SetText(dialog, kNext, LoadMyString(Msg::ButtonNext));
    SetText(dialog, kCancel, LoadMyString(Msg::ButtonCancel));
    SetText(dialog, kRun, LoadMyString(Msg::ButtonRun));
    SetText(dialog, kShowVar, LoadMyString(Msg::ButtonShowVar));
    SetText(dialog, kNextLabel, LoadMyString(Msg::NextStatement));
    PlaceBox(dialog, state);
    if (!state.boxShown) {
        debug.lastStatementText = LoadMyString(Msg::DebugInitialized);
        if (!debug.debugVarText.empty()) SetText(dialog, kVariableField, debug.debugVarText);
        state.boxShown = true;
    }
    SetText(dialog, kLastStatement, debug.lastStatementText);
    SetText(dialog, kResult, StatementResultText(ctx, false));
    const std::string error = StatementErrorText(ctx, false);
    if (!error.empty()) MessageBeep(0);
    SetText(dialog, kError, error);
    SetText(dialog, kNextText, state.nextStatement);
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, dialog);
}

void RememberPlace(HWND dialog, Context& ctx) {
    DebuggerState& state = *ctx.debugger;
    state.boxRectValid = GetWindowRect(dialog, &state.boxRect) != 0;
}

// The name in the field, up to the first "=" or blank outside square brackets.
std::string FieldName(std::string_view field) {
    int depth = 0;
    size_t end = 0;
    for (; end < field.size(); end += CharSize(field, end)) {
        const char c = field[end];
        if (c == '[') ++depth;
        if (c == ']' && depth > 0) --depth;
        if (depth == 0 && (c == '=' || c == ' ')) break;
    }
    return std::string(field.substr(0, end));
}

void ShowVariable(HWND dialog, Context& ctx) {
    char field[300] = "";
    GetDlgItemTextA(dialog, kVariableField, field, sizeof field);
    const std::string name = FieldName(field);
    Restore pending(ctx.error.number, Error::None);
    const std::optional<std::string> value = GetVarText(ctx, name);
    SetText(dialog, kVariableField,
            value ? name + " = \"" + *value + '"' : name + ' ' + LoadMyString(Msg::UnknownVariable));
}

}  // namespace

extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
            Context& ctx = *reinterpret_cast<Context*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            DlgPointRegister(dialog, ctx);
            OpenBox(dialog, ctx);
            return TRUE;
        }
        Context* ctx = reinterpret_cast<Context*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (message != WM_COMMAND || !ctx) return FALSE;
        switch (LOWORD(wParam)) {
            case kRun: ctx->debug.debugMode = 0; [[fallthrough]];
            case kNext:
                RememberPlace(dialog, *ctx);
                EndDialog(dialog, 1);
                return TRUE;
            case kCancel:
                ctx->Fail(Error::Cancel);
                EndDialog(dialog, 0);
                return TRUE;
            case kShowVar:
                RememberPlace(dialog, *ctx);
                ShowVariable(dialog, *ctx);
                return TRUE;
            default: return FALSE;
        }
    });
}

}  // namespace tav
