// The environment of the host's process.
#include "base/paths.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// Read through the wide call and made narrow here: the narrow call of some systems cuts a double-byte value at as
// many bytes as it has characters. Nothing for a variable that is not set.
std::optional<std::string> Variable(const char* name) {
    SetLastError(ERROR_SUCCESS);
    const std::wstring value = EnvironmentValue(Widen(name).c_str());
    if (value.empty() && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return Narrow(value);
}

bool Environment(Call& call) {
    // No variable has a name that long.
    if (!WideFits(call.Str(1), kLongestCountedText)) return call.Return(std::string_view());
    try {
        auto value = Variable(call.Str(1).c_str());
        if (!value) value = Variable(Uppercase(call.Str(1)).c_str());
        return call.Return(value ? std::string_view(*value) : std::string_view());
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::NoMemory);
    }
}

bool EnvironSet(Call& call) {
    const CStr value = call.Str(2);
    // The system keeps a variable's name and value as counted wide strings; the narrow call wraps the count of a
    // longer text and stores another.
    if (!WideFits(call.Str(1), kLongestCountedText) || !WideFits(value, kLongestCountedText))
        return call.Fail(Error::InvalidValue);
    return call.Return(SetEnvironmentVariableA(call.Str(1).c_str(), value.empty() ? nullptr : value.c_str()));
}

// Every "name=value" string of the block, each followed by a line feed; the whole block, however long.
bool EnvItemize(Call& call) {
    char* block = GetEnvironmentStringsA();
    if (!block) return call.Return(std::string_view());
    std::string list;
    for (const char* entry = block; *entry; entry += strlen(entry) + 1) list.append(entry).push_back('\n');
    FreeEnvironmentStringsA(block);
    return call.Return(std::string_view(list));
}

}  // namespace

extern const BuiltinTable kEnvironmentBuiltins = {
    {Keyword::Environment, Environment},
    {Keyword::EnvironSet, EnvironSet},
    {Keyword::EnvItemize, EnvItemize},
};

}  // namespace tav
