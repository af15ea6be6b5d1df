#include "com/call_builder.h"

#include <dispex.h>

#include "com/clr/runtime.h"
#include "com/type_lookup.h"

namespace tav {
namespace {

constexpr LCID kUserLocale = 0x0400;
// IID_IDispatchEx, which the import libraries lack.
constexpr IID kIidDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

// The runtime's wrapper answers its private identifier with success and no pointer.
bool IsDotNetDispatch(DispatchHolder* holder) {
    void* none = nullptr;
    return holder && holder->dispatch && holder->dispatch->QueryInterface(kIidDotNetWrapper, &none) == S_OK;
}

// The converted argument, tagged with the .NET type written before it, replaces the holder's value.
HRESULT CastArgument(const std::wstring& typeName, CResultVar& holder) {
    Bstr name(SysAllocStringLen(typeName.data(), static_cast<UINT>(typeName.size())));
    if (!name.get()) return E_OUTOFMEMORY;
    IUnknown* cast = nullptr;
    if (const HRESULT hr = MakeTypeCast(name.get(), holder.value.variant, &cast); FAILED(hr)) return hr;
    holder.Clear(true);
    holder.value.variant.vt = VT_UNKNOWN;
    holder.value.variant.punkVal = cast;
    holder.value.flags = VF_VARIANT;
    return S_OK;
}

}  // namespace

CParamsBuilder::CParamsBuilder(CComObjectAg& record)
    : holder_(record.HasDispatch() ? record.holder.get() : nullptr),
      typeInfo_(record.typeInfo.get()),
      dotNet_(IsDotNetDispatch(holder_)) {}

HRESULT CParamsBuilder::Build(Context& ctx, const std::string& member, CParseObject& parser, CResultVar& result,
                              ArgumentHolders& holders, CDispParams& params) {
    std::vector<std::wstring> names{Widen(member, ctx.options.codePage)};
    std::vector<TypePrefix> prefixes;
    const HRESULT hr = Convert(ctx, parser, result, holders, prefixes, names, params);
    // The cache must never keep a description that this call replaced.
    if (params.changed) StoreInCache(params, params.IsPropertyPut());
    return hr;
}

HRESULT CParamsBuilder::Convert(Context& ctx, CParseObject& parser, CResultVar& result, ArgumentHolders& holders,
                                std::vector<TypePrefix>& prefixes, std::vector<std::wstring>& names,
                                CDispParams& params) {
    parser.count = 0;
    parser.mode = CParseObject::Mode::Positional;
    for (;;) {
        holders.push_back(std::make_unique<CResultVar>(ctx));
        prefixes.emplace_back();
        if (!parser.ParseArgument(dotNet_, names, prefixes.back(), *holders.back())) break;
    }
    holders.pop_back();
    prefixes.pop_back();
    if (ctx.Failed()) return E_FAIL;
    const bool put = parser.PropertyPutValue(result);
    if (ctx.Failed()) return E_FAIL;

    if (const HRESULT hr = GetIDs(names, put, params); FAILED(hr)) return hr;
    const auto count = static_cast<uint32_t>(holders.size());
    if (!params.SetArgCount(ctx, count + (put ? 1 : 0))) return E_FAIL;
    for (uint32_t i = 0; i < count; ++i) {
        CResultVar& holder = *holders[i];
        const VARTYPE type = prefixes[i].type ? prefixes[i].type : params.ExpectedType(i);
        // An omitted argument stays the marker that tells the server so.
        const bool omitted = holder.value.Has(VF_VARIANT) && IsMissingArgument(holder.value.variant);
        if (!omitted && !(params.IsInParam(i) ? holder.ToVariant(type) : holder.InitOutVariant(type))) return E_FAIL;
        if (!prefixes[i].dotNetName.empty()) {
            if (const HRESULT hr = CastArgument(prefixes[i].dotNetName, holder); FAILED(hr)) return hr;
        }
        if (!params.SetArg(ctx, i, holder.value.variant)) return E_FAIL;
    }
    if (put) {
        if (!ConvertPutValue(ctx, params, result)) return E_FAIL;
        params.SetLastArg(result.value.variant);
    }
    if (ctx.Failed()) return E_FAIL;
    return StoreInCache(params, put);
}

HRESULT CParamsBuilder::GetIDs(std::vector<std::wstring>& names, bool put, CDispParams& params) {
    if (!holder_) return E_POINTER;
    std::vector<LPOLESTR> pointers;
    for (std::wstring& name : names) pointers.push_back(name.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    const auto count = static_cast<UINT>(names.size());
    const HRESULT asked = holder_->dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, kUserLocale, ids.data());
    if (FAILED(asked) && !(typeInfo_ && SUCCEEDED(typeInfo_->GetIDsOfNames(pointers.data(), count, ids.data()))) &&
        !(count == 1 && SUCCEEDED(GetDispIDEx(names[0], ids[0])))) {
        return asked;
    }

    std::shared_ptr<MemberTypes> cached;
    if (holder_->useCache) cached = CacheOf(*holder_).Find(ids[0], put);
    if (cached) params.CopyFrom(cached);
    params.memberId = ids[0];
    if (put) {
        // Names after "::" go as positional arguments of a property assignment.
        ids.resize(2);
        ids[1] = DISPID_PROPERTYPUT;
    }
    params.SetNamedArgs(std::span(ids).subspan(1));
    if (cached) return S_OK;

    MemberTypes& types = params.Renew();
    if (!typeInfo_) return S_OK;
    DISPID expected = DISPID_UNKNOWN;
    const HRESULT typed = typeInfo_->GetIDsOfNames(pointers.data(), 1, &expected);
    types.expectedId = SUCCEEDED(typed) ? expected : typed == E_NOTIMPL ? params.memberId : DISPID_UNKNOWN;
    return put ? GetPutParamTypes(typeInfo_, names[0].c_str(), types)
               : GetMemberParamTypes(typeInfo_, names[0].c_str(), types, nullptr);
}

HRESULT CParamsBuilder::GetDispIDEx(const std::wstring& name, DISPID& id) {
    ComPtr<IDispatchEx> extended;
    HRESULT hr = holder_->dispatch->QueryInterface(kIidDispatchEx, extended.put_void());
    if (FAILED(hr)) return hr;
    Bstr text(SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
    if (!text.get()) return E_OUTOFMEMORY;
    return extended->GetDispID(text.get(), fdexNameEnsure | fdexNameCaseInsensitive, &id);
}

bool CParamsBuilder::ConvertPutValue(Context& ctx, const CDispParams& params, CResultVar& result) {
    VARTYPE other = 0;
    const VARTYPE type = params.PutValueType(other);
    if (!other || !((other ^ type) & ~VT_BYREF)) return result.ToVariant(type);
    CResultVar copy(ctx);
    if (!copy.AssignFrom(result.value)) return false;
    if (result.ToVariant(type)) return true;
    if (!result.AssignFrom(copy.value)) return false;
    ctx.ClearError();
    return result.ToVariant(other);
}

HRESULT CParamsBuilder::StoreInCache(CDispParams& params, bool put) {
    if (!params.changed || !holder_ || !holder_->useCache) return S_OK;
    params.changed = false;
    const HRESULT hr = CacheOf(*holder_).Store(params.memberId, put, params.SharedTypes());
    if (FAILED(hr)) params.changed = true;
    return hr;
}

}  // namespace tav
