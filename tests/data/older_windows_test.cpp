// Off the NT family the text built-ins take their narrow twins, and the wide-only ones refuse to run.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {

TEST_CASE("without the NT family the narrow twins run") {
    TestHost host;
    const Restore notNt(g_system.osNtFamily, false);
    CHECK(host.Output("StrInsert(\"a\", \"b\")") == "error 1193");
    CHECK(host.Output("StrOverlay(\"a\", \"b\")") == "error 1193");
    CHECK(host.Output("a = ArrDimension(1)\na[0] = 1\nx = ArrayItemize(a)") == "error 1193");
    CHECK(host.Output("Echo(StrTypeInfo(\"3\", -1))") == "Upper Lower");
    // Wide texts are compared through the code page then, in the order of lstrcmpA.
    CHECK(host.Output("Echo((StrCmp(ChrStringToUnicode(\"a\"), ChrStringToUnicode(\"A\")) < 0) : "
                      "StrICmp(ChrStringToUnicode(\"a\"), \"A\"))") == "10");
    CHECK(host.Output("x = StrLower(ChrStringToUnicode(\"AB\"))\nEcho(x : VarType(x))") == "ab2");
}

}  // namespace tav::test
