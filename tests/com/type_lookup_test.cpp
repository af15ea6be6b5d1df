// The type lookups read a small type library of the tests' own, whose members have the shapes that matter, and
// the real type information of the Dictionary server.
#include <ocidl.h>

#include <string>

#include "base/com_object.h"
#include "com/type_lookup.h"
#include "tests/com/com_types.h"

namespace tav::test {
namespace {

constexpr GUID kProbeInterface = {0x6f1b2a10, 0x1c2d, 0x4e5f, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x02}};
constexpr GUID kEvents = {0x6f1b2a10, 0x1c2d, 0x4e5f, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x06}};
constexpr GUID kProbeClass = {0x6f1b2a10, 0x1c2d, 0x4e5f, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x07}};
constexpr GUID kSilentClass = {0x6f1b2a10, 0x1c2d, 0x4e5f, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x08}};

class OleScope : Pinned {
public:
    OleScope() { CoInitialize(nullptr); }
    ~OleScope() { CoUninitialize(); }
};

GUID GuidOf(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    REQUIRE(info->GetTypeAttr(&attr) == S_OK);
    const GUID guid = attr->guid;
    info->ReleaseTypeAttr(attr);
    return guid;
}

// The test library with its dispatch interface DProbe.
struct TestTypes {
    OleScope ole;
    ComPtr<ITypeLib> library = TestLibrary();
    ComPtr<ITypeInfo> probe = TypeOf(library.get(), kProbeDispatch);
};

// An object that tells its class in one of the ways the lookup tries, or in none.
class StandIn : public ComObject<ComLifetime::Counted, IDispatch, IProvideClassInfo, IPersist> {
public:
    enum class Tells { Nothing, ClassInfo, ClassId, Refuses };
    StandIn(Tells tells, ITypeInfo* classInfo, const CLSID& clsid) : tells_(tells), class_(classInfo), clsid_(clsid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        if (iid == IID_IProvideClassInfo && tells_ == Tells::Refuses) {
            *result = nullptr;
            return E_UNEXPECTED;
        }
        return ComObject::QueryInterface(iid, result);
    }
    void* Find(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        if (iid == IID_IProvideClassInfo && tells_ == Tells::ClassInfo) return static_cast<IProvideClassInfo*>(this);
        if (iid == IID_IPersist && tells_ == Tells::ClassId) return static_cast<IPersist*>(this);
        return nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** result) override {
        class_->AddRef();
        *result = class_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* result) override {
        *result = clsid_;
        return S_OK;
    }

private:
    Tells tells_;
    ITypeInfo* class_;
    CLSID clsid_;
};

}  // namespace

TEST_CASE("parameter types follow pointers, arrays, aliases and referenced kinds") {
    const TestTypes t;
    const ComPtr<ITypeInfo> probe = TypeOf(t.library.get(), kProbeInterface);
    MemberTypes list;
    VARTYPE result = 0xFFFF;
    REQUIRE(GetMemberParamTypes(probe.get(), L"shapes", list, &result) == S_OK);
    const std::vector<VARTYPE> types = {
        VT_DISPATCH | VT_BYREF,  // a dual interface
        VT_ARRAY | VT_BSTR,
        VT_I4 | VT_BYREF,  // an enumeration
        VT_BYREF,          // void*
        VT_VARIANT | VT_BYREF,
        VT_I4,  // an alias of the enumeration
        VT_RECORD | VT_BYREF,
        VT_UNKNOWN,
        VT_I4 | VT_BYREF,
        VT_VARIANT,
    };
    CHECK(list.types == types);
    CHECK(list.flags == std::vector<uint16_t>{1, 1, 1, 1, 3, 1, 1, 1, 2, 1});
    CHECK(list.optionalCount == 1);
    CHECK(result == 0);

    // A C array, which no automation library declares.
    TYPEDESC element{};
    element.vt = VT_I2;
    ARRAYDESC array{};
    array.tdescElem = element;
    TYPEDESC outer{};
    outer.vt = VT_CARRAY;
    outer.lpadesc = &array;
    VARTYPE carray = 0;
    TypeDescToVarType(probe.get(), outer, carray);
    CHECK(carray == (VT_CARRAY | VT_I2));
}

