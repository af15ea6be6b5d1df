// What a script cannot see of loading and unloading extenders: several contexts, running functions, the end of
// a context.
#include "engine/array_block.h"
#include "engine/variables.h"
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

    // Loading it again appends nothing.
    CHECK(second.Output("Echo(AddExtender('tavzip.dll'))") == "1");
    CHECK(second.context().extenderFunctions.size() == 3);
    CHECK(second.context().extenders->count == 1);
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

TEST_CASE("at the end of a context an extender is told before the script's arrays go") {
    SetEnvironmentVariableA("FIXTURE_UNLOAD_READ", "kept|1");
    SetEnvironmentVariableA("FIXTURE_UNLOAD_SEEN", nullptr);
    {
        TestHost host;
        CHECK(host.Output("Echo(AddExtender('narrow_extender.dll'))\nkept = ArrDimension(2)\nkept[1] = 'still here'") ==
              "1");
    }
    char seen[64] = "";
    GetEnvironmentVariableA("FIXTURE_UNLOAD_SEEN", seen, sizeof seen);
    CHECK(std::string(seen) == "still here");
    SetEnvironmentVariableA("FIXTURE_UNLOAD_READ", nullptr);
    SetEnvironmentVariableA("FIXTURE_UNLOAD_SEEN", nullptr);
}

TEST_CASE("level 3 gets wide texts as narrow ones, and an array's wide cells stay as they were") {
    SetEnvironmentVariableA("FIXTURE_LEVEL", "3");
    TestHost host;
    host.AddFunction("wide", 0, 0, 0, [](const HostCall& call) {
        const ExtenderValue value{.flags = VF_WIDE, .wideText = L"wide text"};
        return call.answer(0, 0, &call.services, &value);
    });
    CHECK(host.Output("Echo(AddExtender('narrow_extender.dll'))\nEcho(FxEcho(Wide()))") == "1|wide text");

    Context& ctx = host.context();
    ArrayRef array = CreateMyArray(ctx, {3});
    REQUIRE(array);
    REQUIRE(SetText(ctx, array->cells[0], std::wstring_view(L"wide")));
    SetInt(ctx, array->cells[1], 1);
    REQUIRE(SetText(ctx, array->cells[2], std::string_view("narrow")));
    REQUIRE(SetVar(ctx, "cells", std::move(array)));
    CHECK(host.Output("FxSetCell(cells, 1, 5)\nEcho(cells[0] : cells[1] : cells[2])") == "wide5narrow");
    const VarEntry* cells = FindVariable(ctx, "cells");
    REQUIRE(cells);
    CHECK(cells->block->cells[0].flags == VF_WIDE);
    CHECK(cells->block->cells[2].flags == VF_STRING);
    SetEnvironmentVariableA("FIXTURE_LEVEL", nullptr);
}

}  // namespace
}  // namespace tav::test
