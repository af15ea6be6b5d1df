// Starting the runtime for a context, loading assemblies into its domain, and making instances and casts.
#include "com/clr/runtime.h"

#include "base/handles.h"
#include "base/system_info.h"
#include "com/clr/assembly_cache.h"
#include "com/com_errors.h"
#include "com/variant_bridge.h"

namespace tav {
namespace {

constexpr size_t kVersionLength = 64;
constexpr size_t kModulePathLength = 324;

// The installed runtime whose version text sorts highest; empty when the loader cannot list them.
std::wstring NewestInstalledRuntime(HMODULE loader) {
    const auto create = FindProc<ClrCreateInstanceProc>(loader, "CLRCreateInstance");
    ComPtr<ICLRMetaHost> metaHost;
    ComPtr<IEnumUnknown> runtimes;
    if (!create || FAILED(create(kClsidClrMetaHost, kIidClrMetaHost, metaHost.put_void())) || !metaHost ||
        FAILED(metaHost->EnumerateInstalledRuntimes(runtimes.put())) || !runtimes) {
        return {};
    }
    std::wstring newest;
    for (;;) {
        ComPtr<IUnknown> item;
        ULONG fetched = 0;
        if (runtimes->Next(1, item.put(), &fetched) != S_OK || !item) break;
        const auto runtime = As<ICLRRuntimeInfo>(item, kIidClrRuntimeInfo);
        wchar_t version[kVersionLength] = {};
        DWORD length = kVersionLength;
        if (!runtime || FAILED(runtime->GetVersionString(version, &length))) continue;
        if (newest.empty() || lstrcmpW(version, newest.c_str()) > 0) newest = version;
    }
    return newest;
}

std::wstring OwnFolder() {
    wchar_t path[kModulePathLength] = {};
    const DWORD length = GetModuleFileNameW(OwnModule(), path, kModulePathLength);
    const std::wstring_view text(path, std::min<DWORD>(length, kModulePathLength));
    const size_t slash = LastSlash(text);
    return std::wstring(slash == kNotFound ? std::wstring_view() : text.substr(0, slash));
}

// A message chosen before the HRESULT was known stays where the HRESULT has none of its own.
Error Specific(Error fromHresult, Error chosen) {
    const bool general = fromHresult == Error::ComUnrecognizedError || fromHresult == Error::ComException;
    return general && chosen != Error::None ? chosen : fromHresult;
}

bool IsTrue(clr::Type* type, HRESULT (clr::Type::*property)(VARIANT_BOOL*)) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    return SUCCEEDED((type->*property)(&answer)) && answer != VARIANT_FALSE;
}

bool IsObjectVariant(const VARIANT& value) {
    return value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || value.vt == VT_RECORD;
}

// The type lists a constructor, or answers for one without parameters.
bool HasConstructors(clr::Type* type, SAFEARRAY* emptyTypes) {
    SafeArrayRef constructors;
    VARTYPE listed = VT_EMPTY;
    if (SUCCEEDED(type->GetConstructors(constructors.out())) && constructors &&
        SafeArrayGetDim(constructors.get()) == 1 && constructors.get()->rgsabound[0].cElements > 0 &&
        SUCCEEDED(SafeArrayGetVartype(constructors.get(), &listed)) &&
        (listed == VT_UNKNOWN || listed == VT_DISPATCH)) {
        return true;
    }
    ComPtr<clr::ConstructorInfo> parameterless;
    return SUCCEEDED(type->GetConstructor(clr::kAnyInstance, nullptr, emptyTypes, nullptr, parameterless.put())) &&
           parameterless;
}

}  // namespace

void ErrorTextOfRuntime(Bstr& source, Bstr& description) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
    if (const auto exception = As<clr::Exception>(info, clr::kIidException)) {
        ComPtr<clr::Exception> inner;
        if (SUCCEEDED(exception->GetInnerException(inner.put())) && inner) {
            inner->GetMessageText(description.put());
            inner->GetSource(source.put());
            return;
        }
    }
    info->GetDescription(description.put());
    info->GetSource(source.put());
}

