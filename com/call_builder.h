// Builds the description of one member call: reads the arguments with the expression parser, asks the object
// for the DISPIDs of the member and of its named arguments, takes what the type information says of the member
// from the object's cache or looks it up, and converts every argument to the type its parameter expects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/call_description.h"
#include "com/object_expression.h"

namespace tav {

// The holders of one call's arguments, first argument first. They own the values that rgvarg holds copies of.
using ArgumentHolders = std::vector<std::unique_ptr<CResultVar>>;

class CParamsBuilder : Pinned {
public:
    explicit CParamsBuilder(CComObjectAg& record);

    // `result` receives a property assignment's value. An error left while reading or converting gives E_FAIL.
    HRESULT Build(Context& ctx, const std::string& member, CParseObject& parser, CResultVar& result,
                  ArgumentHolders& holders, CDispParams& params);
    bool IsDotNet() const { return dotNet_; }

private:
    HRESULT GetIDs(std::vector<std::wstring>& names, bool put, CDispParams& params);
    HRESULT GetDispIDEx(const std::wstring& name, DISPID& id);
    bool ConvertPutValue(Context& ctx, const CDispParams& params, CResultVar& result);
    HRESULT StoreInCache(CDispParams& params, bool put);
    HRESULT Convert(Context& ctx, CParseObject& parser, CResultVar& result, ArgumentHolders& holders,
                    std::vector<TypePrefix>& prefixes, std::vector<std::wstring>& names, CDispParams& params);

    DispatchHolder* holder_;
    ITypeInfo* typeInfo_;
    bool dotNet_;  // the object is the .NET runtime's wrapper: type names may prefix arguments
};

}  // namespace tav
