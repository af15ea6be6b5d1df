// The IntControl requests that go to the host, or end the script through it.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("requests that the interpreter does not serve go to the host's function intcontrol") {
    TestHost host;
    std::vector<std::string> seen;
    host.AddFunction("intcontrol", 0, 0, 0, [&](const HostCall& call) {
        std::string texts;
        for (int i = 0; i < call.count; ++i) texts += std::string(i ? "," : "") + call.arguments[i].text;
        seen.push_back(texts);
        return call.Return("host " + std::string(call.arguments[0].text));
    });
    CHECK(host.Output("Echo(IntControl(2, 'a', 'b', 'c', 'd'))\nEcho(IntControl(250, '', '', '', 'x'))") ==
          "host 2|host 250");
    CHECK(seen == std::vector<std::string>{"2,a,b,c,d", "250,,,,x"});
    CHECK(host.Output("Echo(IntControl(46, '3', '', '', ''))") == "9");
    CHECK(seen.size() == 2);
}

TEST_CASE("IntControl 8 ends the script through the host, without a box") {
    TestHost host;
    CHECK(host.Output("Echo('before')\nIntControl(8, '', '', '', '')\nEcho('after')") == "before");
    CHECK(host.LastBox() == ScriptHost::Box{});
}

}  // namespace
}  // namespace tav::test
