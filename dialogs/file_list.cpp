// The FILELISTBOX: files of the current directory that match the mask, then its directories, its parent and the
// drives. Choosing a directory or drive moves there, so the list changes the current directory as it goes.
#include "builtins/files/file_list.h"
#include "base/paths.h"
#include "dialogs/controls.h"
#include "dialogs/template.h"

namespace tav {
namespace {

bool IsHiddenOrSystem(DWORD attributes) { return attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM); }

void AddEntry(HWND list, UINT message, const std::wstring& entry) {
    SendMessageW(list, message, message == LB_INSERTSTRING ? static_cast<WPARAM>(-1) : 0,
                 reinterpret_cast<LPARAM>(entry.c_str()));
}

}  // namespace

bool FillFileListBox(Context& ctx, HWND dialogWindow, std::wstring& mask, int listId, int pathId, UINT attributes) {
    if (mask.empty()) mask = L"*.*";
    // The system enters the mask's directory and leaves only the pattern behind.
    std::vector<wchar_t> buffer(mask.begin(), mask.end());
    buffer.resize(std::max<size_t>(buffer.size(), MAX_PATH) + 1, 0);
    const bool entered = DlgDirListW(dialogWindow, buffer.data(), 0, 0, attributes | DDL_READONLY | DDL_ARCHIVE);
    RememberDriveDirectory();
    if (entered) mask = buffer.data();
    const std::wstring pattern = mask;

    const HWND list = GetDlgItem(dialogWindow, listId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const bool showHidden = ctx.options.showHiddenFiles;
    // Mode 1 takes what the system's search found, short names included.
    const bool matchAll = IsMatchAllPattern<wchar_t>(pattern) || ctx.options.fileMatchMode == 1;
    WIN32_FIND_DATAW found;
    if (FindHandle files(FindFirstFileW(pattern.c_str(), &found)); files) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (IsHiddenOrSystem(found.dwFileAttributes) && !showHidden) continue;
            if (matchAll || MatchFilePattern<wchar_t>(ctx, found.cFileName, pattern)) {
                AddEntry(list, LB_ADDSTRING, found.cFileName);
            }
        } while (FindNextFileW(files.get(), &found));
    }
    if (FindHandle folders(FindFirstFileW(L"*", &found)); folders) {
        do {
            const std::wstring_view name = found.cFileName;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
            if (IsHiddenOrSystem(found.dwFileAttributes) && !showHidden) continue;
            AddEntry(list, LB_ADDSTRING, L"[" + std::wstring(name) + L"]");
        } while (FindNextFileW(folders.get(), &found));
    }
    const std::wstring current = MyGetCurrentDirectory<wchar_t>();
    if (current.size() != 3) AddEntry(list, LB_ADDSTRING, L"[..]");
    for (wchar_t letter = L'a'; letter <= L'z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
        AddEntry(list, LB_INSERTSTRING, std::wstring(L"[-") + letter + L"-]");
    }
    if (pathId) {
        const auto longForm = GetLongFileName<wchar_t>(current);
        SetDlgItemTextW(dialogWindow, pathId, longForm.value_or(current).c_str());
    }
    return entered;
}

bool FileListBoxSelect(HWND dialogWindow, std::wstring& selection, int listId) {
    wchar_t buffer[2050] = L"";
    const bool directory = DlgDirSelectExW(dialogWindow, buffer, static_cast<int>(std::size(buffer)), listId);
    selection = buffer;
    return directory;
}

bool CreateFileListBox(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, dialog.fileMask, exists)) return false;
    if (dialog.fileMask.empty()) dialog.fileMask = L"*.*";
    dialog.lastFileMask = dialog.fileMask;
    for (int at = 0; at < dialog.Count(); ++at) {
        ControlRecord& other = dialog[at];
        if (at == index || !EqualsNoCase(other.variable, control.variable)) continue;
        if (other.kind == ControlKind::EditBox || other.kind == ControlKind::MultilineBox) {
            control.linkB = at;
            other.linkA = index;
        } else if (other.kind == ControlKind::VaryText) {
            control.linkA = at;
        }
    }
    const DWORD style =
        BaseControlStyle(control, WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY);
    const HWND made = CreateControlWindow(dialog, WS_EX_CLIENTEDGE, control, L"Files", style, window, index);
    if (!made) return ControlWindowFailed(ctx, "FileListbox");
    SetDefaultGuiFont(made, control);
    control.window = made;
    return true;
}

}  // namespace tav
