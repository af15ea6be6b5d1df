#include "builtins/data/line_reader.h"

#include "builtins/data/csv.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr size_t kReadSize = 65536;
// With the buffer sized from the file, no line may reach this.
constexpr size_t kAutomaticLineLimit = 32768;

}  // namespace

bool LineReader::Open(CStr name, int nulReplacement) {
    file_ = File::OpenToRead(name, ctx_.options.readShareMode);
    if (!file_) return ctx_.Fail(Error::OpeningFile);
    nulReplacement_ = nulReplacement;
    // A set buffer size holds the line and its terminator.
    const int32_t setting = ctx_.options.readBufferOption;
    longestLine_ = setting > 0 ? setting - 1 : kAutomaticLineLimit - 1;
    return true;
}

bool LineReader::Refill() {
    buffer_.resize(kReadSize);
    const auto count = file_.Read(buffer_.data(), buffer_.size());
    if (!count) return ctx_.Fail(Error::ReadingFile);
    buffer_.resize(*count);
    cursor_ = 0;
    atEnd_ = *count == 0;
    if (buffer_.find('\0') == std::string::npos) return true;
    if (nulReplacement_ == kRefuseNul) return ctx_.Fail(Error::FileContainsNul);
    if (nulReplacement_ == 0) {
        std::erase(buffer_, '\0');
    } else {
        std::ranges::replace(buffer_, '\0', static_cast<char>(nulReplacement_));
    }
    return true;
}

ReadLine LineReader::Next(std::string& line) {
    line.clear();
    ++lineNumber_;
    for (;;) {
        if (cursor_ == buffer_.size()) {
            if (atEnd_) return ReadLine::End;
            if (!Refill()) return ReadLine::Failed;
            if (atEnd_) return line.empty() ? ReadLine::End : ReadLine::Line;
            continue;
        }
        const size_t lineEnd = buffer_.find('\n', cursor_);
        const size_t end = lineEnd == std::string::npos ? buffer_.size() : lineEnd;
        for (size_t i = cursor_; i < end; ++i) {
            if (buffer_[i] != '\r') line += buffer_[i];
        }
        cursor_ = lineEnd == std::string::npos ? end : end + 1;
        if (line.size() > longestLine_) {
            ReportBadDataLine(ctx_, lineNumber_);
            ctx_.Fail(Error::FileLineTooLong);
            return ReadLine::Failed;
        }
        if (lineEnd != std::string::npos) return ReadLine::Line;
    }
}

void ReportBadDataLine(Context& ctx, int lineNumber) {
    AppendErrorInfo(ctx, LoadMyString(Msg::HintInvalidDataLine, lineNumber));
}

// Calls `take` with each line and its number until it says no.
template <class Take>
bool ForEachLine(Context& ctx, CStr name, int nulReplacement, Take take) {
    LineReader reader(ctx);
    if (!reader.Open(name, nulReplacement)) return false;
    for (std::string line;;) {
        switch (reader.Next(line)) {
            case ReadLine::Line:
                if (!take(line, reader.lineNumber())) return false;
                break;
            case ReadLine::End: return true;
            case ReadLine::Failed: return false;
        }
    }
}

bool ReadLines(Context& ctx, CStr name, int nulReplacement, std::vector<std::string>& lines) {
    return ForEachLine(ctx, name, nulReplacement, [&](std::string& line, int) {
        lines.push_back(std::move(line));
        return true;
    });
}

bool ReadCsvLines(Context& ctx, CStr name, char delimiter, CsvLines& csv) {
    return ForEachLine(ctx, name, LineReader::kRefuseNul, [&](std::string& line, int number) {
        const auto count = CountCsvFields<char>(line, delimiter);
        if (!count) {
            ReportBadDataLine(ctx, number);
            return ctx.Fail(Error::BadCsvLine);
        }
        csv.widest = std::max(csv.widest, *count);
        csv.lines.push_back(std::move(line));
        return true;
    });
}

}  // namespace tav
