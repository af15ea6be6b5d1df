// The event information and parameter objects that a dialog procedure reads and writes, as a script sees them.
#include "com/events/event_info.h"
#include "com/object_record.h"
#include "com/variant_bridge.h"
#include "engine/variables.h"
#include "tests/support/test_host.h"

namespace tav::test {

TEST_CASE("the event information answers its members, and parameters keep their first type") {
    const int32_t before = CPrivDisp::live;
    {
        TestHost host;
        REQUIRE(host.Output("x = 0") == "");
        Context& ctx = host.context();
        ComPtr<CEventInfo> info(new CEventInfo);
        Bstr name(SysAllocString(L"Changed"));
        REQUIRE(info->SetEventName(name.get()) == S_OK);
        info->SetIdentifier(17);
        VARIANT number;
        VariantInit(&number);
        number.vt = VT_I4;
        number.lVal = 7;
        REQUIRE(info->SetParameter(number, 0) == S_OK);
        REQUIRE(info->SetParameter(number, 1) == S_OK);
        CHECK(info->SetParameter(number, 3) == E_INVALIDARG);
        {
            ScopedCell handle(ctx);
            CDispBuilder builder(info.get(), true);
            REQUIRE(MakeObject(ctx, builder, handle));
            REQUIRE(SetVarValue(ctx, "info", handle));
        }
        CHECK(host.Output("Echo(info.eventname : \" \" : info.identifier : \" \" : info.count)") == "Changed 17 2");
        CHECK(host.Output("Echo(info.parameters(1).value + 1)") == "8");
        CHECK(host.Output("p = info.parameters(2)\np.value = \"12\"\nEcho(p.value)") == "12");
        CHECK(info->Parameter(1)->Value().vt == VT_I4);
        CHECK(host.Output("p.value = \"abc\"").starts_with("error"));
        CHECK(host.Output("Echo(p.value)") == "12");
        CHECK(host.Output("x = info.parameters(0)").starts_with("error"));
        CHECK(host.Output("x = info.parameters(3)").starts_with("error"));
        CHECK(host.Output("x = info.nothing").starts_with("error"));
        CHECK(host.Output("info.return = 5") == "");
        ScopedVariant answer;
        REQUIRE(info->CopyReturn(&answer) == S_OK);
        CHECK(answer.vt == VT_I4);
        CHECK(answer.lVal == 5);
        CHECK(info->CopyReturn(nullptr) == E_INVALIDARG);
        CHECK(host.Output("ObjectClose(p)\nObjectClose(info)") == "");
    }
    CHECK(CPrivDisp::live == before);
}

TEST_CASE("the event information answers IDispatch and IUnknown with itself, and counts each reference") {
    const int32_t before = CPrivDisp::live;
    {
        ComPtr<CEventInfo> info(new CEventInfo);
        IDispatch* self = info.get();
        const struct {
            const IID& iid;
            HRESULT answer;
        } kCases[] = {{IID_IDispatch, S_OK}, {IID_IUnknown, S_OK}, {IID_IEnumUnknown, E_NOINTERFACE}};
        int stale = 0;
        for (const auto& [iid, answer] : kCases) {
            void* out = &stale;  // a refusal must clear it
            CHECK(info->QueryInterface(iid, &out) == answer);
            CHECK(out == (answer == S_OK ? self : nullptr));
            if (out) CHECK(info->Release() == 1);
        }
        CHECK(info->QueryInterface(IID_IDispatch, nullptr) == E_NOINTERFACE);
        CHECK(info->AddRef() == 2);
        CHECK(info->Release() == 1);
    }
    CHECK(CPrivDisp::live == before);
}

}  // namespace tav::test
