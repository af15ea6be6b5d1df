// The CLR host against a stand-in runtime (Wine binds no real one): starting it, loading assemblies, creating
// instances, choosing overloads, casts, static types, enumeration and the thread check. The stand-in is loaded
// under the runtime loader's name before the host asks for it, so that the host finds it already in the process.
#include <filesystem>

#include "com/clr/runtime.h"
#include "com/com_state.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

struct StandIn {
    HMODULE module = nullptr;
    int (*WINAPI counter)(const wchar_t*) = nullptr;
    const wchar_t* (*WINAPI text)(const wchar_t*) = nullptr;
    LONG (*WINAPI live)() = nullptr;

    int Count(const wchar_t* name) const { return counter(name); }
    std::wstring Text(const wchar_t* name) const { return text(name); }
};

const StandIn& TheStandIn() {
    static const StandIn standIn = [] {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const std::filesystem::path copy = std::filesystem::temp_directory_path() / "tav-clr-standin";
        std::filesystem::create_directories(copy);
        std::filesystem::copy_file(folder / "clr_standin.dll", copy / "mscoree.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        StandIn loaded;
        loaded.module = LoadLibraryW((copy / "mscoree.dll").c_str());
        loaded.counter = FindProc<decltype(loaded.counter)>(loaded.module, "StandInCounter");
        loaded.text = FindProc<decltype(loaded.text)>(loaded.module, "StandInText");
        loaded.live = FindProc<decltype(loaded.live)>(loaded.module, "StandInLiveObjects");
        return loaded;
    }();
    return standIn;
}

// A context whose host has started the stand-in runtime and loaded the sample assembly.
struct Runtime {
    TestHost host;
    Context& ctx = host.context();
    CDotNet* dotNet = nullptr;

    explicit Runtime(const wchar_t* version = nullptr) {
        REQUIRE(TheStandIn().module == GetModuleHandleA("MSCorEE.dll"));
        REQUIRE(InitOle(ctx));
        dotNet = GetContextDotNet(ctx);
        REQUIRE(dotNet);
        if (version) REQUIRE(dotNet->SetVersion(version));
        REQUIRE(dotNet->Initialize());
        REQUIRE(dotNet->LoadAssembly(L"Sample"));
    }

    ComPtr<IDispatch> New(const wchar_t* type, std::vector<VARIANT> arguments = {}) {
        std::vector<const VARIANT*> pointers;
        for (const VARIANT& argument : arguments) pointers.push_back(&argument);
        ComPtr<IDispatch> object;
        CHECK(dotNet->CreateClassInstance(type, pointers, object));
        for (VARIANT& argument : arguments) VariantClear(&argument);
        return object;
    }
};

VARIANT Int(int32_t number) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

VARIANT Str(const wchar_t* text) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
}

VARIANT Cast(const wchar_t* type, VARIANT value) {
    VARIANT cast;
    cast.vt = VT_UNKNOWN;
    const Bstr name(SysAllocString(type));
    REQUIRE(MakeTypeCast(name.get(), value, &cast.punkVal) == S_OK);
    VariantClear(&value);
    return cast;
}

struct Outcome {
    HRESULT hr;
    ScopedVariant result;
    EXCEPINFO exception{};
    ~Outcome() {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
    }
    std::wstring Text() const { return result.vt == VT_BSTR ? result.bstrVal : L"(not a text)"; }
};

DISPID IdOf(IDispatch* object, const wchar_t* name) {
    auto* text = const_cast<wchar_t*>(name);
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, &text, 1, 0, &id);
    return id;
}

// Arguments in the script's order.
void Invoke(Outcome& outcome, IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> arguments = {},
            bool named = false) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), &put, static_cast<UINT>(reversed.size()), named ? 1u : 0u};
    const DISPID id = name ? IdOf(object, name) : DISPID_NEWENUM;
    outcome.hr = object->Invoke(id, IID_NULL, 0, flags, &params, Cleared(outcome.result), &outcome.exception, nullptr);
    for (VARIANT& argument : arguments) VariantClear(&argument);
}

