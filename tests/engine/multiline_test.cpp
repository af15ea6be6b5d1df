// Multiline constants, where the case files cannot reach: very long lines and the notes behind an error.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("a continuation line of more than 2048 characters is refused") {
    TestHost host;
    CHECK(host.Output("s = $\"a\n" + std::string(2046, 'b') + "$\"\nEcho(s)\n") == "a\n" + std::string(2046, 'b'));
    CHECK(host.Output("s = $\"a\n" + std::string(2049, 'b') + "$\"\nEcho(\"on\")\n") == "error 3722");
}

TEST_CASE("a lone colon is explained by a note with the character") {
    TestHost host;
    host.context().error.handlers.error = {HandlerMode::Function, "h"};
    CHECK(host.Output("#DefineFunction h(e)\n"
                      "   Echo(e[0] : \" \" : e[6])\n"
                      "   return 1\n"
                      "#EndFunction\n"
                      "s = $\"a:b\n"
                      "c$\"\n") ==
          "3605 ':'\nCheck for colons (:) and number signs (#) in multiline strings (Use :: and ##)");
}

}  // namespace
}  // namespace tav::test
