// The cache's functions live in "fusion.dll" of the runtime that is loaded, or of the default one; both libraries
// are loaded for each question and freed after it.
#include "com/clr/assembly_cache.h"

#include "base/handles.h"
#include "com/clr/interfaces.h"

namespace tav {
namespace {

constexpr DWORD kDisplayNameLength = 1024;

// The cache library of the first runtime loaded in the process.
Library FusionOfLoadedRuntime(HMODULE loader) {
    const auto create = FindProc<ClrCreateInstanceProc>(loader, "CLRCreateInstance");
    ComPtr<ICLRMetaHost> metaHost;
    ComPtr<IEnumUnknown> runtimes;
    ComPtr<IUnknown> first;
    ULONG fetched = 0;
    if (!create || FAILED(create(kClsidClrMetaHost, kIidClrMetaHost, metaHost.put_void())) || !metaHost ||
        FAILED(metaHost->EnumerateLoadedRuntimes(GetCurrentProcess(), runtimes.put())) || !runtimes ||
        runtimes->Next(1, first.put(), &fetched) != S_OK || !first) {
        return {};
    }
    const auto runtime = As<ICLRRuntimeInfo>(first, kIidClrRuntimeInfo);
    HMODULE fusion = nullptr;
    if (!runtime || FAILED(runtime->LoadLibrary(L"fusion.dll", &fusion))) return {};
    return Library(fusion);
}

struct CacheFunctions {
    Library loader;
    Library fusion;
    CreateAssemblyNameObjectProc createName = nullptr;
    CreateAssemblyEnumProc createEnum = nullptr;

    HRESULT Load() {
        {
            const QuietSystemErrors quiet;
            loader = Library(LoadLibraryA("MSCorEE.dll"));
        }
        if (!loader) return E_NOTIMPL;
        fusion = FusionOfLoadedRuntime(loader.get());
        if (!fusion) {
            const auto shim = FindProc<LoadLibraryShimProc>(loader.get(), "LoadLibraryShim");
            if (!shim) return E_NOTIMPL;
            HMODULE module = nullptr;
            if (const HRESULT hr = shim(L"fusion.dll", nullptr, nullptr, &module); FAILED(hr)) return hr;
            fusion = Library(module);
        }
        createEnum = FindProc<CreateAssemblyEnumProc>(fusion.get(), "CreateAssemblyEnum");
        createName = FindProc<CreateAssemblyNameObjectProc>(fusion.get(), "CreateAssemblyNameObject");
        return createEnum && createName ? S_OK : E_NOTIMPL;
    }
};

}  // namespace

HRESULT FindInAssemblyCache(CWStr partialName, std::wstring& displayName) {
    displayName.clear();
    CacheFunctions cache;
    HRESULT hr = cache.Load();
    if (FAILED(hr)) return hr;
    ComPtr<IAssemblyName> wanted;
    ComPtr<IAssemblyEnum> matches;
    if (FAILED(hr = cache.createName(wanted.put(), partialName.c_str(), 0, nullptr))) return hr;
    hr = cache.createEnum(matches.put(), nullptr, wanted.get(), kGlobalAssemblyCache, nullptr);
    if (hr == S_FALSE || FAILED(hr)) return hr;
    if (!matches) return E_FAIL;

    uint64_t best = 0;
    for (;;) {
        ComPtr<IAssemblyName> match;
        if (matches->GetNextAssembly(nullptr, match.put(), 0) != S_OK || !match) break;
        DWORD high = 0, low = 0;
        if (FAILED(match->GetVersion(&high, &low))) continue;
        const uint64_t version = (uint64_t{high} << 32) | low;
        if (version <= best) continue;
        wchar_t name[kDisplayNameLength] = {};
        DWORD length = kDisplayNameLength;
        if (FAILED(match->GetDisplayName(name, &length, kDisplayNameFlags))) continue;
        best = version;
        displayName = name;
    }
    return S_OK;
}

}  // namespace tav
