// What a server sees of a member call, and that every reference a call takes is given back: a stand-in object
// without type information records each Invoke.
#include <functional>

#include "base/com_object.h"
#include "com/call_description.h"
#include "com/constant_set.h"
#include "com/object_record.h"
#include "com/variant_bridge.h"
#include "engine/variables.h"
#include "tests/com/com_types.h"

namespace tav::test {
namespace {

// Members of the probe's own, and two that the test library's DProbe declares.
enum Member : DISPID { kItem = 4, kCount = 9, kSelf = 21, kRecord, kFail, kMismatch, kDrop, kName = 27 };

struct Seen {
    WORD flags = 0;
    std::vector<VARTYPE> types;  // rgvarg order: the last argument first
    std::vector<LONG> integers;
    std::vector<DISPID> named;
};

class Probe : public ComObject<ComLifetime::Counted, IDispatch> {
public:
    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = typeInfo ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** result) override {
        *result = ComPtr<ITypeInfo>(typeInfo).release();
        return *result ? S_OK : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::pair<const wchar_t*, DISPID> known[] = {{L"Self", kSelf}, {L"Record", kRecord},
                                                                  {L"Fail", kFail}, {L"Mismatch", kMismatch},
                                                                  {L"Drop", kDrop}, {L"Name", kName}};
        HRESULT answer = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const auto& [name, id] : known) {
                if (_wcsicmp(names[i], name) == 0) ids[i] = id;
            }
            if (ids[i] == DISPID_UNKNOWN) answer = DISP_E_UNKNOWNNAME;
        }
        return answer;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override {
        seen = {flags, {}, {}, {params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs}};
        for (UINT i = 0; i < params->cArgs; ++i) {
            seen.types.push_back(params->rgvarg[i].vt);
            seen.integers.push_back(params->rgvarg[i].vt == VT_I4 ? params->rgvarg[i].lVal : 0);
        }
        switch (id) {
            case kSelf:
                AddRef();
                result->vt = VT_DISPATCH;
                result->pdispVal = this;
                return S_OK;
            case kFail:
                exception->bstrSource = SysAllocString(L"Probe");
                exception->bstrDescription = SysAllocString(L"it broke");
                exception->scode = E_FAIL;
                return DISP_E_EXCEPTION;
            case kMismatch: *argumentError = 1; return DISP_E_TYPEMISMATCH;
            case kDrop: duringCall(); return S_OK;
            case kCount:
                *params->rgvarg[1].plVal = static_cast<LONG>(SysStringLen(params->rgvarg[2].bstrVal));
                return S_OK;
            default: return S_OK;
        }
    }

    ComPtr<ITypeInfo> typeInfo;  // none: the probe is untyped
    Seen seen;
    std::function<void()> duringCall = [] {};
};

// A host whose variable `o` holds the probe.
struct ProbeHost {
    explicit ProbeHost(ComPtr<ITypeInfo> typeInfo = {}) {
        probe.typeInfo = std::move(typeInfo);
        REQUIRE(host.Output("x = 0") == "");
        Context& ctx = host.context();
        ScopedCell handle(ctx);
        CDispBuilder builder(&probe, true);
        REQUIRE(MakeObject(ctx, builder, handle));
        REQUIRE(SetVarValue(ctx, "o", handle));
    }

    Probe probe;
    int32_t liveBefore = CComObjectAg::live;
    TestHost host;
};

}  // namespace

