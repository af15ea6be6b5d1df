/*
 * Finds the settings folder, reads single values from its files and turns message numbers into
 * text. The language setting leads ChooseLanguage to a language file, whose path stays in
 * g_language for the whole process; LoadMessage looks there first and then in the module's string
 * table. A missing folder, setting or language file is not an error here: the next source is
 * tried. LoadMessage also depends on name_, which has to be set before a translation can be found.
 */
#include "zipext/framework/messages.h"

#include <algorithm>
#include <cstring>

#include "base/handles.h"
#include "zipext/framework/extender.h"

namespace tav::ext {
namespace {

constexpr char kAbsent[] = "XXX";
constexpr int kCsidlAppData = 0x001A;
// Numbers below this come straight from the module's string table, even when a language file is in
// use.
constexpr int32_t kFirstTranslatedMessage = 100;

using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

// The second library is tried only when the first yields no usable path. An empty path counts as a
// failure, since GetSettingsFolder calls back() on the result.
std::optional<std::string> AppDataFolder() {
    char folder[MAX_PATH] = {};
    for (const wchar_t* name : {L"SHELL32.DLL", L"SHFOLDER.DLL"}) {
        const Library library = LoadSystemLibrary(name);
        const auto get = FindProc<GetFolderPath>(library.get(), "SHGetFolderPathA");
        if (get && SUCCEEDED(get(nullptr, kCsidlAppData, nullptr, 0, folder)) && folder[0]) return std::string(folder);
    }
    return std::nullopt;
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also accept a
    // missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct Language {
    bool chosen = false;
    std::string file;  // the language file in use, or empty
};
Language g_language;
char g_fallback[256];

std::string ModuleDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_module, path, sizeof path);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

void ChooseLanguage() {
    // Marked as chosen before the search, so that finding no file is remembered too and not
    // retried for every message.
    g_language = {true, {}};
    std::string code = ReadSettingsValue("Language", "MAIN", "TMCONFIG.INI");
    if (code == kAbsent) {
        char system[64];
        GetProfileStringA("intl", "sLanguage", "enu", system, sizeof system);
        code = system;
    }
    const std::string name = "TMEXLANG." + code;
    if (const std::string beside = ModuleDirectory() + name;
        GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
        g_language.file = beside;
        return;
    }
    char found[MAX_PATH];
    // When the buffer is too small SearchPathA returns the size it needs, hence the upper check.
    const DWORD length = SearchPathA(nullptr, name.c_str(), nullptr, sizeof found, found, nullptr);
    if (length > 0 && length < sizeof found) g_language.file = found;
}

}  // namespace

std::optional<std::string> GetSettingsFolder() {
    std::string folder;
    if (auto appData = AppDataFolder()) {
        folder = *appData;
    } else {
        char windows[MAX_PATH];
        const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
        if (length == 0 || length >= sizeof windows) return std::nullopt;
        folder.assign(windows, length);
    }
    if (folder.back() != '\\') folder += '\\';
    // CreateDirectoryA makes one level at a time and fails on an existing one, so its result is
    // ignored and IsDirectory decides at the end.
    for (const char* level : {"Taskmere\\", "Settings\\"}) {
        folder += level;
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    if (!IsDirectory(folder)) return std::nullopt;
    return folder;
}

std::string ReadSettingsValue(const char* key, const char* section, const char* fileName) {
    const auto folder = GetSettingsFolder();
    if (!folder) return kAbsent;
    char value[1024];
    GetPrivateProfileStringA(section, key, kAbsent, value, sizeof value, (*folder + fileName).c_str());
    return value;
}

int32_t CTavExtender::LoadMessage(int32_t number, char* buffer, int32_t size) {
    if (!buffer || size <= 0) {
        buffer = g_fallback;
        size = sizeof g_fallback;
    }
    if (!g_language.chosen || number == 0) ChooseLanguage();
    buffer[0] = 0;
    bool translated = false;
    if (number >= kFirstTranslatedMessage && !g_language.file.empty()) {
        const std::string section = name_ + " Extender";
        // Message 132 is looked up under the key X132.
        const std::string key = "X" + std::to_string(number);
        GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer, size, g_language.file.c_str());
        translated = strcmp(buffer, kAbsent) != 0;
    }
    if (!translated && LoadStringA(g_module, number, buffer, size) <= 0) buffer[0] = 0;
    for (char* at = buffer; *at; ++at) {
        if (*at == '~') *at = '\n';
        if (*at == '|') *at = '\t';
    }
    return static_cast<int32_t>(strlen(buffer));
}

}  // namespace tav::ext
