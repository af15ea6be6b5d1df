// A script that seeds the generator gets the same numbers everywhere; these were worked out by hand from the
// generator's formula.
#include "base/random.h"
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {

TEST_CASE("Random gives the seeded sequence, three draws a number") {
    TestHost host;
    SeedRandom(1);
    CHECK(host.Output("Echo(Random(9))\nEcho(Random(1000))\nEcho(Random(2147483647))\nEcho(Random(1))") ==
          "7|764|962014422|0");
}

}  // namespace tav::test
