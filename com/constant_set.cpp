#include "com/constant_set.h"

#include "com/com_errors.h"

namespace tav {

bool ConstantSet::Less::operator()(std::string_view a, std::string_view b) const {
    return lstrcmpiA(std::string(a).c_str(), std::string(b).c_str()) < 0;
}

ConstantSet::~ConstantSet() {
    for (auto& [name, value] : constants_) VariantClear(&value);
}

bool ConstantSet::Add(Context& ctx, std::string_view name, const VARIANT& value) {
    VARIANT copy;
    VariantInit(&copy);
    if (const HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(&value)); FAILED(hr)) {
        return FailWithHresult(ctx, hr, "CConstant::SetSymbolValue");
    }
    const auto [at, added] = constants_.try_emplace(std::string(name), copy);
    if (!added) {
        VariantClear(&at->second);
        at->second = copy;
    }
    return true;
}

std::unique_ptr<ConstantTree> ConstantSet::Clone() const {
    auto clone = std::make_unique<ConstantSet>();
    for (const auto& [name, value] : constants_) {
        VARIANT copy;
        VariantInit(&copy);
        if (FAILED(VariantCopy(&copy, const_cast<VARIANT*>(&value)))) return nullptr;
        clone->constants_.emplace(name, copy);
    }
    return clone;
}

const VARIANT* ConstantSet::Find(std::string_view name) const {
    const auto found = constants_.find(name);
    return found == constants_.end() ? nullptr : &found->second;
}

}  // namespace tav