TEST_CASE("the runtime is bound once, by the asked version or the newest installed") {
    const int starts = TheStandIn().Count(L"Start");
    {
        Runtime chosen(L"v2.0.50727");
        CHECK(TheStandIn().Text(L"version") == L"v2.0.50727");
        CHECK(TheStandIn().Text(L"domain") == L"TmAppDomain_" + std::to_wstring(GetCurrentThreadId()));
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        CHECK(TheStandIn().Text(L"appbase") == std::filesystem::path(path).parent_path().wstring());

        CHECK(!chosen.dotNet->SetVersion(L"v4.0.30319"));
        CHECK(chosen.ctx.error.number == Error::ClrAlreadyLoaded);
        chosen.ctx.ClearError();
        CHECK(!chosen.dotNet->SetAppBase(L"C:\\"));
        CHECK(chosen.ctx.error.number == Error::ClrAlreadyLoaded);
    }
    const int unloads = TheStandIn().Count(L"UnloadDomain");
    CHECK(unloads >= 1);
    {
        Runtime newest;
        CHECK(TheStandIn().Text(L"version") == L"v4.0.30319");
    }
    // The runtime stays in the process: the second binding found it started.
    CHECK(TheStandIn().Count(L"Start") == starts + 1);
    CHECK(TheStandIn().Count(L"UnloadDomain") == unloads + 1);
}

TEST_CASE("assemblies by full name and by the newest in the cache") {
    Runtime runtime;
    CHECK(!runtime.dotNet->LoadAssembly(L"Nowhere"));
    CHECK(runtime.ctx.error.number == Error::ClrAssemblyLoadFailed);
    CHECK(runtime.ctx.error.additionalInfo.find("CLR Error") != std::string::npos);
    CHECK(runtime.ctx.error.additionalInfo.find("Could not load the assembly.") != std::string::npos);
    runtime.ctx.ClearError();

    const int fromRuntime = TheStandIn().Count(L"fusion from the loaded runtime");
    CHECK(runtime.dotNet->LoadAssemblyAny(L"Sample"));
    CHECK(TheStandIn().Text(L"load") == L"Sample, Version=2.0.0.0, Culture=neutral");
    CHECK(TheStandIn().Count(L"fusion from the loaded runtime") == fromRuntime + 1);

    // A name that the cache does not know is loaded as it stands.
    CHECK(!runtime.dotNet->LoadAssemblyAny(L"Other"));
    CHECK(TheStandIn().Text(L"load") == L"Other");
    CHECK(runtime.ctx.error.number == Error::ClrAssemblyLoadFailed);
}

TEST_CASE("overloads follow the argument types, and casts choose among them") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter", {Int(5)});
    REQUIRE(counter);
    const struct {
        VARIANT argument;
        const wchar_t* expected;
    } kCases[] = {
        {Int(7), L"Int32 7"},
        {Str(L"seven"), L"String seven"},
        {Cast(L"System.Int64", Int(9)), L"Int64 9"},
    };
    for (const auto& [argument, expected] : kCases) {
        Outcome outcome;
        Invoke(outcome, counter.get(), L"Add", DISPATCH_METHOD, {argument});
        CHECK(outcome.hr == S_OK);
        CHECK(outcome.Text() == expected);
    }

    // Types that were asked for and match no overload fail without a late-bound try.
    const int lateBound = TheStandIn().Count(L"InvokeMember Add");
    Outcome unmatched;
    Invoke(unmatched, counter.get(), L"Add", DISPATCH_METHOD, {Cast(L"System.Int16", Int(1))});
    CHECK(unmatched.hr == kSignatureNotFound);
    CHECK(TheStandIn().Count(L"InvokeMember Add") == lateBound);

    // A cast to a type that no loaded assembly knows.
    Outcome unknown;
    Invoke(unknown, counter.get(), L"Add", DISPATCH_METHOD, {Cast(L"No.Such.Type", Int(1))});
    CHECK(unknown.hr == kTypeNameNotFound);

    // An array goes as an array of its element type.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 3);
    for (LONG i = 0; i < 3; ++i) static_cast<int32_t*>(numbers->pvData)[i] = i + 1;
    VARIANT array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = numbers;
    Outcome sum;
    Invoke(sum, counter.get(), L"Sum", DISPATCH_METHOD, {array});
    CHECK(sum.hr == S_OK);
    CHECK(sum.result.vt == VT_I4);
    CHECK(sum.result.lVal == 6);
}

