// Texts on their way into and out of VARIANTs: the prefixed currency and decimal forms, the script's date-time
// form, and the forms that a value adds beside its VARIANT.
#pragma once

#include "engine/context.h"

namespace tav {

// The rest of the text after the prefix, matched ignoring case, when the text is longer than the prefix.
template <class Char>
std::optional<TextView<Char>> TextHasPrefix(TextView<Char> text, std::string_view prefix);

// A "year:month:day[:hour:minute:second]" text, fully checked, two-digit years widened.
std::optional<DATE> YmdHmsToDate(std::string_view text);
// "%04d:%02d:%02d:%02d:%02d:%02d"; nothing when the date has no calendar form.
std::optional<std::string> DateToYmdHms(DATE date);

// Adds a heap text of that width to the value; its old one of that width is freed. False with 3096.
template <class Char>
bool AddTextForm(Context& ctx, Value& value, TextView<Char> text);

// Frees the text forms and takes their flags off.
void FreeTextForms(Context& ctx, Value& value);

inline std::wstring_view BstrView(BSTR text) { return text ? std::wstring_view(text, SysStringLen(text)) : L""; }

}  // namespace tav
