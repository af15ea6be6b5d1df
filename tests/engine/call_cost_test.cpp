// A function call costs the same whatever the capacity of the variable tables.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

double CallsMs(uint16_t rows) {
    HostLimits limits;
    limits.variableRows = rows;
    TestHost host(limits);
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    const std::string output = host.Output(
        "#DefineFunction F(x)\nlocal = x + 1\nreturn local\n#EndFunction\n"
        "sum = 0\nfor i = 1 to 20000\nsum = sum + F(i)\nnext\nEcho(sum)");
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    CHECK(output == "200030000");  // 20000 * 20001 / 2 + 20000
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST_CASE("a function call does not pay for the capacity of the variable tables") {
    const double small = CallsMs(100);
    const double large = CallsMs(60000);
    MESSAGE("20,000 calls with tables of 100 rows: " << small << " ms; of 60,000 rows: " << large << " ms");
    // Clearing a table of 60,000 rows on each call would make it hundreds of times slower.
    CHECK(large < 2 * small + 50);
}

}  // namespace
}  // namespace tav::test
