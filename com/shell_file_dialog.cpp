// The shell's item-based file dialogs, driven through IFileOpenDialog and IFileSaveDialog. One CShellDlg lives for
// one call: it is made, set up, shown, asked for its results and destroyed, and leaves COM as it found it.
#include "com/shell_file_dialog.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "builtins/files/directories.h"
#include "com/com_errors.h"

namespace tav {
namespace {

constexpr size_t kLongestPath = 260;

// AskFileName's modes for these dialogs.
enum ShellMode : int32_t { kSaveMode = 100, kOpenMode = 101, kOpenSeveralMode = 102, kSaveQuietlyMode = 103 };

// Remembers the folder the dialog last moved to; the other events are left to the dialog.
class CShellDlgEvents final : public ComObject<ComLifetime::Heap, IFileDialogEvents> {
public:
    const wchar_t* folderPath() const { return folderPath_.get(); }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        ComPtr<IShellItem> folder;
        const HRESULT got = dialog->GetFolder(folder.put());
        if (FAILED(got)) return got;
        // A folder without a file-system path (the computer, a library) leaves none to change to.
        PWSTR path = nullptr;
        if (FAILED(folder.get()->GetDisplayName(SIGDN_FILESYSPATH, &path))) path = nullptr;
        folderPath_ = TaskMemory<wchar_t>(path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return E_NOTIMPL;
    }

private:
    ~CShellDlgEvents() override = default;
    void* Find(REFIID iid) override {
        const bool answers = iid == __uuidof(IUnknown) || iid == __uuidof(IFileDialogEvents);
        return answers ? static_cast<IFileDialogEvents*>(this) : nullptr;
    }

    TaskMemory<wchar_t> folderPath_;
};

using CreateItemFromIdList = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, REFIID, void**);

class CShellDlg : Pinned {
public:
    explicit CShellDlg(Context& ctx) : ctx_(ctx), shellModule_(LoadLibraryA("SHELL32.DLL")) {
        if (shellModule_)
            createItemFromIdList_ = reinterpret_cast<CreateItemFromIdList>(
                reinterpret_cast<void*>(GetProcAddress(shellModule_.get(), "SHCreateItemFromIDList")));
    }
    ~CShellDlg() {
        // The items go before COM does.
        resultItem_.reset();
        resultItems_.reset();
        folderItem_.reset();
        if (options_ & kOwnsCom) CoUninitialize();
    }

    HRESULT Init(int32_t mode);
    HRESULT SetInitialFolder(CWStr folder);
    HRESULT SetFilters(std::wstring& text, int32_t pieces);
    HRESULT Show(HWND owner, CWStr fileName, CWStr title);
    HRESULT GetResults(ValueCell& result);

private:
    enum Options : uint32_t { kOwnsCom = 1, kOpen = 2, kSeveral = 4, kNoOverwritePrompt = 8 };

    HRESULT Fail(Error error, HRESULT failure = E_FAIL) {
        ctx_.Fail(error);
        return failure;
    }
    HRESULT Failure(HRESULT failure, const char* step) {
        FailWithHresult(ctx_, failure, step);
        return failure;
    }
    HRESULT MakeDialog(ComPtr<IFileDialog>& dialog);
    HRESULT SetUp(IFileDialog* dialog, CWStr fileName, CWStr title);
    HRESULT TakeResults(IFileDialog* dialog);

