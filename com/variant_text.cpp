#include "com/variant_text.h"

#include "base/system_time.h"

namespace tav {

template <class Char>
std::optional<TextView<Char>> TextHasPrefix(TextView<Char> text, std::string_view prefix) {
    if (text.size() <= prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (ToUpper(text[i]) != ToUpper(static_cast<Char>(prefix[i]))) return std::nullopt;
    }
    return text.substr(prefix.size());
}

template std::optional<std::string_view> TextHasPrefix(std::string_view, std::string_view);
template std::optional<std::wstring_view> TextHasPrefix(std::wstring_view, std::string_view);

std::optional<DATE> YmdHmsToDate(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto time = ParseYmdHms(text, YmdMode::DateTime, true);
    if (!time) return std::nullopt;
    SYSTEMTIME system = SystemTimeOf(*time);
    DATE date;
    if (!SystemTimeToVariantTime(&system, &date)) return std::nullopt;
    return date;
}

std::optional<std::string> DateToYmdHms(DATE date) {
    SYSTEMTIME system{};
    if (!VariantTimeToSystemTime(date, &system)) return std::nullopt;
    return Format("%04d:%02d:%02d:%02d:%02d:%02d", system.wYear, system.wMonth, system.wDay, system.wHour,
                  system.wMinute, system.wSecond);
}

template <class Char>
bool AddTextForm(Context& ctx, Value& value, TextView<Char> text) {
    Value form{};
    if (!SetText(ctx, form, text)) return false;
    constexpr uint32_t kForm = kIsWide<Char> ? VF_WIDE : VF_STRING;
    uint32_t& offset = kIsWide<Char> ? value.wide : value.text;
    if (value.Has(kForm)) VFree(ctx, offset);
    offset = kIsWide<Char> ? form.wide : form.text;
    value.flags |= kForm;
    return true;
}

template bool AddTextForm(Context&, Value&, std::string_view);
template bool AddTextForm(Context&, Value&, std::wstring_view);

void FreeTextForms(Context& ctx, Value& value) {
    if (value.Has(VF_STRING)) VFree(ctx, value.text);
    if (value.Has(VF_WIDE)) VFree(ctx, value.wide);
    if (value.Has(VF_STRING)) value.text = 0;
    value.wide = 0;
    value.flags &= ~kTextForms;
}

}  // namespace tav
