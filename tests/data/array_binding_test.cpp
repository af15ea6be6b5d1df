// A COM array converted for an array built-in: the variable it came from is given the script array.
#include "builtins/data/array_access.h"
#include "engine/variables.h"

#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("the variable that held a COM array takes the changed script array") {
    TestHost host;
    REQUIRE(host.Output("x = 1\ny = 2") == "");
    Context& ctx = host.context();
    const auto rowOf = [&](const char* name) {
        VarEntry* row = FindVariable(ctx, name);
        REQUIRE(row != nullptr);
        return row;
    };
    VarEntry* comArray = rowOf("x");
    comArray->flags = VF_VARIANT;  // as a VARIANT of VT_EMPTY stands for one here

    ScopedCell argument(ctx);
    SetArray(ctx, argument, CreateMyArray(ctx, {3}));
    argument.varFrame = 0;
    argument.varIndex = static_cast<uint16_t>(comArray - ctx.frames.current->rows);
    BindToOrigin(ctx, argument);
    CHECK(comArray->flags == VF_ARRAY);
    CHECK(comArray->block == argument.block);
    CHECK(argument.block->references == 2);

    // A variable that holds anything else keeps it.
    VarEntry* plain = rowOf("y");
    argument.varIndex = static_cast<uint16_t>(plain - ctx.frames.current->rows);
    BindToOrigin(ctx, argument);
    CHECK(plain->flags == VF_INT);
    CHECK(host.Output("Echo(ArrInfo(x, 1) : y)") == "32");
}

}  // namespace
}  // namespace tav::test
