// The tests' own type libraries, built beside the test programs.
#pragma once

#include <string>

#include "base/com_ptr.h"
#include "tests/support/test_host.h"

namespace tav::test {

inline constexpr GUID kProbeDispatch = {0x6f1b2a10, 0x1c2d, 0x4e5f, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x03}};

inline ComPtr<ITypeLib> TestLibrary(const wchar_t* name = L"com_types.tlb") {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + name;
    ComPtr<ITypeLib> library;
    REQUIRE(LoadTypeLibEx(file.c_str(), REGKIND_NONE, library.put()) == S_OK);
    return library;
}

inline ComPtr<ITypeInfo> TypeOf(ITypeLib* library, const GUID& guid) {
    ComPtr<ITypeInfo> info;
    REQUIRE(library->GetTypeInfoOfGuid(guid, info.put()) == S_OK);
    return info;
}

}  // namespace tav::test
