// Reads a text file line by line for the array and map file built-ins. Every CR is dropped and an LF ends a line;
// there is no byte-order mark and Ctrl-Z is data. The file is closed when the reader goes.
#pragma once

#include "base/file_io.h"
#include "engine/context.h"

namespace tav {

enum class ReadLine { Line, End, Failed };

class LineReader : Pinned {
public:
    // What becomes of a NUL byte: refused (FileContainsNul), dropped (0) or replaced.
    static constexpr int kRefuseNul = -1;

    explicit LineReader(Context& ctx) : ctx_(ctx) {}

    // Opens the file shared for reading as the script has set it; OpeningFile when that fails.
    bool Open(CStr name, int nulReplacement);

    // The next line, without its line end; Failed with the error, and with the line's number in the error
    // information when it is too long.
    ReadLine Next(std::string& line);

    int lineNumber() const { return lineNumber_; }

private:
    bool Refill();

    Context& ctx_;
    File file_;
    int nulReplacement_ = kRefuseNul;
    size_t longestLine_ = 0;  // in characters
    std::string buffer_;
    size_t cursor_ = 0;
    bool atEnd_ = false;
    int lineNumber_ = 0;
};

// Adds "Invalid data found at or near line N" to the error information.
void ReportBadDataLine(Context& ctx, int lineNumber);

// Every line of a file.
bool ReadLines(Context& ctx, CStr name, int nulReplacement, std::vector<std::string>& lines);

// The lines of a CSV file, which may hold no NUL, and the most fields that one of them has. A malformed line is
// BadCsvLine, with its number in the error information.
struct CsvLines {
    std::vector<std::string> lines;
    int widest = 0;
};
bool ReadCsvLines(Context& ctx, CStr name, char delimiter, CsvLines& csv);

}  // namespace tav
