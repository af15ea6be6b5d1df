// The trace file: opened for each write (unshared, created when missing), written at its end and closed again.
// The name "*DEBUGDATA*" sends every piece to the debugger output instead.
#pragma once

#include "base/file_io.h"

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
            file_.Write(text);
        }
    }

private:
    bool debugger_;
    File file_;
};

}  // namespace tav
