// Reading menu files, the classes of their lines, and the two exports that build the menus and hand out an item's
// code. Both read the file afresh; the host keeps only its record of it.
#include "host/menu_file.h"

#include <new>
#include <stdexcept>

#include "base/file_io.h"
#include "base/paths.h"
#include "builtins/files/hot_key_text.h"
#include "engine/encoded_script.h"
#include "engine/script_call.h"
#include "engine/script_text.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr size_t kLineBuffer = 2052;
constexpr size_t kLongestTitle = 38;
constexpr size_t kReadPiece = 32767;
constexpr char kEndOfFileMark = 26;

struct ReadFailures {
    Msg open, alloc, lock, read;
};
constexpr ReadFailures kLoadFailures{Msg::MenuOpenFailed, Msg::MenuBuildAllocFailed, Msg::MenuBuildLockFailed,
                                     Msg::MenuReadFailed};
constexpr ReadFailures kScanFailures{Msg::MenuReopenFailed, Msg::MenuScanAllocFailed, Msg::MenuScanLockFailed,
                                     Msg::MenuScanFailed};

struct MenuText {
    std::string text;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
};

std::pair<uint16_t, uint16_t> DosTimeOf(const File& file) {
    FILETIME written{}, local{};
    WORD date = 0, time = 0;
    if (GetFileTime(file.get(), nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local)) {
        FileTimeToDosDateTime(&local, &date, &time);
    }
    return {date, time};
}

// The file's bytes, prepared as a script's are. Failures have been shown, unless `quietOpen` spares the first.
std::optional<MenuText> ReadMenuText(Context& ctx, HWND owner, CStr caption, CStr path, const ReadFailures& failures,
                                     bool quietOpen) {
    const File file = File::OpenToRead(path);
    if (!file) {
        if (!quietOpen) MenuError(ctx, owner, caption, static_cast<uint32_t>(failures.open));
        return std::nullopt;
    }
    MenuText menu;
    std::tie(menu.dosDate, menu.dosTime) = DosTimeOf(file);
    const std::optional<uint64_t> size = file.Size();
    std::string bytes;
    try {
        bytes.resize(size.value_or(0));
    } catch (const std::bad_alloc&) {
        MenuError(ctx, owner, caption, static_cast<uint32_t>(failures.alloc));
        return std::nullopt;
    } catch (const std::length_error&) {
        MenuError(ctx, owner, caption, static_cast<uint32_t>(failures.alloc));
        return std::nullopt;
    }
    for (size_t done = 0; done < bytes.size();) {
        const auto read = file.Read(bytes.data() + done, std::min(kReadPiece, bytes.size() - done));
        if (!read || *read == 0) {
            MenuError(ctx, owner, caption, static_cast<uint32_t>(failures.read));
            return std::nullopt;
        }
        done += *read;
    }
    if (IsEncodedScript(bytes)) {
        Restore decoded(ctx.run.decodedScript);
        if (!DecodeEncodedScript(ctx, bytes)) return std::nullopt;
    }
    auto text = UnicodeScriptToAnsi(bytes);
    if (!text) {
        ShowLoadError(ctx, Msg::ScriptConversionFailed);
        return std::nullopt;
    }
    if (!PrepareScriptText(ctx, *text, path, DirectoryOf(std::string_view(path)))) return std::nullopt;
    menu.text = std::move(*text);
    return menu;
}

// The parts of a title line after its indentation: "_" or "|" first, then the title, "\" and the hot key, ";" and
// the help.
struct TitleParts {
    bool separator = false;
    bool column = false;
    std::string title;
    std::string_view hotKey;
    std::optional<std::string_view> help;
};

TitleParts SplitTitle(std::string_view text) {
    TitleParts parts;
    if (!text.empty() && (text[0] == '_' || text[0] == '|')) {
        (text[0] == '_' ? parts.separator : parts.column) = true;
        text.remove_prefix(1);
    }
    if (const size_t semicolon = FindChar(text, ';'); semicolon != kNotFound) {
        parts.help = Trim(text.substr(semicolon + 1));
        text = text.substr(0, semicolon);
    }
    if (const size_t backslash = FindChar(text, '\\'); backslash != kNotFound) {
        parts.hotKey = text.substr(backslash + 1);
        text = text.substr(0, backslash);
    }
    parts.title = TrimRight(Truncate(text, kLongestTitle));
    std::ranges::replace(parts.title, '\t', ' ');
    return parts;
}