TEST_CASE("properties, fields and the objects that members give back") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter", {Int(5)});
    REQUIRE(counter);
    {
        Outcome get;
        Invoke(get, counter.get(), L"Value", DISPATCH_PROPERTYGET);
        CHECK(get.result.lVal == 5);
        Outcome put;
        Invoke(put, counter.get(), L"Value", DISPATCH_PROPERTYPUT, {Int(12)}, true);
        CHECK(put.hr == S_OK);
        Outcome again;
        Invoke(again, counter.get(), L"Value", DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        CHECK(again.result.lVal == 12);
    }
    {
        Outcome put;
        Invoke(put, counter.get(), L"Tag", DISPATCH_PROPERTYPUT, {Str(L"red")}, true);
        CHECK(put.hr == S_OK);
        Outcome get;
        Invoke(get, counter.get(), L"Tag", DISPATCH_PROPERTYGET);
        CHECK(get.Text() == L"red");
    }
    const struct {
        const wchar_t* member;
        WORD flags;
        std::vector<VARIANT> arguments;
        bool named;
        HRESULT hr;
    } kRefusals[] = {
        {L"Add", DISPATCH_METHOD, {Int(1)}, true, E_INVALIDARG},
        {L"Value", DISPATCH_PROPERTYPUT, {Int(1)}, false, DISP_E_PARAMNOTFOUND},
        {L"Add", DISPATCH_PROPERTYPUT, {Int(1)}, true, DISP_E_TYPEMISMATCH},
        {L"Add", DISPATCH_PROPERTYGET, {Int(1)}, false, DISP_E_TYPEMISMATCH},
        {L"Value", DISPATCH_METHOD, {}, false, DISP_E_TYPEMISMATCH},
        {L"Tag", DISPATCH_METHOD, {}, false, DISP_E_TYPEMISMATCH},
        {L"Value", DISPATCH_PROPERTYPUT | DISPATCH_METHOD, {Int(1)}, true, E_INVALIDARG},
        {L"Value", 0, {}, false, E_INVALIDARG},
    };
    for (const auto& refusal : kRefusals) {
        CAPTURE(refusal.hr);
        Outcome outcome;
        Invoke(outcome, counter.get(), refusal.member, refusal.flags, refusal.arguments, refusal.named);
        CHECK(outcome.hr == refusal.hr);
        CHECK(outcome.result.vt == VT_EMPTY);
    }

    // Two arguments to a put with one of them named as the value: at most one is taken.
    VARIANT pair[] = {Int(2), Int(1)};
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{pair, &named, 2, 1};
    CHECK(counter->Invoke(IdOf(counter.get(), L"Value"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                          nullptr) == DISP_E_TYPEMISMATCH);

    Outcome twin;
    Invoke(twin, counter.get(), L"Twin", DISPATCH_METHOD);
    REQUIRE(twin.result.vt == VT_DISPATCH);
    Outcome twinValue;
    Invoke(twinValue, twin.result.pdispVal, L"Value", DISPATCH_PROPERTYGET);
    CHECK(twinValue.result.lVal == 13);
}

TEST_CASE("names get one DISPID each, in the order they are first asked") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter");
    REQUIRE(counter);
    CHECK(IdOf(counter.get(), L"Value") == 0);
    CHECK(IdOf(counter.get(), L"Add") == 1);
    CHECK(IdOf(counter.get(), L"Value") == 0);
    CHECK(IdOf(counter.get(), L"value") == DISPID_UNKNOWN);  // names are exact

    wchar_t add[] = L"Add", other[] = L"x";
    wchar_t* names[] = {add, other};
    DISPID ids[2] = {7, 7};
    CHECK(counter->GetIDsOfNames(IID_NULL, names, 2, 0, ids) == DISP_E_UNKNOWNNAME);
    CHECK(ids[0] == 1);
    CHECK(ids[1] == DISPID_UNKNOWN);
    CHECK(counter->GetIDsOfNames(IID_IDispatch, names, 1, 0, ids) == DISP_E_UNKNOWNINTERFACE);

    DISPPARAMS none{};
    CHECK(counter->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) == DISP_E_MEMBERNOTFOUND);
    CHECK(counter->Invoke(-7, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) == DISP_E_MEMBERNOTFOUND);
}

