// The named constants of a constants object, ordered by name ignoring case. Each constant owns a copy of its
// VARIANT; a member read of the object answers a copy of the value.
#pragma once

#include <map>
#include <string>

#include "com/object_record.h"

namespace tav {

class ConstantSet : public ConstantTree {
public:
    ConstantSet() = default;
    ConstantSet(const ConstantSet&) = delete;
    ~ConstantSet() override;

    // Adds or replaces a constant; its VARIANT is copied. False with the failure reported when it cannot be.
    bool Add(Context& ctx, std::string_view name, const VARIANT& value);

    std::unique_ptr<ConstantTree> Clone() const override;
    bool Empty() const override { return constants_.empty(); }
    const VARIANT* Find(std::string_view name) const override;
    size_t Count() const override { return constants_.size(); }
    void Visit(const std::function<void(std::string_view, const VARIANT&)>& visit) const override {
        for (const auto& [name, value] : constants_) visit(name, value);
    }

private:
    // The order of lstrcmpiA.
    struct Less {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, VARIANT, Less> constants_;
};

}  // namespace tav