struct PendingTitle {
    const MenuLine* line = nullptr;
    const MenuLine* next = nullptr;  // the first line after it that is no comment
    HMENU popup = nullptr;
};

// The state machine that both exports run over the lines: titles wait until the next line tells whether they are
// popups or items, and a popup goes into its parent after all its children.
class MenuWalker {
public:
    virtual ~MenuWalker() = default;

    // False at a line that the structure does not allow, with the message for it.
    bool Feed(const MenuLine& line) {
        if (line.kind == MenuLineKind::Comment) return true;
        const bool title = line.kind == MenuLineKind::Title;
        if (level_ == 0) {
            if (!title) return StartupCode(line), true;
            if (line.level != 1) return Refuse(Msg::MenuNeedFirstLevel);
            FirstTitle(line);
            return Open(line, 1);
        }
        PendingTitle& pending = pending_[level_];
        if (!inCode_) {
            pending.next = &line;
            if (!title) {
                inCode_ = true;
                return ItemCode(pending, line);
            }
            if (line.level == level_ + 1) return MakePopup(pending, level_) && Open(line, level_ + 1);
            constexpr Msg kAfterTitle[] = {Msg::MenuNeedCodeOrSecondLevel, Msg::MenuNeedCodeOrThirdLevel,
                                           Msg::MenuNeedCodeOrFourthLevel, Msg::MenuNeedCodeAfterFourth};
            return Refuse(kAfterTitle[level_ - 1]);
        }
        if (!title) return true;
        if (line.level <= level_) return CloseTo(line.level, &line) && Open(line, line.level);
        constexpr Msg kAfterCode[] = {Msg::MenuNeedCodeOrTopLevel, Msg::MenuNeedCodeOrUpToSecond,
                                      Msg::MenuNeedCodeOrUpToThird, Msg::MenuNeedCodeOrUpToFourth};
        return Refuse(kAfterCode[level_ - 1]);
    }

    // The open titles, the deepest first; a title without code is an item that runs nothing.
    bool Finish() { return level_ == 0 || CloseTo(1, nullptr); }

    std::optional<Msg> failure;

protected:
    virtual void StartupCode(const MenuLine&) {}
    virtual void FirstTitle(const MenuLine&) {}
    virtual bool ItemCode(PendingTitle&, const MenuLine&) { return true; }
    virtual bool MakePopup(PendingTitle&, int) { return true; }
    virtual bool AddItem(PendingTitle&, int, const MenuLine* end) = 0;
    virtual bool AddPopup(PendingTitle&, int) { return true; }

    bool Refuse(Msg message) {
        failure = message;
        return false;
    }

    std::array<PendingTitle, kMenuLevels + 1> pending_{};

private:
    bool Open(const MenuLine& line, int level) {
        pending_[level] = {&line};
        level_ = level;
        inCode_ = false;
        return true;
    }

    // The item at the current level and every popup from the one above it down to `level`.
    bool CloseTo(int level, const MenuLine* end) {
        if (!AddItem(pending_[level_], level_, end)) return false;
        for (int popup = level_ - 1; popup >= level; --popup) {
            if (!AddPopup(pending_[popup], popup)) return false;
        }
        return true;
    }

    int level_ = 0;
    bool inCode_ = false;
};

class MenuBuilder : public MenuWalker {
public:
    MenuBuilder(Context& ctx, HMENU target, bool intoBar, int32_t firstId, int32_t highestId, uint8_t set,
                HotKeyTable* hotKeys)
        : ctx_(ctx),
          target_(target),
          intoBar_(intoBar),
          nextId_(firstId),
          highestId_(highestId),
          set_(set),
          hotKeys_(hotKeys) {}

    int32_t nextId() const { return nextId_; }

private:
    HMENU ParentOf(int level) const { return level == 1 ? target_ : pending_[level - 1].popup; }

