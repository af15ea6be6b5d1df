// The item-list boxes: a list of items or of a file's lines, from which the user picks one or several.
#include "base/file_io.h"

#include "builtins/data/text_traits.h"
#include "dialogs/box_frame.h"
#include "dialogs/window_text.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestItem = 2047;
constexpr int32_t kWindowButtonsOption = 2;  // of IntControl 49

enum class Selection { Single = 0, Multiple = 1, Extended = 2 };

template <class Char>
struct ItemBox {
    Context& ctx;
    ValueCell& result;
    bool isList;        // else the source names a file
    Text<Char> source;  // the list, or the file's name
    Text<Char> title;
    Text<Char> delimiter;  // one character
    bool sorted;
    Selection selection;
    bool requireSelection;
};

template <class Char>
void AddItem(HWND list, bool sorted, const Text<Char>& item) {
    TAV_AW(SendMessage)
    (list, sorted ? LB_ADDSTRING : LB_INSERTSTRING, sorted ? 0 : static_cast<WPARAM>(-1),
     reinterpret_cast<LPARAM>(item.c_str()));
}

// Each delimiter ends an item, even an empty one; the text after the last delimiter is an item when not empty.
template <class Char>
void FillFromList(const ItemBox<Char>& box, HWND list) {
    const TextView<Char> text(box.source);
    Text<Char> item;
    for (size_t i = 0; i < text.size();) {
        const size_t units = CharUnits(text, i);
        if (units == box.delimiter.size() && text.compare(i, units, box.delimiter) == 0) {
            AddItem(list, box.sorted, item);
            item.clear();
        } else {
            // An item too long for the box ends the list.
            if (item.size() >= kLongestItem) break;
            item.append(text.substr(i, units));
        }
        i += units;
    }
    if (!item.empty()) AddItem(list, box.sorted, item);
}

// The file's text in the box's width. UTF-16 is taken by its byte-order mark in the wide box only.
template <class Char>
std::optional<Text<Char>> ReadLines(const File& file, UINT codePage) {
    auto bytes = file.ReadAll();
    if (!bytes) return std::nullopt;
    if constexpr (kIsWide<Char>) {
        const bool little = bytes->starts_with("\xFF\xFE");
        if (little || bytes->starts_with("\xFE\xFF")) {
            std::wstring text((bytes->size() - 2) / 2, L'\0');
            memcpy(text.data(), bytes->data() + 2, text.size() * 2);
            if (!little) {
                for (wchar_t& unit : text) unit = static_cast<wchar_t>((unit >> 8) | (unit << 8));
            }
            return text;
        }
        return Widen(*bytes, codePage);
    } else {
        return std::move(*bytes);
    }
}

// False when there was no memory for the lines.
template <class Char>
bool FillFromFile(Context& ctx, const ItemBox<Char>& box, HWND list) {
    const File file = File::OpenToRead(CText<Char>(box.source));
    if (!file) {
        AddItem(list, box.sorted, ToWidth<Char>(LoadMyString(Msg::FileOpenFailedLine), ctx.options.codePage));
        AddItem(list, box.sorted, Text<Char>());
        return true;
    }
    const int64_t bufferSize = ctx.options.readBufferOption > 0 ? ctx.options.readBufferOption : ReadBufferSize(file);
    const size_t longest = static_cast<size_t>(std::max<int64_t>(bufferSize - 3, 0));
    const auto text = ReadLines<Char>(file, ctx.options.codePage);
    if (!text) return false;
    Text<Char> line;
    for (const Char c : *text) {
        if (c == '\r') continue;
        if (c == '\n') {
            AddItem(list, box.sorted, line);
            line.clear();
        } else if (line.size() < longest) {
            line += c;
        }
    }
    if (!line.empty()) AddItem(list, box.sorted, line);
    return true;
}