TEST_CASE("the numeric automation types, also as arrays") {
    for (VARTYPE type = 0; type < 64; ++type) {
        CAPTURE(type);
        const bool numeric = (type >= VT_I2 && type <= VT_R8) || type == VT_CY || type == VT_DATE || type == VT_ERROR ||
                             type == VT_BOOL || type == VT_DECIMAL || (type >= VT_I1 && type <= VT_UINT);
        CHECK(IsNumericVarType(type) == numeric);
        CHECK(IsNumericVarType(type | VT_ARRAY) == numeric);
        CHECK_FALSE(IsNumericVarType(type | VT_BYREF));
    }
}

TEST_CASE("a method, a property get and a property of a dispatch interface") {
    const TestTypes t;
    struct Case {
        const wchar_t* name;
        std::vector<VARTYPE> types;
        std::vector<uint16_t> flags;
        VARTYPE result;
    };
    const Case cases[] = {
        {L"Take", {VT_BSTR, VT_VARIANT | VT_BYREF}, {1, 3}, VT_BSTR},
        {L"NAME", {}, {}, VT_BSTR},
        {L"Size", {VT_I4}, {0}, 0},
        {L"Nothing", {}, {}, 0xFFFF},  // left alone
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name, c.name + wcslen(c.name)));
        MemberTypes list;
        VARTYPE result = 0xFFFF;
        CHECK(GetMemberParamTypes(t.probe.get(), c.name, list, &result) == S_OK);
        CHECK(list.types == c.types);
        CHECK(list.flags == c.flags);
        CHECK(result == c.result);
    }
    MemberTypes untyped;
    CHECK(GetMemberParamTypes(nullptr, L"Take", untyped, nullptr) == S_OK);
    CHECK(untyped.Count() == 0);
}

TEST_CASE("the library search takes only the member with the expected DISPID") {
    const TestTypes t;
    struct Case {
        DISPID expected;
        std::vector<VARTYPE> types;
        VARTYPE result;
    };
    const Case cases[] = {
        {7, {VT_I4}, 0},
        {8, {VT_BSTR, VT_BSTR}, VT_R8},
        {9, {}, 0xFFFF},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        MemberTypes list;
        list.expectedId = c.expected;
        VARTYPE result = 0xFFFF;
        CHECK(GetMemberParamTypes(t.probe.get(), L"extra", list, &result) == S_OK);
        CHECK(list.types == c.types);
        CHECK(result == c.result);
    }
}

TEST_CASE("property puts: the put's parameters, both kinds, and the value type of the put by reference") {
    const TestTypes t;
    struct Case {
        const wchar_t* name;
        std::vector<VARTYPE> types;
        std::array<uint16_t, 2> kinds;
        VARTYPE putValue;
    };
    const Case cases[] = {
        {L"Item", {VT_VARIANT}, {INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}, VT_DISPATCH},
        {L"Name", {VT_BSTR}, {INVOKE_PROPERTYPUT, 0}, 0},
        {L"Only", {VT_DISPATCH}, {INVOKE_PROPERTYPUTREF, 0}, 0},
        {L"Size", {VT_I4}, {0, 0}, 0},
        {L"Take", {}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name, c.name + wcslen(c.name)));
        MemberTypes list;
        CHECK(GetPutParamTypes(t.probe.get(), c.name, list) == S_OK);
        CHECK(list.types == c.types);
        CHECK(list.putKinds == c.kinds);
        CHECK(list.putValueType == c.putValue);
    }
}

