// What the host supplies for an empty list: its functions "itemizenull" and "itemizenull2".
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("an empty list is itemized by the host's function, told whether directories are wanted") {
    TestHost host;
    std::string asked;
    host.AddFunction("itemizenull", AT_STRING, 1, 0, [&](const HostCall& call) {
        asked += call.arguments[0].text;
        return call.Return("from the host");
    });
    host.AddFunction("itemizenull2", AT_STRING, 1, 0, [&](const HostCall& call) {
        asked += call.arguments[0].text;
        return call.Return("C:\\full\\path");
    });
    CHECK(host.Output("Echo(FileItemize(\"\"))\nEcho(DirItemize(\"|\"))\nEcho(FileItemPath(\"\"))") ==
          "from the host|from the host|C:\\full\\path");
    CHECK(asked == "010");
    // A list that names something never reaches the host.
    CHECK(host.Output("Echo(FileItemize(\"none.*\"))") == "");
    CHECK(asked == "010");
}

}  // namespace
}  // namespace tav::test