    bool MakePopup(PendingTitle& pending, int level) override {
        constexpr Msg kFailures[] = {Msg::MenuFirstPopupFailed, Msg::MenuSecondPopupFailed, Msg::MenuThirdPopupFailed};
        pending.popup = CreatePopupMenu();
        return pending.popup || Refuse(kFailures[level - 1]);
    }

    bool AddItem(PendingTitle& pending, int level, const MenuLine*) override { return Add(pending, level, false); }
    bool AddPopup(PendingTitle& pending, int level) override { return Add(pending, level, true); }

    bool Add(PendingTitle& pending, int level, bool popup) {
        if (!popup && nextId_ > highestId_) return Refuse(Msg::MenuTooManyItems);
        const HMENU parent = ParentOf(level);
        const TitleParts parts = SplitTitle(pending.line->title);
        if (parts.separator && !AppendMenuA(parent, MF_SEPARATOR, 0, nullptr))
            return Refuse(Msg::MenuNeedCodeOrTopLevel);
        UINT flags = MF_STRING;
        if (parts.column && (level == 1 || intoBar_)) flags |= MF_MENUBARBREAK;
        std::string shown = parts.title;
        uint32_t number;
        char kind;
        if (popup) {
            kind = 'P';
            number = LOWORD(reinterpret_cast<uintptr_t>(pending.popup));
            if (!shown.starts_with('@') &&
                !AppendMenuA(parent, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(pending.popup), shown.c_str())) {
                return Refuse(Msg::MenuFirstPopupFailed);
            }
        } else {
            kind = 'M';
            number = static_cast<uint32_t>(nextId_);
            const MenuHotKey hotKey = ParseMenuHotKey(parts.hotKey);
            if (!hotKey.shown.empty()) shown.append(level == 1 && intoBar_ ? "" : "\t").append(hotKey.shown);
            if (hotKey.key && hotKeys_ && hotKeys_->count >= 0 && hotKeys_->count < HotKeyTable::kCapacity) {
                hotKeys_->entries[hotKeys_->count++] = {hotKey.key, static_cast<uint16_t>(nextId_)};
            }
            if (!parts.title.starts_with('@') &&
                !AppendMenuA(parent, flags, static_cast<UINT_PTR>(nextId_), shown.c_str())) {
                return Refuse(Msg::MenuFirstPopupFailed);
            }
            ++nextId_;
        }
        SetHelp(MenuHelpName(kind, set_, number), parts, pending);
        return true;
    }

    void SetHelp(const std::string& name, const TitleParts& parts, const PendingTitle& pending) {
        Restore pending_error(ctx_.error.number, Error::None);
        if (!parts.help) {
            if (FindVariable(ctx_, name)) SetVar(ctx_, name, "");
            return;
        }
        std::string_view help = *parts.help;
        if (help == "^") help = pending.next ? pending.next->text : "";
        SetVar(ctx_, name, help);
    }

    Context& ctx_;
    HMENU target_;
    bool intoBar_;
    int32_t nextId_;
    int32_t highestId_;
    uint8_t set_;
    HotKeyTable* hotKeys_;
};

// Finds the code of one item, or the start-up code, without building anything.
class MenuScanner : public MenuWalker {
public:
    MenuScanner(int32_t firstId, int32_t chosenId) : nextId_(firstId), chosenId_(chosenId) {}

    std::optional<std::pair<size_t, size_t>> startup;  // offsets of the code before the first title
    std::optional<std::pair<size_t, size_t>> chosen;   // of the chosen item's code
    size_t end = 0;                                    // of the text

private:
    void StartupCode(const MenuLine& line) override {
        if (!startup) startup = {line.offset, end};
    }

    void FirstTitle(const MenuLine& line) override {
        if (startup) startup->second = line.offset;
    }

    bool ItemCode(PendingTitle& pending, const MenuLine&) override {
        if (nextId_++ == chosenId_) chosen = {pending.line->next, end};
        return true;
    }

    bool AddItem(PendingTitle& pending, int, const MenuLine* next) override {
        if (chosen && chosen->second == end && chosen->first > pending.line->offset) {
            chosen->second = next ? next->offset : end;
        }
        return true;
    }

    int32_t nextId_;
    int32_t chosenId_;
};

std::string HostDirectory(const Context& ctx) {
    return std::string(DirectoryOf(ModuleFileName<char>(ctx.host.module)));
}

