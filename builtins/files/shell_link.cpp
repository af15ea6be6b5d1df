#include "builtins/files/shell_link.h"

namespace tav {
namespace {

// The class of the shortcuts that stand for a folder.
constexpr CLSID kFolderShortcut = {0x0AFACED1, 0xE828, 0x11D1, {0x91, 0x87, 0xB5, 0x32, 0xF1, 0xE9, 0x57, 0x5D}};

}  // namespace

ShellLink::~ShellLink() {
    if (file_) file_->Release();
    if (link_) link_->Release();
    if (comStarted_) CoUninitialize();
}

Error ShellLink::Create(Kind kind) {
    if (FAILED(CoInitialize(nullptr))) return Error::ShortcutComInitFailed;
    comStarted_ = true;
    const CLSID& type = kind == Kind::Folder ? kFolderShortcut : CLSID_ShellLink;
    if (FAILED(
            CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void**>(&link_))))
        return link_ = nullptr, Error::ShortcutObjectFailed;
    if (FAILED(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_))))
        return file_ = nullptr, Error::ShortcutFileInterfaceFailed;
    return Error::None;
}

bool ShellLink::Load(std::wstring_view file, DWORD mode) {
    return file_ && SUCCEEDED(file_->Load(std::wstring(file).c_str(), mode));
}

bool ShellLink::Save(std::wstring_view file) {
    return file_ && SUCCEEDED(file_->Save(std::wstring(file).c_str(), TRUE));
}

}  // namespace tav
