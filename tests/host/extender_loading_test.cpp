// What a script cannot see of loading and unloading extenders: several contexts, running functions, the end of
// a context.
#include "host/extender_call.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

ExtenderSlot& SlotOf(Context& ctx, const char* file) {
    for (ExtenderSlot& slot : ctx.extenders->slots) {
        if (slot.module && slot.module == GetModuleHandleA(file)) return slot;
    }
    throw std::runtime_error(std::string("not loaded: ") + file);
}

int Unloads() {
    char text[16] = "";
    return GetEnvironmentVariableA("FIXTURE_UNLOADS", text, sizeof text) ? atoi(text) : 0;
}

TEST_CASE("each context has the functions of its own extenders") {
    TestHost first;
    TestHost second;
    CHECK(first.Output("Echo(AddExtender('sample_extender.dll'))") == "1");
    CHECK(second.Output("Echo(AddExtender('tavzip.dll'))\nEcho(zversioninfo(1))") == "1|3");
    CHECK(first.Output("Echo(SampleFloat())") == "2.5");
    CHECK(first.Output("x = zversioninfo(1)") == "error 3052");
    CHECK(second.Output("x = SampleFloat()") == "error 3052");
    CHECK(second.Output("Echo(zversioninfo(2))") == "0");
}

TEST_CASE("an extender whose function is running stays loaded") {
    TestHost host;
    CHECK(host.Output("Echo(AddExtender('sample_extender.dll'))") == "1");
    Context& ctx = host.context();
    ExtenderSlot& slot = SlotOf(ctx, "sample_extender.dll");
    ++slot.activeCalls;
    CHECK(!UnloadExtender(ctx, "sample_extender.dll"));
    --slot.activeCalls;
    CHECK(host.Output("Echo(SampleFloat())") == "2.5");
    CHECK(UnloadExtender(ctx, "sample_extender.dll"));
    CHECK(ctx.extenders->count == 0);
    CHECK(ctx.extenderFunctions.empty());
}

TEST_CASE("the end of a context unloads every extender, at every level") {
    SetEnvironmentVariableA("FIXTURE_UNLOADS", "0");
    {
        TestHost host;
        CHECK(host.Output("Echo(AddExtender('strings_extender.dll') + AddExtender('narrow_extender.dll'))") == "2");
        CHECK(Unloads() == 0);
    }
    CHECK(Unloads() == 2);
    CHECK(GetModuleHandleA("narrow_extender.dll") == nullptr);
    CHECK(GetModuleHandleA("strings_extender.dll") == nullptr);
    SetEnvironmentVariableA("FIXTURE_UNLOADS", nullptr);
}

}  // namespace
}  // namespace tav::test
