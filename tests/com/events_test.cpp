// What an event source sees of a sink, for the argument shapes that no server of the test machine fires: named
// arguments, output texts and flags, a result, nesting, removal while running. A stand-in object describes itself
// through com_events.tlb and fires its events while the script calls its member Fire; the library's enumerations
// also give it constants.
#include <ocidl.h>
#include <olectl.h>

#include <array>
#include <functional>

#include "base/com_object.h"
#include "com/events/sink.h"
#include "com/variant_bridge.h"
#include "dialogs/records.h"
#include "engine/variables.h"
#include "tests/com/com_types.h"

namespace tav::test {
namespace {

constexpr GUID kSource = {0x7a2c3b20, 0x2d3e, 0x4f60, {0x9b, 0xac, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b, 0x02}};
constexpr GUID kThing = {0x7a2c3b20, 0x2d3e, 0x4f60, {0x9b, 0xac, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b, 0x04}};
constexpr GUID kThingDispatch = {0x7a2c3b20, 0x2d3e, 0x4f60, {0x9b, 0xac, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b, 0x03}};
enum Event : DISPID { kChanged = 1, kRenamed = 2, kAsked = 3 };

// The object and its one connection point.
class Source : public ComObject<ComLifetime::Counted, IDispatch, IProvideClassInfo, IConnectionPointContainer,
                                IConnectionPoint> {
public:
    explicit Source(ITypeLib* library) {
        library->GetTypeInfoOfGuid(kThingDispatch, dispatchInfo.put());
        library->GetTypeInfoOfGuid(kThing, classInfo.put());
    }

    void* Find(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        if (iid == IID_IProvideClassInfo) return static_cast<IProvideClassInfo*>(this);
        if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
        return nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** result) override {
        *result = ComPtr<ITypeInfo>(dispatchInfo).release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        *ids = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        // A collection that is none: its enumerator member answers no interface.
        if (id == DISPID_NEWENUM) {
            result->vt = VT_UNKNOWN;
            result->punkVal = nullptr;
            return S_OK;
        }
        onFire();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** result) override {
        *result = ComPtr<ITypeInfo>(classInfo).release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        *point = nullptr;
        if (iid != kSource) return CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (advised) return CONNECT_E_ADVISELIMIT;
        sink->QueryInterface(IID_IDispatch, advised.put_void());
        *cookie = 42;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        if (cookie != 42 || !advised) return CONNECT_E_NOCONNECTION;
        advised.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Fires an event through the advised sink, as the source interface describes it.
    HRESULT Raise(DISPID id, std::vector<VARIANT> arguments, std::vector<DISPID> named = {}, VARIANT* result = nullptr,
                  EXCEPINFO* exception = nullptr) {
        if (!advised) return E_UNEXPECTED;
        DISPPARAMS params{arguments.data(), named.data(), static_cast<UINT>(arguments.size()),
                          static_cast<UINT>(named.size())};
        return advised->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, exception, nullptr);
    }

    ComPtr<ITypeInfo> dispatchInfo;
    ComPtr<ITypeInfo> classInfo;
    ComPtr<IDispatch> advised;
    std::function<void()> onFire = [] {};
};

VARIANT Long(LONG n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

template <class T>
VARIANT ByRef(VARTYPE type, T* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type | VT_BYREF;
    v.byref = target;
    return v;
}

// A host whose variable `o` holds the stand-in, with the script's functions defined.
struct SourceHost : Pinned {
    explicit SourceHost(const std::string& functions) : source(TestLibrary(L"com_events.tlb").get()) {
        REQUIRE(host.Output("x = 0") == "");
        Context& ctx = host.context();
        ScopedCell handle(ctx);
        CDispBuilder builder(&source, true);
        REQUIRE(MakeObject(ctx, builder, handle));
        REQUIRE(SetVarValue(ctx, "o", handle));
        REQUIRE(host.Output(functions) == "");
    }
    std::string Run(const std::string& script) { return host.Output(script); }

    int32_t recordsBefore = CComObjectAg::live;
    int32_t sinksBefore = CComSink::live;
    Source source;
    TestHost host;
};

struct OleScope : Pinned {
    OleScope() { CoInitialize(nullptr); }
    ~OleScope() { CoUninitialize(); }
};

}  // namespace

TEST_CASE("named and positional event arguments reach their parameters, and an output flag is written back") {
    OleScope ole;
    SourceHost s(
        "#DefineFunction OnChanged(what, cancel)\n"
        "    Echo(what : \" \" : cancel)\n"
        "    what = 5\n"
        "    cancel = 1\n"
        "#EndFunction\n"
        "ObjectEventAdd(o, \"Changed\", \"OnChanged\")\n");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    std::vector<HRESULT> answers;
    s.source.onFire = [&] {
        VARIANT what = Long(7);
        answers.push_back(s.source.Raise(kChanged, {ByRef(VT_BOOL, &cancel), what}, {1}));
        CHECK(what.lVal == 7);
    };
    CHECK(s.Run("o.Fire()") == "7 0");
    CHECK(cancel == VARIANT_TRUE);

    cancel = VARIANT_FALSE;
    s.source.onFire = [&] { answers.push_back(s.source.Raise(kChanged, {ByRef(VT_BOOL, &cancel), Long(8)})); };
    CHECK(s.Run("o.Fire()") == "8 0");
    CHECK(cancel == VARIANT_TRUE);

    // A named argument of no parameter is left out; the parameter it misses starts as 0.
    s.source.onFire = [&] { answers.push_back(s.source.Raise(kChanged, {Long(99), Long(9)}, {5})); };
    CHECK(s.Run("o.Fire()") == "9 0");
    CHECK(answers == std::vector<HRESULT>{S_OK, S_OK, S_OK});
}

TEST_CASE("an output text replaces the argument's, a by-value one stays, and the result goes back") {
    OleScope ole;
    SourceHost s(
        "#DefineFunction OnRenamed(old, name)\n"
        "    name = old : \"!\"\n"
        "    old = \"changed\"\n"
        "#EndFunction\n"
        "#DefineFunction OnAsked(n)\n"
        "    return n * 2\n"
        "#EndFunction\n"
        "ObjectEventAdd(o, \"Renamed\", \"OnRenamed\")\n"
        "ObjectEventAdd(o, \"Asked\", \"OnAsked\")\n");
    BSTR name = SysAllocString(L"first");
    VARIANT old;
    VariantInit(&old);
    old.vt = VT_BSTR;
    old.bstrVal = SysAllocString(L"was");
    ScopedVariant result;
    HRESULT renamed = E_FAIL;
    HRESULT asked = E_FAIL;
    s.source.onFire = [&] {
        renamed = s.source.Raise(kRenamed, {ByRef(VT_BSTR, &name), old});
        asked = s.source.Raise(kAsked, {Long(21)}, {}, &result);
    };
    CHECK(s.Run("o.Fire()") == "");
    CHECK(renamed == S_OK);
    CHECK(std::wstring(name) == L"was!");
    CHECK(std::wstring(old.bstrVal) == L"was");
    CHECK(asked == S_OK);
    CHECK(result.vt == VT_I4);
    CHECK(result.lVal == 42);
    SysFreeString(name);
    VariantClear(&old);
}

TEST_CASE("an output number is written in the width of its reference, and other references stay") {
    OleScope ole;
    SourceHost s(
        "#DefineFunction OnChanged(what, cancel)\n"
        "    cancel = 1\n"
        "#EndFunction\n"
        "ObjectEventAdd(o, \"Changed\", \"OnChanged\")\n");
    const double one = 1.0;
    std::array<uint8_t, 16> expectedDouble;
    expectedDouble.fill(0xEE);
    memcpy(expectedDouble.data(), &one, sizeof one);
    const auto fill = [](std::initializer_list<uint8_t> head) {
        std::array<uint8_t, 16> bytes;
        bytes.fill(0xEE);
        std::copy(head.begin(), head.end(), bytes.begin());
        return bytes;
    };
    const struct {
        VARTYPE type;
        std::array<uint8_t, 16> after;
    } kCases[] = {
        {VT_UI1, fill({1})},     {VT_I2, fill({1, 0})}, {VT_UI4, fill({1, 0, 0, 0})},
        {VT_R8, expectedDouble}, {VT_INT, fill({})},    {VT_UINT, fill({})},
    };
    for (const auto& c : kCases) {
        CAPTURE(c.type);
        std::array<uint8_t, 16> target;
        target.fill(0xEE);
        HRESULT answer = E_FAIL;
        s.source.onFire = [&] { answer = s.source.Raise(kChanged, {ByRef(c.type, target.data()), Long(1)}); };
        CHECK(s.Run("o.Fire()") == "");
        CHECK(answer == S_OK);
        CHECK(target == c.after);
    }

    // A text that is no date stays a text, which no date reference takes.
    REQUIRE(s.Run("#DefineFunction OnDated(what, cancel)\n    cancel = \"no date\"\n#EndFunction\n"
                  "ObjectEventAdd(o, \"Changed\", \"OnDated\")") == "");
    DATE date = 5.0;
    HRESULT answer = S_OK;
    EXCEPINFO exception{};
    s.source.onFire = [&] {
        answer = s.source.Raise(kChanged, {ByRef(VT_DATE, &date), Long(1)}, {}, nullptr, &exception);
    };
    CHECK(s.Run("o.Fire()").ends_with("error 1257"));
    CHECK(answer == DISP_E_EXCEPTION);
    CHECK(date == 5.0);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
}

TEST_CASE("an event of a busy sink is refused, and a handler may remove itself while it runs") {
    OleScope ole;
    SourceHost s(
        "#DefineSubroutine OnChanged(what, cancel)\n"
        "    Echo(\"ran \" : what)\n"
        "    o.Fire()\n"
        "    ObjectEventRemove(o, \"Changed\")\n"
        "#EndSubroutine\n"
        "ObjectEventAdd(o, \"Changed\", \"OnChanged\")\n");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    std::vector<HRESULT> answers;
    int depth = 0;
    s.source.onFire = [&] {
        ++depth;
        answers.push_back(s.source.Raise(kChanged, {ByRef(VT_BOOL, &cancel), Long(depth)}));
        --depth;
    };
    CHECK(s.Run("o.Fire()") == "ran 1");
    CHECK(answers == std::vector<HRESULT>{DISP_E_MEMBERNOTFOUND, S_OK});
    // The last handler is gone: the next event finds the sink without one, and it lets go of the source.
    answers.clear();
    CHECK(s.Run("o.Fire()") == "");
    CHECK(answers == std::vector<HRESULT>{DISP_E_MEMBERNOTFOUND});
    CHECK(!s.source.advised);
}

TEST_CASE("a failing function leaves its error to the script, and the source gets the exception") {
    OleScope ole;
    SourceHost s(
        "#DefineFunction OnChanged(what, cancel)\n"
        "    x = what / 0\n"
        "#EndFunction\n"
        "ObjectEventAdd(o, \"Changed\", \"OnChanged\")\n");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    HRESULT answer = S_OK;
    EXCEPINFO exception{};
    s.source.onFire = [&] {
        answer = s.source.Raise(kChanged, {ByRef(VT_BOOL, &cancel), Long(1)}, {}, nullptr, &exception);
    };
    CHECK(s.Run("o.Fire()").ends_with("error 3062"));
    CHECK(answer == DISP_E_EXCEPTION);
    CHECK(exception.scode == E_FAIL);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

TEST_CASE("a bound event does not outlive the context") {
    OleScope ole;
    const int32_t before = CComSink::live;
    {
        SourceHost s(
            "#DefineFunction OnChanged(what, cancel)\n#EndFunction\n"
            "ObjectEventAdd(o, \"Changed\", \"OnChanged\")\n");
        CHECK(CComSink::live == before + 1);
    }
    CHECK(CComSink::live == before);
}

TEST_CASE("an enumerator member that answers no interface cannot be walked") {
    OleScope ole;
    SourceHost s("");
    CHECK(s.Run("x = ObjectCollectionNext(o)") == "error 1690");
    CHECK(s.Run("foreach e in o\nnext") == "error 1690");
}

TEST_CASE("the constants of the object's library: a name met again keeps its first value") {
    OleScope ole;
    SourceHost s("");
    CHECK(s.Run("a = ObjectConstToArray(ObjectConstantsGet(o))\n"
                "Echo(a[0, 0] : \" \" : a[1, 0] : a[1, 1] : \" \" : a[2, 0] : a[2, 1] : \" \" : a[3, 0] : a[3, 1])") ==
          "3 Alpha1 beta4 Shared2");
}

TEST_CASE("the sink goes with the last record of the object, and lets go of the source") {
    OleScope ole;
    std::optional<SourceHost> s(std::in_place, "#DefineFunction OnChanged(what, cancel)\n#EndFunction\n");
    CHECK(s->Run("ObjectEventAdd(o, \"Changed\", \"OnChanged\")\ncopy = o\nObjectClose(o)") == "");
    CHECK(CComSink::live == s->sinksBefore + 1);
    CHECK(s->source.advised);
    CHECK(s->Run("ObjectClose(copy)") == "");
    CHECK(CComSink::live == s->sinksBefore);
    CHECK(!s->source.advised);
    CHECK(s->source.references() == 1);
    CHECK(CComObjectAg::live == s->recordsBefore);
}

}  // namespace tav::test

namespace tav::test {

// A window that holds a dialog's record where the dialog engine keeps it, so that events reach the procedure
// through the engine's own caller.
struct DialogStandIn : Pinned {
    DialogStandIn(Context& ctx, const char* procedure) : record(ctx) {
        record.procedure = procedure;
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.cbWndExtra = kDialogRecordSlot + sizeof(LONG_PTR);
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TavEventDialogStandIn";
        RegisterClassW(&windowClass);  // already there for the second stand-in
        window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, windowClass.hInstance,
                               nullptr);
        REQUIRE(window);
        SetWindowLongPtrW(window, kDialogRecordSlot, reinterpret_cast<LONG_PTR>(&record));
    }
    ~DialogStandIn() { DestroyWindow(window); }

