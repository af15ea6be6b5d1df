#include "builtins/data/csv.h"

namespace tav {
namespace {

template <class Char>
bool IsCsvBlank(Char c, Char delimiter) {
    return c == ' ' || (c == '\t' && delimiter != '\t');
}

template <class Char>
TextView<Char> TrimCsvBlanks(TextView<Char> text, Char delimiter) {
    while (!text.empty() && IsCsvBlank(text.front(), delimiter)) text.remove_prefix(1);
    while (!text.empty() && IsCsvBlank(text.back(), delimiter)) text.remove_suffix(1);
    return text;
}

// Scans the field that begins at `at` and gives where it ends: at its delimiter or at the end of the line. Collects
// the field when one is given. Nothing when the field is malformed.
template <class Char>
std::optional<size_t> ScanField(TextView<Char> line, size_t at, Char delimiter, bool keepBlanks, Text<Char>* field) {
    enum class State { Unquoted, Quoted, Closed } state = State::Unquoted;
    bool sawText = false;  // unquoted text other than blanks
    bool quoted = false;
    const auto keep = [&](size_t from, size_t size) {
        if (field) field->append(line.substr(from, size));
    };
    size_t i = at;
    for (size_t size; i < line.size(); i += size) {
        const Char c = line[i];
        size = CharSize(line, i);
        if (state == State::Quoted) {
            if (c != '"') {
                keep(i, size);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                keep(i, 1);
                size = 2;
            } else {
                state = State::Closed;
            }
        } else if (c == delimiter && size == 1) {
            break;
        } else if (c == '"') {
            if (sawText) return std::nullopt;
            if (!quoted && field) field->clear();  // the blanks in front are no data
            quoted = true;
            state = State::Quoted;
        } else if (IsCsvBlank(c, delimiter)) {
            if (state == State::Unquoted) keep(i, size);
        } else {
            if (state == State::Closed) return std::nullopt;
            sawText = true;
            keep(i, size);
        }
    }
    if (state == State::Quoted) return std::nullopt;
    if (field && !quoted && !keepBlanks) *field = Text<Char>(TrimCsvBlanks<Char>(*field, delimiter));
    return i;
}

}  // namespace

template <class Char>
std::optional<int> CountCsvFields(TextView<Char> line, Char delimiter) {
    if (line.empty()) return 0;
    int count = 0;
    for (size_t at = 0;; ++at) {
        const auto end = ScanField<Char>(line, at, delimiter, false, nullptr);
        if (!end) return std::nullopt;
        ++count;
        if (*end == line.size()) return count;
        at = *end;
    }
}

template <class Char>
CsvStep NextCsvField(TextView<Char>& rest, Char delimiter, bool keepBlanks, Text<Char>& field) {
    field.clear();
    if (rest.empty()) return CsvStep::End;
    const auto end = ScanField(rest, 0, delimiter, keepBlanks, &field);
    if (!end) return CsvStep::Malformed;
    rest.remove_prefix(std::min(*end + 1, rest.size()));
    return CsvStep::Field;
}

template <class Char>
void AppendCsvField(Text<Char>& line, TextView<Char> field, bool quoted) {
    if (!quoted) {
        line += field;
        return;
    }
    line += '"';
    for (const Char c : field) {
        line += c;
        if (c == '"') line += c;
    }
    line += '"';
}

template std::optional<int> CountCsvFields(std::string_view, char);
template std::optional<int> CountCsvFields(std::wstring_view, wchar_t);
template CsvStep NextCsvField(std::string_view&, char, bool, std::string&);
template CsvStep NextCsvField(std::wstring_view&, wchar_t, bool, std::wstring&);
template void AppendCsvField(std::string&, std::string_view, bool);
template void AppendCsvField(std::wstring&, std::wstring_view, bool);

}  // namespace tav