    Context& ctx_;
    uint32_t options_ = 0;
    std::vector<COMDLG_FILTERSPEC> filters_;
    ComPtr<IShellItem> folderItem_;
    Library shellModule_;
    CreateItemFromIdList createItemFromIdList_ = nullptr;
    ComPtr<IShellItem> resultItem_;
    ComPtr<IShellItemArray> resultItems_;
};

HRESULT CShellDlg::Init(int32_t mode) {
    if (!(options_ & kOwnsCom)) {
        const HRESULT initialised = CoInitialize(nullptr);
        if (initialised != S_OK && initialised != S_FALSE) return Fail(Error::ShortcutComInitFailed, initialised);
        options_ |= kOwnsCom;
    }
    switch (mode) {
        case kSaveMode: return S_OK;
        case kOpenMode: options_ |= kOpen; return S_OK;
        case kOpenSeveralMode: options_ |= kOpen | kSeveral; return S_OK;
        case kSaveQuietlyMode: options_ |= kNoOverwritePrompt; return S_OK;
        default: return Fail(Error::AskFileNameBadFlag);
    }
}

HRESULT CShellDlg::SetInitialFolder(CWStr folder) {
    if (folder.empty()) {
        folderItem_.reset();
        return S_OK;
    }
    if (!createItemFromIdList_) return Fail(Error::AskDirectoryEntryMissing);
    ComPtr<IShellFolder> desktop;
    HRESULT outcome = SHGetDesktopFolder(desktop.put());
    if (FAILED(outcome)) return Failure(outcome, "CShellDlg::SetInitialFolder");
    const auto parse = [&](std::wstring path, TaskMemory<ITEMIDLIST>& list) {
        return desktop.get()->ParseDisplayName(nullptr, nullptr, path.data(), nullptr, list.out(), nullptr);
    };
    TaskMemory<ITEMIDLIST> list;
    outcome = parse(std::wstring(folder), list);
    // A folder that is not there opens the dialog in the current directory.
    if (outcome == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || outcome == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
        wchar_t current[kLongestPath + 1] = L"";
        GetCurrentDirectoryW(kLongestPath + 1, current);
        outcome = parse(current, list);
    }
    if (FAILED(outcome)) return Failure(outcome, "CShellDlg::SetInitialFolder");
    ComPtr<IShellItem> item;
    outcome = createItemFromIdList_(list.get(), __uuidof(IShellItem), reinterpret_cast<void**>(item.put()));
    if (FAILED(outcome)) return Failure(outcome, "CShellDlg::SetInitialFolder");
    folderItem_ = std::move(item);
    return S_OK;
}

// Cuts the text into its pieces in place, and takes them as name and pattern by turns.
HRESULT CShellDlg::SetFilters(std::wstring& text, int32_t pieces) {
    const size_t pairs = static_cast<size_t>(std::max(pieces, 0)) / 2;
    std::vector<COMDLG_FILTERSPEC> filters;
    try {
        filters.resize(pairs);
    } catch (const std::bad_alloc&) {
        return Fail(Error::NoMemory);
    }
    size_t piece = 0;
    size_t at = 0;
    size_t start = 0;
    const auto close = [&] {
        if (piece >= 2 * pairs) return;
        (piece % 2 ? filters[piece / 2].pszSpec : filters[piece / 2].pszName) = text.c_str() + start;
        ++piece;
    };
    for (; at < text.size() && piece < 2 * pairs; ++at) {
        if (text[at] != '|') continue;
        text[at] = 0;
        close();
        start = at + 1;
    }
    if (at == text.size()) close();
    if (at < text.size()) text[at] = 0;
    filters_ = std::move(filters);
    return S_OK;
}

HRESULT CShellDlg::MakeDialog(ComPtr<IFileDialog>& dialog) {
    const CLSID& kind = (options_ & kOpen) ? CLSID_FileOpenDialog : CLSID_FileSaveDialog;
    const IID& wanted = (options_ & kOpen) ? __uuidof(IFileOpenDialog) : __uuidof(IFileSaveDialog);
    HRESULT made = CoCreateInstance(kind, nullptr, CLSCTX_SERVER, wanted, reinterpret_cast<void**>(dialog.put()));
    if (made == E_NOINTERFACE) {
        ComPtr<IUnknown> object;
        made =
            CoCreateInstance(kind, nullptr, CLSCTX_SERVER, __uuidof(IUnknown), reinterpret_cast<void**>(object.put()));
        if (SUCCEEDED(made)) made = object.get()->QueryInterface(wanted, reinterpret_cast<void**>(dialog.put()));
    }
    return SUCCEEDED(made) ? made : Fail(Error::AskFileNameBoxFailed, made);
}

HRESULT CShellDlg::SetUp(IFileDialog* dialog, CWStr fileName, CWStr title) {
    HRESULT outcome = dialog->SetTitle(title.c_str());
    if (SUCCEEDED(outcome)) outcome = dialog->SetFileName(fileName.c_str());
    if (SUCCEEDED(outcome) && folderItem_) outcome = dialog->SetFolder(folderItem_.get());
    if (SUCCEEDED(outcome) && !filters_.empty())
        outcome = dialog->SetFileTypes(static_cast<UINT>(filters_.size()), filters_.data());
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(outcome)) outcome = dialog->GetOptions(&options);
    if (SUCCEEDED(outcome)) {
        if (options_ & kOpen) {
            options |= FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
            if (options_ & kSeveral) options |= FOS_ALLOWMULTISELECT;
        } else {
            options |= FOS_NOREADONLYRETURN | FOS_OVERWRITEPROMPT;
            if (options_ & kNoOverwritePrompt) options &= ~FOS_OVERWRITEPROMPT;
        }
        outcome = dialog->SetOptions(options);
    }
    return SUCCEEDED(outcome) ? outcome : Fail(Error::AskFileNameBoxFailed, outcome);
}

