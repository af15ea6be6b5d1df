// The variables of a dialog template: the template's name followed by a suffix, read as text or number.
#include "dialogs/template.h"

#include "base/number_text.h"
#include "engine/variables.h"

namespace tav {

std::string& CurrentTemplateName(Context& ctx) { return ctx.dialogs->templateName; }

std::optional<std::string> GetDialogVar(Context& ctx, std::string_view suffix) {
    return GetVarText(ctx, CurrentTemplateName(ctx) + std::string(suffix));
}

std::optional<std::wstring> GetDialogVarW(Context& ctx, std::string_view suffix) {
    return GetVarTextW(ctx, CurrentTemplateName(ctx) + std::string(suffix));
}

int32_t GetDialogVarInt(Context& ctx, std::string_view suffix) {
    constexpr size_t kNumberText = 39;  // only so many characters are read, leading blanks among them
    const auto text = GetDialogVar(ctx, suffix);
    return text ? StringToLong(std::string_view(*text).substr(0, kNumberText)) : kMissingInt;
}

}  // namespace tav