// The chosen items into the result; false with the error.
template <class Char>
bool StoreAnswer(const ItemBox<Char>& box, HWND list) {
    Text<Char> answer;
    if (box.selection == Selection::Single) {
        const auto index = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        if (index != LB_ERR) answer = ListItemText<Char>(list, index);
    } else {
        const auto count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
        std::vector<int> chosen(static_cast<size_t>(std::max(count, 0)));
        if (count > 0 &&
            SendMessageW(list, LB_GETSELITEMS, chosen.size(), reinterpret_cast<LPARAM>(chosen.data())) != count)
            return box.ctx.Fail(Error::AskSelectionFailed);
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (i > 0) answer += box.delimiter;
            answer += ListItemText<Char>(list, chosen[i]);
        }
    }
    return SetText(box.ctx, box.result, answer);
}

bool HasSelection(HWND list, Selection selection) {
    if (selection == Selection::Single) return SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    return SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0;
}

template <class Char>
void SetBoxFonts(const Context& ctx, HWND box) {
    const BoxListFont choice = ctx.options.boxListFont;
    const HGDIOBJ fixed = GetStockObject(SYSTEM_FIXED_FONT);
    const HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    if constexpr (kIsWide<Char>) {
        if (choice == BoxListFont::Fixed) {
            SetControlFont(box, {kBoxList}, fixed);
        } else {
            SetControlFont(box, {kBoxList, IDOK, IDCANCEL}, gui);
        }
    } else if (choice == BoxListFont::Gui) {
        SetControlFont(box, {kBoxList, IDOK, IDCANCEL}, gui);
    } else if (choice != BoxListFont::Template) {
        SetControlFont(box, {kBoxList}, fixed);
    }
}

template <class Char>
INT_PTR InitItemBox(ItemBox<Char>& box, HWND window) {
    Context& ctx = box.ctx;
    DlgPointRegister(window, ctx);
    ApplyButtonNames<Char>(ctx, window);
    TAV_AW(SetWindowText)(window, box.title.c_str());
    CenterWindow(window);
    PlaceAtNextBoxRect(ctx, window);
    SetBoxFonts<Char>(ctx, window);
    if (ctx.options.boxOptions & kWindowButtonsOption) AddWindowButtons(ctx, window);
    PlayEventSound(ctx, "SystemQuestion");
    const HWND list = GetDlgItem(window, kBoxList);
    if (box.isList) {
        FillFromList(box, list);
    } else if (!FillFromFile(ctx, box, list)) {
        ctx.Fail(Error::NoMemory);
        EndDialog(window, -1);
        return TRUE;
    }
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    if (box.requireSelection) EnableWindow(GetDlgItem(window, IDOK), FALSE);
    SetFocus(list);
    return FALSE;
}

template <class Char>
void LayOutItemBox(HWND window, int width, int height) {
    const HWND list = GetDlgItem(window, kBoxList);
    RECT place{};
    GetWindowRect(list, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 1);
    const int button = ControlHeight(window, IDOK);
    // The wide box measures by its buttons, the narrow one in fixed pixels, as each has always done.
    const int listHeight = kIsWide<Char> ? height - 2 * button : height - 70;
    const int buttonTop = kIsWide<Char> ? height - button * 5 / 4 : height - 42;
    SetWindowPos(list, nullptr, place.left, place.top, width - 18, listHeight, SWP_NOZORDER);
    CentreButtonPair(window, width, buttonTop);
}

template <class Char>
INT_PTR ItemBoxSteps(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ItemBox<Char>* box = BoxRequest<ItemBox<Char>>(window, message, lParam);
    if (!box) return UnattendedBox(window, message, wParam);
    if (message == WM_INITDIALOG) return InitItemBox(*box, window);
    if (message == WM_SIZE && (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)) {
        LayOutItemBox<Char>(window, LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const HWND list = GetDlgItem(window, kBoxList);
    const int id = LOWORD(wParam);
    const int notification = HIWORD(wParam);
    if (id == IDOK || (id == kBoxList && notification == LBN_DBLCLK)) {
        EndDialog(window, StoreAnswer(*box, list) ? 1 : -1);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(window, 0);
        return TRUE;
    }
    if (id == kBoxList && notification == LBN_SELCHANGE && box->requireSelection)
        EnableWindow(GetDlgItem(window, IDOK), HasSelection(list, box->selection));
    return FALSE;
}

template <class Char>
INT_PTR CALLBACK ItemBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&] { return ItemBoxSteps<Char>(window, message, wParam, lParam); });
}