HRESULT CShellDlg::TakeResults(IFileDialog* dialog) {
    HRESULT outcome = S_OK;
    if (options_ & kOpen) {
        ComPtr<IFileOpenDialog> opener;
        outcome = dialog->QueryInterface(__uuidof(IFileOpenDialog), reinterpret_cast<void**>(opener.put()));
        if (SUCCEEDED(outcome)) outcome = opener.get()->GetResults(resultItems_.put());
    } else {
        outcome = dialog->GetResult(resultItem_.put());
    }
    return SUCCEEDED(outcome) ? outcome : Failure(outcome, "CShellDlg::Show");
}

HRESULT CShellDlg::Show(HWND owner, CWStr fileName, CWStr title) {
    ComPtr<IFileDialog> dialog;
    HRESULT outcome = MakeDialog(dialog);
    if (FAILED(outcome)) return outcome;
    outcome = SetUp(dialog.get(), fileName, title);
    if (FAILED(outcome)) return outcome;

    const ComPtr<CShellDlgEvents> events(new CShellDlgEvents());
    DWORD cookie = 0;
    outcome = dialog.get()->Advise(events.get(), &cookie);
    if (FAILED(outcome)) return Fail(Error::AskFileNameBoxFailed, outcome);
    outcome = dialog.get()->Show(owner);
    dialog.get()->Unadvise(cookie);
    if (outcome == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Fail(Error::Cancel, S_OK);
    if (FAILED(outcome)) return Failure(outcome, "CShellDlg::Show");
    outcome = TakeResults(dialog.get());
    if (SUCCEEDED(outcome) && events.get()->folderPath())
        DirChange<wchar_t>(ctx_, std::wstring_view(events.get()->folderPath()));
    return outcome;
}

std::wstring PathOf(IShellItem* item) {
    PWSTR name = nullptr;
    if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return {};
    const TaskMemory<wchar_t> owned(name);
    return name;
}

HRESULT CShellDlg::GetResults(ValueCell& result) {
    std::wstring joined;
    if ((options_ & kOpen) && resultItems_) {
        DWORD count = 0;
        const HRESULT counted = resultItems_.get()->GetCount(&count);
        if (FAILED(counted)) return Failure(counted, "CShellDlg::GetResults");
        try {
            for (DWORD i = 0; i < count; ++i) {
                ComPtr<IShellItem> item;
                if (FAILED(resultItems_.get()->GetItemAt(i, item.put()))) continue;
                const std::wstring path = PathOf(item.get());
                if (path.empty()) continue;
                if (!joined.empty()) joined += ctx_.options.fileListDelimiterW;
                joined += path;
            }
        } catch (const std::bad_alloc&) {
            return Fail(Error::FileVerInfoNoMemory);
        }
    } else {
        joined = PathOf(resultItem_.get());
    }
    return SetText(ctx_, result, joined) ? S_OK : E_FAIL;
}

}  // namespace

bool ComShellFileDialog(Context& ctx, CWStr title, CWStr folder, std::wstring& filters, int32_t pieces, CWStr fileName,
                        int32_t mode, ValueCell& result) {
    CShellDlg dialog(ctx);
    HRESULT outcome = dialog.Init(mode);
    if (SUCCEEDED(outcome)) outcome = dialog.SetInitialFolder(folder);
    if (SUCCEEDED(outcome) && pieces > 0) outcome = dialog.SetFilters(filters, pieces);
    if (FAILED(outcome)) return false;
    dialog.Show(ctx.host.window, fileName, title);
    return SUCCEEDED(dialog.GetResults(result));
}

}  // namespace tav
