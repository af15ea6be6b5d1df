// ShortcutInfo, ShortcutMake, ShortcutEdit and ShortcutExtra: reading and writing shell links. In the texts that
// set a field, "" leaves the field as it is and "-1" clears it.
#include "base/paths.h"
#include "builtins/files/hot_key_text.h"
#include "builtins/files/shell_link.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr size_t kLongestName = 2045;
constexpr size_t kLongestExtension = 255;

enum class Change { Make, Edit, Extra };

bool IsFolderMode(const Call& call, int n) { return call.Int(n) == 1; }

std::optional<std::string> SearchFile(std::string_view name, const char* extension) {
    const std::string text(name);
    std::string found = AskText<char>(
        [&](char* buffer, DWORD size) { return SearchPathA(nullptr, text.c_str(), extension, size, buffer, nullptr); });
    if (found.empty()) return std::nullopt;
    return found;
}

// The link file that a ShortcutMake, -Edit or -Extra works on, and whether it exists.
std::optional<std::pair<std::string, bool>> ModifiedLinkFile(Call& call, Change change, bool folderMode) {
    const CStr name = call.Str(1);
    std::optional<std::string> found = SearchFile(name, folderMode ? nullptr : ".LNK");
    std::string file = found.value_or(std::string(name));
    if (!found && !folderMode) {
        if (file.size() > kLongestName) return call.Fail(Error::PathTooLong), std::nullopt;
        const std::string_view lastName = FileNameOf(file);
        const size_t dot = lastName.rfind('.');
        if (dot == std::string_view::npos) {
            file += ".LNK";
        } else if (lastName.size() - dot - 1 > kLongestExtension || !EqualsNoCase(lastName.substr(dot + 1), "LNK")) {
            return call.Fail(Error::ShortcutBadExtension), std::nullopt;
        }
    }
    const bool exists = found.has_value();
    if (change != Change::Make && !exists) return call.Fail(Error::ShortcutNotFound), std::nullopt;
    if (change == Change::Make && exists) return call.Fail(Error::ShortcutExists), std::nullopt;
    return std::pair(ExpandFullPath<char>(file), exists);
}

// Leaves the field for "", clears it for "-1".
template <class Set>
void SetField(std::string_view text, Set set) {
    if (text.empty()) return;
    set(text == "-1" ? "" : std::string(text).c_str());
}

// A link keeps each text with a 16-bit count, which some readers take as signed, and no program takes a command
// line of 32767 characters or more: a longer text would come back cut or empty. Paths give 1433, other texts 1824.
bool CheckLinkTexts(Call& call, Change what) {
    const auto fits = [&](int argument, Error error) {
        return WideFits(call.Str(argument), kLongestCountedText) || call.Fail(error);
    };
    if (what == Change::Extra) return fits(2, Error::InvalidValue) && fits(4, Error::PathTooLong);
    return fits(2, Error::PathTooLong) && fits(3, Error::InvalidValue) && fits(4, Error::PathTooLong);
}

bool CheckedShowMode(Call& call, int& show) {
    switch (call.Int(5)) {
        case 0: show = 0; return true;
        case 1: show = SW_SHOWMINNOACTIVE; return true;
        case 2: show = SW_SHOWNORMAL; return true;
        case 3: show = SW_SHOWMAXIMIZED; return true;
        default: return call.Fail(Error::ShortcutBadShowMode);
    }
}

