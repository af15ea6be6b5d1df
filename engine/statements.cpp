#include "engine/statements.h"

#include "engine/conversions.h"
#include "engine/evaluator.h"
#include "engine/loops.h"
#include "engine/message_pump.h"
#include "engine/multiline.h"

namespace tav {
namespace {

Outcome GoOnIf(bool ok) { return ok ? Outcome::GoOn : Outcome::Stopped; }

Outcome Stop(Context& ctx, Error error) { return GoOnIf(ctx.Fail(error)); }

void Describe(Context& ctx, StatementKind kind, bool condition) {
    ctx.debug.kind = kind;
    ctx.debug.condition = condition;
}

bool AtLineEnd(const Context& ctx) {
    const char next = PeekCharacter(ctx);
    return next == 0 || next == ';';
}

// A float that is too large for an integer is true.
std::optional<bool> Truth(Context& ctx, Value& value) {
    if (value.Has(VF_INT) || ConvertToInt(ctx, value, true)) return value.integer != 0;
    if (value.Has(VF_FLOAT)) return true;
    ctx.Fail(Error::NotConvertibleToNumber);
    return std::nullopt;
}

// ---- if

std::optional<bool> EvalIfCondition(Context& ctx, ValueCell& value) {
    if (!EvalNext(ctx, value)) return std::nullopt;
    if (ctx.token().type == TC_END || ctx.token().code == Keyword::Then) return Truth(ctx, value);
    FailWithHint(ctx, Error::ThenExpected, Msg::HintConditionEnd);
    return std::nullopt;
}

bool SkipToThen(Context& ctx) {
    for (;;) {
        if (!get_token(ctx)) {
            ctx.ClearError();
            ctx.tokens.prog = std::max(ctx.tokens.prog, ctx.token().start + 1);
        } else if (ctx.token().type == TC_END || ctx.token().code == Keyword::Then) {
            return true;
        } else if (ctx.token().type == TC_MULTILINE && !ReadMultilineString(ctx, nullptr)) {
            return false;
        }
    }
}

// The statement behind `then` or `else` on the same line.
Outcome RunSingleLine(Context& ctx, Keyword word, ValueCell& result) {
    StructureStack& stack = ctx.structures;
    const bool skipping = stack.IsSkipping();
    if (stack.ifResult == IfResult::None && !skipping) return Stop(ctx, Error::ThenWithoutIf);
    const bool runs = !skipping && (stack.ifResult == IfResult::True) == (word == Keyword::Then);
    Restore singleLine(stack.singleLineWord, word);
    Describe(ctx, StatementKind::SingleLine, runs);
    if (!runs) return GoOnIf(SkipMultilineStrings(ctx));
    SetInt(ctx, result, 0);
    return CheckStack(ctx) ? ExecuteStatement(ctx, result) : Outcome::Stopped;
}

Outcome ExecuteThen(Context& ctx, ValueCell& result) {
    if (!AtLineEnd(ctx)) return RunSingleLine(ctx, Keyword::Then, result);
    StructureStack& stack = ctx.structures;
    const IfResult outcome = std::exchange(stack.ifResult, IfResult::None);
    if (outcome == IfResult::None && !stack.IsSkipping()) return Stop(ctx, Error::ThenWithoutIf);
    Describe(ctx, StatementKind::IfBlock, outcome == IfResult::True);
    const SkipState skip = stack.IsSkipping() ? kSkipToEnd : outcome == IfResult::True ? kExecuting : kSearching;
    return GoOnIf(PushStructure(ctx, StructKind::If, skip));
}

Outcome ExecuteIf(Context& ctx, ValueCell& result) {
    StructureStack& stack = ctx.structures;
    stack.ifResult = IfResult::None;
    std::optional<bool> truth = false;
    if (stack.IsSkipping() ? !SkipToThen(ctx) : !(truth = EvalIfCondition(ctx, result))) return Outcome::Stopped;
    stack.ifResult = *truth ? IfResult::True : IfResult::False;
    return ExecuteThen(ctx, result);
}

Outcome ExecuteElse(Context& ctx, ValueCell& result) {
    if (!AtLineEnd(ctx)) return RunSingleLine(ctx, Keyword::Else, result);
    ctx.structures.ifResult = IfResult::None;
    StructFrame* block = ctx.structures.Top();
    if (!block) return Stop(ctx, Error::NoOpenStructure);
    if (block->kind != StructKind::If) return Stop(ctx, Error::ElseWithoutIf);
    block->kind = StructKind::Else;
    const bool undecided = block->skip == kExecuting || block->skip == kSearching;
    if (undecided) block->skip ^= kSearching;
    Describe(ctx, undecided ? StatementKind::Else : StatementKind::Skipped, block->skip == kExecuting);
    return Outcome::GoOn;
}

bool ExecuteElseIf(Context& ctx, ValueCell& result) {
    if (!ctx.structures.TopIs(StructKind::If)) return ctx.Fail(Error::ElseIfWithoutIf);
    StructFrame& block = *ctx.structures.Top();
    if (block.skip != kSearching) {
        if (block.skip == kExecuting) block.skip = kSkipToEnd;
        Describe(ctx, StatementKind::Skipped, false);
        return SkipMultilineStrings(ctx);
    }
    const auto truth = EvalIfCondition(ctx, result);
    if (!truth) return false;
    if (!AtLineEnd(ctx)) return ctx.Fail(Error::ExpressionContinues);
    if (*truth) block.skip = kExecuting;
    Describe(ctx, StatementKind::ElseIf, *truth);
    return true;
}

// ---- switch and while

bool EvalSwitchValue(Context& ctx, ValueCell& value) {
    return EvalNext(ctx, value) && ExpectEnd(ctx) &&
           (ConvertToInt(ctx, value, false) || ctx.Fail(Error::SwitchNeedsInteger));
}

bool ExecuteSwitch(Context& ctx, ValueCell& result) {
    if (ctx.structures.IsSkipping()) return PushLoop(ctx, StructKind::Switch, kSkipToEnd);
    StructFrame* frame = EvalSwitchValue(ctx, result) ? PushLoop(ctx, StructKind::Switch, kSearching) : nullptr;
    if (frame) frame->switchValue = result.integer;
    ctx.debug.kind = StatementKind::Switch;
    return frame;
}

bool ExecuteCase(Context& ctx, ValueCell& result) {
    if (!ctx.structures.TopIs(StructKind::Switch)) return ctx.Fail(Error::CaseWithoutSwitch);
    StructFrame& frame = *ctx.structures.Top();
    bool matches = false;
    if (frame.skip == kSearching || frame.skip == kContinuing) {
        if (!EvalSwitchValue(ctx, result)) return false;
        matches = result.integer == frame.switchValue;
        if (matches) frame.skip = kExecuting;
    }
    Describe(ctx, StatementKind::Case, matches);
    return true;
}

bool ExecuteWhile(Context& ctx, ValueCell& result) {
    Describe(ctx, StatementKind::While, false);
    if (ctx.structures.IsSkipping()) return PushLoop(ctx, StructKind::While, kSkipToEnd);
    const auto truth = EvalNext(ctx, result) && ExpectEnd(ctx) ? Truth(ctx, result) : std::nullopt;
    StructFrame* loop = truth ? PushLoop(ctx, StructKind::While, *truth ? kExecuting : kSearching) : nullptr;
    if (!loop) return false;
    loop->position = ctx.run.current->lineOffset;
    Describe(ctx, StatementKind::While, *truth);
    return true;
}

bool LeavePass(Context& ctx, SkipState how) {
    StructureStack& stack = ctx.structures;
    const bool breaks = how == kBreaking;
    if (!stack.inLoop || stack.depth == 0)
        return ctx.Fail(breaks ? Error::BreakOutsideLoop : Error::ContinueOutsideLoop);
    Describe(ctx, breaks ? StatementKind::Break : StatementKind::Continue, !stack.IsSkipping());
    if (!stack.IsSkipping()) stack.Top()->skip = how;
    return true;
}

// ---- the ends of structures

bool Closes(StructKind opening, StructKind open) {
    return opening == open || (opening == StructKind::If && open == StructKind::Else) ||
           (opening == StructKind::For && open == StructKind::ForEach);
}

bool EndStructure(Context& ctx, StructKind opening) {
    StructureStack& stack = ctx.structures;
    ctx.debug.kind = StatementKind::BlockEnd;
    StructFrame* frame = stack.Top();
    if (!frame) return ctx.Fail(Error::NoOpenStructure);
    if (!Closes(opening, frame->kind)) return ctx.Fail(Error::EndMismatch);

    if (opening == StructKind::If) {
        // A break or continue travels outwards to its loop.
        const uint8_t request = frame->skip & (kBreaking | kContinuing);
        --stack.depth;
        if (request && !stack.Top()) return ctx.Fail(Error::BreakWithoutStructure);
        if (request) stack.Top()->skip |= request;
        return true;
    }
    if (opening != StructKind::Switch && (frame->skip & ~kContinuing) == kExecuting) {
        ctx.run.current->cursor = frame->position;
        frame->skip = kExecuting;
        if (opening == StructKind::For) return true;  // a `while` line opens its structure anew
    }
    if (frame->kind == StructKind::ForEach && (frame->skip & kBreaking)) ObjectForEachReset(ctx);
    CloseLoop(ctx);
    return true;
}

bool ExecuteEnd(Context& ctx) {
    if (!get_token(ctx)) return false;
    switch (ctx.token().code) {
        case Keyword::If: return EndStructure(ctx, StructKind::If);
        case Keyword::While: return EndStructure(ctx, StructKind::While);
        case Keyword::For: return EndStructure(ctx, StructKind::For);
        case Keyword::Switch:
        case Keyword::Select: return EndStructure(ctx, StructKind::Switch);
        default: return ctx.Fail(Error::BadEndWord);
    }
}

// ---- jumps

// Null on failure: LabelExpected for something that is no name, MissingItem for nothing.
const std::string* ReadLabel(Context& ctx) {
    const char* at = SkipBlanks(ctx.tokens.prog);
    if (*at != 0 && *at != ';' && !IsNameCharacter(*at) && !IsLeadByte(*at)) {
        ctx.Fail(Error::LabelExpected);
        return nullptr;
    }
    if (!get_string_token(ctx)) return nullptr;
    if (ctx.token().type == TC_STRING) return &ctx.token().text;
    ctx.Fail(Error::MissingItem);
    return nullptr;
}

bool ExecuteGosub(Context& ctx) {
    StructureStack& stack = ctx.structures;
    Describe(ctx, StatementKind::GosubOrReturn, true);
    if (stack.IsSkipping()) return true;
    const std::string* label = ReadLabel(ctx);
    if (!label || !get_token(ctx) || !ExpectEnd(ctx) || !PushGosub(ctx, Error::NestingTooComplex)) return false;
    if (JumpToLabel(ctx, *label)) return true;
    CloseLoop(ctx);
    return false;
}

bool InForEach(Context& ctx) {
    const auto open = ctx.structures.Open();
    for (auto frame = open.rbegin(); frame != open.rend() && frame->kind != StructKind::Function; ++frame) {
        if (frame->kind == StructKind::ForEach) return true;
    }
    return false;
}

bool ExecuteGoto(Context& ctx) {
    if (InForEach(ctx)) return ctx.Fail(Error::GotoInForEach);
    const std::string* label = ReadLabel(ctx);
    return label && JumpToLabel(ctx, *label);
}

Outcome ExecuteReturn(Context& ctx, ValueCell& result) {
    StructureStack& stack = ctx.structures;
    if (stack.IsSkipping()) {
        ctx.debug.kind = StatementKind::Skipped;
        return GoOnIf(SkipMultilineStrings(ctx));
    }
    const bool hasValue = !AtLineEnd(ctx);
    if (hasValue && !(EvalNext(ctx, result) && ExpectEnd(ctx))) return Outcome::Stopped;
    Describe(ctx, StatementKind::GosubOrReturn, false);
    for (int32_t i = stack.depth - 1; i >= 0; --i) {
        const StructFrame& frame = stack.frames[i];
        if (frame.kind == StructKind::Call || frame.kind == StructKind::Function) {
            PopStructuresTo(ctx, i);
            break;
        }
        if (frame.kind != StructKind::Gosub) continue;
        if (hasValue) return Stop(ctx, Error::ReturnValueAfterGosub);
        ctx.run.current->cursor = frame.position;
        stack.inLoop = frame.savedInLoop;
        stack.ifResult = frame.savedIfResult;
        PopStructuresTo(ctx, i);
        return Outcome::GoOn;
    }
    return Outcome::Returned;
}

// ---- commands

// The user may let the script go on after an error in the statement.
Outcome ExecuteExecute(Context& ctx, ValueCell& result) {
    if (PeekCharacter(ctx) == ';') return Outcome::GoOn;
    if (!CheckStack(ctx)) return Outcome::Stopped;
    Outcome outcome;
    {
        Restore inExecute(ctx.structures.inExecute, true);
        outcome = ExecuteStatement(ctx, result);
    }
    const Error error = ctx.error.number;
    if (!ctx.Failed() || (IsControlCode(error) && (!IsReported(error) || error == Error::ExtenderReported)))
        return outcome;
    if (!ShowExecuteBox(ctx, LoadMyString(error))) {
        ctx.error.detail = kNoDetail;
        return Stop(ctx, Error::Reported);
    }
    ctx.ClearError();
    return Outcome::GoOn;
}

Outcome ExecuteCommand(Context& ctx, Keyword word, ValueCell& result) {
    switch (word) {
        case Keyword::Execute: return ExecuteExecute(ctx, result);
        case Keyword::Exit: return Stop(ctx, Error::Exit);
        case Keyword::Goto: ctx.structures.ifResult = IfResult::None; return GoOnIf(ExecuteGoto(ctx));
        case Keyword::Yield: PumpMessages(ctx); return GoOnIf(!ctx.Failed());
        case Keyword::Beep:
            MessageBeep(UINT_MAX);
            MessageBeep(MB_OK);
            return Outcome::GoOn;
        default:
            if (!IsHostFunction(word)) return Stop(ctx, Error::UnknownStatement);
            ctx.run.pumpDue = true;
            CallHost(ctx, Number(word) - PARENTSTART, kNoHostTexts, result);
            return GoOnIf(!ctx.Failed());
    }
}

Outcome ExecuteStructureWord(Context& ctx, Keyword word, ValueCell& result) {
    // These four still need the outcome of the last `if`.
    switch (word) {
        case Keyword::If: return ExecuteIf(ctx, result);
        case Keyword::Then: return ExecuteThen(ctx, result);
        case Keyword::Else: return ExecuteElse(ctx, result);
        case Keyword::Gosub: return GoOnIf(ExecuteGosub(ctx));
        default: ctx.structures.ifResult = IfResult::None;
    }
    switch (word) {
        case Keyword::ElseIf: return GoOnIf(ExecuteElseIf(ctx, result));
        case Keyword::Switch:
        case Keyword::Select: return GoOnIf(ExecuteSwitch(ctx, result));
        case Keyword::Case: return GoOnIf(ExecuteCase(ctx, result));
        case Keyword::While: return GoOnIf(ExecuteWhile(ctx, result));
        case Keyword::For: return GoOnIf(ExecuteFor(ctx, result));
        case Keyword::To: return GoOnIf(ExecuteTo(ctx, result));
        case Keyword::ForEach: return GoOnIf(ExecuteForEach(ctx, result));
        case Keyword::Break: return GoOnIf(LeavePass(ctx, kBreaking));
        case Keyword::Continue: return GoOnIf(LeavePass(ctx, kContinuing));
        case Keyword::EndIf: return GoOnIf(EndStructure(ctx, StructKind::If));
        case Keyword::EndSwitch:
        case Keyword::EndSelect: return GoOnIf(EndStructure(ctx, StructKind::Switch));
        case Keyword::EndWhile: return GoOnIf(EndStructure(ctx, StructKind::While));
        case Keyword::Next:
        case Keyword::EndFor: return GoOnIf(EndStructure(ctx, StructKind::For));
        case Keyword::End: return GoOnIf(ExecuteEnd(ctx));
        case Keyword::Return: return ExecuteReturn(ctx, result);
        default: return Stop(ctx, Error::UnknownStatement);
    }
}

Outcome PassOver(Context& ctx) {
    ctx.ClearError();
    ctx.debug.kind = StatementKind::Skipped;
    putback(ctx);
    return GoOnIf(SkipMultilineStrings(ctx));
}

}  // namespace

Outcome ExecuteStatement(Context& ctx, ValueCell& result) {
    const bool skipping = ctx.debug.skipping = ctx.structures.IsSkipping();
    bool read = get_token(ctx);
    const bool viaPointer = read && ctx.token().code == Keyword::Times;
    if (viaPointer) read = ScanToken(ctx, NameMode::Probe);
    const Token& first = ctx.token();
    ctx.run.objectViaPointer = viaPointer && first.code == Keyword::OleObject;

    if (read && first.kind == KW_STATEMENT) return ExecuteStructureWord(ctx, first.code, result);
    if (skipping) return PassOver(ctx);
    if (!read) return Outcome::Stopped;
    if (first.type == TC_END) return Stop(ctx, Error::MissingItem);
    if (first.kind == KW_COMMAND) return ExecuteCommand(ctx, first.code, result);

    const bool done = ProcessAssignment(ctx, result, viaPointer);
    ctx.debug.kind = ctx.structures.singleLineWord == Keyword::None ? StatementKind::Value : StatementKind::SingleLine;
    ctx.debug.condition = true;
    ctx.debug.skipping = false;
    const bool subscript = ctx.token().code == Keyword::OpenBracket;
    return GoOnIf(done && ExpectEnd(ctx, subscript ? Msg::HintSubscriptOnScalar : Msg::HintExtraCharacters));
}

bool JumpToLabel(Context& ctx, std::string_view label) {
    Run& run = *ctx.run.current;
    if (!run.script.IsReadable()) return ctx.Fail(Error::LabelSearchFailed);
    const auto target = run.script.FindLabel(label.substr(0, 256));
    if (target) run.cursor = *target;
    return target || ctx.Fail(Error::LabelNotFound);
}

bool PushGosub(Context& ctx, Error tooDeep) {
    StructFrame* frame = PushStructure(ctx, StructKind::Gosub, kExecuting, tooDeep);
    if (!frame) return false;
    frame->position = ctx.run.current->cursor;
    frame->savedIfResult = std::exchange(ctx.structures.ifResult, IfResult::None);
    ctx.structures.inLoop = false;
    ctx.debug.handlerGosub = HandlerGosub::None;
    Describe(ctx, StatementKind::GosubOrReturn, true);
    return true;
}

bool ShowExecuteBox(Context& ctx, std::string_view errorText) {
    if (ctx.options.executeBox == ExecuteBox::None) return true;
    const UserInputAllowed input(ctx);
    PlayEventSound(ctx, "SystemHand");
    const UINT buttons = ctx.options.executeBox == ExecuteBox::Ok ? MB_OK : MB_OKCANCEL;
    return MessageBoxOrLog(ctx, ctx.host.window, ctx.CurrentLine(), "EXECUTE::" + std::string(errorText),
                           buttons | MB_ICONEXCLAMATION | MB_SETFOREGROUND) != IDCANCEL;
}

}  // namespace tav
