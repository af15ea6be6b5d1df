#include "engine/runner.h"

#include "engine/error_handling.h"
#include "engine/message_pump.h"
#include "engine/substitution.h"
#include "engine/tokenizer.h"
#include "engine/user_functions.h"

namespace tav {
namespace {

constexpr int kSettleTime = 20;  // milliseconds before and after a run

class LineLoop : Pinned {
public:
    LineLoop(Context& ctx, Script& script, uint32_t start)
        : ctx_(ctx),
          run_(script, ctx.run.current),
          current_(ctx.run.current, &run_),
          tokens_(ctx.tokens),
          depthAtEntry_(ctx.structures.depth) {
        run_.cursor = run_.lineOffset = start;
    }

    Outcome RunToEnd(ValueCell& result) {
        Outcome outcome = Outcome::GoOn;
        try {
            while (outcome == Outcome::GoOn && Fetch()) outcome = Step(result);
            if (outcome == Outcome::GoOn) outcome = Finish();
        } catch (const std::exception& failure) {
            FailFromException(ctx_, failure, Error::OutOfStringMemory);
            outcome = Fatal();
        }
        ctx_.run.lastRunError = ctx_.error.number;
        ctx_.run.lastOutcome = outcome;
        ctx_.run.lastOffset = run_.lineOffset;
        return outcome;
    }

private:
    bool Fetch() {
        Line* previous = run_.script.KeepsLines() ? line_ : nullptr;
        ctx_.tokens = {};
        if (previous && previous->following && previous->followingAt == run_.cursor) {
            line_ = previous->following;
        } else {
            line_ = run_.script.GetScriptLine(run_.cursor, scratch_);
            if (!line_) return false;
            if (previous) {
                previous->following = line_;
                previous->followingAt = run_.cursor;
            }
        }
        run_.lineOffset = line_->offset;
        run_.cursor = line_->nextOffset;
        run_.assignTarget = {};
        run_.continuations.clear();
        StartLine(ctx_, *line_, line_->text.c_str());
        return true;
    }

    Outcome Step(ValueCell& result) {
        switch (line_->kind) {
            case Line::Kind::Nothing: return Outcome::GoOn;
            case Line::Kind::Define: return definition_.Open(ctx_, *line_) ? Outcome::GoOn : Fatal();
            case Line::Kind::End: return definition_.Close(ctx_, *line_) ? Outcome::GoOn : Fatal();
            case Line::Kind::Statement: break;
        }
        if (definition_.IsOpen()) {
            if (!line_->tooLong) return Outcome::GoOn;
            ctx_.Fail(Error::LineTooLong);
            return Fatal();
        }
        Line* line = line_->needsSubstitution && !line_->tooLong ? Substitute() : line_;
        if (!line) return Fatal();
        const char* statement = line->Statement();
        if (!*statement && line->text.starts_with(':') && !line->tooLong) return Outcome::GoOn;
        StartLine(ctx_, *line, statement);
        return Execute(result);
    }

    Line* Substitute() {
        substituted_ = std::make_unique<Line>();
        if (SubstituteLine(ctx_, *line_, *substituted_, true)) return substituted_.get();
        if (!ctx_.structures.IsSkipping()) return nullptr;
        ctx_.ClearError();
        return line_;
    }

    Outcome Execute(ValueCell& result) {
        if ((ctx_.options.echoLines || (ctx_.host.options & kWantStatements)) && !Announce()) return Outcome::Stopped;
        const Outcome outcome = ProcessStatement(ctx_, result);
        if (outcome != Outcome::GoOn) return outcome;

        RunState& state = ctx_.run;
        if (state.pumpDue || GetTickCount() != state.lastPumpTick || ctx_.debug.IsWatching() ||
            (ctx_.host.options & (kWantBreakChecks | kWantStatements))) {
            PumpBetweenStatements();
        }
        return state.abortFlag ? Abort() : Outcome::GoOn;
    }

