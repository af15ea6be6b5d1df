// Variables that the tokenizer makes on sight, in a table that can be full.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("a full variable table refuses new names, however often it is asked") {
    TestHost host(HostLimits{.variableRows = 40});
    std::string script;
    for (int i = 0; i < 60; ++i) script += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const std::string output = host.Output(script);
    CHECK(output == "error 3097");
    const uint16_t rows = host.context().frames.all[0].rowsInUse;
    CHECK(rows < 40);
    for (int i = 0; i < 5; ++i) CHECK(host.Output("other" + std::to_string(i) + " = 1") == "error 3097");
    CHECK(host.context().frames.all[0].rowsInUse == rows);
    CHECK(host.Output("Echo(v1 + v2)") == "3");
}

}  // namespace
}  // namespace tav::test
