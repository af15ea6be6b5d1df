// Reading and writing INI files: WIN.INI, or with the "Pvt" forms the file named by the last argument.
#include "base/handles.h"
#include "builtins/files/ini_file_name.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr size_t kValueBufferSize = 65535;
constexpr std::string_view kWholeSection = "692837";  // the text of @wholesection

// That key occurs many times in its section, which the profile functions would reduce to one.
bool RefuseDeviceKey(Call& call) {
    return !(EqualsNoCase(call.Str(1), "386ENH") && EqualsNoCase(call.Str(2), "DEVICE")) ||
           call.Fail(Error::IniDeviceKeyRefused);
}

bool AsksForFlush(const Call& call) { return call.Str(1).empty() && call.Str(2).empty() && call.Str(3).empty(); }

const char* KeyToDelete(const Call& call) { return call.Str(2) == kWholeSection ? nullptr : call.Str(2).c_str(); }

bool IniRead(Call& call) {
    if (!CheckProfileTexts(call, {1, 2, 3})) return false;
    std::string value(kValueBufferSize, 0);
    GetProfileStringA(call.Str(1).c_str(), call.Str(2).c_str(), call.Str(3).c_str(), value.data(), value.size());
    return call.Return(CStr(value.c_str()));
}

bool IniReadPvt(Call& call) {
    if (!RefuseDeviceKey(call) || !CheckIniFileName(call, call.Str(4)) || !CheckProfileTexts(call, {1, 2, 3}))
        return false;
    std::string value(kValueBufferSize, 0);
    GetPrivateProfileStringA(call.Str(1).c_str(), call.Str(2).c_str(), call.Str(3).c_str(), value.data(), value.size(),
                             call.Str(4).c_str());
    return call.Return(CStr(value.c_str()));
}

// Tells every top-level window that the section has changed. The name travels in a block that any process can read.
// A program that has stopped answering is not waited for: the value is written whatever the windows do.
void BroadcastChange(CStr section) {
    const GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, section.size() + 1));
    const GlobalLocked<char> name(block.get());
    if (!name) return;
    xstrncpy(name.get(), section, section.size() + 1);
    SendUnlessHung(HWND_BROADCAST, WM_WININICHANGE, 0, PointerToInt(name.get()));
}

bool IniWrite(Call& call) {
    if (AsksForFlush(call)) {
        WriteProfileStringA(nullptr, nullptr, nullptr);
        return call.Return(1);
    }
    if (!CheckProfileTexts(call, {1, 2, 3})) return false;
    const bool written = WriteProfileStringA(call.Str(1).c_str(), call.Str(2).c_str(), call.Str(3).c_str());
    if (written) BroadcastChange(call.Str(1));
    return call.Return(written);
}

bool IniWritePvt(Call& call) {
    if (!CheckIniFileName(call, call.Str(4))) return false;
    const char* file = call.Str(4).c_str();
    if (AsksForFlush(call)) return call.Return(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file));
    return RefuseDeviceKey(call) && CheckProfileTexts(call, {1, 2, 3}) &&
           call.Return(WritePrivateProfileStringA(call.Str(1).c_str(), call.Str(2).c_str(), call.Str(3).c_str(), file));
}

bool IniDelete(Call& call) {
    if (!CheckProfileTexts(call, {1, 2})) return false;
    WriteProfileStringA(call.Str(1).c_str(), KeyToDelete(call), nullptr);
    return true;
}

bool IniDeletePvt(Call& call) {
    if (!CheckIniFileName(call, call.Str(3)) || !CheckProfileTexts(call, {1, 2})) return false;
    WritePrivateProfileStringA(call.Str(1).c_str(), KeyToDelete(call), nullptr, call.Str(3).c_str());
    return true;
}

}  // namespace

extern const BuiltinTable kIniBuiltins = {
    {Keyword::IniDelete, IniDelete},   {Keyword::IniDeletePvt, IniDeletePvt}, {Keyword::IniRead, IniRead},
    {Keyword::IniReadPvt, IniReadPvt}, {Keyword::IniWrite, IniWrite},         {Keyword::IniWritePvt, IniWritePvt},
};

}  // namespace tav
