#include "com/com_errors.h"

#include <olectl.h>

#include "com/clr/runtime.h"
#include "engine/error_handling.h"
#include "engine/settings.h"

namespace tav {
namespace {

struct HresultRow {
    HRESULT result;
    Error error;
};

constexpr HresultRow kHresultMessages[] = {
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
    {DISP_E_UNKNOWNLCID, Error::ComUnknownLcid},
    {DISP_E_ARRAYISLOCKED, Error::ComArrayLocked},
    {DISP_E_BADPARAMCOUNT, Error::ComBadParamCount},
    {DISP_E_PARAMNOTOPTIONAL, Error::ComParamNotOptional},
    {DISP_E_BADCALLEE, Error::ComBadCallee},
    {DISP_E_NOTACOLLECTION, Error::ComNotACollection},
    {TYPE_E_BUFFERTOOSMALL, Error::ComBufferTooSmall},
    {TYPE_E_INVDATAREAD, Error::ComInvalidDataRead},
    {TYPE_E_UNSUPFORMAT, Error::ComUnsupportedFormat},
    {TYPE_E_REGISTRYACCESS, Error::ComRegistryAccess},
    {TYPE_E_LIBNOTREGISTERED, Error::ComLibNotRegistered},
    {TYPE_E_UNDEFINEDTYPE, Error::ComUndefinedType},
    {TYPE_E_QUALIFIEDNAMEDISALLOWED, Error::ComQualifiedNameDisallowed},
    {TYPE_E_INVALIDSTATE, Error::ComInvalidState},
    {TYPE_E_WRONGTYPEKIND, Error::ComWrongTypeKind},
    {TYPE_E_ELEMENTNOTFOUND, Error::ComElementNotFound},
    {TYPE_E_AMBIGUOUSNAME, Error::ComAmbiguousName},
    {TYPE_E_DLLFUNCTIONNOTFOUND, Error::ComDllFunctionNotFound},
    {TYPE_E_BADMODULEKIND, Error::ComBadModuleKind},
    {TYPE_E_TYPEMISMATCH, Error::ComInvokeMismatch},
    {TYPE_E_IOERROR, Error::ComIoError},
    {TYPE_E_CANTCREATETMPFILE, Error::ComTempFileFailed},
    {TYPE_E_CANTLOADLIBRARY, Error::ComCannotLoadLibrary},
    {CO_E_CLASSSTRING, Error::ComBadClassString},
    {CONNECT_E_ADVISELIMIT, Error::ComTooManyConnections},
    {CONNECT_E_CANNOTCONNECT, Error::ComNoLateBoundEvents},
    {kTypeNameNotFound, Error::ClrTypeNotFound},
    {kSignatureNotFound, Error::ClrSignatureNotFound},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), Error::DllNotFound},
    {E_ACCESSDENIED, Error::ComAccessDenied},
    {E_OUTOFMEMORY, Error::ComOutOfMemory},
    {E_INVALIDARG, Error::OleBadParameters},
};

constexpr int kFacilityClr = 0x13;
constexpr size_t kSystemTextLength = 200;    // of the description in the settings file, with its NUL
constexpr size_t kLongestServerText = 255;   // of a server's source or description in the error box
constexpr int32_t kLowestErrorNumber = 100;  // the numbers below it are no error a handler could report

std::string CodeText(HRESULT result) {
    const auto code = static_cast<uint32_t>(result);
    return Format("%u (0x%08lX)", HRESULT_CODE(code), static_cast<unsigned long>(code));
}

// An INI key or value must not begin further keys or sections.
std::string ForIni(std::string text, bool key) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || (key && c == '=')) c = ' ';
    }
    if (key && !text.empty() && text[0] == '[') text[0] = ' ';
    return text;
}

std::string AnsiOf(BSTR text, size_t limit, bool markCut) {
    std::string ansi = text ? Narrow(std::wstring_view(text, SysStringLen(text)), CP_ACP) : std::string();
    if (ansi.size() > limit) {
        ansi.resize(limit);
        if (markCut) ansi += "...";
    }
    return ansi;
}

}  // namespace

void WriteComLastError(HRESULT result, CStr step) {
    WriteSettingsIni(kComSettingsSection, "Function", step.c_str());
    WriteSettingsIni(kComSettingsSection, "ErrorCode", CodeText(result).c_str());
    char description[kSystemTextLength] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(result), 0, description, sizeof description, nullptr);
    WriteSettingsIni(kComSettingsSection, "ErrorDesc", length ? std::string(Trim(CStr(description))).c_str() : nullptr);
}

Error HresultToMessageId(HRESULT result, CStr step) {
    WriteComLastError(result, step);
    for (const HresultRow& row : kHresultMessages) {
        if (row.result == result) return row.error;
    }
    return HRESULT_FACILITY(result) == kFacilityClr ? Error::ComException : Error::ComUnrecognizedError;
}

void ReportComException(Context& ctx, CStr step, BSTR source, BSTR description, SCODE code) {
    std::string sourceText;
    std::string descriptionText;
    if (source || description) {
        sourceText = AnsiOf(source, kLongestServerText, false);
        descriptionText = AnsiOf(description, kLongestServerText, true);
    } else if (code != S_OK && code != S_FALSE && code != E_FAIL) {
        sourceText = "Exception scode";
        descriptionText = CodeText(code);
    }
    SysFreeString(source);
    SysFreeString(description);
    if (sourceText.empty() && descriptionText.empty()) return;
    WriteSettingsIni(ForIni(std::string(step), false).c_str(), ForIni(sourceText, true).c_str(),
                     ForIni(descriptionText, false).c_str());
    AppendErrorInfo(ctx, Format("%s:\n\n    %s\n    %s", step.c_str(), sourceText.c_str(), descriptionText.c_str()));
}

bool IsUserDefinedError(const Context& ctx) {
    const int32_t number = ctx.error.number == Error::Reported ? ctx.error.detail : Number(ctx.error.number);
    return IsExtenderError(number) || IsUserError(number);
}

bool FillExcepInfo(Context& ctx, EXCEPINFO* info, SCODE code) {
    if (info) *info = {};
    if (!info || Number(ctx.error.number) < kLowestErrorNumber) return false;
    const std::string description =
        IsUserDefinedError(ctx) ? ctx.error.keptText : LoadMyString(MessageId(ctx.error.lastError));
    info->bstrSource = SysAllocString(Widen(ctx.host.appName, ctx.options.codePage).c_str());
    info->bstrDescription = SysAllocString(Widen(description, ctx.options.codePage).c_str());
    info->scode = code;
    return true;
}

}  // namespace tav
