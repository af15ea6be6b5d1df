// The life of a context, as a host drives it.
#include "engine/context.h"  // before doctest, whose MESSAGE it would redefine
#include "engine/system_info.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("contexts live side by side and keep their functions from run to run") {
    TestHost first;
    TestHost second;
    CHECK(first.Output("#DefineFunction Who()\nreturn \"first\"\n#EndFunction\nx = 1") == "");
    CHECK(second.Output("x = 2\nEcho(x)") == "2");
    CHECK(first.Output("Echo(Who() : x)") == "first1");
    CHECK(second.Output("Echo(IsDefined(who))") == "0");
}

TEST_CASE("requests") {
    CHECK(DoDaDllInit(nullptr, nullptr, 0x13FF, kInitVersion, 0, nullptr, nullptr) == kContextBlockSize);
    CHECK(DoDaDllInit(nullptr, nullptr, 0x1300, 7, 0, nullptr, nullptr) == 0);
    CHECK(DoDaDllInit(nullptr, nullptr, 0, kInitContext, 0, "x", nullptr) == 0);
    CHECK(DoDaDllInit(nullptr, nullptr, 0, kInitShutDown, 0, nullptr, nullptr) == 0);

    WNDCLASSA unused;
    {
        TestHost host;
        CHECK(GetClassInfoA(OwnModule(), "tm9wcdlg", &unused));
    }
    // The host said that nobody else uses the interpreter.
    CHECK_FALSE(GetClassInfoA(OwnModule(), "tm9wcdlg", &unused));
    TestHost again;
    CHECK(GetClassInfoA(OwnModule(), "tm9wcdlg", &unused));
    CHECK(again.Output("Echo(1)") == "1");
}

TEST_CASE("a context initialised again starts afresh and must be bound again") {
    TestHost host;
    CHECK(host.Output("#DefineFunction F()\nreturn 1\n#EndFunction") == "");
    CHECK(DoDaDllInit(host.window(), host.state(), 0, kInitContext, 0, "again", nullptr) == sizeof(VarEntry));
    CHECK(host.context().functions.all.empty());
    CHECK(host.Output("Echo(1)") == "error 0");
}

TEST_CASE("request 1 binds the optional system functions, from the system directory") {
    TestHost host;
    const SystemBindings& system = *host.context().system;
    CHECK(bool(system.blockInput));
    CHECK(bool(system.setWaitableTimer));
    REQUIRE(system.drawDibLibrary);
    CHECK(bool(system.drawDibDraw));
    char library[MAX_PATH] = "";
    char directory[MAX_PATH] = "";
    GetModuleFileNameA(system.drawDibLibrary.get(), library, MAX_PATH);
    GetSystemDirectoryA(directory, MAX_PATH);
    CHECK(StartsWithNoCase(library, directory));
}

}  // namespace
}  // namespace tav::test
