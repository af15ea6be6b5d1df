// IniItemize and IniItemizePvt: the sections of an INI file, or the keys of one section, joined by tabs.
#include "builtins/files/ini_file_name.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr DWORD kFirstBlockSize = 32000;

// Grows the block until the names fit: a full block may have been cut.
std::string IniNames(const char* section, const char* file) {
    std::string names;
    for (DWORD size = kFirstBlockSize;; size *= 2) {
        names.assign(size, '\0');
        const DWORD length = file ? GetPrivateProfileStringA(section, nullptr, "", names.data(), size, file)
                                  : GetProfileStringA(section, nullptr, "", names.data(), size);
        if (length + 2 < size || size >= (1u << 30)) {
            names.resize(length);
            break;
        }
    }
    if (!names.empty() && names.back() == '\0') names.pop_back();
    std::ranges::replace(names, '\0', '\t');
    return names.empty() ? "(NONE)" : names;
}

const char* SectionArgument(const Call& call) { return call.Str(1).empty() ? nullptr : call.Str(1).c_str(); }

bool IniItemize(Call& call) {
    return CheckProfileTexts(call, {1}) && call.Return(std::string_view(IniNames(SectionArgument(call), nullptr)));
}

bool IniItemizePvt(Call& call) {
    return CheckIniFileName(call, call.Str(2)) && CheckProfileTexts(call, {1}) &&
           call.Return(std::string_view(IniNames(SectionArgument(call), call.Str(2).c_str())));
}

}  // namespace

extern const BuiltinTable kIniListBuiltins = {
    {Keyword::IniItemize, IniItemize},
    {Keyword::IniItemizePvt, IniItemizePvt},
};

}  // namespace tav
