// What a call of a function and a call of a script have in common: a frame on the structure stack, a fresh set of
// handlers with the debugger and the trace off, and the caller's own back afterwards.
//
// The order is: construct, EnterFile, Begin, run the script, End, LeaveFile, ReportStep.
#pragma once

#include "engine/upcalls.h"

namespace tav {

class NestedRun : Pinned {
public:
    // Empty, with an error, when the structure stack is full.
    NestedRun(Context& ctx, StructKind kind, CallType type = CallType::Expression);
    ~NestedRun() { CloseStructures(); }
    explicit operator bool() const { return pushed_; }

    // Both tell the host, if it wants to know.
    void EnterFile(const std::string& file);
    void LeaveFile();

    void Begin();
    // The call's frame, and whatever the script left open above it.
    void CloseStructures();
    // `reported` replaces the pending error unless it is None.
    void End(Error reported);

    // Shows the entry or the exit in the trace and the debugger.
    void ReportStep(bool entering);

    // What the host is told on leaving: -1 after an error, else 0. Leaving a function's file is always -1.
    int32_t ExitFlag() const { return failed_ || kind_ == StructKind::Function ? -1 : 0; }

private:
    Context& ctx_;
    const StructKind kind_;
    const int32_t depth_;
    const bool inLoop_;
    bool pushed_ = false;
    bool failed_ = false;
    std::optional<std::string> callerFile_;

    Error pending_ = Error::None;
    IfResult ifResult_ = IfResult::None;
    Keyword singleLineWord_ = Keyword::None;
    Handlers handlers_;
    int32_t debugMode_ = 0;
    TraceMode traceMode_ = TraceMode::Off;
    std::string traceFileName_;
    std::string traceStatementText_;
};

}  // namespace tav
