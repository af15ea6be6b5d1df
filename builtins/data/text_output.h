// A text file that the array and map built-ins write: made anew, shared for writing as the script has set it, with
// the script's line end behind every line. It takes the place of the old file only in Finish, so a call that fails
// on the way leaves that as it was.
#pragma once

#include <optional>

#include "base/safe_write.h"
#include "engine/context.h"

namespace tav {

class TextOutput : Pinned {
public:
    explicit TextOutput(Context& ctx);

    // OpeningFile when it cannot be made.
    bool Create(CStr name);
    // WritingFile when a write fails.
    bool WriteLine(std::string_view line);
    // WritingFile when the rest cannot be written or the file not put in place.
    bool Finish();

    // Of what has been handed over.
    int64_t size() const { return size_; }

private:
    bool Flush();

    Context& ctx_;
    std::optional<FileReplacement> file_;
    std::string_view lineEnd_;
    std::string pending_;
    int64_t size_ = 0;
};

}  // namespace tav
