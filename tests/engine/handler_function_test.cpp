// Errors offered to a handler function: in an assignment it may supply the value instead; and it sees the notes
// that go with an error. A host function stands in for the request that names the handler.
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
x = (y = 1)
)") == "3062 x|instead 3062|1351 a|instead|3069 x");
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

TEST_CASE("syntax errors come with notes that say what may be wrong") {
    const struct {
        const char* statement;
        int error;
        const char* note;
    } rows[] = {
        {"x = abs", 3067, "abs not followed by open parenthesis"},
        {"x = StrByteCount(\"a\")", 3068,
         "Function may need more parameters, or a period was used when a comma was expected"},
        {"x = abs(1, 2)", 3066, "or missing parenthesis"},
        {"if 1 = 1 then y = 1", 3069, "To compare two values, use == instead"},
        {"x = (y = 1)", 3069, "To compare two values, use == instead"},
        {"if 1 y = 1", 3072, "Check for a missing 'Then', a missing operator, or an extra ) after the condition"},
        {"n[0] = 1", 3074, "A subscript was used with a variable that is not an array"},
        {"x = 1)", 3074,
         "Check for extra ) on end, subscript used with non-array variable, missing ; before a comment, or other "
         "extraneous characters after logical end of line"},
        {"x = nothing", 3052, "Uninitialized variable or undefined function:\n\n    nothing"},
    };
    for (const auto& row : rows) {
        CAPTURE(row.statement);
        HandlerHost host;
        const std::string script = R"(#DefineFunction Note(info)
    echo(info[0] : "=" : info[6])
    return 1
#EndFunction
handlewith("Note")
n = 1
)" + std::string(row.statement) + "\n";
        CHECK(host.Output(script) == std::to_string(row.error) + "=" + row.note);
    }
}

}  // namespace
}  // namespace tav
