// A string heap that cannot grow, at a sweep of sizes: a script that keeps asking for strings, arrays, maps and
// function calls must end with a numbered error every time, and the interpreter must still run the next script.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr char kGreedy[] =
    "#DefineFunction Grow(s, depth)\n"
    "  If depth == 0 Then Return s\n"
    "  Return Grow(StrCat(s, s, depth), depth - 1)\n"
    "#EndFunction\n"
    "m = MapCreate()\n"
    "a = ArrDimension(50)\n"
    "text = 'abc'\n"
    "For i = 1 To 100000\n"
    "  text = StrCat(text, StrFill('x', i mod 97), i)\n"
    "  m[i] = Grow('k' : i, 4)\n"
    "  a[i mod 50] = StrUpper(text)\n"
    "  If i mod 10 == 0 Then ArrayRedim(a, 50 + i, -1)\n"
    "Next\n"
    "Echo('never')";

TEST_CASE("a heap that cannot grow ends a greedy script with a numbered error at every size") {
    for (uint32_t size = 16 * 1024; size <= 1024 * 1024; size += 48 * 1024) {
        CAPTURE(size);
        TestHost host({.heapStart = size, .heapReserve = size});
        const std::string out = host.Output(kGreedy);
        CHECK(out == "error 3096");  // out of memory for strings
        CHECK(host.Output("x = StrCat('still', ' ', 'here')\nEcho(x)") == "still here");
        CHECK(HeapValidate(GetProcessHeap(), 0, nullptr));
    }
}

}  // namespace
}  // namespace tav::test
