// AskDirectory: the shell's folder browser, whose OK button is kept to existing folders, which shows the selected
// path, completes the folder names that the user types and may ask before taking one that does not exist.
#include "dialogs/folder_chooser.h"

#include "base/paths.h"

#include "base/com_ptr.h"
#include "builtins/files/directories.h"
#include "dialogs/box_frame.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestPath = 260;
constexpr size_t kLongestClassName = 42;

enum BrowseFlags : int32_t {
    kTypedNames = 1,
    kConfirmMissing = 2,
    kNewStyle = 4,
    kNoNewFolder = 8,
    kNoCriticalErrors = 16,
    kOwned = 32,
};

using BrowseForFolder = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW);

// Through the shell's allocator; null does nothing.
void FreePidl(void* list) {
    if (!list) return;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator))) return;
    allocator->Free(list);
    allocator->Release();
}

struct PidlDeleter {
    void operator()(ITEMIDLIST* list) const { FreePidl(list); }
};
using ShellList = std::unique_ptr<ITEMIDLIST, PidlDeleter>;

// A copy in a block of the task allocator; a null list gives an empty one.
HRESULT ClonePidl(PCIDLIST_ABSOLUTE list, PIDLIST_ABSOLUTE* copy) {
    size_t size = 0;
    if (list) {
        for (auto* at = reinterpret_cast<const BYTE*>(list); reinterpret_cast<const SHITEMID*>(at)->cb;
             at += reinterpret_cast<const SHITEMID*>(at)->cb)
            size += reinterpret_cast<const SHITEMID*>(at)->cb;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size + 2));
    if (!block) return E_OUTOFMEMORY;
    if (size) memcpy(block, list, size);
    block[size] = block[size + 1] = 0;
    *copy = reinterpret_cast<PIDLIST_ABSOLUTE>(block);
    return S_OK;
}

HRESULT GetParentUiObject(const BrowseState& state, PCIDLIST_ABSOLUTE list, HWND owner, REFIID iid, void** object) {
    ComPtr<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    HRESULT outcome = state.bindToParent(list, __uuidof(IShellFolder), reinterpret_cast<void**>(parent.put()), &child);
    if (SUCCEEDED(outcome)) outcome = parent.get()->GetUIObjectOf(owner, 1, &child, iid, nullptr, object);
    return outcome;
}

// The target of a shortcut item, else a copy of the item's own list.
HRESULT ResolveLinkTarget(const BrowseState& state, PCIDLIST_ABSOLUTE list, PIDLIST_ABSOLUTE* target) {
    ComPtr<IShellLinkA> link;
    if (SUCCEEDED(GetParentUiObject(state, list, nullptr, IID_IShellLinkA, reinterpret_cast<void**>(link.put()))) &&
        SUCCEEDED(link.get()->GetIDList(target)))
        return S_OK;
    return ClonePidl(list, target);
}

HRESULT ResolveBrowsePath(const BrowseState& state, PCIDLIST_ABSOLUTE list, std::wstring& path) {
    path.clear();
    PIDLIST_ABSOLUTE target = nullptr;
    if (FAILED(ResolveLinkTarget(state, list, &target))) return E_FAIL;
    wchar_t buffer[MAX_PATH] = L"";
    if (state.pathFromIdList(target, buffer)) path = buffer;
    CoTaskMemFree(target);
    return path.empty() ? E_FAIL : S_OK;
}

std::wstring PathOfItem(const BrowseState& state, PCIDLIST_ABSOLUTE list) {
    std::wstring path;
    if (g_system.osWin2000OrLater && state.bindToParent) {
        ResolveBrowsePath(state, list, path);
    } else {
        wchar_t buffer[MAX_PATH] = L"";
        if (state.pathFromIdList(list, buffer)) path = buffer;
    }
    return path;
}

ShellList ParseFolder(const wchar_t* path) {
    ComPtr<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(desktop.put()))) return nullptr;
    std::wstring writable(path);
    PIDLIST_RELATIVE list = nullptr;
    if (FAILED(desktop.get()->ParseDisplayName(nullptr, nullptr, writable.data(), nullptr, &list, nullptr)))
        return nullptr;
    return ShellList(list);
}

