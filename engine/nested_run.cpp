#include "engine/nested_run.h"

#include "engine/message_pump.h"

namespace tav {

NestedRun::NestedRun(Context& ctx, StructKind kind, CallType type)
    : ctx_(ctx), kind_(kind), depth_(ctx.structures.depth), inLoop_(ctx.structures.inLoop) {
    StructFrame* frame = CheckStack(ctx) ? PushStructure(ctx, kind, kExecuting) : nullptr;
    if (!frame) return;
    pushed_ = true;
    frame->callType = type;
    if (type == CallType::DialogCallback) frame->location = ctx.run.dialogLocation;
    if (type > CallType::ComEvent) frame->location = {};
    ctx.structures.inLoop = false;
}

void NestedRun::EnterFile(const std::string& file) {
    callerFile_ = std::exchange(ctx_.run.fileName, file);
    if (ctx_.host.options & kWantFileChanges)
        NotifyHost(ctx_, kEventFileChange, {file.c_str(), NumberSlot(1), "", "", ""});
}

void NestedRun::LeaveFile() {
    if (!callerFile_) return;
    ctx_.run.fileName = *callerFile_;
    if (ctx_.host.options & kWantFileChanges) {
        NotifyHost(ctx_, kEventFileChange, {callerFile_->c_str(), NumberSlot(ExitFlag()), "", "", ""});
    }
}

void NestedRun::Begin() {
    // A callback can arrive while the box for an error is up; that error must outlive it.
    pending_ = std::exchange(ctx_.error.number, Error::None);
    ReportStep(true);

    DebugState& debug = ctx_.debug;
    ifResult_ = ctx_.structures.ifResult;
    singleLineWord_ = std::exchange(ctx_.structures.singleLineWord, Keyword::None);
    std::swap(handlers_, ctx_.error.handlers);
    debugMode_ = std::exchange(debug.debugMode, 0);
    traceMode_ = debug.traceSavedMode = std::exchange(debug.traceMode, TraceMode::Off);
    if (!debug.traceFileName.empty()) traceFileName_ = debug.traceFileName;
    if (!debug.traceStatementText.empty()) traceStatementText_.swap(debug.traceStatementText);
}

void NestedRun::CloseStructures() {
    PopStructuresTo(ctx_, depth_);
    ctx_.structures.inLoop = inLoop_;
}

void NestedRun::End(Error reported) {
    CloseStructures();
    DebugState& debug = ctx_.debug;
    ctx_.structures.ifResult = ifResult_;
    ctx_.structures.singleLineWord = singleLineWord_;
    std::swap(handlers_, ctx_.error.handlers);
    debug.debugMode = debugMode_;
    debug.traceMode = traceMode_;
    debug.traceFileName = std::move(traceFileName_);
    debug.traceStatementText = std::move(traceStatementText_);

    failed_ = reported != Error::None;
    if (failed_) {
        ctx_.Fail(reported);
        ctx_.error.detail = Number(reported);
    }
    ctx_.FailUnlessFailed(pending_);
}

void NestedRun::ReportStep(bool entering) {
    DebugState& debug = ctx_.debug;
    if (!debug.IsWatching()) return;
    // The statement that made the call is still to be reported as what it is.
    Restore kind(debug.kind, kind_ == StructKind::Call ? StatementKind::ScriptCall : StatementKind::FunctionCall);
    Restore condition(debug.condition, entering);
    Restore skipping(debug.skipping, false);
    if (debug.IsTracing()) TraceStatement(ctx_, TraceEvent::CallOrReturn);
    if (debug.debugMode != 0) DebugStep(ctx_, ctx_.CurrentLine());
    SetInt(ctx_, debug.lastValue, 0);
}

}  // namespace tav