TEST_CASE("a member or constructor that throws runs once, and its inner exception is told") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter");
    REQUIRE(counter);
    const int runs = TheStandIn().Count(L"Boom");
    Outcome boom;
    Invoke(boom, counter.get(), L"Boom", DISPATCH_METHOD);
    CHECK(boom.hr == DISP_E_EXCEPTION);
    CHECK(boom.exception.scode == kMemberThrew);
    CHECK(std::wstring(boom.exception.bstrDescription) == L"The counter broke");
    CHECK(std::wstring(boom.exception.bstrSource) == L"Sample");
    CHECK(TheStandIn().Count(L"Boom") == runs + 1);
    CHECK(TheStandIn().Count(L"InvokeMember Boom") == 0);

    const int constructions = TheStandIn().Count(L"String constructor");
    std::vector<const VARIANT*> arguments;
    VARIANT text = Str(L"x");
    arguments.push_back(&text);
    ComPtr<IDispatch> none;
    CHECK(!runtime.dotNet->CreateClassInstance(L"Sample.Counter", arguments, none));
    VariantClear(&text);
    CHECK(runtime.ctx.error.number == Error::ClrTypeCreationFailed);
    CHECK(TheStandIn().Count(L"String constructor") == constructions + 1);
    CHECK(!none);
}

TEST_CASE("static classes, value types and unknown types") {
    Runtime runtime;
    const auto tools = runtime.New(L"Sample.Tools", {Int(1)});
    REQUIRE(tools);
    CHECK(AsDotNetWrapper(tools.get())->object().vt == VT_EMPTY);
    Outcome twice;
    Invoke(twice, tools.get(), L"Twice", DISPATCH_METHOD, {Int(4)});
    CHECK(twice.result.lVal == 8);
    Outcome name;
    Invoke(name, tools.get(), L"Name", DISPATCH_PROPERTYGET);
    CHECK(name.hr == DISP_E_EXCEPTION);
    CHECK(std::wstring(name.exception.bstrDescription) == L"Non-static member requires a target.");

    const auto money = runtime.New(L"Sample.Money", {Str(L"12.5")});
    REQUIRE(money);
    const VARIANT& amount = AsDotNetWrapper(money.get())->object();
    CHECK(amount.vt == VT_R8);
    CHECK(amount.dblVal == 12.5);

    ComPtr<IDispatch> none;
    CHECK(!runtime.dotNet->CreateClassInstance(L"Sample.Nothing", std::span<const VARIANT* const>(), none));
    CHECK(runtime.ctx.error.number == Error::ClrTypeNotFound);
    runtime.ctx.ClearError();

    // A script's values become VARIANTs of their own type.
    ScopedCell three(runtime.ctx, 3);
    const Value* values[] = {&three};
    ComPtr<IDispatch> made;
    REQUIRE(runtime.dotNet->CreateClassInstance(L"Sample.Counter", values, made));
    Outcome value;
    Invoke(value, made.get(), L"Value", DISPATCH_PROPERTYGET);
    CHECK(value.result.lVal == 3);
}

TEST_CASE("a collection is walked through its enumerator") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter");
    Outcome items;
    Invoke(items, counter.get(), L"Items", DISPATCH_METHOD);
    REQUIRE(items.result.vt == VT_DISPATCH);
    Outcome walk;
    Invoke(walk, items.result.pdispVal, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    REQUIRE(walk.result.vt == VT_UNKNOWN);
    ComPtr<IEnumVARIANT> enumerator;
    REQUIRE(walk.result.punkVal->QueryInterface(IID_IEnumVARIANT, enumerator.put_void()) == S_OK);
    VARIANT got[4] = {};
    ULONG fetched = 0;
    CHECK(enumerator->Next(4, got, &fetched) == S_FALSE);
    CHECK(fetched == 3);
    CHECK((got[0].lVal == 1 && got[1].lVal == 2 && got[2].lVal == 3));

    Outcome notCollection;
    Invoke(notCollection, counter.get(), nullptr, DISPATCH_METHOD);
    CHECK(notCollection.hr == E_NOINTERFACE);
}

