// The narrow item-list box on a double-byte code page.
#include "tests/dialogs/box_steps.h"

namespace tav::test {
namespace {

// 0x95 0x5C is one character whose second byte is a backslash.
constexpr char kTable[] = "\x95\x5C";

TEST_CASE("a double-byte character is never split, nor taken for the delimiter by its second byte") {
    TestHost host;
    REQUIRE(GetACP() == 932);
    std::vector<std::string> shown;
    Answered(host, std::string("ItemSelect('t', 'a") + kTable + "b\\c', '\\')", {Choosing({}, &shown)});
    CHECK(shown == std::vector<std::string>{std::string("a") + kTable + "b", "c"});
    Answered(host, std::string("TextSelect('t', 'z") + kTable + "y" + kTable + "x', '" + kTable + "')",
             {Choosing({}, &shown)});
    CHECK(shown == std::vector<std::string>{"z", "y", "x"});
    // The chosen item comes back with all its bytes.
    CHECK(Answered(host, std::string("Echo(TextSelect('t', 'a|") + kTable + kTable + "', '|'))", {Choosing({1})}) ==
          std::string(kTable) + kTable);
    // One character, though two bytes.
    CHECK(Answered(host, std::string("Echo(AskItemList('t', 'p|q', '") + kTable + "', 0, 2))", {Choosing({0})}) ==
          "p|q");
}

}  // namespace
}  // namespace tav::test
