#include "com/events/event_info.h"

namespace tav {
namespace {

constexpr CPrivDisp::Member kParameterMembers[] = {
    {L"value", 0, CPrivDisp::Kind::Put, L"value", VT_VARIANT},
    {L"value", 0, CPrivDisp::Kind::Get, nullptr, VT_EMPTY},
};

enum InformationMember : DISPID { kIdentifier, kEventName, kCount, kParameters, kReturn };

constexpr CPrivDisp::Member kInformationMembers[] = {
    {L"identifier", kIdentifier, CPrivDisp::Kind::Get, nullptr, VT_EMPTY},
    {L"eventname", kEventName, CPrivDisp::Kind::Get, nullptr, VT_EMPTY},
    {L"count", kCount, CPrivDisp::Kind::Get, nullptr, VT_EMPTY},
    {L"parameters", kParameters, CPrivDisp::Kind::Get, L"item", VT_I4},
    {L"return", kReturn, CPrivDisp::Kind::Put, L"return", VT_VARIANT},
};

// The end of a chain of VARIANTs by reference, which VariantCopyInd does not follow.
HRESULT CopyChainEnd(const VARIANT& value, VARIANT& target) {
    const VARIANT* at = &value;
    while (at->vt == (VT_VARIANT | VT_BYREF)) {
        if (!at->pvarVal) return E_INVALIDARG;
        at = at->pvarVal;
    }
    if (at->vt == VT_EMPTY) return S_OK;
    return VariantCopyInd(&target, const_cast<VARIANT*>(at));
}

}  // namespace

// ---- CEventParameter

std::span<const CPrivDisp::Member> CEventParameter::Members() const { return kParameterMembers; }

// A value that cannot be copied or converted leaves the one before it.
HRESULT CEventParameter::Put(const VARIANT& value) {
    if (keptType_ == 0) keptType_ = value.vt & ~VT_BYREF;
    ScopedVariant taken;
    HRESULT result = VariantCopyInd(&taken, const_cast<VARIANT*>(&value));
    if (result == E_INVALIDARG && (value.vt & (VT_VARIANT | VT_BYREF))) {
        VariantClear(&taken);
        result = CopyChainEnd(value, taken);
    }
    if (SUCCEEDED(result) && keptType_ != taken.vt && keptType_ != VT_VARIANT) {
        result = VariantChangeType(&taken, &taken, 0, keptType_);
    }
    if (SUCCEEDED(result)) {
        VariantClear(&value_);
        value_ = taken;
        taken.vt = VT_EMPTY;
    }
    return stored = result;
}

void CEventParameter::Run(const Member& member, const VARIANT* argument, VARIANT* result) {
    if (member.kind == Kind::Put) {
        Put(*argument);
        return;
    }
    if (!result) return;
    if (const HRESULT copied = VariantCopy(result, &value_); FAILED(copied)) {
        result->vt = VT_ERROR;
        result->scode = copied;
        stored = copied;
    }
}

// ---- CEventInfo

std::span<const CPrivDisp::Member> CEventInfo::Members() const { return kInformationMembers; }

HRESULT CEventInfo::SetEventName(BSTR name) {
    BSTR copy = SysAllocStringLen(name, SysStringLen(name));
    if (!copy) return E_OUTOFMEMORY;
    *name_.put() = copy;
    return S_OK;
}

HRESULT CEventInfo::SetParameter(const VARIANT& value, size_t index) {
    if (index > parameters_.size()) return E_INVALIDARG;
    if (index < parameters_.size()) {
        parameters_[index]->ClearStored();
        return parameters_[index]->Put(value);
    }
    ComPtr<CEventParameter> added(new (std::nothrow) CEventParameter);
    if (!added) return E_OUTOFMEMORY;
    if (const HRESULT result = added->Put(value); FAILED(result)) return result;
    parameters_.push_back(std::move(added));
    return S_OK;
}

HRESULT CEventInfo::CopyReturn(VARIANT* target) const {
    if (!target) return E_INVALIDARG;
    return VariantCopyInd(target, const_cast<VARIANT*>(&return_));
}

void CEventInfo::Run(const Member& member, const VARIANT* argument, VARIANT* result) {
    switch (member.id) {
        case kReturn:
            VariantClear(&return_);
            stored = VariantCopyInd(&return_, const_cast<VARIANT*>(argument));
            return;
        case kParameters: {
            const LONG item = argument->lVal;
            if (item < 1 || static_cast<size_t>(item) > parameters_.size()) {
                stored = E_INVALIDARG;
                if (result) {
                    result->vt = VT_DISPATCH;
                    result->pdispVal = nullptr;
                }
                return;
            }
            if (!result) return;
            result->vt = VT_DISPATCH;
            result->pdispVal = ComPtr<CEventParameter>(parameters_[item - 1]).release();
            return;
        }
        default: break;
    }
    if (!result) return;
    switch (member.id) {
        case kIdentifier:
            result->vt = VT_I4;
            result->lVal = identifier_;
            return;
        case kCount:
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(parameters_.size());
            return;
        case kEventName:
            result->vt = VT_BSTR;
            result->bstrVal = name_.get() ? SysAllocStringLen(name_.get(), name_.size()) : nullptr;
            if (name_.get() && !result->bstrVal) stored = E_OUTOFMEMORY;
            return;
        default: return;
    }
}

}  // namespace tav