HGLOBAL CopyToBlock(std::string_view code) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, code.size() + 1);
    char* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    memcpy(bytes, code.data(), code.size());
    bytes[code.size()] = '\0';
    GlobalUnlock(block);
    return block;
}

}  // namespace

MenuLine ClassifyMenuLine(std::string_view line, size_t offset) {
    MenuLine result{MenuLineKind::Comment, 0, line, {}, offset};
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '\'' || line[first] == ';') return result;
    const size_t blanks = std::min(line.find_first_not_of(' '), line.size());
    if (line[0] == '\t' || blanks >= kMenuLevels || line[blanks] == '\t') {
        result.kind = MenuLineKind::Code;
        return result;
    }
    result.kind = MenuLineKind::Title;
    result.level = static_cast<int>(blanks) + 1;
    result.title = line.substr(blanks);
    return result;
}

std::vector<MenuLine> MenuLines(std::string_view text) {
    std::vector<MenuLine> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of(std::string_view("\n\0\x1A", 3), at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(ClassifyMenuLine(text.substr(at, std::min(end - at, kLineBuffer - 1)), at));
        at = lines.back().next = std::min(end + 1, text.size());
    }
    return lines;
}

std::string MenuHelpName(char kind, uint8_t set, uint32_t number) {
    return Format("%%%c%c%lu", kind, static_cast<char>('A' + set), static_cast<unsigned long>(number));
}

MenuHotKey ParseMenuHotKey(std::string_view text) {
    std::string keys;
    for (const char c : text) {
        if (!IsBlank(c)) keys += c;
    }
    MenuHotKey hotKey;
    uint16_t modifiers = 0;
    size_t i = 0;
    for (; i < keys.size(); ++i) {
        const char c = keys[i];
        if (c == '!') {
            modifiers |= kHotKeyAlt | kHotKeyVirtual;
            hotKey.shown += "Alt+";
        } else if (c == '+') {
            modifiers |= kHotKeyShift;
            hotKey.shown += "Shift+";
        } else if (c == '^') {
            modifiers |= kHotKeyCtrl;
            hotKey.shown += "Ctrl+";
        } else {
            break;
        }
    }
    if (i == keys.size()) return hotKey;
    // A key name stands between braces; otherwise the key is the one character after the marks.
    std::string_view key = std::string_view(keys).substr(i);
    key = key[0] == '{' ? key.substr(1, key.find('}') - 1) : key.substr(0, 1);
    if (key.empty()) return hotKey;
    hotKey.shown.append(key);
    uint16_t code = 0;
    if (key.size() == 1) {
        const uint8_t upper = static_cast<uint8_t>(ToUpper(key[0]));
        code = upper;
        if ((modifiers & kHotKeyCtrl) && (upper < '@' || upper > 'Z')) code |= kHotKeyVirtual;
    } else {
        std::string name(key);
        for (char& c : name) c = ToUpper(c);
        code = HotKeyCode(name).value_or(0);
    }
    hotKey.key = modifiers | code;
    return hotKey;
}

void MenuError(Context& ctx, HWND owner, CStr caption, uint32_t number) {
    std::string text = LoadMyString(MessageId(number));
    if (text.empty())
        text = LoadMyString(Msg::MenuUndefinedError) + Format("%03lu", static_cast<unsigned long>(number));
    MessageBoxOrLog(ctx, owner, text, caption, MB_SETFOREGROUND);
}