    DialogRecord record;
    HWND window = nullptr;
};

TEST_CASE("a dialog's procedure gets the event through the information object, and sets outputs and the result") {
    OleScope ole;
    SourceHost s(
        "#DefineFunction Proc(window, event, control, info, zero)\n"
        "    Echo(window : \" \" : event : \" \" : control : \" \" : info.eventname : \" \" : info.identifier)\n"
        "    Echo(info.count : \" \" : info.parameters(1).value : \" \" : zero)\n"
        "    info.parameters(2).value = 1\n"
        "    info.return = 5\n"
        "    If info.parameters(1).value == 8 Then Return 3\n"
        "    Return @retnoexit\n"
        "#EndFunction\n"
        "#DefineFunction Four(window, event, control, info)\n"
        "#EndFunction\n");
    Context& ctx = s.host.context();
    CComObjectAg& record = *RecordOf(*FindVariable(ctx, "o"));
    REQUIRE(CComSink::Build(ctx, record));
    auto& sink = *static_cast<CComSink*>(record.sink);
    DialogStandIn dialog(ctx, "Proc");
    ScopedCell control(ctx);
    REQUIRE(SetText(ctx, control, std::string_view("Button1")));
    const DialogBinding binding{dialog.window, &control, 9, nullptr};
    const Bstr changed(SysAllocString(L"Changed"));
    REQUIRE(sink.AddEvent(ctx, changed.get(), "Proc", &binding));

    VARIANT_BOOL cancel = VARIANT_FALSE;
    int32_t number = 7;
    ScopedVariant result;
    HRESULT answer = E_FAIL;
    EXCEPINFO exception{};
    s.source.onFire = [&] {
        answer = s.source.Raise(kChanged, {ByRef(VT_BOOL, &cancel), Long(number)}, {}, &result, &exception);
    };
    const std::string window = std::to_string(PointerToInt(dialog.window));
    CHECK(s.Run("o.Fire()") == window + " 14 Button1 Changed 9|2 7 0");
    CHECK(answer == S_OK);
    CHECK(cancel == VARIANT_TRUE);
    CHECK(result.vt == VT_I4);
    CHECK(result.lVal == 5);
    CHECK(dialog.record.procedureDepth == 0);
    CHECK_FALSE(dialog.record.ended);

    SUBCASE("the procedure is not entered while it runs, and the event keeps no result") {
        dialog.record.procedureDepth = 1;
        cancel = VARIANT_FALSE;
        CHECK(s.Run("o.Fire()") == "");
        CHECK(answer == S_OK);
        CHECK(cancel == VARIANT_FALSE);
        CHECK(result.vt == VT_ERROR);
        CHECK(result.scode == DISP_E_PARAMNOTFOUND);
        dialog.record.procedureDepth = 0;
    }
    SUBCASE("an answer other than the two defaults ends the dialog with it") {
        number = 8;
        CHECK(s.Run("o.Fire()") == window + " 14 Button1 Changed 9|2 8 0");
        CHECK(result.lVal == 5);
        CHECK(dialog.record.ended);
        CHECK(dialog.record.result == 3);
        // An ended dialog hears no more.
        CHECK(s.Run("o.Fire()") == "");
    }
    SUBCASE("a procedure of another shape is refused") {
        REQUIRE(sink.AddEvent(ctx, changed.get(), "Four", &binding));
        CHECK(s.Run("o.Fire()").ends_with("error 1756"));
        CHECK(answer == DISP_E_EXCEPTION);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
    }
}

}  // namespace tav::test
