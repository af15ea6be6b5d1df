// Comma-separated values: one scanner for every reader of CSV lines, and one writer.
//
// A field is unquoted text, or quoted parts: a double quote opens one, inside it everything is data and two double
// quotes stand for one, and a single double quote closes it. A further quoted part after blanks only continues the
// field. Blanks (space and tab, or only the space when the tab is the delimiter) may stand around a field's data. A
// quote after other unquoted text, text after a closing quote, and a quote still open at the end are malformed. A
// quoted field cannot span lines.
#pragma once

#include "base/text.h"

namespace tav {

// What a reader may take as the delimiter: one character that is no space, double quote, CR or LF. The tab may
// delimit, and is then no blank.
template <class Char>
bool IsCsvDelimiter(TextView<Char> delimiter) {
    return delimiter.size() == 1 && delimiter[0] != ' ' && delimiter[0] != '"' && delimiter[0] != '\r' &&
           delimiter[0] != '\n';
}

enum class CsvStep { Field, End, Malformed };

// The fields of an empty line are none; of any other line the delimiters outside quotes plus one. Nothing when the
// line is malformed.
template <class Char>
std::optional<int> CountCsvFields(TextView<Char> line, Char delimiter);

// Takes the next field off the front of `rest`, with its delimiter. The field comes unquoted and, unless
// `keepBlanks`, without the blanks around unquoted text (blanks outside quotes never count). End when nothing is
// left, which includes an empty field behind a delimiter at the very end.
template <class Char>
CsvStep NextCsvField(TextView<Char>& rest, Char delimiter, bool keepBlanks, Text<Char>& field);

// Appends the field, within double quotes with its own quotes doubled when `quoted`, else as it is.
template <class Char>
void AppendCsvField(Text<Char>& line, TextView<Char> field, bool quoted);

}  // namespace tav
