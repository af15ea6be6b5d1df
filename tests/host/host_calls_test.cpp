// The host's functions and events: one callback, called like an extender's entry.
#include <new>
#include <stdexcept>

#include "base/paths.h"
#include "com/object_record.h"
#include "engine/variables.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

int32_t Answer(const HostCall& call, int32_t code, const ExtenderValue& value) {
    return call.answer(code, 0, &call.services, &value);
}

TEST_CASE("host rows serve as functions, constants, statements and commands") {
    TestHost host;
    int bumps = 0;
    std::string said;
    host.AddFunction("twice", AT_INT, 1, 0,
                     [](const HostCall& call) { return call.Return(2 * call.arguments[0].integer); });
    host.AddFunction("@answer", 0, 42, 0, nullptr, KW_CONSTANT);
    host.AddFunction(
        "bump", 0, 0, 0,
        [&](const HostCall& call) {
            bumps += call.count == 5 && *call.arguments[0].text == 0;
            return 0;
        },
        KW_COMMAND);
    host.AddFunction(
        "say", AT_STRING | AT_INT << 4, 2, 0,
        [&](const HostCall& call) {
            said += call.arguments[0].text + std::to_string(call.arguments[1].integer);
            return 0;
        },
        KW_COMMAND_FUNCTION);

    CHECK(host.Output("Echo(Twice(21))\nEcho(Twice('2.6'))\nEcho(@ANSWER + 1)\nBump\nbump\nSay 'x', 3\nSay 'y', 4") ==
          "42|6|43");
    CHECK(bumps == 2);
    CHECK(said == "x3y4");
    CHECK(host.Output("Twice('many')") == "error 3057");
}

TEST_CASE("the result callback takes every form of answer") {
    TestHost host;
    host.AddFunction("half", AT_INT, 1, 0, [](const HostCall& call) {
        return Answer(call, 0, {.real = call.arguments[0].integer / 2.0, .flags = VF_FLOAT});
    });
    host.AddFunction("wide", 0, 0, 0, [](const HostCall& call) {
        return Answer(call, 7, {.flags = VF_WIDE, .wideText = L"wide text"});
    });
    host.AddFunction("text", 0, 0, 0, [](const HostCall& call) { return call.Return("narrow"); });
    host.AddFunction("shapeless", 0, 0, 0, [](const HostCall& call) { return Answer(call, 0, {.flags = 0}); });
    host.AddFunction("object", 0, 0, 0,
                     [](const HostCall& call) { return Answer(call, 0, {.flags = VF_VARIANT | VF_OBJECT}); });
    host.AddFunction("silent", 0, 0, 0, [](const HostCall&) { return 0; });
    host.AddFunction("show", AT_ANY, 1, 0, [](const HostCall& call) {
        const ExtenderValue& given = call.arguments[0];
        return call.Return(given.flags & VF_STRING && !(given.flags & VF_WIDE) ? given.text : "not narrow");
    });

    CHECK(host.Output("Echo(Half(5))\nEcho(Wide())\nEcho(Text())\nEcho(Silent())") == "2.5|wide text|narrow|0");
    CHECK(host.Output("x = Text()\nx = Half(3)\nEcho(x)") == "1.5");
    CHECK(host.Output("Echo(Show(Wide()))") == "wide text");
    CHECK(host.Output("w = Wide()\nEcho(StrByteCount(w, -1) : ' ' : StrByteCount(w, 0) : ' ' : StrByteCount(w, 1))") ==
          "18 9 18");
    CHECK(host.Output("Shapeless()") == "error 3210");
    CHECK(host.Output("Object()") == "error 3210");
}

TEST_CASE("a host function that takes text gets an object as a plain VARIANT with the object's text") {
    TestHost host;
    host.AddFunction("given", AT_STRING, 1, 0, [](const HostCall& call) {
        const ExtenderValue& given = call.arguments[0];
        if (!(given.flags & VF_STRING) || !given.text) return call.Return("no text");
        return call.Return(std::to_string(given.variant.vt) + ":" + given.text);
    });
    REQUIRE(host.Output("d = ObjectCreate('Scripting.Dictionary')") == "");
    const auto* record = static_cast<const CComObjectAg*>(FindVariable(host.context(), "d")->variant.byref);
    const std::string address = std::to_string(PointerToInt(record->Dispatch()));
    CHECK(host.Output("Echo(Given(d))\nEcho(d)\nEcho(d.Count)") ==
          std::to_string(VT_DISPATCH) + ":" + address + "|" + address + "|0");
}

TEST_CASE("a host function's error answers") {
    TestHost host;
    const auto failing = [&](const char* name, int32_t code, std::string text) {
        host.AddFunction(name, 0, 0, 0, [=](const HostCall& call) { return call.Return(text, code); });
    };
    failing("broken", kAnswerModerateError, "1234: broken");
    failing("nameless", kAnswerSevereError, "no number here");
    failing("small", kAnswerMinorError, "77: small");
    failing("full", kAnswerOutOfMemory, "");
    failing("quiet", kAnswerStopQuietly, "");
    failing("arrayless", kAnswerArrayFailed, "");

    CHECK(host.Output("Broken()\nEcho('on')") == "error 1234");
    CHECK(host.LastBox().caption == "TAV Extender Error:  1234: broken");
    CHECK(host.Output("Nameless()") == "error 999");
    CHECK(host.Output("ErrorMode(@off)\nSmall()\nEcho(LastError())\nEcho(LastError())") == "77|0");
    CHECK(host.Output("Full()") == "error 3210");
    CHECK(host.Output("Arrayless()") == "error 1643");
    CHECK(host.Output("Echo('before')\nQuiet()\nEcho('after')") == "before");
}

