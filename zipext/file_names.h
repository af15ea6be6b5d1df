// Lists of names as the archive functions take them, and the wiping of passwords.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav::ext {

// Cuts a list at tabs and "|" into names, passing over empty ones. The names point into the list's own copy of the
// text, so they live as long as the list.
class CFileNames : public std::vector<char*> {
public:
    int Parse(std::string_view text);

private:
    std::string text_;
};

// Overwrites every character with zero bytes, then empties the text.
void WipeString(std::string& text);

// The text without white space at either end.
std::string_view Trimmed(std::string_view text);

}  // namespace tav::ext
