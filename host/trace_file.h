// The trace file: opened for each write (unshared, created when missing), written at its end and closed again.
// The name "*DEBUGDATA*" sends every piece to the debugger output instead.
#pragma once

#include <memory>

#include "base/file_io.h"
#include "engine/context.h"

namespace tav {

inline constexpr char kDebugDataName[] = "*DEBUGDATA*";

class TraceWriter : Pinned {
public:
    explicit TraceWriter(const std::string& name)
        : debugger_(name == kDebugDataName), file_(debugger_ ? File() : File::OpenToAppend(name)) {}

    explicit operator bool() const { return debugger_ || file_; }

    void Write(std::string_view text) const {
        if (debugger_) {
            OutputDebugStringA(std::string(text).c_str());
        } else {
            file_.WriteWhole(text);
        }
    }

private:
    bool debugger_;
    File file_;
};

// The trace file for a trace line or a dump: while tracing in full, or at any time when `force`, as long as a name
// is set. Null when nothing is to be written, or the file cannot be opened.
inline std::unique_ptr<TraceWriter> OpenTrace(const DebugState& debug, bool force) {
    if ((debug.traceMode != TraceMode::Full && !force) || debug.traceFileName.empty()) return nullptr;
    auto trace = std::make_unique<TraceWriter>(debug.traceFileName);
    return *trace ? std::move(trace) : nullptr;
}

}  // namespace tav
