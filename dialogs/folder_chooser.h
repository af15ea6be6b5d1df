// The folder browser of AskDirectory and what its callback keeps between messages.
#pragma once

#include <shlobj.h>

#include "engine/context.h"

namespace tav {

using PathFromIdList = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR);
using BindToParent = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, REFIID, void**, PCUITEMID_CHILD*);

// Lives on the stack of one dialog.
struct BrowseState {
    Context* context;
    HWND editWindow = nullptr;             // the dialog's edit field once found
    const wchar_t* startFolder = nullptr;  // or null
    std::wstring confirmCaption;
    std::wstring result;        // a typed folder, when the callback accepted one
    std::wstring selectedPath;  // of the selection while it is an existing folder
    bool confirmMissing = false;
    bool newStyle = false;
    bool editSearched = false;
    PathFromIdList pathFromIdList = nullptr;
    BindToParent bindToParent = nullptr;  // null where the system lacks it
};

// The folder browser's callback: 1 keeps the dialog open after a typed name was refused.
int CALLBACK BrowseCallbackProcW(HWND window, UINT message, LPARAM parameter, LPARAM state);

}  // namespace tav