HWND FindEditChild(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[kLongestClassName + 1] = L"";
        GetClassNameW(child, className, static_cast<int>(std::size(className)));
        if (EqualsNoCase(std::wstring_view(className), L"EDIT")) return child;
    }
    return nullptr;
}

void OnInitialized(BrowseState& state, HWND window) {
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (state.startFolder) {
        const ShellList list = ParseFolder(state.startFolder);
        const LRESULT selected =
            list ? SendMessageW(window, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(list.get()))
                 : SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state.startFolder));
        // A browser that could not find the folder in its tree yet is asked once more when it has shown itself.
        if (!selected) PostMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state.startFolder));
    }
    if (state.newStyle && state.editWindow) SetWindowTextW(state.editWindow, L" ");
}

void OnSelectionChanged(BrowseState& state, HWND window, PCIDLIST_ABSOLUTE list) {
    Context& ctx = *state.context;
    state.selectedPath.clear();
    const std::wstring path = PathOfItem(state, list);
    const Error pending = ctx.error.number;
    const bool exists = !path.empty() && DirExist<wchar_t>(ctx, path);
    ctx.error.number = pending;
    if (exists) state.selectedPath = Truncate(path, kLongestPath);
    if (!state.editSearched) {
        state.editWindow = FindEditChild(window);
        state.editSearched = true;
    }
    if (state.editWindow) SetWindowTextW(state.editWindow, state.newStyle ? L" " : L"");
    SendMessageW(window, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(state.selectedPath.c_str()));
    SendMessageW(window, BFFM_ENABLEOK, 0, exists);
}

// Makes the process's current directory the selected folder, for a name relative to it.
void EnterSelected(Context& ctx, const std::wstring& selected) {
    const Error pending = ctx.error.number;
    DirChange<wchar_t>(ctx, selected);
    ctx.error.number = pending;
}

// The full path of a name relative to the selected folder; nothing when it cannot be made, as when ".." climbs above
// the root. A network name is full already.
std::optional<std::wstring> ExpandFromSelected(BrowseState& state, std::wstring_view name) {
    EnterSelected(*state.context, state.selectedPath);
    std::wstring full = ExpandFullPath<wchar_t>(name);
    if (full.empty() || (full == name && !IsNetworkPath(name))) return std::nullopt;
    return full;
}

// The folder that a typed name stands for, seen from the selected folder.
std::wstring CompleteTypedName(BrowseState& state, std::wstring_view name) {
    if (state.newStyle) {
        if (name.starts_with(L' ')) name.remove_prefix(1);
        if (name.ends_with(L' ')) name.remove_suffix(1);
    }
    if (name.size() >= 2 && name[1] == ':') return std::wstring(name);
    const std::wstring& selected = state.selectedPath;
    if (name.size() >= 2 && name[0] == '\\') {
        if (auto full = ExpandFromSelected(state, name)) return std::move(*full);
        return WithTrailingBackslash(selected) + std::wstring(name.substr(1));
    }
    if (name.starts_with(L'.')) {
        if (auto full = ExpandFromSelected(state, name)) return std::move(*full);
    }
    return WithTrailingBackslash(selected) + std::wstring(name);
}

