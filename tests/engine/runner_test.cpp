// Limits of the line loop that a script file would have to be very long to reach.
#include "engine/context.h"  // before doctest, whose MESSAGE it would redefine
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

}  // namespace
}  // namespace tav::test
