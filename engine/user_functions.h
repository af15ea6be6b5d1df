// Functions, subroutines and commands that a script defines. They last until they are dropped or the context ends.
#pragma once

#include <functional>

#include "engine/context.h"

namespace tav {

inline constexpr size_t kMaxUserFunctions = 512;

struct UserFunction : std::enable_shared_from_this<UserFunction> {
    KeywordRow row{};  // name, kind and parameter count
    int32_t index = 0;
    bool sharesVariables = false;
    std::vector<std::string> parameters;  // stored names
    std::string file;
    std::unique_ptr<Script> body;  // null once the function has been dropped
    int32_t activeCalls = 0;

    std::string_view Name() const { return NameOf(row); }
};

// Collects a definition while the run loop passes over its lines. Errors are left pending.
class DefinitionReader {
public:
    bool IsOpen() const { return open_ != nullptr; }
    bool Open(Context& ctx, const Line& line);
    bool Close(Context& ctx, const Line& line);

private:
    std::shared_ptr<UserFunction> open_;
    uint32_t bodyStart_ = 0;
};

// By a name in any case; null when there is none.
UserFunction* FindUserFunction(const Context& ctx, std::string_view name);

// False without an error for an unknown name, and with one for a function that is running.
bool DropUserFunction(Context& ctx, std::string_view name);
// Gives their count. None may be running.
int32_t DropAllUserFunctions(Context& ctx);

// Binds the parameters and calls RunFunctionBody itself; it runs in the function's own frame.
using BodyRunner = std::function<Outcome(ValueCell& result)>;

// The arguments are used up. False when the call could not be made; an error of the body stays pending.
bool CallUserFunction(Context& ctx, UserFunction& function, ValueCell& result, std::span<ValueCell> arguments,
                      CallType type, const BodyRunner& runner = nullptr);

Outcome RunFunctionBody(Context& ctx, UserFunction& function, ValueCell& result);

// Calls a dialog procedure: a function of five parameters, which gets the window, the event, the control, 0 and the
// information. `window` is the host window meanwhile. Gives its integer result, or -1.
int32_t CallUserFunctionByName(Context& ctx, HWND window, std::string_view name, int32_t event, const Value& control,
                               const Value* information, const BodyRunner& runner = nullptr);

}  // namespace tav
