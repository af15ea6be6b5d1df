// Dialog menus shown for real: their items, the accelerators their texts name, and the events they raise.
#include "dialogs/menus.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// A script that defines the dialog M but does not show it; each test appends its own call. A menu
// item's seventh field names its parent and its tenth is its ordering key: under file, hidden has
// 0, open 1, save and path 2. The item about names help before help is defined, so parents may
// come later. The procedure echoes the chosen item and returns 3, which ends the dialog with that
// result.
const std::string kMenus = R"(
#DefineSubroutine Chosen(handle, event, control, zero, information)
   if event == @demiselect then
      Echo(control)
      return 3
   endif
   if event == @demiinit then Echo("init " : control)
   return @retdefault
#EndSubroutine
MFormat = `TMDLGEDT,6.2`
MCaption = `Menus`
MWidth = 160
MHeight = 80
MProcedure = `Chosen`
MNumControls = 9
M001 = `8,48,40,16,PUSHBUTTON,ok,DEFAULT,"OK",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M002 = `1,2,3,4,MENUBAR,bar`
M003 = `1,2,3,4,MENUITEM,file,bar,"&File",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M004 = `1,2,3,4,MENUITEM,save,file,"Save\^+{F2}",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M005 = `1,2,3,4,MENUITEM,about,help,"About",DEFAULT,1,@csmenucheck,DEFAULT,DEFAULT,DEFAULT`
M006 = `1,2,3,4,MENUITEM,open,file,"&Open\{F3}",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M007 = `1,2,3,4,MENUITEM,path,file,"Path\\Name",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M008 = `1,2,3,4,MENUITEM,hidden,file,"Hidden",DEFAULT,0,@csinvisible,DEFAULT,DEFAULT,DEFAULT`
M009 = `1,2,3,4,MENUITEM,help,bar,"&Help",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
)";

// Drops the accelerator name that follows the tab, so checks don't depend on how a key is written.
// Without a tab, find gives npos and the whole text is returned.
std::wstring Label(const std::wstring& text) { return text.substr(0, text.find(L'\t')); }

