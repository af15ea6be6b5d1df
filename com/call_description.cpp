#include "com/call_description.h"

#include <new>

namespace tav {
namespace {

bool HasPutKind(uint16_t kind) { return kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }

}  // namespace

DISPPARAMS CDispParams::Get() {
    return {args_.empty() ? nullptr : args_.data(), named_.empty() ? nullptr : named_.data(), ArgCount(), NamedCount()};
}

bool CDispParams::SetArgCount(Context& ctx, uint32_t count) {
    try {
        args_.resize(count);
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::ComNoMemory);
    }
    for (VARIANT& slot : args_) VariantInit(&slot);
    return true;
}

void CDispParams::SetNamedArgs(std::span<const DISPID> ids) { named_.assign(ids.rbegin(), ids.rend()); }

bool CDispParams::SetArg(Context& ctx, uint32_t i, const VARIANT& value) {
    if (i >= args_.size()) return ctx.Fail(Error::Internal);
    args_[args_.size() - 1 - i] = value;
    return true;
}

VARTYPE CDispParams::ExpectedType(uint32_t i) const {
    const MemberTypes& types = *types_;
    if (i >= types.Count() || i >= ArgCount()) return 0;
    if (i < ArgCount() - NamedCount()) return types.types[i];
    // A named DISPID is the index of its parameter; one outside the list, negative ones too, knows no type.
    const auto index = static_cast<uint32_t>(named_[ArgCount() - 1 - i]);
    return index < types.Count() ? types.types[index] : 0;
}

uint16_t CDispParams::ParamFlags(uint32_t i) const {
    const MemberTypes& types = *types_;
    if (types.Count() == 0 || i >= ArgCount()) return 0;
    if (i < ArgCount() - NamedCount()) return i < types.Count() ? types.flags[i] : 0;
    const auto index = static_cast<uint32_t>(named_[ArgCount() - 1 - i]);
    return index < types.Count() ? types.flags[index] : 0;
}

VARTYPE CDispParams::PutValueType(VARTYPE& fallback) const {
    const MemberTypes& types = *types_;
    fallback = 0;
    if (types.Count() == 0) return 0;
    const VARTYPE last = types.types.back();
    if ((last & VT_BYREF) && types.putValueType != 0 && !(types.putValueType & VT_BYREF)) {
        fallback = last;
        return types.putValueType;
    }
    fallback = types.putValueType;
    return last;
}

WORD CDispParams::PutInvokeKind() const {
    const MemberTypes& types = *types_;
    const VARTYPE value = args_.empty() ? VARTYPE{VT_EMPTY} : args_.front().vt;
    constexpr WORD kEither = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    if (types.Count() == 0) return (value & VT_BYREF) ? kEither : DISPATCH_PROPERTYPUT;
    const VARTYPE first = types.types.back();
    const auto [firstKind, secondKind] = types.putKinds;
    WORD kind = kEither;
    if (value == first && HasPutKind(firstKind)) {
        kind = firstKind;
    } else if (value == types.putValueType && HasPutKind(secondKind)) {
        kind = secondKind;
    } else if (first == VT_VARIANT && HasPutKind(firstKind)) {
        kind = firstKind;
    } else if (types.putValueType == VT_VARIANT && HasPutKind(secondKind)) {
        kind = secondKind;
    }
    return kind == DISPATCH_PROPERTYPUTREF && !(value & VT_BYREF) ? kEither : kind;
}

uint32_t HashDispKey(DISPID id) {
    // Arithmetic right shifts, wrapping additions.
    auto shr = [](uint32_t h, int n) { return static_cast<uint32_t>(static_cast<int32_t>(h) >> n); };
    uint32_t h = static_cast<uint32_t>(id);
    h += ~(h << 15);
    h ^= shr(h, 10);
    h += h << 3;
    h ^= shr(h, 6);
    h += ~(h << 11);
    h ^= shr(h, 16);
    return h;
}

std::shared_ptr<MemberTypes> DispParamsMap::Find(DISPID id, bool put) const {
    const auto found = entries_.find({id, put});
    return found == entries_.end() ? nullptr : found->second;
}

HRESULT DispParamsMap::Store(DISPID id, bool put, std::shared_ptr<MemberTypes> types) {
    try {
        entries_[{id, put}] = std::move(types);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

DispParamsMap& CacheOf(DispatchHolder& holder) {
    if (!holder.cache) {
        auto cache = std::make_unique<DispParamsMap>();
        cache->Reserve(holder.cacheBuckets);
        holder.cache = std::move(cache);
    }
    return static_cast<DispParamsMap&>(*holder.cache);
}

void DispParamsMap::Reserve(size_t members) {
    try {
        entries_.reserve(members);
    } catch (const std::bad_alloc&) {
        // The table grows as it is used instead.
    }
}

}  // namespace tav
