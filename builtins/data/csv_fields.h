// Reading one line of comma-separated values, field by field.
//
// A field is plain text, or quoted parts: inside quotes everything is data, the delimiter too, and two quotes stand
// for one. Blanks (space and tab; only the space when the tab is the delimiter) may stand around the data. A quote
// after plain text, plain text after a closing quote, and a quote left open are malformed; a second quoted part after
// blanks continues the field. A field never spans lines.
#pragma once

#include "builtins/data/text_traits.h"

namespace tav {

template <class Char>
struct CsvField {
    TextView<Char> raw;  // everything between the delimiters
    Text<Char> data;     // of the quoted parts, unescaped
    bool quoted = false;
};

enum class CsvRead { Field, Malformed };

template <class Char>
class CsvScanner {
public:
    // The delimiter is one character, checked by the caller.
    CsvScanner(TextView<Char> line, TextView<Char> delimiter) : line_(line), delimiter_(delimiter) {}

    bool AtEnd() const { return done_; }

    // Reads the next field and steps behind its delimiter. An empty line has no fields.
    CsvRead Next(CsvField<Char>& field) {
        field = {};
        const size_t start = at_;
        SkipBlanks();
        bool plainText = false;
        while (at_ < line_.size() && !AtDelimiter()) {
            const Char c = line_[at_];
            if (c == '"') {
                if (plainText || !ReadQuoted(field.data)) return CsvRead::Malformed;
                field.quoted = true;
                SkipBlanks();
                if (at_ < line_.size() && !AtDelimiter() && line_[at_] != '"') return CsvRead::Malformed;
            } else {
                plainText = true;
                at_ += CharUnits(line_, at_);
            }
        }
        field.raw = line_.substr(start, at_ - start);
        if (at_ < line_.size()) {
            at_ += delimiter_.size();
        } else {
            done_ = true;
        }
        return CsvRead::Field;
    }

    // The blanks of this delimiter.
    bool IsFieldBlank(Char c) const { return c == ' ' || (c == '\t' && delimiter_ != TAV_TEXT("\t")); }

private:
    bool AtDelimiter() const { return line_.substr(at_, delimiter_.size()) == delimiter_; }

    void SkipBlanks() {
        while (at_ < line_.size() && IsFieldBlank(line_[at_])) ++at_;
    }

    // From an opening quote through its closing one. False when the line ends first.
    bool ReadQuoted(Text<Char>& data) {
        for (++at_; at_ < line_.size();) {
            if (line_[at_] != '"') {
                const size_t units = CharUnits(line_, at_);
                data.append(line_.substr(at_, units));
                at_ += units;
            } else if (at_ + 1 < line_.size() && line_[at_ + 1] == '"') {
                data += '"';
                at_ += 2;
            } else {
                ++at_;
                return true;
            }
        }
        return false;
    }

    TextView<Char> line_;
    TextView<Char> delimiter_;
    size_t at_ = 0;
    bool done_ = false;
};

// The number of fields; nothing when the line is malformed.
template <class Char>
std::optional<int32_t> CountCsvFields(TextView<Char> line, TextView<Char> delimiter) {
    if (line.empty()) return 0;
    CsvScanner<Char> scanner(line, delimiter);
    CsvField<Char> field;
    int32_t count = 0;
    while (!scanner.AtEnd()) {
        if (scanner.Next(field) == CsvRead::Malformed) return std::nullopt;
        ++count;
    }
    return count;
}

}  // namespace tav
