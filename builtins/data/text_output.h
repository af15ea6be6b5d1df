// A text file that the array and map built-ins write: made anew, shared for writing as the script has set it, with
// the script's line end behind every line.
#pragma once

#include "base/file_io.h"
#include "engine/context.h"

namespace tav {

class TextOutput : Pinned {
public:
    explicit TextOutput(Context& ctx);

    // OpeningFile when it cannot be made.
    bool Create(CStr name);
    // WritingFile when a write fails.
    bool WriteLine(std::string_view line);
    bool Finish();

    // Of what has been handed over.
    int64_t size() const { return size_; }

private:
    bool Flush();

    Context& ctx_;
    File file_;
    std::string_view lineEnd_;
    std::string pending_;
    int64_t size_ = 0;
};

}  // namespace tav