TEST_CASE("an exception in a host function stops the script with its error, and never leaves the callback") {
    TestHost host;
    host.AddFunction("slip", 0, 0, 0, [](const HostCall&) -> int32_t { throw std::out_of_range("no such row"); });
    host.AddFunction("odd", 0, 0, 0, [](const HostCall&) -> int32_t { throw 7; });
    host.AddFunction("hungry", 0, 0, 0, [](const HostCall&) -> int32_t { throw std::bad_alloc(); });

    CHECK(host.Output("Slip()\nEcho('on')") == "error 1425");
    CHECK(host.LastBox().caption == "TAV Extender Error:  1425: tavrun: no such row");
    CHECK(host.Output("Odd()\nEcho('on')") == "error 1425");
    CHECK(host.LastBox().caption == "TAV Extender Error:  1425: tavrun: unknown exception");
    CHECK(host.Output("Hungry()") == "error 3210");
    CHECK(host.Output("Echo('still here')") == "still here");
}

TEST_CASE("a host that cannot start says which step failed and why") {
    std::string what;
    try {
        TestHost host({.heapStart = 0xF0000000, .heapReserve = 0xF0000000});
    } catch (const std::runtime_error& failure) {
        what = failure.what();
    }
    CHECK(what.starts_with("the interpreter does not start: no memory for its string heap (system error "));
}

TEST_CASE("a result that the string heap cannot hold answers -4, and the callee's answer decides") {
    TestHost host({.heapStart = 64 * 1024, .heapReserve = 64 * 1024});
    const std::string big(128 * 1024, 'x');
    int32_t answered = 0;
    host.AddFunction("big", 0, 0, 0, [&](const HostCall& call) { return answered = call.Return(big); });
    host.AddFunction("careless", 0, 0, 0, [&](const HostCall& call) {
        call.Return(big);
        return 0;
    });
    CHECK(host.Output("Big()") == "error 3210");
    CHECK(answered == kAnswerOutOfMemory);
    CHECK(host.Output("x = Careless()\nEcho('on ' : x)") == "on 0");
}

TEST_CASE("events come when asked for, and leave the current directory as it was") {
    TestHost host;
    std::vector<std::string> steps;
    std::vector<std::string> calls;
    std::vector<std::string> files;
    const std::wstring directory = MyGetCurrentDirectory<wchar_t>();
    host.OnEvent([&](HostEvent event, const HostCall& call) {
        if (event == kEventStep) {
            steps.push_back(call.arguments[0].text);
            SetCurrentDirectoryW(L"C:\\");
        }
        if (event == kEventFileChange) {
            files.push_back(std::string(call.arguments[0].text) + ":" +
                            std::to_string(reinterpret_cast<intptr_t>(call.arguments[1].text)));
        }
        if (event == kEventCall) {
            calls.push_back(std::to_string(reinterpret_cast<uintptr_t>(call.arguments[1].text)) + ":" +
                            std::to_string(reinterpret_cast<intptr_t>(call.arguments[2].text)));
        }
        return 0;
    });
    const char script[] = "#DefineFunction F()\nreturn 1\n#EndFunction\nx = F()\nx = Call('called.tav', '')";
    WriteTestFile("called.tav", "y = 2\r\n");

    CHECK(host.Output(script) == "");
    CHECK(steps.empty());
    CHECK(calls.empty());

    host.Service(kServiceChangeOptions, nullptr, nullptr, kWantStatements | kWantCalls | kWantFileChanges, true);
    CHECK(host.Output(script) == "");
    CHECK(std::ranges::count(steps, "2") >= 2);
    CHECK(std::ranges::count(steps, "3") >= 1);
    CHECK(calls == std::vector<std::string>{"1:1", "1:0"});
    REQUIRE(files.size() == 2);
    CHECK(files[0].ends_with("called.tav:1"));
    CHECK(files[1] == "test.tav:0");
    CHECK(MyGetCurrentDirectory<wchar_t>() == directory);
}

TEST_CASE("Dialog goes to a host that shows the dialogs itself") {
    TestHost host;
    CHECK(host.Service(kServiceTakeOverDialogs, nullptr, nullptr, 1) == 0);
    CHECK(host.Output("Echo(Dialog('Mine'))") == "0");
    CHECK(host.LastBox() == ScriptHost::Box{"Internal Error", "Dialog not found in parent table"});

    host.AddFunction("dialog", AT_STRING, 1, 0,
                     [](const HostCall& call) { return call.Return(std::string("shown ") + call.arguments[0].text); });
    CHECK(host.Output("Echo(Dialog('Mine'))") == "shown Mine");
}

}  // namespace
}  // namespace tav::test