TEST_CASE("the server gets positional arguments last first, omitted and named ones, and the call kind") {
    ProbeHost p;
    Probe& probe = p.probe;
    constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

    REQUIRE(p.host.Output("o.Record(1, , 3)") == "");
    CHECK(probe.seen.flags == kGet);
    CHECK(probe.seen.types == std::vector<VARTYPE>{VT_I4, VT_ERROR, VT_I4});
    CHECK(probe.seen.integers == std::vector<LONG>{3, 0, 1});

    REQUIRE(p.host.Output("o.Record(1,)") == "");
    CHECK(probe.seen.types == std::vector<VARTYPE>{VT_I4});
    REQUIRE(p.host.Output("o.Record(, 2)") == "");
    CHECK(probe.seen.types == std::vector<VARTYPE>{VT_I4, VT_ERROR});

    REQUIRE(p.host.Output("o.Record(1 :: Name = 2)") == "");
    CHECK(probe.seen.integers == std::vector<LONG>{2, 1});
    CHECK(probe.seen.named == std::vector<DISPID>{kName});

    REQUIRE(p.host.Output("o.Record = 1 + 2") == "");
    CHECK(probe.seen.flags == DISPATCH_PROPERTYPUT);
    CHECK(probe.seen.integers == std::vector<LONG>{3});
    CHECK(probe.seen.named == std::vector<DISPID>{DISPID_PROPERTYPUT});

    REQUIRE(p.host.Output("o.Record") == "");
    CHECK(probe.seen.flags == kGet);
    CHECK(probe.seen.types.empty());

    REQUIRE(p.host.Output("o.Record(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)") == "");
    REQUIRE(probe.seen.integers.size() == 20);
    CHECK(probe.seen.integers.front() == 20);
    CHECK(probe.seen.integers.back() == 1);
}

