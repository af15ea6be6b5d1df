// Key paths in double-byte text: a trail byte is never taken for the backslash or the bracket.
#include "tests/support/test_host.h"

#include "builtins/system/registry_paths.h"

namespace tav::test {
namespace {

TEST_CASE("double-byte key paths") {
    TestHost host;
    REQUIRE(GetACP() == 932);
    // Characters whose trail bytes have the codes of '\', '[' and ']'.
    const std::string hyo = "\x95\x5c", bracket = "\x83\x5b", closing = "\x83\x5d";
    const struct {
        std::string text, subkey, value;
    } cases[] = {
        {"a" + hyo + "[v]", "a" + hyo, "v"},
        {"a" + hyo + "\\[v]", "a" + hyo, "v"},
        {"a" + bracket + "b[v]", "a" + bracket + "b", "v"},
        {"a" + bracket + "b", "a" + bracket + "b", ""},
        {"k[a" + closing + "]", "k", "a" + closing},
    };
    for (const auto& test : cases) {
        CAPTURE(test.text);
        KeyPath<char> path;
        REQUIRE(SplitKeyValue<char>(host.context(), test.text, path));
        CHECK(path.subkey == test.subkey);
        CHECK(path.value == test.value);
    }
    KeyPath<char> path;
    CHECK_FALSE(SplitKeyValue<char>(host.context(), "k[a" + closing, path));
    CHECK(host.context().error.number == Error::RegBadDataItem);
}

}  // namespace
}  // namespace tav::test