DWORD WINAPI AskFromAnotherThread(void* parameter) {
    auto* object = static_cast<IDispatch*>(parameter);
    wchar_t name[] = L"Value";
    wchar_t* names[] = {name};
    DISPID id = 0;
    DISPPARAMS none{};
    ITypeInfo* info = nullptr;
    const bool refused =
        object->GetIDsOfNames(IID_NULL, names, 1, 0, &id) == E_UNEXPECTED &&
        object->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr) == E_UNEXPECTED &&
        object->GetTypeInfo(0, 0, &info) == E_UNEXPECTED;
    return refused ? 1 : 0;
}

TEST_CASE("a wrapper answers only the thread that made it") {
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter");
    REQUIRE(IdOf(counter.get(), L"Value") == 0);
    const KernelHandle thread(CreateThread(nullptr, 0, AskFromAnotherThread, counter.get(), 0, nullptr));
    REQUIRE(thread);
    WaitForSingleObject(thread.get(), INFINITE);
    DWORD refused = 0;
    GetExitCodeThread(thread.get(), &refused);
    CHECK(refused == 1);
    UINT count = 7;
    CHECK(counter->GetTypeInfoCount(&count) == S_OK);
    CHECK(count == 0);
}

TEST_CASE("casts: a tag before the runtime, another type of an object after it") {
    {
        TestHost host;
        Context& ctx = host.context();
        REQUIRE(InitOle(ctx));
        CDotNet* dotNet = GetContextDotNet(ctx);
        ctx.error.number = Error::ComTypeMismatch;  // an error being handled stays pending
        ScopedVariant cast, recast;
        VARIANT five = Int(5);
        REQUIRE(dotNet->CreateCastObject(L"System.Int64", five, *Cleared(cast)));
        CHECK(ctx.error.number == Error::ComTypeMismatch);
        REQUIRE(cast.vt == VT_UNKNOWN);
        REQUIRE(dotNet->CreateCastObject(L"System.Int16", cast, *Cleared(recast)));
        const CTypeCast* inner = AsTypeCast(recast);
        REQUIRE(inner);
        CHECK(std::wstring(inner->typeName()) == L"System.Int16");
        CHECK(inner->value().vt == VT_I4);
        CHECK(inner->value().lVal == 5);
    }
    Runtime runtime;
    const auto counter = runtime.New(L"Sample.Counter");
    VARIANT object;
    object.vt = VT_DISPATCH;
    object.pdispVal = counter.get();
    ScopedVariant seen;
    REQUIRE(runtime.dotNet->CreateCastObject(L"Sample.Tools", object, *Cleared(seen)));
    REQUIRE(seen.vt == VT_DISPATCH);
    Outcome twice;
    Invoke(twice, seen.pdispVal, L"Twice", DISPATCH_METHOD, {Int(3)});
    CHECK(twice.result.lVal == 6);

    // A .NET object that arrives from elsewhere is wrapped by what it is.
    IDispatch* wrapper = nullptr;
    REQUIRE(WrapDotNetObject(runtime.ctx, AsDotNetWrapper(counter.get())->object(), &wrapper) == S_OK);
    REQUIRE(wrapper);
    wrapper->AddRef();
    Outcome value;
    Invoke(value, wrapper, L"Value", DISPATCH_PROPERTYGET);
    CHECK(value.result.lVal == 0);
    wrapper->Release();
}

TEST_CASE("every context has its own empty type list") {
    auto first = std::make_unique<Runtime>();
    Runtime second;
    first.reset();
    REQUIRE(second.dotNet->emptyTypes());
    CHECK(SafeArrayGetDim(second.dotNet->emptyTypes()) == 1);
    CHECK(second.New(L"Sample.Tools"));  // asks for the parameterless constructor with that list
}

TEST_CASE("nothing of the runtime is left once the contexts are gone") {
    SetErrorInfo(0, nullptr);
    CHECK(TheStandIn().live() == 0);
}

}  // namespace
}  // namespace tav::test