template <class Char>
bool ItemListBox(Call& call, bool isList, TextView<Char> title, TextView<Char> source, TextView<Char> delimiter,
                 int32_t sort, int32_t selection, int32_t requireSelection) {
    Context& ctx = call.ctx;
    if (sort != 0 && sort != 1) return call.Fail(Error::AskBadSortMode);
    if (selection < 2 || selection > 4) return call.Fail(Error::AskBadSelectMode);
    if (CountChars(delimiter) > 1) return call.Fail(Error::DelimiterNotOneCharacter);
    // Copies, since script code may run while the box is open.
    ItemBox<Char> box{ctx,
                      call.result,
                      isList,
                      Text<Char>(source),
                      Text<Char>(Truncate(title, kLongestBoxLine)),
                      delimiter.empty() ? Text<Char>(1, '\t') : Text<Char>(delimiter),
                      sort == 1,
                      static_cast<Selection>(selection - 2),
                      requireSelection != 0};
    const Char* const templates[] = {TAV_TEXT("BOXITEM"), TAV_TEXT("BOXITEMM"), TAV_TEXT("BOXITEMME")};

    const int32_t savedInput = AllowUserInput(ctx, true);
    ForceForeground(ctx, ctx.host.mainWindow);
    const INT_PTR answer =
        UiDialogBoxParam<Char>(ctx, templates[selection - 2], ctx.host.window, ItemBoxProcedure<Char>, &box);
    AfterResourceBox(ctx);
    // Cancel leaves the user's input free, as it always has.
    if (answer == 0) return call.Fail(Error::Cancel);
    if (savedInput != -1) AllowUserInput(ctx, savedInput);
    return !ctx.Failed();
}

template <class Char>
bool AskItemList(Call& call) {
    return ItemListBox<Char>(call, true, call.Text<Char>(1), call.Text<Char>(2), call.Text<Char>(3), call.Int(4),
                             call.Int(5), call.Int(6, 0));
}

template <class Char>
bool AskFileText(Call& call) {
    return ItemListBox<Char>(call, false, call.Text<Char>(1), call.Text<Char>(2), {}, call.Int(3), call.Int(4),
                             call.Int(5, 0));
}

bool ItemSelect(Call& call) { return ItemListBox<char>(call, true, call.Str(1), call.Str(2), call.Str(3), 1, 2, 0); }
bool TextSelect(Call& call) { return ItemListBox<char>(call, true, call.Str(1), call.Str(2), call.Str(3), 0, 2, 0); }
bool TextBox(Call& call) { return ItemListBox<char>(call, false, call.Str(1), call.Str(2), {}, 0, 2, 0); }
bool TextBoxSort(Call& call) { return ItemListBox<char>(call, false, call.Str(1), call.Str(2), {}, 1, 2, 0); }

}  // namespace

// Exported for hosts that show the template themselves.
extern "C" INT_PTR CALLBACK AskTextDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ItemBoxProcedure<char>(window, message, wParam, lParam);
}

extern const BuiltinTable kItemListBoxBuiltins = {
    {Keyword::AskFileText, TAV_SYSTEM_TWINS(AskFileText)},
    {Keyword::AskItemList, TAV_SYSTEM_TWINS(AskItemList)},
    {Keyword::ItemSelect, ItemSelect},
    {Keyword::TextBox, TextBox},
    {Keyword::TextBoxSort, TextBoxSort},
    {Keyword::TextSelect, TextSelect},
};

}  // namespace tav