extern "C" HMENU __stdcall LoadStandardMenu(HGLOBAL state, HWND owner, int32_t firstId, int32_t highestId,
                                            MenuFileRecord* file, const char* caption, HotKeyTable* hotKeys,
                                            intptr_t target) {
    return Guarded<HMENU>(nullptr, [&]() -> HMENU {
        LockedContext locked(state);
        if (!locked || !file) return nullptr;
        Context& ctx = *locked;
        const auto inMain = SwitchVarFrame(ctx, ctx.frames.all[0]);
        const CStr title(caption ? caption : "");
        if (file->setNumber == 0 && hotKeys) hotKeys->count = 0;
        file->lastCommandId = 0;

        const std::string written(file->path, strnlen(file->path, sizeof file->path));
        std::string path = LocateFile<char>(written).value_or(HostDirectory(ctx) + written);
        xstrncpy(file->path, path, sizeof file->path);
        const auto menu = ReadMenuText(ctx, owner, title, CStr(file->path), kLoadFailures, false);
        if (!menu) return nullptr;
        file->dosDate = menu->dosDate;
        file->dosTime = menu->dosTime;

        const HMENU into = target == kNewPopupMenu ? CreatePopupMenu()
                           : target == kNewMenuBar ? CreateMenu()
                                                   : reinterpret_cast<HMENU>(target);
        if (!into || !IsMenu(into)) {
            MenuError(ctx, owner, title, static_cast<uint32_t>(Msg::MenuBarFailed));
            return nullptr;
        }
        {
            Restore pending(ctx.error.number, Error::None);
            const uint8_t set = file->setNumber;
            DropWild(ctx, set == 0 ? "%*" : MenuHelpName('M', set, 0).substr(0, 3) + "*");
            if (set != 0) DropWild(ctx, MenuHelpName('P', set, 0).substr(0, 3) + "*");
        }

        MenuBuilder builder(ctx, into, target != kNewPopupMenu, firstId, highestId, file->setNumber, hotKeys);
        const std::vector<MenuLine> lines = MenuLines(menu->text);
        const MenuLine* offending = nullptr;
        for (const MenuLine& line : lines) {
            if (!builder.Feed(line)) {
                offending = &line;
                break;
            }
        }
        if (!offending && !builder.Finish()) offending = lines.empty() ? nullptr : &lines.back();
        if (builder.failure) {
            MenuError(ctx, owner, title, static_cast<uint32_t>(*builder.failure));
            const std::string text(offending ? offending->text : "");
            MessageBoxOrLog(ctx, owner, text, LoadMyString(Msg::MenuUnexpectedLine), MB_SETFOREGROUND);
        }
        file->lastCommandId = static_cast<uint16_t>(builder.nextId() - 1);
        return into;
    });
}

extern "C" HGLOBAL __stdcall ParseStandardMenu(HGLOBAL state, HWND owner, int32_t chosenId, int32_t startup,
                                               int32_t firstId, int32_t, MenuFileRecord* file, const char* caption) {
    return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
        LockedContext locked(state);
        if (!locked || !file) return nullptr;
        Context& ctx = *locked;
        const auto inMain = SwitchVarFrame(ctx, ctx.frames.all[0]);
        const CStr title(caption ? caption : "");
        const std::string path(file->path, strnlen(file->path, sizeof file->path));
        {
            const File again = File::OpenToRead(CStr(path));
            if (!again) {
                if (!startup) MenuError(ctx, owner, title, static_cast<uint32_t>(Msg::MenuReopenFailed));
                return nullptr;
            }
            if (DosTimeOf(again) != std::pair{file->dosDate, file->dosTime}) {
                MenuError(ctx, owner, title, static_cast<uint32_t>(Msg::MenuWillReload));
                return INVALID_HANDLE_VALUE;
            }
        }
        const auto menu = ReadMenuText(ctx, owner, title, CStr(path), kScanFailures, startup != 0);
        if (!menu) return nullptr;

        MenuScanner scanner(firstId, startup ? -1 : chosenId);
        scanner.end = menu->text.size();
        const std::vector<MenuLine> lines = MenuLines(menu->text);
        const MenuLine* offending = nullptr;
        for (const MenuLine& line : lines) {
            if (!scanner.Feed(line)) {
                offending = &line;
                break;
            }
        }
        if (!offending) scanner.Finish();
        const auto& found = startup ? scanner.startup : scanner.chosen;
        if (offending || (!found && !startup)) {
            const std::string text(offending ? offending->text : lines.empty() ? "" : lines.back().text);
            MessageBoxOrLog(ctx, owner, text, LoadMyString(Msg::MenuEndedEarly), MB_SETFOREGROUND);
            return nullptr;
        }
        if (!found || found->first >= found->second) return nullptr;
        {
            Restore pending(ctx.error.number, Error::None);
            ParseData<char>(ctx, "");
        }
        return CopyToBlock(std::string_view(menu->text).substr(found->first, found->second - found->first));
    });
}

}  // namespace tav
