/*
 * Turns VARTYPE numbers into names and names back into numbers through constant tables, and checks
 * object names against a list of moniker namespaces. Both directions treat a type word as a flag
 * part and a base part around a bar, and look each part up by itself. The table for parsing is the
 * shorter one, so some names that can be written, such as VT_ERROR, are not read back. No state is
 * kept between calls.
 */
#include "com/vartype_names.h"

namespace tav {
namespace {

struct TypeName {
    VARTYPE type;
    const char* name;
};

// Searched by the whole number, so the pair VT_BYREF|VT_ARRAY needs a row of its own. VT_ILLEGAL
// has the same value as kNoVarType.
constexpr TypeName kTypeNames[] = {
    {VT_EMPTY, "VT_EMPTY"},
    {VT_NULL, "VT_NULL"},
    {VT_I2, "VT_I2"},
    {VT_I4, "VT_I4"},
    {VT_R4, "VT_R4"},
    {VT_R8, "VT_R8"},
    {VT_CY, "VT_CY"},
    {VT_DATE, "VT_DATE"},
    {VT_BSTR, "VT_BSTR"},
    {VT_DISPATCH, "VT_DISPATCH"},
    {VT_ERROR, "VT_ERROR"},
    {VT_BOOL, "VT_BOOL"},
    {VT_VARIANT, "VT_VARIANT"},
    {VT_UNKNOWN, "VT_UNKNOWN"},
    {VT_DECIMAL, "VT_DECIMAL"},
    {VT_I1, "VT_I1"},
    {VT_UI1, "VT_UI1"},
    {VT_UI2, "VT_UI2"},
    {VT_UI4, "VT_UI4"},
    {VT_I8, "VT_I8"},
    {VT_UI8, "VT_UI8"},
    {VT_INT, "VT_INT"},
    {VT_UINT, "VT_UINT"},
    {VT_VOID, "VT_VOID"},
    {VT_HRESULT, "VT_HRESULT"},
    {VT_PTR, "VT_PTR"},
    {VT_SAFEARRAY, "VT_SAFEARRAY"},
    {VT_CARRAY, "VT_CARRAY"},
    {VT_USERDEFINED, "VT_USERDEFINED"},
    {VT_LPSTR, "VT_LPSTR"},
    {VT_LPWSTR, "VT_LPWSTR"},
    {VT_RECORD, "VT_RECORD"},
    {VT_FILETIME, "VT_FILETIME"},
    {VT_BLOB, "VT_BLOB"},
    {VT_STREAM, "VT_STREAM"},
    {VT_STORAGE, "VT_STORAGE"},
    {VT_STREAMED_OBJECT, "VT_STREAMED_OBJECT"},
    {VT_STORED_OBJECT, "VT_STORED_OBJECT"},
    {VT_BLOB_OBJECT, "VT_BLOB_OBJECT"},
    {VT_CF, "VT_CF"},
    {VT_CLSID, "VT_CLSID"},
    {VT_BSTR_BLOB, "VT_BSTR_BLOB"},
    {VT_VECTOR, "VT_VECTOR"},
    {VT_ARRAY, "VT_ARRAY"},
    {VT_BYREF, "VT_BYREF"},
    {VT_BYREF | VT_ARRAY, "VT_BYREF|VT_ARRAY"},
    {VT_RESERVED, "VT_RESERVED"},
    {VT_ILLEGAL, "VT_ILLEGAL"},
};

// The names stand without "VT_", because ParseOneName takes that off before it compares.
constexpr TypeName kParsedNames[] = {
    {VT_ARRAY, "ARRAY"},     {VT_BOOL, "BOOL"},       {VT_BSTR, "BSTR"},         {VT_BYREF, "BYREF"}, {VT_CY, "CY"},
    {VT_DATE, "DATE"},       {VT_DECIMAL, "DECIMAL"}, {VT_DISPATCH, "DISPATCH"}, {VT_I1, "I1"},       {VT_I2, "I2"},
    {VT_I4, "I4"},           {VT_I8, "I8"},           {VT_INT, "INT"},           {VT_NULL, "NULL"},   {VT_R4, "R4"},
    {VT_R8, "R8"},           {VT_UI1, "UI1"},         {VT_UI2, "UI2"},           {VT_UI4, "UI4"},     {VT_UI8, "UI8"},
    {VT_UNKNOWN, "UNKNOWN"}, {VT_UINT, "UINT"},       {VT_VARIANT, "VARIANT"},
};

constexpr const char* kMonikerNamespaces[] = {
    "ADS:", "GC:", "IIS:", "LDAP:", "NDS:", "NWCOMPAT:", "Sample:", "WinNT:", "winmgmts:"};

std::string_view Stripped(std::string_view name, bool strip) {
    if (strip && StartsWithNoCase(name, "VT_")) name.remove_prefix(3);
    return name;
}

VARTYPE ParseOneName(std::string_view name) {
    // The prefix is optional: "VT_I4" and "i4" both give VT_I4. A bare "VT_" becomes empty and
    // matches no row.
    if (name.size() > 2 && StartsWithNoCase(name, "VT_")) name.remove_prefix(3);
    for (const TypeName& row : kParsedNames) {
        if (EqualsNoCase(name, row.name)) return row.type;
    }
    return kNoVarType;
}

}  // namespace

const char* VarTypeName(VARTYPE type) {
    for (const TypeName& row : kTypeNames) {
        if (row.type == type) return row.name;
    }
    return "<unknown>";
}

std::string VarTypeToText(VARTYPE type, bool strip) {
    // VT_EMPTY is zero, with neither flag nor base bits, so the steps below would leave the text
    // empty.
    if (type == VT_EMPTY) return std::string(Stripped(VarTypeName(VT_EMPTY), strip));
    // Only the bare flag is an object handle; VT_BYREF|VT_I4 keeps its flag.
    if (type == kObjectHandleType) type = VT_DISPATCH;
    std::string text;
    // All flag bits are looked up as one number: 0x2003 gives VT_ARRAY here and VT_I4 below, hence
    // "VT_ARRAY|VT_I4".
    if (type & kVarTypeFlags) text = Stripped(VarTypeName(type & kVarTypeFlags), strip);
    if (type & VT_TYPEMASK) {
        if (!text.empty()) text += '|';
        text += Stripped(VarTypeName(type & VT_TYPEMASK), strip);
    }
    return text;
}

VARTYPE ParseVarTypeNames(std::string_view text) {
    const size_t bar = text.find('|');
    const VARTYPE first = ParseOneName(text.substr(0, bar));
    if (first == kNoVarType || bar == std::string_view::npos) return first;
    // Everything after the first bar counts as one name, so a third name makes the text fail.
    const VARTYPE second = ParseOneName(text.substr(bar + 1));
    if (second == kNoVarType) return kNoVarType;
    const VARTYPE both = first | second;
    const bool oneFlag = ((both & VT_ARRAY) != 0) != ((both & VT_BYREF) != 0);
    // "I4|BYREF" gives 0x4003 and passes. "I2|I4" has no flag, "ARRAY|BYREF" has no base, and an
    // array of VT_NULL is refused by name.
    if (!(both & VT_TYPEMASK) || both == (VT_ARRAY | VT_NULL) || !oneFlag) return kNoVarType;
    return both;
}

bool IsMonikerName(std::string_view name) {
    if (name.find("://") != std::string_view::npos) return true;
    for (const char* space : kMonikerNamespaces) {
        // The whole name must equal the entry, ignoring case.
        if (EqualsNoCase(name, space)) return true;
    }
    return false;
}

}  // namespace tav
