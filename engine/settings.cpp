#include "engine/settings.h"

#include "base/handles.h"
#include "base/number_text.h"
#include "base/paths.h"

#include <shlobj.h>

namespace tav {
namespace {

std::string ApplicationDataFolder() {
    for (const wchar_t* name : {L"SHELL32.DLL", L"SHFOLDER.DLL"}) {
        const Library library = LoadSystemLibrary(name);
        const auto ask = FindProc<decltype(&SHGetFolderPathA)>(library.get(), "SHGetFolderPathA");
        if (!ask) continue;
        char folder[MAX_PATH] = "";
        if (SUCCEEDED(ask(nullptr, CSIDL_APPDATA, nullptr, 0, folder)) && *folder) return folder;
        break;
    }
    return AskText<char>(GetWindowsDirectoryA);
}

std::string PrepareSettingsFile() {
    const std::string directory = GetSettingsDirectory();
    DirCreateA(directory);
    return directory + '\\' + kSettingsFileName;
}

std::string RegistryPath(std::string_view fileName, std::string_view section) {
    std::string path = "Software\\Brenlow Paneworks\\Settings\\";
    return path.append(fileName.substr(0, fileName.find('.'))).append("\\").append(section);
}

}  // namespace

std::string GetSettingsDirectory() { return WithTrailingBackslash(ApplicationDataFolder()) + "Taskmere\\Settings"; }

std::string ReadSettingsIni(CStr section, CStr key, CStr fallback) {
    char value[2048];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), value, sizeof value,
                             PrepareSettingsFile().c_str());
    return value;
}

bool WriteSettingsIni(CStr section, CStr key, const char* value) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value, PrepareSettingsFile().c_str());
}

std::optional<std::string> ReadSettingsRegString(CStr section, CStr name, CStr fileName, REGSAM extraAccess) {
    RegistryKey key;
    char value[257] = "";
    DWORD size = sizeof value - 1;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RegistryPath(fileName, section).c_str(), 0, KEY_QUERY_VALUE | extraAccess,
                      key.out()) != ERROR_SUCCESS ||
        RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

int32_t ReadSettingsRegInt(CStr section, CStr name, int32_t fallback, CStr fileName, REGSAM extraAccess) {
    const auto text = ReadSettingsRegString(section, name, fileName, extraAccess);
    return text ? StringToLong(*text) : fallback;
}

bool WriteSettingsRegString(CStr section, CStr name, const char* text, CStr fileName, REGSAM extraAccess) {
    RegistryKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegistryPath(fileName, section).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | extraAccess, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if (!text) return RegDeleteValueA(key.get(), name.c_str()) == ERROR_SUCCESS;
    return RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), strlen(text) + 1) ==
           ERROR_SUCCESS;
}

}  // namespace tav
