// A VarPointer: the text by which a script names a variable of any frame. It is good as long as that frame lives.
#pragma once

#include "engine/context.h"

namespace tav {

inline constexpr std::string_view kVarPointerPrefix = "#VAR$PTR#";

struct VarPointer {
    VarFrame* frame;
    std::string name;
};

std::string FormatVarPointer(const VarFrame& frame, std::string_view storedName);

// Fails with NotAPointer or InvalidPointer.
std::optional<VarPointer> ParseVarPointer(Context& ctx, std::string_view text);

// The variable that a pointer text names; fails as ParseVarPointer does, or with `missing`.
std::optional<VarRef> ResolveVarPointer(Context& ctx, std::string_view text, Error missing);

// Never leaves an error.
bool IsArrayViaPointer(Context& ctx, std::string_view text);

}  // namespace tav
