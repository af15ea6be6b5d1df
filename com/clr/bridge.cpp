// The CLR host's side of its meeting with the COM layer. Until the value bridge owns these, they cover the values
// the host sees: integers, floats and texts go into VARIANTs and VARIANTs come back as they are; objects and arrays
// are refused rather than guessed at.
#include "com/clr/bridge.h"

#include "engine/conversions.h"
#include "engine/settings.h"

namespace tav {

bool ClrInitOle(Context& ctx) {
    static bool initialised = false;
    if (initialised) return true;
    const HRESULT hr = OleInitialize(nullptr);
    if (hr != S_OK && hr != S_FALSE) return ctx.Fail(Error::ComInitFailed);
    initialised = true;
    return true;
}

bool ClrValueToVariant(Context& ctx, const Value& value, VARIANT& target) {
    VariantInit(&target);
    if (value.Has(VF_VARIANT)) {
        if (value.variant.vt == VT_BYREF) return ctx.Fail(Error::FunctionNotDefined);  // an object handle
        const HRESULT hr = CopyVariant(&target, &value.variant);
        return SUCCEEDED(hr) || ctx.Fail(ClrFailure(hr, "VariantCopy"));
    }
    if (value.Has(VF_ARRAY)) return ctx.Fail(Error::FunctionNotDefined);
    if (value.Has(VF_FLOAT)) {
        target.vt = VT_R8;
        target.dblVal = value.real;
        return true;
    }
    if (value.Has(VF_INT)) {
        target.vt = VT_I4;
        target.lVal = value.integer;
        return true;
    }
    const auto text = ValueText<wchar_t>(ctx, value);
    if (!text) return ctx.FailUnlessFailed(Error::NotConvertibleToWide);
    target.bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    if (!target.bstrVal) return ctx.Fail(Error::ComNoMemory);
    target.vt = VT_BSTR;
    return true;
}

bool ClrVariantToResult(Context& ctx, VARIANT& variant, ValueCell& result) {
    if (variant.vt == VT_DISPATCH) {
        VariantClear(&variant);
        return ctx.Fail(Error::FunctionNotDefined);  // object handles belong to the value bridge
    }
    FreeValue(ctx, result);
    InitValue(result);
    result.variant = variant;
    result.flags = VF_VARIANT;
    variant.vt = VT_EMPTY;
    return true;
}

namespace {

Error MessageOf(HRESULT hr) {
    struct Row {
        HRESULT hr;
        Error error;
    };
    static constexpr Row kRows[] = {
        {DISP_E_UNKNOWNINTERFACE, Error::ComUnknownInterface},
        {DISP_E_MEMBERNOTFOUND, Error::ComMemberNotFound},
        {DISP_E_PARAMNOTFOUND, Error::ComParamNotFound},
        {DISP_E_TYPEMISMATCH, Error::ComTypeMismatch},
        {DISP_E_UNKNOWNNAME, Error::ComUnknownName},
        {DISP_E_NONAMEDARGS, Error::ComNoNamedArgs},
        {DISP_E_BADVARTYPE, Error::ComBadVariableType},
        {DISP_E_EXCEPTION, Error::ComException},
        {DISP_E_OVERFLOW, Error::ComOverflow},
        {DISP_E_BADINDEX, Error::ComBadIndex},
        {DISP_E_BADPARAMCOUNT, Error::ComBadParamCount},
        {DISP_E_PARAMNOTOPTIONAL, Error::ComParamNotOptional},
        {TYPE_E_CANTLOADLIBRARY, Error::ComCannotLoadLibrary},
        {static_cast<HRESULT>(0x80045848), Error::ClrTypeNotFound},
        {static_cast<HRESULT>(0x80045851), Error::ClrSignatureNotFound},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), Error::DllNotFound},
        {E_ACCESSDENIED, Error::ComAccessDenied},
        {E_OUTOFMEMORY, Error::ComOutOfMemory},
        {E_INVALIDARG, Error::OleBadParameters},
    };
    for (const Row& row : kRows) {
        if (row.hr == hr) return row.error;
    }
    return HRESULT_FACILITY(hr) == FACILITY_URT ? Error::ComException : Error::ComUnrecognizedError;
}

constexpr char kComSection[] = "COM & CLR Sub-system";

}  // namespace

Error ClrFailure(HRESULT hr, const char* step) {
    WriteSettingsIni(kComSection, "Function", step);
    char code[32];
    wsprintfA(code, "%u (0x%08lX)", static_cast<unsigned>(hr & 0xFFFF), static_cast<unsigned long>(hr));
    WriteSettingsIni(kComSection, "ErrorCode", code);
    char text[200] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(hr), 0, text, sizeof text, nullptr);
    WriteSettingsIni(kComSection, "ErrorDesc", length ? text : nullptr);
    return MessageOf(hr);
}

void ClrReportException(Context& ctx, const char* step, Bstr source, Bstr description, HRESULT scode) {
    std::string sourceText = Narrow(source.view());
    std::string descriptionText = Narrow(description.view());
    if (!source && !description) {
        if (scode == 0 || scode == 1 || scode == E_FAIL) return;
        char text[32];
        wsprintfA(text, "%u (0x%08lX)", static_cast<unsigned>(scode & 0xFFFF), static_cast<unsigned long>(scode));
        sourceText = "Exception scode";
        descriptionText = text;
    }
    if (sourceText.size() > 255) sourceText.resize(255);
    if (descriptionText.size() > 255) descriptionText.resize(255), descriptionText += "...";
    if (sourceText.empty() && descriptionText.empty()) return;
    // A line break or a bracket in the runtime's texts must not start a further key or section of the file.
    auto flat = [](std::string text, bool key) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n' || (key && (text[i] == '=' || (i == 0 && text[i] == '[')))) {
                text[i] = ' ';
            }
        }
        return text;
    };
    WriteSettingsIni(step, flat(sourceText, true), flat(descriptionText, false).c_str());
    AppendErrorInfo(ctx, std::string(step) + ":\n\n    " + sourceText + "\n    " + descriptionText);
}

}  // namespace tav
