// Running another script like a subroutine, and giving it its parameters.
#pragma once

#include <functional>

#include "engine/context.h"

namespace tav {

// Runs `script` under a Call frame. `path`, unless empty, is the current file meanwhile. An error inside has been
// shown there, and ends the caller as Error::Reported.
bool RunAsCall(Context& ctx, const std::string& path, const std::function<Outcome()>& script);

// Decodes, converts, prepares and runs the bytes of a script file. Failures to load are shown.
Outcome RunScriptBytes(Context& ctx, ValueCell& result, std::string bytes, const std::string& path);

// Splits the text into param1, param2... and sets param0 to their count, which is also the result.
template <class Char>
int32_t ParseData(Context& ctx, TextView<Char> text);

}  // namespace tav
