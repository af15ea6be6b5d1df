#include "builtins/files/special_folders.h"

#include <array>

#include "base/handles.h"
#include "base/number_text.h"

namespace tav {
namespace {

struct SpecialFolder {
    std::string_view name;
    int32_t csidl;
    bool common;
};

constexpr std::array<SpecialFolder, 34> kSpecialFolders = {{
    {"Desktop", 0, false},
    {"Programs", 2, false},
    {"Personal", 5, false},
    {"Favorites", 6, false},
    {"Startup", 7, false},
    {"Recent", 8, false},
    {"SendTo", 9, false},
    {"Start Menu", 11, false},
    {"My Music", 13, false},
    {"My Video", 14, false},
    {"NetHood", 19, false},
    {"Fonts", 20, false},
    {"Templates", 21, false},
    {"Common Start Menu", 22, true},
    {"Common Startup", 24, true},
    {"Common Desktop", 25, true},
    {"AppData", 26, false},
    {"PrintHood", 27, false},
    {"Local AppData", 28, false},
    {"Common Favorites", 31, true},
    {"Cache", 32, false},
    {"Cookies", 33, false},
    {"History", 34, false},
    {"Common AppData", 35, true},
    {"My Pictures", 39, false},
    {"Common Programs", 23, true},
    {"Common Templates", 45, true},
    {"Common Documents", 46, true},
    {"Common Administrative Tools", 47, true},
    {"Administrative Tools", 48, false},
    {"CommonMusic", 53, true},
    {"CommonPictures", 54, true},
    {"CommonVideo", 55, true},
    {"CD Burning", 59, false},
}};

}  // namespace

FolderId FolderNameToCsidl(std::string_view name) {
    if (!name.empty() && std::ranges::all_of(name, [](char c) { return IsDigit(c); }))
        return {StringToLong(std::string(name).c_str()), false};
    for (const SpecialFolder& folder : kSpecialFolders) {
        if (name.size() == folder.name.size() && EqualsNoCase(name, folder.name)) return {folder.csidl, folder.common};
    }
    return {};
}

std::optional<std::string> GetKnownFolderPath(Context& ctx, std::string_view guid) {
    using UuidFromString = RPC_STATUS(WINAPI*)(unsigned char*, UUID*);
    using KnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
    const Library rpc = LoadSystemLibrary(L"Rpcrt4.dll");
    const Library shell = LoadSystemLibrary(L"SHELL32.DLL");
    const auto parse = FindProc<UuidFromString>(rpc.get(), "UuidFromStringA");
    const auto ask = FindProc<KnownFolderPath>(shell.get(), "SHGetKnownFolderPath");
    if (!parse || !ask) return std::nullopt;
    if (guid.starts_with('{')) guid.remove_prefix(1);
    if (guid.ends_with('}')) guid.remove_suffix(1);
    std::string text(guid);
    GUID id;
    if (parse(reinterpret_cast<unsigned char*>(text.data()), &id) != RPC_S_OK) return std::nullopt;
    wchar_t* path = nullptr;
    const HRESULT status = ask(id, 0, nullptr, &path);
    const ScopeExit freed([&] { CoTaskMemFree(path); });
    if (FAILED(status) || !path) return std::nullopt;
    return TryNarrow(path, ctx.options.codePage);
}

}  // namespace tav
