// Limits of the line loop that a script file would have to be very long to reach.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

std::string Definitions(int first, int count) {
    std::string script;
    for (int i = first; i < first + count; ++i) {
        script += "#DefineFunction F" + std::to_string(i) + "()\nreturn " + std::to_string(i) + "\n#EndFunction\n";
    }
    return script;
}

TEST_CASE("a context holds 512 functions") {
    TestHost host;
    CHECK(host.Output(Definitions(0, 512) + "Echo(F0() + F511())") == "511");
    CHECK(host.Output(Definitions(512, 1)) == "error 3626");
    // The count is tested before the name, so even a duplicate is refused now.
    CHECK(host.Output(Definitions(511, 1)) == "error 3626");
    CHECK(host.Output("Echo(F511())") == "511");
}

TEST_CASE("a parameter that finds no row in a full table stops the call with its own error") {
    TestHost host(HostLimits{.variableRows = 40});
    std::string fill = "#DefineSubroutine Shared(a)\nEcho(a)\n#EndSubroutine\n";
    for (int i = 0; i < 60; ++i) fill += "v" + std::to_string(i) + " = 1\n";
    CHECK(host.Output(fill) == "error 3097");
    // The freed row goes to z, which leaves none for the subroutine's parameter.
    CHECK(host.Output("Drop(v1)\nz = 1\nShared(1)\nEcho(\"after\")") == "error 3097");
}

}  // namespace
}  // namespace tav::test
