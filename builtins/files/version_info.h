// The version resource of an executable file, by fixed field ("#FileVersion") or string field ("CompanyName").
#pragma once

#include "engine/context.h"

namespace tav {

// "NONE" for a file without version resource, the empty text for a field it lacks; nothing, with 1496 or 1498,
// when the file is not found or its resource cannot be held.
template <class Char>
std::optional<Text<Char>> FileVerInfo(Context& ctx, TextView<Char> file, TextView<Char> languageKey,
                                      TextView<Char> item);

}  // namespace tav
