// The code page through which narrow and wide text are converted, and text to and from hexadecimal digits.
#include "base/number_text.h"
#include "engine/builtin.h"

namespace tav {
namespace {

bool MyChrGetCodePage(Call& call) {
    enum Request { kConversion = 0, kSystem = 1, kUser = 2 };
    const int32_t request = call.Int(1);
    if (request == kConversion) return call.Return(call.ctx.options.codePage);
    if (request != kSystem && request != kUser) return call.Fail(Error::InvalidRequest);
    char digits[8] = {};
    const LCID locale = request == kSystem ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
    if (!GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, digits, sizeof digits)) {
        return call.Fail(Error::GetCodePageFailed);
    }
    return call.Return(StringToLong(CStr(digits)));
}

// Any number is taken; a code page that does not exist makes the conversions through it fail.
bool ChrSetCodePage(Call& call) {
    return call.Return(std::exchange(call.ctx.options.codePage, static_cast<UINT>(call.Int(1))));
}

// The bytes of groups of `width` hexadecimal digits; nothing when the text is not made of them.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view digits, size_t width) {
    if (digits.size() % width || !std::ranges::all_of(digits, IsHexDigit)) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(ParseRadix(digits.substr(i, 2), 16));
    return bytes;
}

void AppendHex(std::string& text, uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
}

bool ChrHexToString(Call& call) {
    const auto bytes = HexBytes(call.Str(1), 2);
    if (!bytes) return call.Fail(Error::InvalidHexString);
    const std::string text(bytes->begin(), bytes->end());
    return call.Return(std::string_view(text.c_str()));
}

bool ChrHexToUnicode(Call& call) {
    const auto bytes = HexBytes(call.Str(1), 4);
    if (!bytes) return call.Fail(Error::InvalidHexString);
    const bool highFirst = call.Int(2) != 0;
    std::wstring text;
    for (size_t i = 0; i < bytes->size(); i += 2) {
        const uint8_t first = (*bytes)[i];
        const uint8_t second = (*bytes)[i + 1];
        text += static_cast<wchar_t>(highFirst ? first << 8 | second : second << 8 | first);
    }
    return call.Return(std::wstring_view(text.c_str()));
}

bool ChrStringToHex(Call& call) {
    std::string digits;
    digits.reserve(2 * call.Str(1).size());
    for (const char c : call.Str(1)) AppendHex(digits, c);
    return call.Return(std::string_view(digits));
}

bool ChrUnicodeToHex(Call& call) {
    const bool highFirst = call.Int(2) != 0;
    std::string digits;
    digits.reserve(4 * call.Wide(1).size());
    for (const wchar_t c : call.Wide(1)) {
        AppendHex(digits, highFirst ? c >> 8 : c & 0xFF);
        AppendHex(digits, highFirst ? c & 0xFF : c >> 8);
    }
    return call.Return(std::string_view(digits));
}

// The dispatcher has made the argument wide already.
bool ChrStringToUnicode(Call& call) { return call.Return(std::wstring_view(call.Wide(1))); }

bool ChrUnicodeToString(Call& call) {
    const auto text = TryNarrow(call.Wide(1), call.ctx.options.codePage);
    return text ? call.Return(std::string_view(*text)) : call.Fail(Error::NotConvertibleToString);
}

}  // namespace

extern const BuiltinTable kCharConversionBuiltins = {
    {Keyword::ChrGetCodePage, MyChrGetCodePage}, {Keyword::ChrHexToString, ChrHexToString},
    {Keyword::ChrHexToUnicode, ChrHexToUnicode}, {Keyword::ChrSetCodePage, ChrSetCodePage},
    {Keyword::ChrStringToHex, ChrStringToHex},   {Keyword::ChrStringToUnicode, ChrStringToUnicode},
    {Keyword::ChrUnicodeToHex, ChrUnicodeToHex}, {Keyword::ChrUnicodeToString, ChrUnicodeToString},
};

}  // namespace tav
