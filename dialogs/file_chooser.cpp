// AskFileName: the system's open and save dialogs, classic or, on request, the shell's item-based ones.
#include "base/paths.h"

#include <cderr.h>

#include "builtins/data/text_traits.h"
#include "builtins/files/directories.h"
#include "com/shell_file_dialog.h"
#include "dialogs/box_frame.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestTitle = 1281;
constexpr size_t kLongestFolder = 260;
constexpr size_t kLongestFileTypes = 2050;
constexpr size_t kLongestFileName = 2049;
constexpr DWORD kFileBufferSize = 2048;  // as the dialog is told; the names that do not fit make it ask again
constexpr int32_t kShellModes = 100;

enum class Mode : int32_t { Save = 0, Open = 1, OpenSeveral = 2, SaveQuietly = 3 };

// The pieces of "name|pattern|name|pattern", a '|' at the very end allowed.
template <class Char>
int32_t CountPieces(TextView<Char> types) {
    int32_t pieces = 1;
    for (size_t i = 0; i < types.size(); i += CharUnits(types, i)) {
        if (types[i] == '|') ++pieces;
    }
    return LastChar(types) == '|' ? pieces - 1 : pieces;
}

// The classic dialog's filter: every '|' a zero, and two zeros at the end.
template <class Char>
Text<Char> FilterList(TextView<Char> types) {
    Text<Char> filter(types);
    for (size_t i = 0; i < filter.size(); i += CharUnits(TextView<Char>(filter), i)) {
        if (filter[i] == '|') filter[i] = 0;
    }
    return filter.append(2, Char(0));
}

UINT_PTR CALLBACK AskFileNameHookProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (g_system.osNewShell) {
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
            CenterWindow(GetParent(window));
        return 0;
    }
    if (message != WM_INITDIALOG) return 0;
    CenterWindow(window);
    return 1;
}

template <class Char>
void PutDefault(std::vector<Char>& buffer, TextView<Char> fileName) {
    std::fill(buffer.begin(), buffer.end(), Char(0));
    std::copy_n(fileName.begin(), std::min<size_t>(fileName.size(), kFileBufferSize - 1), buffer.begin());
}

bool IsDialogFailure(DWORD code) {
    return (code >= CDERR_STRUCTSIZE && code <= CDERR_REGISTERMSGFAIL) ||
           (code >= FNERR_FILENAMECODES && code <= FNERR_INVALIDFILENAME) || code == FRERR_FINDREPLACECODES ||
           code == CDERR_DIALOGFAILURE;
}

// Mode 2 shows the dialog again, with the default name, while the chosen names do not fit.
template <class Char>
BOOL ShowOpenSeveral(Context& ctx, TAV_AW_TYPE(OPENFILENAME) & request, std::vector<Char>& buffer,
                     TextView<Char> fileName) {
    for (;;) {
        BOOL answer = UiGetOpenFileName<Char>(ctx, &request);
        const DWORD code = CommDlgExtendedError();
        if (kIsWide<Char> && g_system.osVistaOrLater) {
            if (code == FNERR_BUFFERTOOSMALL) {
                PutDefault(buffer, fileName);
                continue;
            }
            return IsDialogFailure(code) ? FALSE : answer;
        }
        if (answer || code != FNERR_BUFFERTOOSMALL) return answer;
        PutDefault(buffer, fileName);
    }
}

// The names of a multiple choice: the folder, then the names in it, each ended by a zero.
template <class Char>
std::vector<Text<Char>> SplitChoice(std::vector<Char>& buffer) {
    if (!g_system.osNewShell) {
        // The old dialogs separate the names by blanks, and end them with one zero: what follows may be left of the
        // default name.
        const auto end = std::find(buffer.begin(), buffer.end(), Char(0));
        std::replace(buffer.begin(), end, Char(' '), Char(0));
        if (end != buffer.end() && end + 1 != buffer.end()) end[1] = 0;
    }
    std::vector<Text<Char>> names;
    for (auto at = buffer.begin(); at != buffer.end() && *at;) {
        const auto end = std::find(at, buffer.end(), Char(0));
        names.emplace_back(at, end);
        at = end == buffer.end() ? end : end + 1;
    }
    return names;
}

template <class Char>
Text<Char> LongForm(Text<Char> path) {
    if (g_system.osNewShell) return path;
    return GetLongFileName<Char>(path).value_or(std::move(path));
}

