// The parser's exports, as a host function that reads the rest of its line uses them.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("a host function reads on from where the script stands") {
    TestHost host;
    host.AddFunction("peek", 0, 0, 0, [](const HostCall& call) {
        InterpreterContext* ctx = call.services.context;
        const int32_t type = get_token(ctx);
        putback(ctx);
        return call.Return(type);
    });
    host.AddFunction("rest", 0, 0, 0, [](const HostCall& call) {
        ValueCell value{};
        InterpreterContext* ctx = call.services.context;
        // The expression starts at the current token.
        if (get_token(ctx) == TC_END || !ProcessSubExpression(ctx, &value, 0, 0, nullptr)) return call.Return(-99);
        return call.Return(value.integer);
    });
    host.AddFunction("word", 0, 0, 0, [](const HostCall& call) {
        InterpreterContext* ctx = call.services.context;
        return get_string_token(ctx) == TC_STRING ? call.Return(ctx->token().text) : call.Return(-1);
    });
    CHECK(host.Output("x = Peek() + 1\nEcho(x)") == "2");
    CHECK(host.Output("x = Peek() ; comment\nEcho(x)") == "0");
    CHECK(host.Output("x = Rest() 5 * 3\nEcho(x)") == "15");
    CHECK(host.Output("x = Word() label_1\nEcho(x)") == "label_1");
}

}  // namespace
}  // namespace tav::test
