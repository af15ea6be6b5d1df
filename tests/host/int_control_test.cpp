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

TEST_CASE("IntControl 32 reads and writes memory of each width") {
    TestHost host;
    alignas(8) uint8_t memory[8] = {};
    const std::string at = std::to_string(reinterpret_cast<uintptr_t>(memory));
    const auto request = [&](const std::string& type, int operation, const std::string& value = "") {
        return host.Output("Echo(IntControl(32, '" + at + "', '" + type + "', '" + std::to_string(operation) + "', '" +
                           value + "'))");
    };
    CHECK(request("LONG", 1, "-5") == "1");
    CHECK(memory[0] == 0xFB);
    CHECK(memory[3] == 0xFF);
    CHECK(request("byte", 0) == "-5");
    CHECK(request("Word", 0) == "65531");
    CHECK(request("LONG_PTR", 0) == "-5");
    CHECK(request("LONG64", 1, "18446744073709551615") == "1");
    CHECK(request("LONG64", 0) == "-1");
    CHECK(request("BYTE", 1, "300") == "1");
    CHECK(memory[0] == 44);
    CHECK(memory[1] == 0xFF);
    CHECK(request("LONG64", 1, "4294967296") == "1");
    CHECK(request("LONG", 0) == "0");
    CHECK(request("LONG64", 0) == "4294967296");
}

TEST_CASE("IntControl answers for the host's window") {
    TestHost host;
    HWND window = host.window();
    HWND main = GetParent(window) ? GetParent(window) : window;
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    const std::string number = std::to_string(reinterpret_cast<uintptr_t>(window));
    CHECK(host.Output("Echo(IntControl(20, '', '', '', ''))") == std::to_string(reinterpret_cast<uintptr_t>(main)));
    CHECK(host.Output("Echo(IntControl(44, '" + number + "', '', '', ''))") == name);
    CHECK(host.Output("Echo(IntControl(24, '" + number + "', '', '', ''))") ==
          std::to_string(reinterpret_cast<uintptr_t>(GetParent(window))));

    // The host places its window through DLLServices, in thousandths of the screen.
    const int32_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    CHECK(host.Service(kServiceRestoreWindowPosition, "100,200,600,700", nullptr, PointerToInt(window)) == 1);
    RECT placed{};
    GetWindowRect(window, &placed);
    CHECK(std::abs(placed.left - width / 10) <= 1);
    CHECK(std::abs(placed.top - height / 5) <= 1);
    CHECK(std::abs(placed.right - width * 6 / 10) <= 1);
    CHECK(std::abs(placed.bottom - height * 7 / 10) <= 1);
}

}  // namespace
}  // namespace tav::test