TEST_CASE("declared types: an output parameter comes back, and a put chooses put or put by reference") {
    CoInitialize(nullptr);
    {
        const ComPtr<ITypeLib> library = TestLibrary();
        ProbeHost p(TypeOf(library.get(), kProbeDispatch));
        Probe& probe = p.probe;
        REQUIRE(p.host.Output("n = 0\nq = 7\no.Count(\"hello\", n, q)\nEcho(n : \" \" : VarType(q))") == "5 1");
        CHECK(probe.seen.types == std::vector<VARTYPE>{VT_I4, VT_I4 | VT_BYREF, VT_BSTR});
        REQUIRE(p.host.Output("o.Item = 5") == "");
        CHECK(probe.seen.flags == DISPATCH_PROPERTYPUT);
        REQUIRE(p.host.Output("d = ObjectCreate(\"Scripting.Dictionary\")\no.Item = d") == "");
        CHECK(probe.seen.flags == (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
        CHECK(probe.seen.types == std::vector<VARTYPE>{VT_DISPATCH});
    }
    CoUninitialize();
}

TEST_CASE("a failing call names the server's texts or the argument") {
    ProbeHost p;
    auto info = [&](const char* call) {
        return p.host.Output(std::string("ErrorMode(@off)\nfirst = 1\nsecond = 2\n") + call +
                             "\nEcho(LastError() : \"|\" : tmerroradditionalinfo)");
    };
    CHECK(info("o.Fail()") == "1261|COM/CLR Exception:\n\n    Probe\n    it broke");
    CHECK(info("o.Mismatch(first, second, 3)") == "1257|Method Parameter:\n\n    second");
    CHECK(info("o.Mismatch(1, 2, 3)") == "1257|Method Parameter:\n\n    parameter 2");
}

TEST_CASE("chain steps, and an object whose variable goes during the call, are released exactly") {
    ProbeHost p;
    Probe& probe = p.probe;
    const ULONG held = probe.references();
    REQUIRE(p.host.Output("o.Self.Self.Record(1)") == "");
    CHECK(probe.references() == held);
    REQUIRE(p.host.Output("s = o.Self\nEcho(ObjectTypeGet(s))") == "DISPATCH");
    CHECK(probe.references() == held + 1);
    REQUIRE(p.host.Output("ObjectClose(s)") == "");
    CHECK(probe.references() == held);

    Context& ctx = p.host.context();
    probe.duringCall = [&] { SetVar(ctx, "o", 0); };
    REQUIRE(p.host.Output("o.Drop()\nEcho(o)") == "0");
    CHECK(probe.references() == 1);
    CHECK(CComObjectAg::live == p.liveBefore);
}

TEST_CASE("what the type information says of a member is kept per object, member and call kind") {
    TestHost host;
    REQUIRE(host.Output("f = ObjectCreate(\"Scripting.FileSystemObject\")\n"
                        "x = f.GetDriveName(\"C:\\a\")\n"
                        "x = f.GetDriveName(\"D:\\b\")\n"
                        "d = ObjectCreate(\"Scripting.Dictionary\")\n"
                        "d.Item(\"k\") = 1\n"
                        "Echo(d.Item(\"k\"))") == "1");
    Context& ctx = host.context();
    auto cacheOf = [&](const char* name) -> DispParamsMap& {
        const VarEntry* variable = FindVariable(ctx, name);
        REQUIRE(variable);
        REQUIRE(IsObjectHandle(*variable));
        return CacheOf(*RecordOf(*variable)->holder);
    };
    DispParamsMap& files = cacheOf("f");
    CHECK(files.Count() == 1);
    DISPID driveName = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(L"GetDriveName");
    REQUIRE(RecordOf(*FindVariable(ctx, "f"))->Dispatch()->GetIDsOfNames(IID_NULL, &name, 1, 0x400, &driveName) ==
            S_OK);
    const auto types = files.Find(driveName, false);
    REQUIRE(types);
    CHECK(types->types == std::vector<VARTYPE>{VT_BSTR});

    DispParamsMap& items = cacheOf("d");
    CHECK(items.Count() == 2);
    const auto put = items.Find(DISPID_VALUE, true);
    REQUIRE(put);
    CHECK(put->types == std::vector<VARTYPE>{VT_VARIANT | VT_BYREF, VT_VARIANT | VT_BYREF});
    CHECK(put->putKinds == std::array<uint16_t, 2>{INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF});
    REQUIRE(items.Find(DISPID_VALUE, false));
}

TEST_CASE("a constants object answers its constants by name, in any case") {
    const int32_t before = CComObjectAg::live;
    {
        TestHost host;
        REQUIRE(host.Output("x = 0") == "");
        Context& ctx = host.context();
        auto constants = std::make_unique<ConstantSet>();
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = 1;
        REQUIRE(constants->Add(ctx, "Red", value));
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocString(L"x");
        REQUIRE(constants->Add(ctx, "Name", value));
        VariantClear(&value);
        auto* record = new CComObjectAg;
        record->constants = std::move(constants);
        ScopedCell handle(ctx);
        handle.flags = kObjectHandleFlags;
        handle.variant.vt = kObjectHandleType;
        handle.variant.byref = record;
        handle.integer = PointerToInt(record);
        REQUIRE(SetVarValue(ctx, "c", handle));

        CHECK(host.Output("Echo(c.Red : c.red() : c.NAME)") == "11x");
        CHECK(host.Output("x = c.Red(1)") == "error 3066");
        CHECK(host.Output("x = c.Missing") == "error 1255");
        CHECK(host.Output("x = c.Red.More") == "error 3074");
    }
    CHECK(CComObjectAg::live == before);
}

TEST_CASE("no object or by-reference block outlives the member calls of a script") {
    const int32_t before = CComObjectAg::live;
    const size_t blocks = OwnByRefBlocks();
    {
        TestHost host;
        CHECK(host.Output("d = ObjectCreate(\"Scripting.Dictionary\")\n"
                          "outer = ObjectCreate(\"Scripting.Dictionary\")\n"
                          "outer.Add(\"in\", d)\n"
                          "outer.Item(\"in\").Item(\"k\") = 7\n"
                          "items = outer.Items()\n"
                          "a = ArrDimension(2)\n"
                          "a[0] = d\n"
                          "Echo(a[0].Count : items[0].Item(\"k\"))\n"
                          "sc = ObjectCreate(\"MSScriptControl.ScriptControl\")\n"
                          "sc.Language = \"VBScript\"\n"
                          "sc.AddCode(\"Function Twice(x)\" : @crlf : \"x = x * 2\" : @crlf : \"End Function\")\n"
                          "m = 4\n"
                          "sc.CodeObject.Twice(VT_BYREF|VT_VARIANT:m)\n"
                          "Echo(m)\n"
                          "x = d.NoSuchMember\n") == "17|8|error 1258");
    }
    CHECK(CComObjectAg::live == before);
    CHECK(OwnByRefBlocks() == blocks);
}

}  // namespace tav::test
