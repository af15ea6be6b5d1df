// Item lists: one text whose items are parted by a one-character delimiter. An empty text has no items; any other
// has one more than it has delimiters, and items may be empty. Narrow lists step by characters, so a delimiter is
// found only where a character starts and a double-byte delimiter only whole.
#pragma once

#include "builtins/data/text_traits.h"
#include "engine/context.h"

namespace tav {

// The delimiter that the argument names: the tab when it is empty. Nothing, with 1705, when it is more than one
// character.
template <class Char>
std::optional<TextView<Char>> ItemDelimiter(Context& ctx, TextView<Char> given) {
    if (given.empty()) return TAV_TEXT("\t");
    if (CountChars(given) > 1) {
        ctx.Fail(Error::DelimiterNotOneCharacter);
        return std::nullopt;
    }
    return given;
}

// Where the next delimiter at or behind `from` begins; kNotFound when there is none.
template <class Char>
size_t FindDelimiter(TextView<Char> list, TextView<Char> delimiter, size_t from) {
    if (!StepsByCharacter<Char>()) return list.find(delimiter, from);
    for (size_t i = from; i < list.size(); i += CharSize(list, i)) {
        if (list.substr(i, delimiter.size()) == delimiter) return i;
    }
    return kNotFound;
}

// Walks a list item by item, in one pass.
template <class Char>
class ItemWalker {
public:
    ItemWalker(TextView<Char> list, TextView<Char> delimiter) : list_(list), delimiter_(delimiter) {
        done_ = list.empty();
    }

    // False when all items have been read.
    bool Next(TextView<Char>& item) {
        if (done_) return false;
        const size_t end = FindDelimiter(list_, delimiter_, next_);
        start_ = next_;
        item = list_.substr(next_, end == kNotFound ? kNotFound : end - next_);
        done_ = end == kNotFound;
        next_ = done_ ? list_.size() : end + delimiter_.size();
        return true;
    }

    size_t itemStart() const { return start_; }  // of the item read last

private:
    TextView<Char> list_;
    TextView<Char> delimiter_;
    size_t start_ = 0;
    size_t next_ = 0;
    bool done_;
};

// ItemCountA and ItemCountW, on a checked delimiter.
template <class Char>
int32_t CountItems(TextView<Char> list, TextView<Char> delimiter) {
    if (list.empty()) return 0;
    int32_t count = 1;
    for (size_t at = FindDelimiter(list, delimiter, 0); at != kNotFound;
         at = FindDelimiter(list, delimiter, at + delimiter.size())) {
        ++count;
    }
    return count;
}

}  // namespace tav
