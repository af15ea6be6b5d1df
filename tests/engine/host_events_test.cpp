// The events that a host asks for with its option word.
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

std::string Slot(const ExtenderValue& value, bool number) {
    if (number) return std::to_string(reinterpret_cast<intptr_t>(value.text));
    const std::string text = value.text ? value.text : "";
    return text.substr(text.find_last_of("\\/") + 1);
}

// Each event as "event file numbers...".
class EventHost : public TestHost {
public:
    explicit EventHost(uint32_t wanted) {
        Service(kServiceChangeOptions, nullptr, nullptr, wanted, true);
        OnEvent([this](HostEvent event, const HostCall& call) {
            std::string entry = std::to_string(event);
            if (event == kEventCall) {
                entry += ' ' + Slot(call.arguments[0], false) + ' ' + Slot(call.arguments[1], true) + ' ' +
                         Slot(call.arguments[2], true);
            } else if (event == kEventFileChange) {
                entry += ' ' + Slot(call.arguments[0], false) + ' ' + Slot(call.arguments[1], true);
            } else if (event == kEventStep) {
                entry += ' ' + Slot(call.arguments[0], false);
            } else {
                return 0;
            }
            events.push_back(entry);
            SetCurrentDirectoryA("..");  // the script keeps its own
            return 0;
        });
    }

    // Shutting down pumps messages, which checks for a break.
    ~EventHost() { OnEvent(nullptr); }

    std::vector<std::string> events;
};

TEST_CASE("Call and functions of other files tell the host") {
    WriteTestFile("lib.tav", "#DefineFunction Lib()\r\nreturn 1\r\n#EndFunction\r\n");
    WriteTestFile("bad.tav", "x = 1 / 0\r\n");
    EventHost host(kWantCalls | kWantFileChanges);
    CHECK(host.Output("Call(\"lib.tav\", \"\")\nEcho(Lib())\n#DefineFunction Here()\nreturn 2\n#EndFunction\n"
                      "Echo(Here())") == "1|2");
    const std::vector<std::string> expected = {
        "-5 lib.tav 1", "-4 lib.tav 1 1", "-5 test.tav 0", "-4 lib.tav 1 0", "-5 lib.tav 1", "-5 test.tav -1",
    };
    CHECK(host.events == expected);

    host.events.clear();
    CHECK(host.Output("Call(\"bad.tav\", \"\")") == "error 3062");
    const std::vector<std::string> failed = {"-5 bad.tav 1", "-4 bad.tav 1 1", "-5 test.tav -1", "-4 bad.tav 1 -1"};
    CHECK(host.events == failed);
}

TEST_CASE("statements and break checks tell the host") {
    EventHost host(kWantStatements);
    CHECK(host.Output("#DefineFunction F()\nreturn 1\n#EndFunction\nx = F()\nEcho(x)") == "1");
    const std::vector<std::string> expected = {"-1 2", "-1 3", "-1 2"};
    CHECK(host.events == expected);

    EventHost breaks(kWantBreakChecks);
    CHECK(breaks.Output("Echo(1)") == "1");
    CHECK_FALSE(breaks.events.empty());
    CHECK(std::ranges::all_of(breaks.events, [](const std::string& event) { return event == "-1 1"; }));
}

TEST_CASE("the host's debugger can stop the script before a statement") {
    TestHost host;
    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements, true);
    int statements = 0;
    host.OnEvent([&](HostEvent event, const HostCall&) {
        if (event == kEventStep && ++statements == 2) host.Service(kServiceSetError, nullptr, nullptr, 9012);
        return 0;
    });
    CHECK(host.Output("Echo(1)\nEcho(2)\nEcho(3)") == "1");
    host.OnEvent(nullptr);
}

TEST_CASE("Ctrl+Break stops the script with a box") {
    TestHost host;
    host.AddFunction("pressbreak", 0, 0, 0, [](const HostCall&) {
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event(VK_CANCEL, 0, 0, 0);
        return 0;
    });
    const auto release = [] {
        keybd_event(VK_CANCEL, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    };
    const std::string output = host.Output("PressBreak()\nwhile 1\nendwhile\nEcho(\"never\")");
    release();
    CHECK(output == "error 194");
}

}  // namespace
}  // namespace tav::test
