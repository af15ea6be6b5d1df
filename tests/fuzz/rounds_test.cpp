// A thousand lives of an interpreter in one process, each leaving files, buffers, an extender, a COM object and
// callbacks open for the shutdown to clean up, must leave the process's memory and handles where they were.
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr char kCareless[] =
    "#DefineFunction Pair(a, b)\nReturn a * 10 + b\n#EndFunction\n"
    "h = FileOpen('rounds.txt', 'WRITE')\nFileWrite(h, StrFill('line', 200))\n"
    "r = FileOpen('rounds-in.txt', 'READ')\n"
    "b = BinaryAlloc(100000)\nBinaryPokeStr(b, 0, 'kept')\nc = BinaryAlloc(10)\n"
    "AddExtender('tavzip.dll')\nzZipFiles('', 'rounds.zip', 'rounds.txt', '')\n"
    "d = ObjectCreate('Scripting.Dictionary')\n"
    "cb = DllCallbackCreate('Pair', 'long', 'long long')\ncb2 = DllCallbackCreate('Pair', 'long', 'long long')\n"
    "m = MapCreate()\nm['x'] = StrFill('y', 5000)\na = ArrDimension(100, 10)\nArrInitialize(a, 'filled')\n"
    "Echo(BinaryPeekStr(b, 0, 4))";

struct Usage {
    size_t privateBytes;  // committed
    DWORD handles, gdi, user;
};

// The private pages committed in the address space, counted from its regions, which every system answers.
size_t PrivateCommitted() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region); at += region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        if (at + region.RegionSize < at) break;
    }
    return total;
}

// Where the counts are not kept (some systems answer 0), the handle a new event gets shows how many are open.
DWORD HandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count) return count;
    const HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(probe) / 4);
}

Usage Measure() {
    return {PrivateCommitted(), HandleCount(), GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
            GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)};
}

void Round() {
    TestHost host;
    CHECK(host.Output(kCareless) == "kept");
}

// The rounds are spread over four cases, each well inside the time a case may take.
std::optional<Usage> g_before;

void Rounds() {
    WriteTestFile("rounds-in.txt", "one\r\ntwo\r\n");  // each case runs in a folder of its own
    if (!g_before) {
        // The first rounds load the extender's and the object's DLLs and fill the caches that stay.
        for (int i = 0; i < 20; ++i) Round();
        g_before = Measure();
    }
    for (int i = 0; i < 250; ++i) Round();
}

TEST_CASE("rounds of start, careless run and shutdown: the first 250") { Rounds(); }
TEST_CASE("rounds of start, careless run and shutdown: to 500") { Rounds(); }
TEST_CASE("rounds of start, careless run and shutdown: to 750") { Rounds(); }

TEST_CASE("a thousand rounds of start, careless run and shutdown leave memory and handles flat") {
    Rounds();
    REQUIRE(g_before);
    const Usage before = *g_before, after = Measure();
    std::fprintf(stderr, "private %zu -> %zu KB, handles %lu -> %lu, GDI %lu -> %lu, USER %lu -> %lu\n",
                 before.privateBytes / 1024, after.privateBytes / 1024, before.handles, after.handles, before.gdi,
                 after.gdi, before.user, after.user);
    // A leak of a round's own buffers alone would be 100 MB, and the extender's runtime pool once cost 18 KB a
    // round; allow the heaps a little slack.
    CHECK(after.privateBytes < before.privateBytes + 2 * 1024 * 1024);
    CHECK(after.handles <= before.handles + 5);
    CHECK(after.gdi <= before.gdi);
    CHECK(after.user <= before.user);
}

// Each of our DLLs starts the C++ runtime it links when it is loaded; freeing the library must give all of it
// back, for a host may load and free the interpreter or an extender as often as it likes.
TEST_CASE("loading and freeing our libraries again and again costs no memory") {
    for (const std::string name : {"tavcore.dll", "tavzip.dll", "sample_extender.dll"}) {
        CAPTURE(name);
        const auto round = [&] {
            const HMODULE library = LoadLibraryA(name.c_str());
            REQUIRE(library);
            FreeLibrary(library);
        };
        for (int i = 0; i < 10; ++i) round();
        const size_t before = PrivateCommitted();
        for (int i = 0; i < 200; ++i) round();
        CHECK(PrivateCommitted() < before + 256 * 1024);  // a leaking pool alone would be 3.6 MB
    }
}

}  // namespace
}  // namespace tav::test
