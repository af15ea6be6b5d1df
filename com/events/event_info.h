// The objects that a dialog procedure gets for a control's event: the event information (identifier, eventname,
// count, parameters(n), return) and one parameter object for each argument (value).
//
// What stays true: a parameter keeps the type of the first value it was given, and converts later values to it;
// the information's list of parameters only grows, and later events overwrite its entries from the first.
#pragma once

#include <vector>

#include "base/com_ptr.h"
#include "com/simple_dispatch.h"

namespace tav {

class CEventParameter final : public CPrivDisp {
public:
    CEventParameter() { VariantInit(&value_); }

    // The "value" put; its result is also the stored one.
    HRESULT Put(const VARIANT& value);
    const VARIANT& Value() const { return value_; }
    void ClearStored() { stored = S_OK; }

private:
    ~CEventParameter() override { VariantClear(&value_); }
    std::span<const Member> Members() const override;
    void Run(const Member& member, const VARIANT* argument, VARIANT* result) override;

    VARIANT value_;
    VARTYPE keptType_ = 0;
};

class CEventInfo final : public CPrivDisp {
public:
    CEventInfo() { VariantInit(&return_); }

    HRESULT SetEventName(BSTR name);
    void SetIdentifier(int32_t identifier) { identifier_ = identifier; }
    // Index up to the count: the parameter of that place is set, or a new one appended.
    HRESULT SetParameter(const VARIANT& value, size_t index);
    // The parameter of that place, counting from 0; null when there is none.
    CEventParameter* Parameter(size_t index) const {
        return index < parameters_.size() ? parameters_[index].get() : nullptr;
    }
    void ClearReturn() { VariantClear(&return_); }
    HRESULT CopyReturn(VARIANT* target) const;

private:
    ~CEventInfo() override { VariantClear(&return_); }
    std::span<const Member> Members() const override;
    void Run(const Member& member, const VARIANT* argument, VARIANT* result) override;

    int32_t identifier_ = 0;
    Bstr name_;
    VARIANT return_;
    std::vector<ComPtr<CEventParameter>> parameters_;
};

}  // namespace tav
