// A call description's argument order, the types that arguments of each kind expect, the property-put kind,
// and the cache.
#include "com/call_description.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

VARIANT Integer(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

VARIANT OfType(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = type;
    return v;
}

// A description whose member has these parameter types and flags.
CDispParams Described(std::vector<VARTYPE> types, std::vector<uint16_t> flags = {}) {
    CDispParams params;
    MemberTypes& member = params.Renew();
    member.Reserve(static_cast<uint32_t>(types.size()), 0);
    member.types = std::move(types);
    if (!flags.empty()) member.flags = std::move(flags);
    return params;
}

}  // namespace

TEST_CASE("arguments stand last first, named ones with their DISPIDs likewise") {
    TestHost host;
    Context& ctx = host.context();
    CDispParams params;
    REQUIRE(params.SetArgCount(ctx, 3));
    const DISPID named[] = {7, 9};
    params.SetNamedArgs(named);
    for (uint32_t i = 0; i < 3; ++i) CHECK(params.SetArg(ctx, i, Integer(10 + i)));
    const DISPPARAMS raw = params.Get();
    REQUIRE(raw.cArgs == 3);
    REQUIRE(raw.cNamedArgs == 2);
    CHECK(V_I4(&raw.rgvarg[0]) == 12);
    CHECK(V_I4(&raw.rgvarg[2]) == 10);
    CHECK(raw.rgdispidNamedArgs[0] == 9);
    CHECK(raw.rgdispidNamedArgs[1] == 7);
    CHECK(!params.SetArg(ctx, 3, Integer(0)));
    CHECK(ctx.error.number == Error::Internal);
}

TEST_CASE("expected types: positional by place, named by DISPID, the unknown untyped") {
    TestHost host;
    Context& ctx = host.context();
    CDispParams params = Described({VT_I4, VT_BSTR, VT_R8}, {1, 2, 3});
    REQUIRE(params.SetArgCount(ctx, 4));
    // Arguments 0 and 1 positional; 2 names parameter 2, 3 a DISPID that is no parameter index.
    const DISPID named[] = {2, DISPID_PROPERTYPUT};
    params.SetNamedArgs(named);
    CHECK(params.ExpectedType(0) == VT_I4);
    CHECK(params.ExpectedType(1) == VT_BSTR);
    CHECK(params.ExpectedType(2) == VT_R8);
    CHECK(params.ExpectedType(3) == 0);
    CHECK(params.ParamFlags(1) == 2);
    CHECK(params.ParamFlags(2) == 3);
    CHECK(params.ParamFlags(3) == 0);
    CHECK(!params.IsInParam(1));
    CHECK(params.IsInParam(2));
    CHECK(params.IsInParam(3));  // nothing known counts as input

    CDispParams untyped;
    REQUIRE(untyped.SetArgCount(ctx, 2));
    CHECK(untyped.ExpectedType(0) == 0);
    CHECK(untyped.ParamFlags(0) == 0);
    CHECK(untyped.IsInParam(0));
}

