// What an error does under each handler mode. Scripts choose the modes with IntControl; here they are set on the
// context directly.
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/test_host.h"

namespace tav::test {
namespace {

class HandlerHost : public TestHost {
public:
    HandlerHost() {
        AddFunction("usercancel", 0, 0, 0, [](const HostCall&) { return int32_t{kAnswerCancel}; });
    }
    Handler& cancel() { return context().error.handlers.cancel; }
    Handler& error() { return context().error.handlers.error; }
};

TEST_CASE("a Cancel jumps to the label CANCEL every time, or ends the script quietly") {
    HandlerHost host;
    CHECK(host.Output("n = 0\n"
                      ":again\n"
                      "n += 1\n"
                      "if n > 2 then exit\n"
                      "UserCancel()\n"
                      "Echo(\"not here\")\n"
                      "exit\n"
                      ":CANCEL\n"
                      "Echo(tmerrortextstring : \":\" : tmerroradditionalinfo : \":\" : tmerrorarray[5])\n"
                      "goto again\n") == "Cancel:User pressed Cancel:Cancel|Cancel:User pressed Cancel:Cancel");
    CHECK(host.cancel().mode == HandlerMode::JumpAlways);
    CHECK(host.Output("UserCancel()\nEcho(\"not here\")\n") == "");

    host.cancel().mode = HandlerMode::Off;
    CHECK(host.Output("UserCancel()\nEcho(\"not here\")\n:CANCEL\nEcho(\"nor here\")\n") == "");
}

TEST_CASE("a gosub for Cancel returns to the next line, and is refused at the greatest depth") {
    HandlerHost host;
    host.cancel().mode = HandlerMode::Gosub;
    CHECK(host.Output("UserCancel()\nEcho(\"back\")\nexit\n:CANCEL\nEcho(\"handler\")\nreturn\n") == "handler|back");
    CHECK(host.cancel().mode == HandlerMode::Off);

    host.cancel().mode = HandlerMode::Gosub;
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "if 1\n";
    CHECK(host.Output(deep + "UserCancel()\n") == "error 3618");
}

TEST_CASE("the error label is used once, then the box follows") {
    HandlerHost host;
    host.error().mode = HandlerMode::Goto;
    CHECK(host.Output("x = 2 ** -1\n"
                      "Echo(\"no\")\n"
                      ":TMERRORHANDLER\n"
                      "Echo(tmerrorarray[0] : \"/\" : tmerrorhandlerline : \"/\" : tmerrorhandlerassignment : \"/\" : "
                      "tmerrorhandlerlinenumber : \"/\" : tmerrorinsegment : \"/\" : tmerrorhandlerfile : \"/\" : "
                      "tmerrorarray[10])\n"
                      "y = 2 ** -1\n"
                      "Echo(\"not reached\")\n") == "1351/x = 2 ** -1/x/1//test.tav/1|error 1351");
    CHECK(host.error().mode == HandlerMode::Off);

    // A missing label leaves the error as it was, not 3033.
    host.error().mode = HandlerMode::Goto;
    CHECK(host.Output("x = 2 ** -1\n") == "error 1351");
}

TEST_CASE("a gosub for an error returns to the next line") {
    HandlerHost host;
    host.error().mode = HandlerMode::Gosub;
    CHECK(host.Output("if 1\n   Echo(2 ** -1)\n   Echo(\"next\")\nendif\nexit\n:TMERRORHANDLER\nEcho(\"handler\")\n"
                      "return\n") == "handler|next");
}

TEST_CASE("a handler function answers by the bits of its result") {
    HandlerHost host;
    const std::string handler =
        "#DefineFunction h(e)\n"
        "   e[11] = \"fixed \" : e[0]\n"
        "   return *PtrGlobal(answer)\n"
        "#EndFunction\n"
        "PtrGlobalDefine(answer)\n";

    SUBCASE("1 keeps the handler, 0 lets it go") {
        host.error() = {HandlerMode::Function, "h"};
        CHECK(host.Output(handler + "answer = 1\n"
                                    "x = 2 ** -1\n"
                                    "Echo(x)\n"
                                    "answer = 0\n"
                                    "y = 2 ** -1\n"
                                    "Echo(y : \" \" : LastError())\n"
                                    "z = 2 ** -1\n") == "fixed 1351|fixed 1351 1351|error 1351");
        CHECK(host.error().mode == HandlerMode::Off);
    }
    SUBCASE("2 and 3 leave the error to the box") {
        for (const int answer : {2, 3}) {
            host.error() = {HandlerMode::Function, "h"};
            CHECK(host.Output(handler + "answer = " + std::to_string(answer) + "\nx = 2 ** -1\n") == "error 1351");
            CHECK(host.error().mode == (answer == 3 ? HandlerMode::Function : HandlerMode::Off));
        }
    }
    SUBCASE("outside an assignment the statement is simply done") {
        host.error() = {HandlerMode::Function, "h"};
        CHECK(host.Output(handler + "answer = 1\nEcho(2 ** -1)\nEcho(\"next\")\n") == "next");
    }
    SUBCASE("a name that is no function of one parameter is no handler") {
        host.error() = {HandlerMode::Function, "nosuch"};
        CHECK(host.Output(handler + "answer = 1\nx = 2 ** -1\n") == "error 1351");
        host.error() = {HandlerMode::Function, "1h"};
        CHECK(host.Output(handler + "answer = 1\nx = 2 ** -1\n") == "error 1351");
    }
    SUBCASE("the cancel handler gets the error array too, with 0 for the number") {
        host.cancel() = {HandlerMode::Function, "c"};
        CHECK(host.Output("#DefineFunction c(e)\n"
                          "   Echo(e[0] : \"/\" : e[5] : \"/\" : e[6])\n"
                          "   return 1\n"
                          "#EndFunction\n"
                          "UserCancel()\n"
                          "Echo(\"on\")\n") == "0/Cancel/User pressed Cancel|on");
    }
}

TEST_CASE("the host hears of an error with its file and its place in the whole script") {
    HandlerHost host;
    std::vector<std::string> heard;
    uintptr_t offset = 0;
    host.OnEvent([&](HostEvent event, const HostCall& call) {
        if (event == kEventError) {
            heard = {call.arguments[0].text, call.arguments[2].text};
            offset = reinterpret_cast<uintptr_t>(call.arguments[1].text);
        }
        return 0;
    });
    const std::string script = "#DefineFunction f()\n   return 2 ** -1\n#EndFunction\nx = 1\nf()\n";
    CHECK(host.Output(script) == "error 1351");
    REQUIRE(heard.size() == 2);
    CHECK(heard[0] == "test.tav");
    CHECK(heard[1].starts_with("1351:  "));
    // The offset is in the prepared text, where a line marker of 17 characters (";", 0x0B, the tag, "@", four
    // characters of line number, "test.tav" and LF) stands before line 1 and another after the #DefineFunction line.
    constexpr size_t kMarker = 8 + 8 + 1;
    CHECK(offset == 2 * kMarker + script.find("return 2"));
}

TEST_CASE("exit inside a function ends the whole script quietly") {
    HandlerHost host;
    CHECK(host.Output("#DefineFunction f()\n   exit\n#EndFunction\nf()\nEcho(\"after\")\n") == "");
}

TEST_CASE("the error log keeps one entry for each box") {
    HandlerHost host;
    host.Service(kServiceErrorLog, "errors.log", nullptr, 1);
    CHECK(host.Output("ErrorMode(@notify)\nx = 2 ** -1\n") == "error 1351");
    std::ifstream file("errors.log", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::regex entry(
        "\\d\\d/\\d\\d/\\d\\d  \\d\\d:\\d\\d:\\d\\d  tavrun\r\n\r\n1351:  [^\r\n]+\r\n\r\nx = 2 \\*\\* -1\r\n\r\n"
        "<HR>\r\n\r\n");
    CHECK(std::regex_match(content.str(), entry));
}

}  // namespace
}  // namespace tav::test