void ReportRuntimeError(Context& ctx) {
    Bstr source, description;
    ErrorTextOfRuntime(source, description);
    ReportComException(ctx, "CLR Error", source.release(), description.release(), S_OK);
}

bool ScriptValueToVariant(Context& ctx, const Value& value, VARTYPE arrays, VARIANT& target) {
    VariantInit(&target);
    CResultVar holder(ctx);
    ValueCell cell;
    static_cast<Value&>(cell) = value;
    cell.ForgetOrigin();
    if (!holder.AssignFrom(cell) || !holder.ToVariant(value.Has(VF_ARRAY) ? arrays : VARTYPE{VT_EMPTY})) return false;
    const HRESULT hr = CopyVariant(&target, &holder.value.variant);
    return SUCCEEDED(hr) || FailWithHresult(ctx, hr, "VariantCopy");
}

CDotNet* GetContextDotNet(Context& ctx) {
    try {
        CDotNet& host = *ctx.dotNet;
        if (host.emptyTypes()) return &host;
        ctx.dotNet.reset();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

CDotNet::CDotNet(Context& ctx) : ctx_(ctx), emptyTypes_(SafeArrayCreateVector(VT_UNKNOWN, 0, 0)) {}

CDotNet::~CDotNet() {
    if (!loaded_) return;
    coreLibrary_.reset();
    host_->UnloadDomain(domain_.get());
}

bool CDotNet::SetSetting(std::wstring& setting, CWStr text) {
    if (loaded_) return ctx_.Fail(Error::ClrAlreadyLoaded);
    try {
        setting.assign(text);
    } catch (const std::bad_alloc&) {
        return ctx_.Fail(Error::ComNoMemory);
    }
    return true;
}

HRESULT CDotNet::StartRuntime() {
    host_.reset();
    Library loader;
    {
        const QuietSystemErrors quiet;
        loader = Library(LoadLibraryA("MSCorEE.dll"));
    }
    if (!loader) return E_NOTIMPL;
    const std::wstring version = version_.empty() ? NewestInstalledRuntime(loader.get()) : version_;
    const auto bind = FindProc<CorBindToRuntimeExProc>(loader.get(), "CorBindToRuntimeEx");
    if (!bind) return TYPE_E_CANTLOADLIBRARY;
    const QuietSystemErrors quiet;
    return bind(version.empty() ? nullptr : version.c_str(), L"wks", kStartupFlags, kClsidCorRuntimeHost,
                kIidCorRuntimeHost, host_.put_void());
}

HRESULT CDotNet::BringUp() {
    HRESULT hr = StartRuntime();
    if (FAILED(hr)) return hr;
    if (!host_) return E_FAIL;
    if (hr == S_OK && FAILED(hr = host_->Start())) return hr;
    if (appBase_.empty()) appBase_ = OwnFolder();

    ComPtr<IUnknown> setupObject;
    if (FAILED(hr = host_->CreateDomainSetup(setupObject.put()))) return hr;
    const auto setup = As<clr::AppDomainSetup>(setupObject, clr::kIidAppDomainSetup);
    const Bstr base(SysAllocString(appBase_.c_str()));
    if (!setup) return E_NOINTERFACE;
    if (!base.get()) return E_OUTOFMEMORY;
    if (FAILED(hr = setup->PutApplicationBase(base.get()))) return hr;

    wchar_t name[40];
    wsprintfW(name, L"TmAppDomain_%lu", GetCurrentThreadId());
    ComPtr<IUnknown> domainObject;
    if (FAILED(hr = host_->CreateDomainEx(name, setupObject.get(), nullptr, domainObject.put()))) return hr;
    domain_ = As<clr::AppDomain>(domainObject, clr::kIidAppDomain);
    if (!domain_) {
        host_->UnloadDomain(domainObject.get());
        return E_FAIL;
    }
    const Bstr core(SysAllocString(L"mscorlib"));
    hr = domain_->Load(core.get(), coreLibrary_.put());
    if (SUCCEEDED(hr) && !coreLibrary_) hr = E_FAIL;
    if (FAILED(hr)) host_->UnloadDomain(domainObject.get());
    return hr;
}

bool CDotNet::Initialize() {
    if (loaded_) return true;
    const HRESULT hr = BringUp();
    if (SUCCEEDED(hr)) return loaded_ = true;
    coreLibrary_.reset();
    domain_.reset();
    host_.reset();
    ReportRuntimeError(ctx_);
    return ctx_.Fail(Specific(HresultToMessageId(hr, "CDotNet::Initialize"), Error::ClrRuntimeLoadFailed));
}

bool CDotNet::LoadByName(BSTR name) {
    ComPtr<clr::Assembly> assembly;
    HRESULT hr = domain_->Load(name, assembly.put());
    if (SUCCEEDED(hr) && assembly) return true;
    if (SUCCEEDED(hr)) hr = E_FAIL;
    ReportRuntimeError(ctx_);
    return ctx_.Fail(Specific(HresultToMessageId(hr, "CDotNet::LoadAssembly"), Error::ClrAssemblyLoadFailed));
}

bool CDotNet::LoadAssembly(CWStr name) {
    const Bstr text(SysAllocString(name.c_str()));
    return text.get() ? LoadByName(text.get()) : ctx_.Fail(Error::ComNoMemory);
}

bool CDotNet::LoadAssemblyAny(CWStr partialName) {
    std::wstring displayName;
    if (const HRESULT hr = FindInAssemblyCache(partialName, displayName); FAILED(hr)) {
        ReportRuntimeError(ctx_);
        return ctx_.Fail(Specific(HresultToMessageId(hr, "CDotNet::LoadAssembly"), Error::ClrAssemblyLoadFailed));
    }
    return LoadAssembly(displayName.empty() ? partialName : CWStr(displayName));
}

// The script's values become their natural VARIANTs once the type is known.
HRESULT CDotNet::Construct(BSTR name, std::span<const Value* const> values, std::span<const VARIANT* const> variants,
                           ComPtr<IDispatch>& holder, Error& chosen) {
    ArgumentBuilder builder(coreLibrary_, domain_);
    ComPtr<clr::Type> type;
    ComPtr<clr::Assembly> assembly;
    HRESULT hr = builder.FindType(name, type, &assembly);
    if (hr == kTypeNameNotFound) chosen = Error::ClrTypeNotFound;
    if (FAILED(hr)) return hr;

    std::vector<VARIANT> converted(values.size());
    const ScopeExit clear([&] {
        for (VARIANT& variant : converted) VariantClear(&variant);
    });
    std::vector<const VARIANT*> arguments(variants.begin(), variants.end());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ScriptValueToVariant(ctx_, *values[i], VT_VARIANT, converted[i])) {
            chosen = ctx_.error.number;
            return E_FAIL;
        }
        if (converted[i].vt & VT_BYREF) return E_INVALIDARG;
        arguments.push_back(&converted[i]);
    }
    if (FAILED(hr = builder.Fill(arguments))) return hr;

    const bool hasConstructors = HasConstructors(type.get(), emptyTypes_.get());
    const bool valueType = IsTrue(type.get(), &clr::Type::GetIsValueType);
    const bool constructible =
        !IsTrue(type.get(), &clr::Type::GetIsAbstract) && IsTrue(type.get(), &clr::Type::GetIsClass) && hasConstructors;

    ScopedVariant object;
    if (valueType && !hasConstructors && arguments.size() == 1) {
        ScopedVariant instance;
        hr = assembly->CreateInstance(name, VARIANT_TRUE, clr::kConstruction, nullptr, nullptr, nullptr, nullptr,
                                      Cleared(instance));
        if (SUCCEEDED(hr)) hr = ChangeVariantType(Cleared(object), arguments[0], instance.vt);
        if (FAILED(hr)) {
            chosen = Error::ClrTypeCreationFailed;
            return hr;
        }
    } else if (constructible) {
        ComPtr<clr::ConstructorInfo> constructor;
        hr = type->GetConstructor(clr::kConstruction, nullptr, builder.types(), nullptr, constructor.put());
        if (!constructor && builder.explicitTypes()) return kSignatureNotFound;
        HRESULT constructed = E_FAIL;
        if (constructor) {
            constructed = constructor->Invoke(clr::kConstruction, nullptr, builder.values(), nullptr, Cleared(object));
        }
        // A constructor that ran and threw is not run a second time.
        if (!constructor || (FAILED(constructed) && constructed != kMemberThrew)) {
            hr = assembly->CreateInstance(name, VARIANT_TRUE, clr::kConstruction, nullptr, builder.values(), nullptr,
                                          nullptr, Cleared(object));
            if (constructor && FAILED(hr)) hr = constructed;
        } else {
            hr = constructed;
        }
        if (SUCCEEDED(hr) && (object.vt == VT_EMPTY || object.vt == VT_NULL)) hr = E_FAIL;
        if (FAILED(hr)) {
            chosen = Error::ClrTypeCreationFailed;
            return hr;
        }
    }
    auto* wrapper = new (std::nothrow) CDotNetDisp(object, type, coreLibrary_, domain_, 1);
    if (!wrapper) return E_OUTOFMEMORY;
    holder = ComPtr<IDispatch>(wrapper);
    return S_OK;
}