    // False when the host's debugger has stopped the script.
    bool Announce() {
        if (ctx_.options.echoLines && !ctx_.options.errorLogMode) {
            OutputDebugStringA((">>>>>" + ctx_.tokens.line->text + "<<<<<\r\n").c_str());
        }
        if (!(ctx_.host.options & kWantStatements)) return true;
        const StructFrame* top = ctx_.structures.Top();
        NotifyHost(ctx_, kEventStep,
                   {run_.script.IsBody() ? "3" : "2", NumberSlot(PointerToInt(run_.script.handle())),
                    NumberSlot(run_.script.bodyStart() + run_.lineOffset),
                    NumberSlot(ctx_.frames.current->lastAssignedRow), NumberSlot(top ? top->skip : 0)});
        return ctx_.error.number != Error::Stopped;
    }

    void PumpBetweenStatements() {
        ctx_.options.quickPump ? PumpMessagesQuick(ctx_) : PumpMessages(ctx_);
        ctx_.ClearError();  // of a callback, which has shown it
    }

    Outcome Abort() {
        RunState& state = ctx_.run;
        if (state.reportAbort && state.abortBox && !(ctx_.options.termination & Options::kNoTerminationBox)) {
            state.reportAbort = false;
            ShowRuntimeError(ctx_, ctx_.CurrentLine(), Error::TerminatedByUser, Severity::Severe);
        }
        return Outcome::Stopped;
    }

    // An error of the loop itself passes by the script's handlers.
    Outcome Fatal() {
        ShowRuntimeError(ctx_, ctx_.CurrentLine(), ctx_.error.number, Severity::Severe);
        return Outcome::Stopped;
    }

    Outcome Finish() {
        if (definition_.IsOpen()) {
            ctx_.Fail(Error::DefinitionNotClosed);
            return Fatal();
        }
        DebugState& debug = ctx_.debug;
        if (debug.IsTracing()) TraceStatement(ctx_, TraceEvent::NormalEnd, ctx_.structures.depth != depthAtEntry_);
        if (debug.debugMode != 0) ShowEndOfJob(ctx_);
        FreeValue(ctx_, debug.lastValue);
        return Outcome::GoOn;
    }

    Context& ctx_;
    Run run_;
    Restore<Run*> current_;
    Restore<TokenCursor> tokens_;
    const int32_t depthAtEntry_;
    DefinitionReader definition_;
    Line* line_ = nullptr;
    std::unique_ptr<Line> scratch_;
    std::unique_ptr<Line> substituted_;
};

void Settle(Context& ctx, HCURSOR cursor) {
    ctx.host.currentCursor = cursor;
    WaitPumping(ctx, kSettleTime);
    PumpMessages(ctx);
    SetCursor(cursor);
}

}  // namespace

Outcome RunScriptBuffer(Context& ctx, ValueCell& result, Script& script, uint32_t start) {
    return LineLoop(ctx, script, start).RunToEnd(result);
}

void RunTopLevel(Context& ctx, Script& script) {
    RunState& run = ctx.run;
    // A host may start a script from inside one of its functions; the outer script's structures must survive that.
    const bool outermost = !run.current;
    if (outermost) {
        PopStructuresTo(ctx, 0);
        run.callDepth = ctx.functions.callDepth = 0;
    }
    run.abortFlag = run.reportAbort = false;
    run.abortBox = true;
    ctx.buttonNames = {};
    ctx.debug.debugMode = 0;
    ctx.debug.kind = StatementKind::Value;
    ctx.debug.skipping = false;
    ctx.options.errorMode = ErrorMode::Cancel;
    ctx.options.quickPump = false;
    ctx.structures.ifResult = IfResult::None;
    ctx.error.lastError = 0;
    ctx.ClearError();
    const int32_t depth = ctx.structures.depth;
    Restore inLoop(ctx.structures.inLoop, false);
    if (!outermost && !PushStructure(ctx, StructKind::Call, kExecuting)) return;

    Settle(ctx, ctx.host.waitCursor);
    ScopedCell result(ctx);
    RunScriptBuffer(ctx, result, script);
    // What is left open stays for the host to list, but its lines are gone.
    if (!outermost) PopStructuresTo(ctx, depth);
    for (StructFrame& frame : ctx.structures.Open().subspan(depth)) frame.location.script = nullptr;
    ctx.ClearError();
    Settle(ctx, ctx.host.arrowCursor);
}

void SetHostWindow(Context& ctx, HWND window) {
    const HWND parent = GetParent(window);
    ctx.host.window = window;
    ctx.host.mainWindow = parent ? parent : window;
}

}  // namespace tav
