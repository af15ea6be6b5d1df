/*
 * Splits name lists in place, erases text that must not linger, and trims white space without
 * copying.
 */
#include "zipext/file_names.h"

#include <windows.h>

namespace tav::ext {

int CFileNames::Parse(std::string_view text) {
    clear();
    text_.assign(text);
    char* const start = text_.data();
    bool inName = false;
    for (char* at = start; at != start + text_.size(); ++at) {
        // In "a||b c" both bars become terminators and two names result, "a" and "b c", since
        // blanks do not separate.
        if (*at == '\t' || *at == '|') {
            *at = 0;
            inName = false;
        } else if (!inName) {
            push_back(at);
            inName = true;
        }
    }
    return static_cast<int>(size());
}

void WipeString(std::string& text) {
    // Must come before clear, which would set the size to 0.
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace tav::ext
