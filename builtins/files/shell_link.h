// A shell link (.LNK file) object for the length of one call: COM initialised, the link object and its file
// interface made, and all of it released, and COM uninitialised, when it goes.
#pragma once

#include "engine/context.h"

// After windows.h, which it needs.
#include <shlobj.h>

namespace tav {

class ShellLink : Pinned {
public:
    enum class Kind { File, Folder };

    ShellLink() = default;
    ~ShellLink();

    // 1415, 1416 or 1417 when a step fails.
    Error Create(Kind kind);
    // Nothing but success or failure: the caller picks the number.
    bool Load(std::wstring_view file, DWORD mode = STGM_READ);
    bool Save(std::wstring_view file);

    IShellLinkA* operator->() const { return link_; }

private:
    bool comStarted_ = false;
    IShellLinkA* link_ = nullptr;
    IPersistFile* file_ = nullptr;
};

// A text field of the link, as the method that `ask` calls fills it into a buffer of `size` characters: at most
// `size` - 1 of them. Some link objects fill the whole buffer of a longer field and leave out the terminator.
template <class Ask>
std::string LinkText(Ask ask, int size = 2050) {
    std::string text(size, 0);
    if (FAILED(ask(text.data(), size))) return {};
    text.resize(strnlen(text.c_str(), size));
    return std::string(Truncate(text, size - 1));
}

}  // namespace tav