TEST_CASE("menu items are ordered by their keys, and their accelerators are read off their texts") {
    TestHost host;
    host.ShowBoxes();
    std::vector<std::wstring> bar, file, help;
    std::vector<ACCEL> entries;
    bool tabs = false, checked = false, taller = false;
    std::wstring shown;
    const auto look = [&](HWND dialog) {
        const HMENU menu = GetMenu(dialog);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) bar.push_back(MenuText(menu, i));
        // The positions follow from the ordering keys: file has 1 and help 2.
        const HMENU fileMenu = GetSubMenu(menu, 0), helpMenu = GetSubMenu(menu, 1);
        for (int i = 0; i < GetMenuItemCount(fileMenu); ++i) file.push_back(Label(MenuText(fileMenu, i)));
        for (int i = 0; i < GetMenuItemCount(helpMenu); ++i) help.push_back(MenuText(helpMenu, i));
        // At this point position 0 is open, which names a key, and position 2 is path, which names
        // none.
        tabs = MenuText(fileMenu, 0).find(L'\t') != std::wstring::npos &&
               MenuText(fileMenu, 2).find(L'\t') == std::wstring::npos;
        checked = (GetMenuState(helpMenu, 0, MF_BYPOSITION) & MF_CHECKED) != 0;
        DialogRecord& record = *DialogRecordOf(dialog);
        // Only the first acceleratorCount entries of the array are in use.
        entries.assign(record.accelerators.begin(), record.accelerators.begin() + record.acceleratorCount);
        // The window grew by the bar: the client area keeps its height under it.
        RECT client{};
        GetClientRect(dialog, &client);
        taller = client.bottom == record.height - 2 * GetSystemMetrics(SM_CYFIXEDFRAME);

        // Shown again through a live style change, the hidden item goes where its key puts it: first.
        const int hidden = FindControlByName(record, "hidden");
        // The style in the record is changed first, because UpdateMenuItem is told only which item
        // to bring up to date.
        record[hidden].style &= ~kCsInvisible;
        UpdateMenuItem(record, dialog, hidden);
        shown = MenuText(fileMenu, 0);
        // Events are asked for through the procedure's options.
        record.eventEnabled[static_cast<int>(DialogEvent::MenuItemSelect)] = 1;
        PostKey(dialog, VK_F3);
    };
    // F3 selects open, the procedure echoes its name and returns 3, and the script echoes that as
    // the result of Dialog.
    CHECK(RunWithSteps(host, kMenus + "Echo(Dialog('M'))\n", {look}) == "open|3");
    CHECK(bar == std::vector<std::wstring>{L"&File", L"&Help"});
    // The hidden item is left out. Open comes first by its key, and save and path, which share key
    // 2, keep the order of their definition. The doubled backslash in the script is one literal
    // backslash in the text, while a single one starts an accelerator.
    CHECK(file == std::vector<std::wstring>{L"&Open", L"Save", L"Path\\Name"});
    CHECK(help == std::vector<std::wstring>{L"About"});
    CHECK(tabs);
    CHECK(checked);
    CHECK(taller);
    CHECK(shown == L"Hidden");
    // Only save and open name a key. The check must stop the test here, as the lines below index
    // both entries.
    REQUIRE(entries.size() == 2);
    // In tab order: save (index 1 among the items' own) before open.
    CHECK(entries[0].fVirt == (FVIRTKEY | FCONTROL | FSHIFT));
    CHECK(entries[0].key == VK_F2);
    CHECK(entries[1].fVirt == FVIRTKEY);
    CHECK(entries[1].key == VK_F3);
    // Each entry carries its own item's command; a shared one would make two keys choose the same
    // item.
    CHECK(entries[0].cmd != entries[1].cmd);
    // Once the script has ended, no dialog window may be left behind.
    CHECK(WindowsOfClass(kScriptDialogClass).empty());
}

TEST_CASE("a new title rebuilds the accelerators, and a menu command names its item") {
    TestHost host;
    host.ShowBoxes();
    int before = 0, after = 0;
    const auto retitle = [&](HWND dialog) {
        DialogRecord& record = *DialogRecordOf(dialog);
        before = record.acceleratorCount;
        const int open = FindControlByName(record, "open");
        // Its key moves from F3 to F4; a title without one takes the entry away.
        CHECK(RebuildAccelerators(record, dialog, open, L"Open again\\{F4}"));
        CHECK(Label(MenuText(GetSubMenu(GetMenu(dialog), 0), 0)) == L"Open again");
        const int save = FindControlByName(record, "save");
        CHECK(RebuildAccelerators(record, dialog, save, L"Save"));
        // Read after both changes: open still has one entry and save has lost its own, so the
        // count goes from 2 to 1.
        after = record.acceleratorCount;
        record.eventEnabled[static_cast<int>(DialogEvent::MenuItemSelect)] = 1;
        PostKey(dialog, VK_F3);  // no longer anything
        PostKey(dialog, VK_F4);
    };
    CHECK(RunWithSteps(host, kMenus + "Echo(Dialog('M'))\n", {retitle}) == "open|3");
    CHECK(before == 2);
    CHECK(after == 1);

    // Opening a popup names the item that owns it; a command from the menu names the item chosen.
    const auto choose = [](HWND dialog) {
        DialogRecord& record = *DialogRecordOf(dialog);
        record.eventEnabled[static_cast<int>(DialogEvent::MenuInit)] = 1;
        // The low word of the last argument is the popup's position and the high word says whether
        // it is the window menu. Position 1 with a high word of 0 is the help menu.
        SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(GetMenu(dialog), 1)), 1);
        // The same message for the window menu, marked by a high word of 1, must raise no event:
        // the expected output holds a single init.
        SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSystemMenu(dialog, FALSE)),
                     MAKELPARAM(0, 1));
        record.eventEnabled[static_cast<int>(DialogEvent::MenuItemSelect)] = 1;
        // An item's command is its index in the record plus kMenuIdBase. A high word of 0 marks a
        // command from a menu rather than from an accelerator. It is posted, so it is handled
        // after this step has returned.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(FindControlByName(record, "about") + kMenuIdBase, 0), 0);
    };
    CHECK(RunWithSteps(host, kMenus + "Echo(Dialog('M'))\n", {choose}) == "init help|about|3");
}

