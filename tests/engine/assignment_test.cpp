// An error on the right side of an assignment, offered to a handler function that may supply the value instead.
// A host function stands in for the request that names the handler.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

using test::TestHost;

struct HandlerHost : TestHost {
    HandlerHost() {
        AddFunction("handlewith", AT_STRING, 1, 0, [this](const HostCall& call) {
            context().error.handlers.error = {HandlerMode::Function, call.arguments[0].text};
            return 0;
        });
    }
};

constexpr char kHandlers[] = R"(#DefineFunction Replace(info)
    echo(info[0] : " " : info[3])
    info[11] = "instead"
    return 1
#EndFunction
#DefineFunction Keep(info)
    return 1
#EndFunction
#DefineFunction Once(info)
    info[11] = 7
    return 0
#EndFunction
#DefineFunction Refuse(info)
    info[11] = 7
    return 3
#EndFunction
#DefineFunction Quit(info)
    exit
#EndFunction
)";

TEST_CASE("a handler function's value is assigned in place of the failed right side") {
    HandlerHost host;
    CHECK(host.Output(std::string(kHandlers) + R"(handlewith("Replace")
x = 1 / 0
echo(x : " " : LastError())
a[2] = 1
a[2] = 2 ** -1
echo(a[2])
)") == "3062 x|instead 3062|1351 a|instead");
}

TEST_CASE("without a value from the handler the target is 0, and the handler's bits decide what comes next") {
    HandlerHost host;
    SUBCASE("kept") {
        CHECK(host.Output(std::string(kHandlers) + R"(handlewith("Keep")
x = "old"
x = 1 / 0
y = 1 / 0
echo(x : y : VarType(x))
)") == "001");
    }
    SUBCASE("once") {
        CHECK(host.Output(std::string(kHandlers) + R"(handlewith("Once")
x = 1 / 0
echo(x)
y = 1 / 0
)") == "7|error 3062");
    }
    SUBCASE("not handled") {
        CHECK(host.Output(std::string(kHandlers) + R"(handlewith("Refuse")
x = "old"
x = 1 / 0
echo("never")
)") == "error 3062");
    }
    SUBCASE("the handler ends the script") {
        CHECK(host.Output(std::string(kHandlers) + R"(handlewith("Quit")
x = 1 / 0
echo("never")
)") == "");
    }
}

}  // namespace
}  // namespace tav
