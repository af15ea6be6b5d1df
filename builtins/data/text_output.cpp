#include "builtins/data/text_output.h"

namespace tav {
namespace {

constexpr size_t kFlushSize = 65536;

std::string_view LineEndOf(LineEnd setting) {
    return setting >= LineEnd::None && setting <= LineEnd::Tab ? LineEndText(setting) : "";
}

}  // namespace

TextOutput::TextOutput(Context& ctx) : ctx_(ctx), lineEnd_(LineEndOf(ctx.options.lineEnd)) {}

bool TextOutput::Create(CStr name) {
    file_.emplace(name, ctx_.options.writeShareMode);
    return file_->Open() || ctx_.Fail(Error::OpeningFile);
}

bool TextOutput::WriteLine(std::string_view line) {
    pending_ += line;
    pending_ += lineEnd_;
    size_ += line.size() + lineEnd_.size();
    return pending_.size() < kFlushSize || Flush();
}

bool TextOutput::Finish() { return Flush() && (file_->Commit() || ctx_.Fail(Error::WritingFile)); }

bool TextOutput::Flush() {
    const bool written = file_->file().Write(pending_);
    pending_.clear();
    return written || ctx_.Fail(Error::WritingFile);
}

}  // namespace tav
