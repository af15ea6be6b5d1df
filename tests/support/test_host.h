// A host for C++ tests, over the interpreter that is linked into the test program.
#pragma once

#include <doctest/doctest.h>

#include <fstream>

#include "base/win32.h"
#include "console/script_host.h"
#include "engine/context.h"

namespace tav::test {

class TestHost : public ScriptHost {
public:
    explicit TestHost(HostLimits limits = {}) : ScriptHost({DoDaDllInit, ProcessDaBatBuffer, DLLServices}, limits) {
        AddFunction("echo", AT_STRING, 1, 0, [this](const HostCall& call) {
            output_.append(output_.empty() ? "" : "|").append(call.arguments[0].text);
            return 0;
        });
    }

    // What the script echoed and, if it failed, "error NUMBER", joined by '|'.
    std::string Output(const std::string& script) {
        const auto error = Run(script, "test.tav");
        if (error) output_.append(output_.empty() ? "" : "|").append("error " + std::to_string(error->number));
        return std::exchange(output_, {});
    }

    // The block never moves, so this is good as long as the host lives.
    Context& context() const { return *LockedContext(state()); }

private:
    std::string output_;
};

inline void WriteTestFile(const char* name, std::string_view bytes) { std::ofstream(name, std::ios::binary) << bytes; }

}  // namespace tav::test
