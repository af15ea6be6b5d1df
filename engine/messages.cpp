#include "engine/messages.h"

#include <new>
#include <stdexcept>

#include "base/number_text.h"
#include "base/paths.h"
#include "engine/context.h"
#include "engine/settings.h"

namespace tav {
namespace {

constexpr uint32_t kFirstTranslatedMessage = 100;
constexpr size_t kLongestErrorInfo = 1024;
constexpr char kMissing[] = "XXX";

std::optional<std::string> g_languageFile;  // empty when there is none; unset until it has been looked for

std::string FindLanguageFile() {
    std::string code = ReadSettingsIni("MAIN", "Language", kMissing);
    if (code == kMissing) {
        char windowsCode[20];
        GetProfileStringA("INTL", "sLanguage", "enu", windowsCode, sizeof windowsCode);
        code = windowsCode;
    }
    const std::string name = "TMDLLANG." + std::string(Truncate(code, 19));
    const std::string ownFile = ModuleFileName<char>(OwnModule());
    if (const auto beside = LocateFile<char>(std::string(DirectoryOf(ownFile)) + name)) return *beside;
    return LocateFile<char>(name).value_or("");
}

bool ReadTranslation(uint32_t number, char (&text)[kLineSize]) {
    if (number < kFirstTranslatedMessage) return false;
    if (!g_languageFile) g_languageFile = FindLanguageFile();
    if (g_languageFile->empty()) return false;
    const std::string key = "X" + UInt64ToDecimal(number);
    GetPrivateProfileStringA("MAIN", key.c_str(), kMissing, text, sizeof text, g_languageFile->c_str());
    return text != std::string_view(kMissing);
}

}  // namespace

std::string LoadMyString(MessageId id, HMODULE module) {
    if (id.number == 0) ForgetLanguageFile();
    char text[kLineSize];
    if (!ReadTranslation(id.number, text) &&
        !LoadStringA(module ? module : OwnModule(), id.number, text, sizeof text)) {
        return {};
    }
    for (char* c = text; *c; c += CharSize(c)) {
        if (*c == '~') *c = '\n';
        if (*c == '|') *c = '\t';
    }
    return text;
}

std::wstring LoadMyStringW(const Context& ctx, MessageId id) { return Widen(LoadMyString(id), ctx.options.codePage); }

std::string LoadMyString(MessageId id, int number) {
    std::string text = LoadMyString(id);
    if (const size_t place = text.find("%d"); place != kNotFound) text.replace(place, 2, LongToString(number));
    return text;
}

void ForgetLanguageFile() { g_languageFile.reset(); }

std::string ErrorText(Error error) { return LongToString(Number(error)) + ":  " + LoadMyString(error); }

void AppendErrorInfo(Context& ctx, std::string_view note) {
    std::string& info = ctx.error.additionalInfo;
    if (!info.empty()) info += "\n\n" + std::string(40, '-') + "\n\xA0\n";
    info += Truncate(note, kLongestErrorInfo);
    info.resize(Truncate(info, kLongestErrorInfo).size());
}

void AppendErrorInfo(Context& ctx, std::wstring_view note) { AppendErrorInfo(ctx, Narrow(note)); }

bool FailWithHint(Context& ctx, Error error, Msg hint) {
    AppendErrorInfo(ctx, LoadMyString(hint));
    return ctx.Fail(error);
}

bool IsMemoryFailure(const std::exception& failure) {
    return dynamic_cast<const std::bad_alloc*>(&failure) || dynamic_cast<const std::length_error*>(&failure);
}

bool FailFromException(Context& ctx, const std::exception& failure, Error memoryError) {
    if (IsMemoryFailure(failure)) return ctx.Fail(memoryError);
    AppendErrorInfo(ctx, failure.what());
    return ctx.Fail(Error::Internal);
}

void ReportSystemError(Context& ctx, DWORD code, std::string_view name) {
    if (code == 0) return;
    AppendErrorInfo(ctx, std::string(name) + " error:\n\n     " + LoadMyString(Msg::HintSystemErrorCode, code));
}

void ReportApiError(Context& ctx, DWORD code, std::string_view function, bool append) {
    const std::string number = LongToString(code);
    WriteSettingsIni("tavcore", "LastError", (number + " (" + std::string(function) + ")").c_str());
    if (append) AppendErrorInfo(ctx, std::string(function) + " error:\n\n    " + number);
}

}  // namespace tav