TEST_CASE("the value type of a property put and the kind of the put") {
    TestHost host;
    Context& ctx = host.context();
    constexpr WORD kPut = DISPATCH_PROPERTYPUT, kRef = DISPATCH_PROPERTYPUTREF, kEither = kPut | kRef;
    struct Case {
        const char* what;
        VARTYPE last;  // the first put's value parameter
        VARTYPE putValue;
        std::array<uint16_t, 2> kinds;
        VARTYPE value;  // what the put value became
        VARTYPE expectedType;
        VARTYPE fallback;  // the other put's value type
        WORD kind;
    };
    const Case cases[] = {
        {"a put of its own type", VT_BSTR, 0, {kPut, 0}, VT_BSTR, VT_BSTR, 0, kPut},
        {"the put by reference's type",
         VT_VARIANT,
         VT_DISPATCH | VT_BYREF,
         {kPut, kRef},
         VT_DISPATCH | VT_BYREF,
         VT_VARIANT,
         VT_DISPATCH | VT_BYREF,
         kRef},
        {"a put by reference of a plain value may be either",
         VT_VARIANT,
         VT_DISPATCH,
         {kPut, kRef},
         VT_DISPATCH,
         VT_VARIANT,
         VT_DISPATCH,
         kEither},
        {"a by-reference put prefers the plain value type",
         VT_DISPATCH | VT_BYREF,
         VT_DISPATCH,
         {kRef, kPut},
         VT_DISPATCH,
         VT_DISPATCH,
         VT_DISPATCH | VT_BYREF,
         kPut},
        {"a VARIANT put takes anything", VT_VARIANT, 0, {kPut, 0}, VT_I4, VT_VARIANT, 0, kPut},
        {"no rule holds", VT_BSTR, 0, {kPut, 0}, VT_I4, VT_BSTR, 0, kEither},
        {"a put by reference alone of a plain value", VT_DISPATCH, 0, {kRef, 0}, VT_DISPATCH, VT_DISPATCH, 0, kEither},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CDispParams params = Described({VT_I4, c.last});
        MemberTypes& member = const_cast<MemberTypes&>(params.Types());
        member.putValueType = c.putValue;
        member.putKinds = c.kinds;
        REQUIRE(params.SetArgCount(ctx, 1));
        const DISPID put[] = {DISPID_PROPERTYPUT};
        params.SetNamedArgs(put);
        params.SetLastArg(OfType(c.value));
        VARTYPE fallback = VT_ILLEGAL;
        CHECK(params.PutValueType(fallback) == c.expectedType);
        CHECK(fallback == c.fallback);
        CHECK(params.IsPropertyPut());
        CHECK(params.CallKind() == c.kind);
    }

    CDispParams unknown;
    REQUIRE(unknown.SetArgCount(ctx, 1));
    const DISPID put[] = {DISPID_PROPERTYPUT};
    unknown.SetNamedArgs(put);
    VARTYPE fallback = VT_ILLEGAL;
    CHECK(unknown.PutValueType(fallback) == 0);
    CHECK(fallback == 0);
    unknown.SetLastArg(OfType(VT_I4));
    CHECK(unknown.PutInvokeKind() == kPut);
    unknown.SetLastArg(OfType(VT_I4 | VT_BYREF));
    CHECK(unknown.PutInvokeKind() == kEither);

    CDispParams method;
    CHECK(method.CallKind() == (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
}

TEST_CASE("the cache keeps one description per member and call kind") {
    // Values of the mixing function, worked out by hand in 32-bit arithmetic.
    CHECK(HashDispKey(0) == 0u);
    CHECK(HashDispKey(1) == 0x23744b91u);
    CHECK(HashDispKey(DISPID_PROPERTYPUT) == 0x6a3c948bu);
    CHECK(HashDispKey(0x7FFFFFFF) == 0x7fa720b6u);
    CHECK(HashDispKey(100) == 0x32ded98eu);

    DispParamsMap cache;
    CDispParams call = Described({VT_BSTR});
    REQUIRE(cache.Store(5, false, call.SharedTypes()) == S_OK);
    CHECK(cache.Find(5, true) == nullptr);
    CHECK(cache.Find(6, false) == nullptr);
    CDispParams again;
    again.CopyFrom(cache.Find(5, false));
    CHECK(!again.changed);
    CHECK(again.Types().types == std::vector<VARTYPE>{VT_BSTR});
    // A new lookup leaves what the cache shares untouched.
    again.Renew().Reserve(2, 0);
    CHECK(again.changed);
    CHECK(cache.Find(5, false)->Count() == 1);
    REQUIRE(cache.Store(5, false, again.SharedTypes()) == S_OK);
    CHECK(cache.Find(5, false)->Count() == 2);
    CHECK(cache.Count() == 1);
}

}  // namespace tav::test
