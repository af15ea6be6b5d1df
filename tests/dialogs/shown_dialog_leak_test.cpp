// A dialog with controls of every kind, fonts, colours, pictures, menus and accelerators, shown and painted 200 times
// in one context: the windows, GDI objects and strings that it leaves behind stay as many as after the first dialog.
#include "tests/support/test_host.h"

#include <commctrl.h>

#include <vector>

namespace tav::test {
namespace {

constexpr char kScript[] = R"(
#DefineFunction CloseSoon(handle, event, control, zero, information)
   if event == @deinit
      DialogControlSet(handle, "rows", @dcitemcolor, "1 1 255|0|0 0|0|255")
      DialogProcOptions(handle, @detimer, 1)
   endif
   if event == @detimer then return 1
   return @retdefault
#EndFunction
DFormat = `TMDLGEDT,6.2`
DWidth = 300
DHeight = 200
DProcedure = `CloseSoon`
DFont = `Arial|8192|40|0`
DBackground = `DEFAULT,leak.bmp`
DNumControls = 26
D001 = `0,0,0,0,MENUBAR,bar`
D002 = `0,0,0,0,MENUITEM,file,bar,"&File",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D003 = `0,0,0,0,MENUITEM,open,file,"&Open\^O",DEFAULT,1,@csmenucheck,DEFAULT,DEFAULT,DEFAULT`
D004 = `0,0,0,0,MENUITEM,more,file,"&More",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D005 = `0,0,0,0,MENUITEM,deep,more,"&Deep\{F3}",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D006 = `0,0,0,0,MENUITEM,popup,DEFAULT,"&Context",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D007 = `0,0,0,0,MENUITEM,labelmenu,label,"&Label item",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D008 = `4,4,80,10,STATICTEXT,label,DEFAULT,"Label",DEFAULT,1,DEFAULT,"Arial|9000|140|0","255|0|0","0|255|0"`
D009 = `88,4,80,12,EDITBOX,edit,edit,"",DEFAULT,2,DEFAULT,"Courier New|8192|70|0","0|0|255","255|255|0"`
D010 = `4,20,80,10,RADIOBUTTON,r1,radio,"One",1,3,DEFAULT,DEFAULT,"H00FF00",DEFAULT`
D011 = `4,32,80,10,CHECKBOX,c1,check,"Check",1,4,DEFAULT,DEFAULT,DEFAULT,"H0000FF"`
D012 = `88,20,80,10,VARYTEXT,vary,vary,"",DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D013 = `4,46,80,40,ITEMBOX,items,items,"",DEFAULT,6,DEFAULT,DEFAULT,"255|0|255",DEFAULT`
D014 = `88,46,80,60,DROPLISTBOX,drop,choices,"b",DEFAULT,7,DEFAULT,DEFAULT,"0|128|0","200|200|255"`
D015 = `88,64,80,24,MULTILINEBOX,multi,multi,"",DEFAULT,8,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D016 = `4,90,40,12,SPINNER,spin,spin,"3",DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,"255|200|200"`
D017 = `48,90,120,12,DATETIME,when,when,DEFAULT,DEFAULT,10,DEFAULT,"Arial|8192|70|0","255|0|0","0|255|0"`
D018 = `4,106,164,40,REPORTVIEW,rows,rows,DEFAULT,DEFAULT,11,@csfirstheader|@csgrid,DEFAULT,"0|0|128","255|255|200"`
D019 = `4,150,30,30,PICTURE,picture,DEFAULT,"Picture",DEFAULT,12,DEFAULT,DEFAULT,DEFAULT,"leak.bmp"`
D020 = `40,150,30,30,PICTUREBUTTON,pb,DEFAULT,"Picture button",2,13,@csflat,DEFAULT,DEFAULT,"leak.bmp"`
D021 = `172,4,120,80,GROUPBOX,group,DEFAULT,"Group",DEFAULT,14,DEFAULT,"Arial|8192|70|0","0|0|255",DEFAULT`
D022 = `176,16,110,60,FILELISTBOX,files,files,DEFAULT,DEFAULT,15,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D023 = `172,88,120,80,CALENDAR,day,day,DEFAULT,DEFAULT,16,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D024 = `80,150,40,14,PUSHBUTTON,shield,DEFAULT,"Shield",3,17,@csshield,"Arial|8192|70|0","255|0|0","0|0|255"`
D025 = `172,180,56,14,PUSHBUTTON,ok,DEFAULT,"",1,18,@csdefbutton,DEFAULT,DEFAULT,DEFAULT`
D026 = `236,180,56,14,PUSHBUTTON,cancel,DEFAULT,"",0,19,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
radio = 1
check = 1
items = "one" : @tab : "two"
choices = "a" : @tab : "b"
spin = "1|10"
when = "2026:01:02:03:04:05"
day = "2026:01:02"
IntControl(4, 0, 0, 0, 0)
for pass = 1 to 200
   edit = "text"
   multi = "more text"
   vary = "varying"
   files = ""
   rows = ArrDimension(3, 2)
   rows[0, 0] = "Name"
   rows[0, 1] = "Size"
   rows[1, 0] = "a"
   rows[1, 1] = "1"
   rows[2, 0] = "b"
   rows[2, 1] = "2"
   if Dialog("D") != 1 then break
   Sample()
next
Echo(pass)
)";

// A 16 x 16 bitmap of one colour, 24 bits a pixel.
void WriteBitmap(const char* name) {
    std::string bytes(54 + 16 * 16 * 3, '\0');
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put(2, bytes.size(), 4), put(10, 54, 4), put(14, 40, 4), put(18, 16, 4), put(22, 16, 4), put(26, 1, 2);
    put(28, 24, 2);
    for (size_t at = 54; at < bytes.size(); at += 3) put(at, 0x3080C0, 3);
    WriteTestFile(name, bytes);
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

BOOL CALLBACK CountWithDescendants(HWND window, LPARAM count) {
    CountWindow(window, count);
    EnumChildWindows(window, CountWindow, count);
    return TRUE;
}

// The windows of this thread, with all their descendants.
size_t ThreadWindows() {
    size_t count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWithDescendants, reinterpret_cast<LPARAM>(&count));
    return count;
}

// The GDI objects of the process. Wine answers GetGuiResources with 0, but it takes a handle whose high word is 0 for
// the live object of that table slot, so every slot can be asked for its object.
size_t GdiObjects() {
    if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return count;
    size_t count = 0;
    for (uintptr_t slot = 1; slot <= 0xFFFF; ++slot) count += GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0;
    return count;
}

// Wine's month calendar makes a bold copy of every font it is given and frees only the last: what a bare calendar,
// with no code of ours, leaves for one font. Windows' own calendar leaves nothing.
size_t CalendarFontLeak() {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    const size_t before = GdiObjects();
    const HWND calendar =
        CreateWindowExW(0, MONTHCAL_CLASSW, nullptr, WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    SendMessageW(calendar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    DestroyWindow(calendar);
    return GdiObjects() - before;
}

struct Sample {
    size_t windows;
    size_t gdiObjects;
    uint32_t strings;
};

TEST_CASE("the GDI count sees an object made and deleted") {
    const size_t before = GdiObjects();
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    CHECK(GdiObjects() == before + 2);
    DeleteObject(brush);
    DeleteObject(font);
    CHECK(GdiObjects() == before);
}

TEST_CASE("a dialog shown and closed 200 times leaves no window, GDI object or string behind") {
    WriteBitmap("leak.bmp");
    TestHost host;
    std::vector<Sample> samples;
    host.AddFunction("sample", 0, 0, 0, [&](const HostCall&) {
        samples.push_back({ThreadWindows(), GdiObjects(), host.context().heap.InUse().blocks});
        return 0;
    });
    const DWORD start = GetTickCount();
    CHECK(host.Output(kScript) == "201");
    REQUIRE(samples.size() == 200);
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    // Each dialog gives a font to its CALENDAR and to the calendar of its DATETIME.
    const size_t wineLeak = 199 * 2 * CalendarFontLeak();
    MESSAGE("after the first dialog: " << first.windows << " windows, " << first.gdiObjects << " GDI objects, "
                                       << first.strings << " strings; after 200: " << last.windows << ", "
                                       << last.gdiObjects << " (of which Wine's calendars " << wineLeak << "), "
                                       << last.strings << "; " << (GetTickCount() - start) << " ms");
    CHECK(last.windows == first.windows);
    CHECK(last.gdiObjects == first.gdiObjects + wineLeak);
    CHECK(last.strings == first.strings);
}

}  // namespace
}  // namespace tav::test