template <class Char>
Text<Char> JoinChoice(Context& ctx, const std::vector<Text<Char>>& names) {
    if (names.size() == 1) return LongForm(names[0]);
    const Text<Char>& folder = names[0];
    // The chosen files' folder becomes the current one, as it always has; their paths do not depend on it.
    DirChange<Char>(ctx, folder);
    ctx.ClearError();
    const Char delimiter = ByWidth<Char>(ctx.options.fileListDelimiter, ctx.options.fileListDelimiterW);
    Text<Char> joined;
    for (size_t i = 1; i < names.size(); ++i) {
        if (i > 1) joined += delimiter;
        joined += LongForm(WithTrailingBackslash(folder) + names[i]);
    }
    return joined;
}

template <class Char>
bool AskFileName(Call& call) {
    Context& ctx = call.ctx;
    int32_t mode = call.Int(5);
    const bool shellModes = kIsWide<Char> && mode >= kShellModes && mode <= kShellModes + 3;
    if (shellModes && !g_system.osVistaOrLater) mode -= kShellModes;
    if (!shellModes && (mode < 0 || mode > 3)) return call.Fail(Error::AskFileNameBadFlag);

    const Text<Char> title(Truncate(call.Text<Char>(1), kLongestTitle));
    Text<Char> folder(Truncate(call.Text<Char>(2), kLongestFolder));
    Text<Char> types(Truncate(call.Text<Char>(3), kLongestFileTypes));
    const Text<Char> fileName(Truncate(call.Text<Char>(4), kLongestFileName));
    if (folder.empty()) folder = MyGetCurrentDirectory<Char>();
    if (folder.size() > 3 && IsSlash(LastChar(folder))) folder.pop_back();
    if (mode == static_cast<int32_t>(Mode::OpenSeveral) && !g_system.osNewShell) {
        Text<Char> shortForm(kLongestFolder + 1, Char(0));
        const DWORD length =
            TAV_AW(GetShortPathName)(folder.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
        if (length > 0 && length < shortForm.size()) folder.assign(shortForm.c_str(), length);
    }
    const int32_t pieces = types.empty() ? 0 : CountPieces<Char>(types);
    if (pieces % 2 != 0) return call.Fail(Error::AskFileNameBadTypes);

    if (mode >= kShellModes) {
        if constexpr (kIsWide<Char>) {
            ForceForeground(ctx, ctx.host.mainWindow);
            const UserInputAllowed input(ctx);
            ComShellFileDialog(ctx, title, folder, types, pieces, fileName, mode, call.result);
        }
        return !ctx.Failed();
    }

    const Text<Char> filter = FilterList<Char>(types);
    std::vector<Char> buffer(kFileBufferSize + 2);
    PutDefault<Char>(buffer, fileName);
    TAV_AW_TYPE(OPENFILENAME) request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = ctx.host.window;
    request.lpstrFilter = types.empty() ? nullptr : filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = buffer.data();
    request.nMaxFile = kFileBufferSize;
    request.lpstrInitialDir = folder.c_str();
    request.lpstrTitle = title.c_str();
    request.lpfnHook = AskFileNameHookProc;
    request.Flags = OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY | (g_system.osNewShell ? OFN_EXPLORER : 0);
    const auto role = static_cast<Mode>(mode);
    if (role == Mode::Open || role == Mode::OpenSeveral) request.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (role == Mode::OpenSeveral) request.Flags |= OFN_ALLOWMULTISELECT;
    if (role == Mode::Save) request.Flags |= OFN_OVERWRITEPROMPT;

    BOOL answer = FALSE;
    {
        ForceForeground(ctx, ctx.host.mainWindow);
        const UserInputAllowed input(ctx);
        PlayEventSound(ctx, "SystemQuestion");
        if (role == Mode::OpenSeveral) {
            answer = ShowOpenSeveral<Char>(ctx, request, buffer, fileName);
        } else if (role == Mode::Open) {
            answer = UiGetOpenFileName<Char>(ctx, &request);
        } else {
            answer = UiGetSaveFileName<Char>(ctx, &request);
        }
    }
    if (!answer) return call.Fail(CommDlgExtendedError() ? Error::AskFileNameBoxFailed : Error::Cancel);
    if (role != Mode::OpenSeveral || !buffer[0]) return call.Return(TextView<Char>(buffer.data()));
    return call.Return(TextView<Char>(JoinChoice<Char>(ctx, SplitChoice(buffer))));
}

}  // namespace

extern const BuiltinTable kFileChooserBuiltins = {
    {Keyword::AskFileName, TAV_SYSTEM_TWINS(AskFileName)},
};

}  // namespace tav