TEST_CASE("the default source interface is found by class information, class id or a known CLSID") {
    const TestTypes t;
    const ComPtr<ITypeInfo> probeClass = TypeOf(t.library.get(), kProbeClass);
    const ComPtr<ITypeInfo> silentClass = TypeOf(t.library.get(), kSilentClass);
    using Tells = StandIn::Tells;
    struct Case {
        const char* what;
        Tells tells;
        ITypeInfo* classInfo;
        GUID clsid;          // what the object answers to IPersist
        GUID knownClsid;     // what its creation recorded
        ITypeInfo* library;  // whose library the class ids are looked up in
        HRESULT answer;
    };
    const Case cases[] = {
        {"class information", Tells::ClassInfo, probeClass.get(), GUID_NULL, GUID_NULL, nullptr, S_OK},
        {"class id", Tells::ClassId, nullptr, kProbeClass, GUID_NULL, t.probe.get(), S_OK},
        {"class id without a library", Tells::ClassId, nullptr, kProbeClass, GUID_NULL, nullptr, E_NOINTERFACE},
        {"known CLSID", Tells::Nothing, nullptr, GUID_NULL, kProbeClass, t.probe.get(), S_OK},
        {"nothing", Tells::Nothing, nullptr, GUID_NULL, GUID_NULL, t.probe.get(), E_NOINTERFACE},
        {"a refusal other than no interface", Tells::Refuses, nullptr, GUID_NULL, GUID_NULL, nullptr, E_UNEXPECTED},
        {"a class without a source", Tells::ClassInfo, silentClass.get(), GUID_NULL, GUID_NULL, nullptr, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        StandIn object(c.tells, c.classInfo, c.clsid);
        ComPtr<ITypeInfo> source;
        CHECK(FindDefaultSourceInterface(c.library, &object, c.knownClsid, source) == c.answer);
        if (c.answer == S_OK) CHECK(GuidOf(source.get()) == kEvents);
        source.reset();
        CHECK(object.references() == 1);
    }
    ComPtr<ITypeInfo> none;
    CHECK(FindDefaultSourceInterface(t.probe.get(), nullptr, kProbeClass, none) == E_FAIL);
    CHECK(GetCoClassTypeInfo(nullptr, kProbeClass, t.probe.get(), none) == E_NOTIMPL);
}

TEST_CASE("an event's DISPID, parameters and result, and a name the source does not define") {
    const TestTypes t;
    const ComPtr<ITypeInfo> events = TypeOf(t.library.get(), kEvents);
    MemberTypes list;
    VARTYPE result = 0xFFFF;
    REQUIRE(GetEventMember(events.get(), L"changed", list, result) == S_OK);
    CHECK(list.memberId == 11);
    CHECK(list.types == std::vector<VARTYPE>{VT_I4, VT_BOOL | VT_BYREF});
    CHECK(list.flags == std::vector<uint16_t>{1, 3});
    CHECK(result == 0);
    MemberTypes missing;
    CHECK(GetEventMember(events.get(), L"Missing", missing, result) == DISP_E_MEMBERNOTFOUND);
    CHECK(missing.memberId == DISPID_UNKNOWN);
}

TEST_CASE("the Dictionary server's own type information") {
    OleScope ole;
    CLSID clsid{};
    REQUIRE(CLSIDFromProgID(L"Scripting.Dictionary", &clsid) == S_OK);
    ComPtr<IDispatch> dictionary;
    REQUIRE(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(dictionary.put())) == S_OK);
    ComPtr<ITypeInfo> info;
    REQUIRE(dictionary->GetTypeInfo(0, 0x0400, info.put()) == S_OK);
    MemberTypes add;
    CHECK(GetMemberParamTypes(info.get(), L"Add", add, nullptr) == S_OK);
    CHECK(add.types == std::vector<VARTYPE>{VT_VARIANT | VT_BYREF, VT_VARIANT | VT_BYREF});
    CHECK(add.flags == std::vector<uint16_t>{1, 1});
    MemberTypes count;
    VARTYPE result = 0;
    CHECK(GetMemberParamTypes(info.get(), L"Count", count, &result) == S_OK);
    CHECK(count.Count() == 0);
    CHECK(result == VT_I4);
    // Dictionary declares no events.
    ComPtr<ITypeInfo> source;
    CHECK(FAILED(FindDefaultSourceInterface(info.get(), dictionary.get(), clsid, source)));
}

}  // namespace tav::test