template <Change What>
bool ShortcutModify(Call& call) {
    Context& ctx = call.ctx;
    if (!g_system.osNewShell) return call.Fail(Error::ShortcutNeedsNewShell);
    const bool folderMode = IsFolderMode(call, 6);
    // The file is looked for first, then the texts are checked.
    const auto file = ModifiedLinkFile(call, What, folderMode);
    if (!file) return false;
    int show = 0;
    uint16_t hotKey = 0;
    if (What != Change::Extra && !CheckedShowMode(call, show)) return false;
    const CStr hotKeyText = call.Str(3);
    if (What == Change::Extra && !hotKeyText.empty() && hotKeyText != "-1" && !(hotKey = ParseHotKeyText(hotKeyText)))
        return call.Fail(Error::ShortcutBadHotKey);
    if (!CheckLinkTexts(call, What)) return false;
    const std::wstring wideFile = ToWidth<wchar_t>(file->first, ctx.options.codePage);

    ShellLink link;
    if (const Error failed = link.Create(folderMode ? ShellLink::Kind::Folder : ShellLink::Kind::File);
        failed != Error::None) {
        return call.Fail(failed);
    }
    if (What != Change::Make && !link.Load(wideFile, STGM_READWRITE)) return call.Fail(Error::ShortcutLoadFailed);
    if constexpr (What == Change::Extra) {
        SetField(call.Str(2), [&](const char* text) { link->SetDescription(text); });
        if (!hotKeyText.empty()) link->SetHotkey(hotKey);
        SetField(call.Str(4), [&](const char* text) { link->SetIconLocation(text, call.Int(5)); });
    } else {
        SetField(call.Str(2), [&](const char* text) { link->SetPath(text); });
        SetField(call.Str(3), [&](const char* text) { link->SetArguments(text); });
        SetField(call.Str(4), [&](const char* text) { link->SetWorkingDirectory(text); });
        if (show != 0) link->SetShowCmd(show);
    }
    if (!link.Save(wideFile)) return call.Fail(Error::ShortcutSaveFailed);
    return call.Return(1);
}

int ShowStateNumber(int show) {
    switch (show) {
        case SW_SHOWMINNOACTIVE: return 1;
        case SW_SHOWNORMAL: return 2;
        case SW_SHOWMAXIMIZED: return 3;
        default: return 0;
    }
}

// Target, parameters, directory, show state, description, hot key, icon file and icon index, joined by tabs.
bool ShortcutInfo(Call& call) {
    Context& ctx = call.ctx;
    if (!g_system.osNewShell) return call.Fail(Error::ShortcutNeedsNewShell);
    const bool folderMode = IsFolderMode(call, 2);
    const auto file = SearchFile(call.Str(1), folderMode ? nullptr : ".LNK");
    if (!file) return call.Fail(Error::ShortcutNotFound);
    ShellLink link;
    if (const Error failed = link.Create(folderMode ? ShellLink::Kind::Folder : ShellLink::Kind::File);
        failed != Error::None) {
        return call.Fail(failed);
    }
    if (!link.Load(ToWidth<wchar_t>(*file, ctx.options.codePage))) return call.Fail(Error::ShortcutLoadFailed);

    int show = 0, iconIndex = 0;
    WORD hotKey = 0;
    link->GetShowCmd(&show);
    link->GetHotkey(&hotKey);
    std::string facts =
        LinkText([&](char* buffer, int size) { return link->GetPath(buffer, size, nullptr, SLGP_RAWPATH); });
    const auto add = [&](std::string_view field) { facts.append("\t").append(field); };
    add(LinkText([&](char* buffer, int size) { return link->GetArguments(buffer, size); }));
    add(LinkText([&](char* buffer, int size) { return link->GetWorkingDirectory(buffer, size); }));
    add(std::to_string(ShowStateNumber(show)));
    add(LinkText([&](char* buffer, int size) { return link->GetDescription(buffer, size); }));
    add(FormatHotKeyText(hotKey).value_or(""));
    add(LinkText([&](char* buffer, int size) { return link->GetIconLocation(buffer, size, &iconIndex); }));
    add(std::to_string(iconIndex));
    return call.Return(std::string_view(facts));
}

}  // namespace

extern const BuiltinTable kShortcutBuiltins = {
    {Keyword::ShortcutEdit, ShortcutModify<Change::Edit>},
    {Keyword::ShortcutExtra, ShortcutModify<Change::Extra>},
    {Keyword::ShortcutInfo, ShortcutInfo},
    {Keyword::ShortcutMake, ShortcutModify<Change::Make>},
};

}  // namespace tav
