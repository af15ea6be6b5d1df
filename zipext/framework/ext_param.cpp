/*
 * Reads one argument record into flags and values, then checks it on demand. An argument that is
 * not given leaves the flags at 0, which lets a check tell an absent argument from one of the
 * wrong type.
 */
#include "zipext/framework/ext_param.h"

namespace tav::ext {

CExtParam::CExtParam(int32_t index, const ExtenderValue* records, int32_t count) : index(index) {
    if (index < 1 || index > count || !records) return;
    const ExtenderValue& given = records[index - 1];
    if (given.flags == 0) return;
    flags = kPresent;
    // Only the form that the interpreter passes has its flag; a wide text is no text here.
    if (given.flags & VF_STRING) {
        flags |= kString;
        text = given.text;
    }
    if (given.flags & VF_INT) {
        flags |= kInteger;
        value = given.integer;
    }
    if (given.flags & VF_ARRAY) {
        flags |= kArray;
        record = &given;
    }
}

bool CExtParam::CheckOptionLetters(std::string_view allowed) {
    if (!Has(kPresent)) return true;
    // The argument's number is added to the base, so a wrong second argument gives message 332.
    if (!Has(kString)) return Fail(kMsgParameterNotString + index);
    for (const char c : Text()) {
        if (allowed.find(c) == std::string_view::npos) return Fail(kMsgInvalidOption);
    }
    return true;
}

bool CExtParam::CheckLength(size_t min, size_t max, int32_t failure) {
    if (Has(kPresent) && !Has(kString)) return Fail(kMsgParameterNotString + index);
    const size_t length = Text().size();
    // Without a text the length is 0, yet this fails even for min 0, because kString is required.
    return (Has(kString) && min <= length && length <= max) || Fail(failure);
}

bool CExtParam::IsInteger() {
    if (Has(kInteger)) return true;
    if (Has(kString)) {
        if (const auto number = IsSignedDecimal(Text())) {
            value = *number;
            flags |= kInteger;
            return true;
        }
    }
    return Fail(kMsgParameterNotNumber + index);
}

int32_t CExtParam::GetInteger() { return IsInteger() ? value : 0; }

bool CExtParam::IsAllFiles() {
    if (!Has(kString)) return Fail(kMsgParameterNotString + index);
    // This false leaves `error` untouched; only the missing or non-text case above sets it.
    return Text() == "*.*";
}

}  // namespace tav::ext
