// The narrow item-list box and file chooser on a double-byte code page.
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

TEST_CASE("the narrow file chooser counts its file types by characters, not by bytes") {
    TestHost host;
    REQUIRE(GetACP() == 932);
    const Restore narrow(g_system.osNtFamily, false);
    // 0x83 0x7C is one character whose second byte is a '|': three pieces, not four less one.
    const std::string script = "AskFileName('t', '', 'a|b|\x83\x7C', '', 1)\nexit\n:CANCEL\nEcho('shown')";
    CHECK(Answered(host, script, {Pressing(IDCANCEL)}) == "error 1689");
}

}  // namespace
}  // namespace tav::test
