// A dialog template's errors: the number and the variable that caused it go to the settings file as "LastError" of
// section "Dialog Template", and the variable with what it held becomes a note of the error.
#include "base/text.h"
#include "dialogs/template.h"
#include "engine/settings.h"

namespace tav {
namespace {

constexpr size_t kLastErrorLength = 254;
constexpr size_t kNoteLength = 511;

// The detail names the template variable and what it held; without both, whichever was given.
std::string Detail(Context& ctx, std::string_view name, std::string_view text, bool closeQuote) {
    if (!name.empty() && !text.empty()) {
        return CurrentTemplateName(ctx) + std::string(name) + "=`" + std::string(text) + (closeQuote ? "`" : "");
    }
    return std::string(name.empty() ? text : name);
}

}  // namespace

void DialogError(Context& ctx, Error error, std::string_view name, std::string_view text) {
    const bool both = !name.empty() && !text.empty();
    std::string lastError = Format("%d (", Number(error)) + Detail(ctx, name, text, both) + ")";
    lastError.resize(std::min(lastError.size(), kLastErrorLength));
    // The detail may be anything a script holds: a line break must not start a key of its own.
    std::ranges::replace_if(
        lastError, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    WriteSettingsIni("Dialog Template", "LastError", lastError.c_str());

    if (name.empty() && text.empty()) return;
    std::string note = error != Error::None ? LoadMyString(error) + ":\n\n    " : "";
    note += Detail(ctx, name, text, both);
    note.resize(std::min(note.size(), kNoteLength));
    AppendErrorInfo(ctx, note);
}

void DialogErrorW(Context& ctx, Error error, std::string_view name, std::wstring_view text) {
    DialogError(ctx, error, name, Narrow(text, ctx.options.codePage));
}

bool DialogFail(Context& ctx, Error error, std::string_view name, std::string_view text) {
    DialogError(ctx, error, name, text);
    return ctx.Fail(error);
}

}  // namespace tav
