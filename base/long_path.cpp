#include "base/long_path.h"

#include <algorithm>

namespace tav {
namespace {

constexpr std::wstring_view kDrivePrefix = L"\\\\?\\";
constexpr std::wstring_view kNetworkPrefix = L"\\\\?\\UNC\\";

bool IsNetworkSubject(std::wstring_view text) {
    return text.size() >= 2 && text[0] == '\\' && text[1] == '\\' && (text.size() < 3 || text[2] != '.');
}

}  // namespace

bool HasLongPrefix(std::wstring_view text) { return text.starts_with(kDrivePrefix); }

PrefixType PrefixTypeOf(std::wstring_view text) {
    if (!HasLongPrefix(text)) return PrefixType::None;
    const std::wstring_view unc = text.substr(4, 4);
    const bool network =
        unc.size() == 4 && (unc[0] | 0x20) == 'u' && (unc[1] | 0x20) == 'n' && (unc[2] | 0x20) == 'c' && unc[3] == '\\';
    return network ? PrefixType::Network : PrefixType::Drive;
}

std::wstring_view WithoutPrefix(std::wstring_view text) {
    switch (PrefixTypeOf(text)) {
        case PrefixType::Drive: return text.substr(kDrivePrefix.size());
        case PrefixType::Network: return text.substr(kNetworkPrefix.size());
        default: return text;
    }
}

bool LongPath::Append(std::wstring_view more, size_t limit) {
    if (more.empty()) return true;
    size_t need = text_.size() + more.size() + 1;
    const std::wstring_view subject = text_.empty() ? more : std::wstring_view(text_);
    const bool prefixDue = need > limit && !HasLongPrefix(subject);
    if (prefixDue) need += kNetworkPrefix.size();
    if (need > capacity_ || prefixDue) {
        if (need > kLongestPath) return false;
        std::wstring_view prefix;
        size_t dropped = 0;  // the leading backslashes that the network prefix replaces
        if (prefixDue && subject.size() >= 2 && subject[1] == ':') {
            prefix = kDrivePrefix;
        } else if (prefixDue && IsNetworkSubject(subject)) {
            prefix = kNetworkPrefix;
            dropped = 2;
        }
        std::wstring moved(prefix);
        if (!text_.empty()) {
            moved.append(text_, dropped);
        } else {
            more.remove_prefix(dropped);
        }
        text_ = std::move(moved);
        capacity_ = std::min(need + kInlinePath, kLongestPath);
    }
    text_.append(more);
    return true;
}

bool LongPath::Reserve(size_t length) {
    if (length > kLongestPath) return false;
    if (length < kInlinePath) return true;
    text_.clear();
    capacity_ = length + 1;
    return true;
}

void LongPath::Clear() {
    text_.clear();
    capacity_ = kInlinePath;
}

}  // namespace tav
