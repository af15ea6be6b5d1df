// Title patterns step over double-byte characters whole: a trail byte is never taken for a tilde or a letter.
#include "tests/support/test_host.h"

#include "builtins/system/window_search.h"

namespace tav::test {
namespace {

TEST_CASE("double-byte titles and patterns") {
    TestHost host;
    REQUIRE(GetACP() == 932);
    // "\x83\x7e" is one character whose trail byte is the code of '~'.
    const std::string mi = "\x83\x7e";
    CHECK_FALSE(MatchTitle<char>(mi + "x", "~~x"));
    CHECK(MatchTitle<char>("a~x", "~~x"));
    // Here the last '~' is the trail byte of the last character: the pattern is a contains pattern.
    CHECK(MatchTitle<char>(mi + "x" + mi + "y", "~x" + mi));
    CHECK_FALSE(MatchTitle<char>("x" + mi + "y", "~x" + mi.substr(0, 1) + "y~"));
    CHECK(MatchTitle<char>("ab" + mi, "~b" + mi + "~"));
    // A pattern that ends in the double-byte character is a begins-with pattern, not an equals one.
    CHECK(MatchTitle<char>("x" + mi + " more", "x" + mi));
    CHECK_FALSE(MatchTitle<char>("x\x83", "x" + mi));
}

}  // namespace
}  // namespace tav::test
