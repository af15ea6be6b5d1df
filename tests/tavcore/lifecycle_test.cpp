// The life of a context, as a host drives it.
#include <atomic>

#include "engine/boxes.h"
#include "engine/context.h"
#include "engine/settings.h"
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

// Closes the first box with this caption that comes up within a few seconds, from a thread of its own.
class BoxCloser : Pinned {
public:
    explicit BoxCloser(const char* caption) : caption_(caption) {
        thread_ = CreateThread(nullptr, 0, &BoxCloser::Watch, this, 0, nullptr);
    }
    ~BoxCloser() {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    std::atomic<bool> closed = false;

private:
    static DWORD WINAPI Watch(void* self) {
        auto& closer = *static_cast<BoxCloser*>(self);
        for (int i = 0; i < 500 && !closer.closed; ++i) {
            if (const HWND box = FindWindowA(nullptr, closer.caption_)) {
                closer.closed = PostMessageA(box, WM_CLOSE, 0, 0);
            } else {
                Sleep(10);
            }
        }
        return 0;
    }
    const char* caption_;
    HANDLE thread_;
};

TEST_CASE("a host of another interface version is refused with a box") {
    BoxCloser closer("DLL mismatch");
    CHECK(DoDaDllInit(nullptr, nullptr, 0x1200, kInitVersion, 0, nullptr, nullptr) == 0);
    CHECK(closer.closed);
}

TEST_CASE("a context initialised again starts afresh and must be bound again") {
    TestHost host;
    CHECK(host.Output("#DefineFunction F()\nreturn 1\n#EndFunction") == "");
    CHECK(DoDaDllInit(host.window(), host.state(), 0, kInitContext, 0, "again", nullptr) == sizeof(VarEntry));
    CHECK(host.context().functions.all.empty());
    CHECK(host.Output("Echo(1)") == "error 0");
}

TEST_CASE("request 1 reads the options that are kept in the registry") {
    CHECK(TestHost().Output("Echo(Sounds(0))") == "0");
    REQUIRE(WriteSettingsRegString("MAIN", "Sounds", "1"));
    const auto sounds = TestHost().Output("Echo(Sounds(0))");
    WriteSettingsRegString("MAIN", "Sounds", nullptr);
    CHECK(sounds == "1");
}

TEST_CASE("windows find their context through their owner until the context ends") {
    const HWND owner =
        CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const HWND box = CreateWindowExA(0, "STATIC", "box", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    {
        TestHost host;
        Context& ctx = host.context();
        CHECK_FALSE(DlgPointRegister(owner, ctx));  // it has no owner of its own
        CHECK(DlgPointRegister(box, ctx));
        CHECK(DlgPointRegister(box, ctx));
        CHECK(DlgPointLookup(box, true) == &ctx);
        CHECK(DlgPointLookup(owner, true) == nullptr);
    }
    CHECK(DlgPointLookup(box, true) == nullptr);
    DestroyWindow(box);
    DestroyWindow(owner);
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