bool CDotNet::CreateClassInstance(CWStr typeName, std::span<const Value* const> values,
                                  std::span<const VARIANT* const> variants, ComPtr<IDispatch>& holder) {
    holder.reset();
    const Bstr name(SysAllocString(typeName.c_str()));
    if (!name.get()) return ctx_.Fail(Error::ComNoMemory);
    Error chosen = Error::None;
    const HRESULT hr = Construct(name.get(), values, variants, holder, chosen);
    if (SUCCEEDED(hr)) return true;
    ReportRuntimeError(ctx_);
    return ctx_.Fail(Specific(HresultToMessageId(hr, "CDotNet::CreateClassInstance"), chosen));
}

bool CDotNet::CreateCastObject(CWStr typeName, const VARIANT& value, VARIANT& result) {
    const Error pending = std::exchange(ctx_.error.number, Error::None);
    VariantInit(&result);
    ScopedVariant unwrapped;
    bool dotNetObject = false;
    HRESULT hr = S_OK;
    if (const CTypeCast* cast = AsTypeCast(value)) {
        hr = CopyVariant(Cleared(unwrapped), &cast->value());
    } else if (const auto* wrapper = AsDotNetWrapper(value)) {
        hr = CopyVariant(Cleared(unwrapped), &wrapper->object());
        dotNetObject = true;
    } else {
        hr = CopyVariant(Cleared(unwrapped), &value);
    }
    Bstr name(SysAllocString(typeName.c_str()));
    if (SUCCEEDED(hr) && !name.get()) hr = E_OUTOFMEMORY;

    if (SUCCEEDED(hr) && loaded_ && (dotNetObject || IsObjectVariant(unwrapped))) {
        ArgumentBuilder finder(coreLibrary_, domain_);
        ComPtr<clr::Type> type;
        hr = finder.FindType(name.get(), type);
        if (SUCCEEDED(hr)) {
            auto* wrapper = new (std::nothrow) CDotNetDisp(unwrapped, type, coreLibrary_, domain_, 1);
            if (!wrapper) return ctx_.Fail(Error::ComNoMemory);
            result.vt = VT_DISPATCH;
            result.pdispVal = wrapper;
        } else if (hr == kTypeNameNotFound) {
            hr = S_OK;
        }
    }
    if (SUCCEEDED(hr) && result.vt == VT_EMPTY) {
        auto* cast = new (std::nothrow) CTypeCast(name.get(), unwrapped);
        if (!cast) return ctx_.Fail(Error::ComNoMemory);
        name.release();
        unwrapped.vt = VT_EMPTY;  // moved into the cast
        result.vt = VT_UNKNOWN;
        result.punkVal = cast;
    }
    if (FAILED(hr)) {
        ReportRuntimeError(ctx_);
        return ctx_.Fail(HresultToMessageId(hr, "CDotNet::CreateCastObject"));
    }
    ctx_.error.number = pending;
    return true;
}

}  // namespace tav