int OnValidateFailed(BrowseState& state, const wchar_t* typed) {
    Context& ctx = *state.context;
    state.result = CompleteTypedName(state, typed ? typed : L"");
    if (!state.confirmMissing) return 0;
    const Error pending = ctx.error.number;
    const bool exists = DirExist<wchar_t>(ctx, state.result);
    ctx.error.number = pending;
    if (exists) return 0;
    switch (UiMessageBox<wchar_t>(ctx, nullptr, state.result, state.confirmCaption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDNO: state.result.clear(); return 1;
        case IDCANCEL: ctx.Fail(Error::Cancel); return 0;
        default: return 0;
    }
}

std::wstring WithoutTrailingSlash(std::wstring folder) {
    const bool driveRoot = folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
    if (!folder.empty() && IsSlash(folder.back()) && !driveRoot && folder != L"\\") folder.pop_back();
    return folder;
}

// The chosen folder ending in a backslash; nothing with the error after Cancel or a failure, and an empty text when
// the chosen item has no path in the file system.
std::optional<std::wstring> BrowseForFolderW(Context& ctx, CWStr prompt, CWStr root, CWStr start, CWStr caption,
                                             int32_t flags) {
    const Library shell(LoadLibraryA("SHELL32.DLL"));
    const auto entry = [&](const char* name) {
        return shell ? reinterpret_cast<void*>(GetProcAddress(shell.get(), name)) : nullptr;
    };
    const auto browse = reinterpret_cast<BrowseForFolder>(entry("SHBrowseForFolderW"));
    BrowseState state{&ctx};
    state.pathFromIdList = reinterpret_cast<PathFromIdList>(entry("SHGetPathFromIDListW"));
    if (!browse || !state.pathFromIdList) {
        ctx.Fail(Error::AskDirectoryEntryMissing);
        return std::nullopt;
    }
    if (g_system.osWin2000OrLater) state.bindToParent = reinterpret_cast<BindToParent>(entry("SHBindToParent"));
    state.confirmCaption = caption;
    state.confirmMissing = flags & kConfirmMissing;
    const std::wstring startFolder = WithoutTrailingSlash(std::wstring(Truncate(start, kLongestPath)));
    if (!startFolder.empty()) state.startFolder = startFolder.c_str();

    BROWSEINFOW info{};
    info.hwndOwner = (flags & kOwned) ? ctx.host.window : nullptr;
    info.lpszTitle = prompt.empty() ? nullptr : prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    if (flags & kTypedNames) info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
    bool ownsCom = false;
    if ((flags & kNewStyle) && (g_system.osWinMe || g_system.osWin2000OrLater) && SUCCEEDED(CoInitialize(nullptr))) {
        ownsCom = true;
        info.ulFlags |= BIF_NEWDIALOGSTYLE;
        state.newStyle = true;
    }
    if (flags & kNoNewFolder) info.ulFlags |= BIF_NONEWFOLDERBUTTON;
    info.lpfn = BrowseCallbackProcW;
    info.lParam = reinterpret_cast<LPARAM>(&state);
    ShellList rootList = root.empty() ? nullptr : ParseFolder(root.c_str());
    info.pidlRoot = rootList.get();

    ShellList chosen;
    {
        const UserInputAllowed input(ctx);
        const UINT errorMode = (flags & kNoCriticalErrors) ? SetErrorMode(SEM_FAILCRITICALERRORS) : 0;
        chosen.reset(browse(&info));
        if (flags & kNoCriticalErrors) SetErrorMode(errorMode);
    }
    std::optional<std::wstring> answer;
    if (ctx.Failed()) {
        // The callback's Cancel.
    } else if (!state.result.empty()) {
        answer = WithTrailingBackslash(std::move(state.result));
    } else if (!chosen) {
        ctx.Fail(Error::Cancel);
    } else {
        std::wstring path = PathOfItem(state, chosen.get());
        // An item without a path of its own: the last selection that was an existing folder.
        if (path.empty()) path = state.selectedPath;
        answer = path.empty() ? path : WithTrailingBackslash(std::move(path));
    }
    chosen.reset();
    rootList.reset();
    if (ownsCom) CoUninitialize();
    return answer;
}

}  // namespace

int CALLBACK BrowseCallbackProcW(HWND window, UINT message, LPARAM parameter, LPARAM state) {
    return Guarded<int>(0, [&] {
        BrowseState& browse = *reinterpret_cast<BrowseState*>(state);
        switch (message) {
            case BFFM_INITIALIZED: OnInitialized(browse, window); return 0;
            case BFFM_SELCHANGED:
                OnSelectionChanged(browse, window, reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter));
                return 0;
            case BFFM_VALIDATEFAILEDW: return OnValidateFailed(browse, reinterpret_cast<const wchar_t*>(parameter));
            default: return 0;
        }
    });
}

namespace {

bool AskDirectory(Call& call) {
    if (!g_system.osNewShell) return call.Fail(Error::AskDirectoryNeedsNewShell);
    const auto folder = BrowseForFolderW(call.ctx, call.Wide(1), call.Wide(2), call.Wide(3), call.Wide(4), call.Int(5));
    if (!folder) return false;
    return call.Return(std::wstring_view(*folder));
}

}  // namespace

extern const BuiltinTable kFolderChooserBuiltins = {
    {Keyword::AskDirectory, AskDirectory},
};

}  // namespace tav
