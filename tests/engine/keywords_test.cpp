// The fixed vocabulary: hosts and extenders see its codes, so they must never move.
#include "engine/keywords.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

const KeywordRow& Row(std::string_view name) {
    const KeywordRow* row = FindKeyword(name);
    REQUIRE(row);
    return *row;
}

TEST_CASE("codes ascend with the names, and two codes belong to no row") {
    const auto rows = KeywordTable();
    REQUIRE(rows.size() == 784);
    uint32_t expected = 0;
    for (const KeywordRow& row : rows) {
        if (expected == 248 || expected == 527) ++expected;
        CHECK(row.code == expected++);
        CHECK(row.nameLength == std::string_view(row.name).size());
        CHECK(static_cast<uint8_t>(row.name[0]) < 0x80);
    }
    CHECK(Row("^=").code == 247);
    CHECK(Row("abs").code == 249);
    CHECK(Row("iskeydown").code == 526);
    CHECK(Row("isnumber").code == 528);
    CHECK(Row("~").code == 785);
    CHECK(Row("?oleobject").code == 34);
    CHECK(Row("chrunicodetostring").code == 358);
    CHECK(Row("clipappend").code == 359);
    CHECK(Row("ignoreinput").code == 511);
    CHECK(Row("inidelete").code == 512);
    CHECK(Row("strbytecount").code == 672);
    CHECK(Row("strcat").code == 673);
    CHECK(FindKeyword("StrLen") == nullptr);
}

TEST_CASE("rows carry their kinds, signatures and values") {
    CHECK(Row("addextender").argTypes == 0x101);
    CHECK(Row("addextender").required == 1);
    CHECK(Row("addextender").optional == 2);
    CHECK(Row("fileopen").argTypes == 0x0015);
    CHECK(Row("objectclrnew").optional == 15);
    CHECK(Row("objectclrnew").argTypes == 0xFFFFFFFFFFFFFFF5);
    for (const auto& [name, types] : std::initializer_list<std::pair<const char*, uint64_t>>{{"?oleobject", 0},
                                                                                             {"average", 0},
                                                                                             {"dllcall", 1},
                                                                                             {"dllcallcdecl", 1},
                                                                                             {"getobject", 0},
                                                                                             {"objecttype", 0xFF},
                                                                                             {"strcat", 6},
                                                                                             {"winclosenot", 7}}) {
        CAPTURE(name);
        CHECK(Row(name).kind == KW_FUNCTION);
        CHECK(Row(name).required == kVariadic);
        CHECK(Row(name).optional == 0);
        CHECK(Row(name).argTypes == types);
    }
    CHECK(Row("mod=").kind == KW_OPERATOR);
    CHECK(Row("?makepointer").kind == KW_VARNAME_FUNCTION);
    CHECK(Row("yield").kind == KW_COMMAND);
    CHECK(Row("then").kind == KW_STATEMENT);
    CHECK(Row("<>").kind == KW_COMPARISON);
    CHECK(Row("~").kind == KW_PREFIX_OPERATOR);
    CHECK(Row("@regclasses").kind == KW_CONSTANT);
    CHECK(ValueWord(Row("@regclasses")) == 0x80000000);
    CHECK(ValueWord(Row("@pi")) == CONST_FLOAT_BASE);
    CHECK(ValueWord(Row("@lightmps")) == CONST_FLOAT_BASE + 19);
    CHECK(ValueWord(Row("@lf")) == CONST_STRING_BASE + 3);
    CHECK(Row("@lf").argTypes == 0);
}

TEST_CASE("a host switches rows off and on by name, in the table's order") {
    TestHost host;
    const auto enable = [&](const char* names, bool on) {
        return host.Service(kServiceEnableBuiltins, names, ",", on ? 1 : 0);
    };
    CHECK(enable("abs,,int", false) == 1);
    CHECK(host.Output("Echo(Abs(-3))") == "error 3472");
    CHECK(host.Output("Echo(Int(2))") == "error 3472");
    CHECK(enable("int,abs", true) == 0);
    CHECK(host.Output("Echo(Int(2))") == "2");
    CHECK(host.Output("Echo(Abs(-3))") == "error 3472");
    CHECK(enable("nosuch,abs", true) == 0);
    CHECK(host.Output("Echo(Abs(-3))") == "3");
    CHECK(enable(std::string(31, 'a').c_str(), false) == 0);
    CHECK(host.Service(kServiceEnableBuiltins, "abs", "", 0) == 0);
    CHECK(host.Output("Echo(Abs(-3))") == "3");
}

}  // namespace
}  // namespace tav::test
