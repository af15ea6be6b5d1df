// A wide path that Windows accepts at any length up to 32767 characters. While it stays within the caller's limit it
// is kept as written; once it outgrows the limit a drive path gets "\\?\" in front and a network path "\\?\UNC\" in
// place of its two leading backslashes. A text never carries the prefix twice.
#pragma once

#include <string>
#include <string_view>

namespace tav {

inline constexpr size_t kLongestPath = 32767;
inline constexpr size_t kInlinePath = 260;      // MAX_PATH: what Windows takes without the prefix
inline constexpr size_t kDirectoryLimit = 248;  // for a directory that is to be made

enum class PrefixType { None = 0, Drive = 1, Network = 3 };

PrefixType PrefixTypeOf(std::wstring_view text);
bool HasLongPrefix(std::wstring_view text);
// The text behind its prefix: 4 characters for a drive path, 8 for a network path.
std::wstring_view WithoutPrefix(std::wstring_view text);

class LongPath {
public:
    LongPath() = default;

    // False, and the text as it was, when the whole would pass 32767 characters.
    [[nodiscard]] bool Append(std::wstring_view more, size_t limit = kInlinePath);
    // Room for `length` characters; the text is emptied when the room had to grow. False from 32768 on.
    [[nodiscard]] bool Reserve(size_t length);
    void Clear();

    const std::wstring& text() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    size_t capacity() const { return capacity_; }
    bool onHeap() const { return capacity_ > kInlinePath; }

private:
    std::wstring text_;
    size_t capacity_ = kInlinePath;  // terminator included
};

}  // namespace tav