TEST_CASE("a context menu belongs to the control that an item names, else to the dialog") {
    TestHost host;
    host.ShowBoxes();
    // These lines run after those of kMenus, so the last MNumControls, 12, is the one Dialog sees.
    // Item copy names label as its parent and goes into that control's menu; general has DEFAULT
    // there and goes into the dialog's.
    const std::string script = kMenus + R"(
MNumControls = 11
M010 = `8,8,60,12,STATICTEXT,label,DEFAULT,"Label",DEFAULT,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M011 = `1,2,3,4,MENUITEM,copy,label,"Copy",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
M012 = `1,2,3,4,MENUITEM,general,DEFAULT,"General",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
MNumControls = 12
Echo(Dialog('M'))
)";
    std::wstring labelMenu, dialogMenu, okMenu;
    bool notify = false;
    const auto look = [&](HWND dialog) {
        DialogRecord& record = *DialogRecordOf(dialog);
        const int label = FindControlByName(record, "label");
        labelMenu = MenuText(record[label].menu, 0);
        dialogMenu = MenuText(record.contextMenu, 0);
        // Without SS_NOTIFY a static control lets the mouse through to its parent, so a right
        // click on the label would not reach the label. The script asks for no style here, so the
        // dialog has to add it.
        notify = (GetWindowLongW(record[label].window, GWL_STYLE) & SS_NOTIFY) != 0;
        CHECK(ControlHasContextMenu(record, record[label]));
        CHECK_FALSE(ControlHasContextMenu(record, record[FindControlByName(record, "ok")]));
        // Children are listed in the order they are defined, hidden ones included, and not in the
        // order the menu shows them.
        CHECK(ListMenuChildren(record, record[FindControlByName(record, "file")]) == "save\topen\tpath\thidden");
        // Closes the dialog by its window menu command, so no item is chosen and the script's
        // output is not checked.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    RunWithSteps(host, script, {look});
    CHECK(labelMenu == L"Copy");
    CHECK(dialogMenu == L"General");
    CHECK(notify);
}

}  // namespace

TEST_CASE(
    "a dialog procedure retitles, restyles and lists menu items, and colours, disables and points at its dialog") {
    TestHost host;
    host.ShowBoxes();
    // The procedure handles two selections. The first makes all the changes, echoes each answer
    // and sets again; the second echoes its item and returns 3 to end the dialog. It asks for
    // selection events itself at @deinit, so the steps need not touch the record's event flags.
    const std::string script = R"(
#DefineSubroutine Live(handle, event, control, zero, information)
   if event == @deinit then DialogProcOptions(handle, @demiselect, 1)
   if event != @demiselect then return @retdefault
   if again then
      Echo(control)
      return 3
   endif
   again = 1
   Echo(DialogControlSet(handle, "open", @dctitle, "Reopen\{F4}"))
   Echo(DialogControlState(handle, "about", @dcsremstyle, @csmenucheck))
   Echo(DialogControlState(handle, "about", @dcsaddstyle, @csdisabled))
   Echo(DialogControlState(handle, "hidden", @dcsremstyle, @csinvisible))
   ; a separator or a column break is not changed while the dialog runs
   Echo(DialogControlState(handle, "save", @dcsaddstyle, @csmenusep | @csmenubreak))
   Echo(StrReplace(DialogControlGet(handle, "file", @dcmenunames), @tab, ","))
   Echo(StrReplace(DialogControlGet(handle, "bar", @dcmenunames), @tab, ","))
   Echo(DialogProcOptions(handle, @dpobkground, "0|0|255"))
   Echo(DialogControlState(handle, "ok", @dcsmouseover, ""))
   ; the dialog stays disabled only while the procedure runs
   Echo(DialogProcOptions(handle, @dpodisable, 1))
   Echo(DialogProcOptions(handle, @dpodisable, -1))
   return @retdefault
#EndSubroutine
again = 0
)";
    std::string menu = kMenus;
    // Swaps in the other procedure. The 21 is the length of the searched text, so both must change
    // together if the line in kMenus does.
    menu.replace(menu.find("MProcedure = `Chosen`"), 21, "MProcedure = `Live`");
    std::wstring open, about, first, save;
    UINT aboutState = 0, saveType = 0;
    bool pointed = false, centred = false;
    COLORREF paper = 0;
    // The first step only presses F3. The second step looks at the dialog after the procedure has
    // made its changes.
    const auto press = [](HWND dialog) { PostKey(dialog, VK_F3); };
    const auto look = [&](HWND dialog) {
        const HMENU fileMenu = GetSubMenu(GetMenu(dialog), 0), helpMenu = GetSubMenu(GetMenu(dialog), 1);
        first = Label(MenuText(fileMenu, 0));
        // With the hidden item back at position 0, open has moved to 1 and save to 2.
        open = MenuText(fileMenu, 1);
        aboutState = GetMenuState(helpMenu, 0, MF_BYPOSITION);
        MENUITEMINFOW info{.cbSize = sizeof info, .fMask = MIIM_FTYPE};
        GetMenuItemInfoW(fileMenu, 2, TRUE, &info);
        saveType = info.fType;
        RECT button{}, frame{};
        DialogRecord& record = *DialogRecordOf(dialog);
        GetWindowRect(record[FindControlByName(record, "ok")].window, &button);
        POINT cursor{};
        // The @dcsmouseover call should have left the cursor somewhere on the OK button.
        pointed = GetCursorPos(&cursor) && PtInRect(&button, cursor);
        GetWindowRect(dialog, &frame);
        const int free = GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left);
        // Allows one horizontal dialog unit of difference, a quarter of the base width: 2 pixels
        // when the base is 8.
        centred = std::abs(frame.left - free / 2) <= LOWORD(GetDialogBaseUnits()) / 4;
        const HDC dc = GetDC(dialog);
        // A point near the corner of the client area, clear of the OK button, shows the background
        // colour.
        paper = GetPixel(dc, 2, 2);
        ReleaseDC(dialog, dc);
        // F4 is the key that came with the new title, so the dialog ends only if the accelerators
        // were rebuilt.
        PostKey(dialog, VK_F4);
    };
    const std::string output = RunWithSteps(host, script + menu + "Echo(Dialog('M'))\n", {press, look});
    // The four 1s are the new title and the three accepted style changes, and the 0 is the refused
    // separator. After the two lists come DEFAULT for the background, 1 for the mouse, 0 and 1 for
    // disabling and enabling, then the second selection and the dialog's result.
    CHECK(output == "1|1|1|1|0|save,open,path,hidden|file,help|DEFAULT|1|0|1|open|3");
    // The new title carries its new key's name; the hidden item is back in front, where its key puts it.
    CHECK(Label(open) == L"Reopen");
    CHECK(open.find(L'\t') != std::wstring::npos);
    CHECK(first == L"Hidden");
    CHECK(!(aboutState & MF_CHECKED));
    CHECK((aboutState & MF_GRAYED));
    // The refused change must also leave the menu itself untouched, not merely answer 0.
    CHECK(!(saveType & (MFT_SEPARATOR | MFT_MENUBARBREAK)));
    CHECK(pointed);
    CHECK(centred);
    CHECK(paper == RGB(0, 0, 255));
    CHECK(WindowsOfClass(kScriptDialogClass).empty());
}

}  // namespace tav::test
