// Controls that the dialog paints itself, read back pixel by pixel, and the small operations on its controls.
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/system_info.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// Adds a little-endian field of `size` bytes.
void Put(std::string& bytes, uint32_t value, int size) {
    // Lowest byte first: 0x07E0 with a size of 4 adds E0 07 00 00. The shift binds tighter than
    // the mask, so the expression reads as (value >> 8 * i) & 0xFF. `size` may be 4 at most,
    // because shifting a 32-bit value by 32 bits is undefined.
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// An 8 x 8 picture file of one pixel repeated, with `masks` between the header and the pixels.
void WritePicture(const char* name, uint32_t bits, uint32_t compression, const std::string& masks,
                  const std::string& pixel) {
    // Bitmap rows are padded to a multiple of four bytes. Eight pixels take 24 bytes at three
    // bytes each and 16 at two bytes each, so no padding is written here. Another width or pixel
    // size may need it.
    const auto pixels = static_cast<uint32_t>(64 * pixel.size());
    // The pixels start after the 14-byte file header, the 40-byte info header and the masks: at 54
    // without masks, at 66 with three of four bytes. The whole file is then 54 + 192 = 246 or 66 +
    // 128 = 194 bytes.
    const auto offset = static_cast<uint32_t>(14 + 40 + masks.size());
    std::string bytes = "BM";
    Put(bytes, offset + pixels, 4);
    Put(bytes, 0, 4);
    Put(bytes, offset, 4);
    // The info header: its size, width, height, planes, bits, compression, pixel bytes, resolution and colours.
    const std::pair<uint32_t, int> header[] = {{40, 4},     {8, 4},    {8, 4},    {1, 2}, {bits, 2}, {compression, 4},
                                               {pixels, 4}, {2835, 4}, {2835, 4}, {0, 4}, {0, 4}};
    for (const auto& [value, size] : header) Put(bytes, value, size);
    bytes += masks;
    for (int i = 0; i < 64; ++i) bytes += pixel;
    WriteTestFile(name, bytes);
}

// An 8 x 8 picture of one colour, 24 bits a pixel.
void WriteBitmap(const char* name, COLORREF color) {
    // A 24-bit bitmap stores blue first and red last, so pure red becomes the bytes 00 00 FF.
    const std::string pixel{static_cast<char>(GetBValue(color)), static_cast<char>(GetGValue(color)),
                            static_cast<char>(GetRValue(color))};
    WritePicture(name, 24, BI_RGB, "", pixel);
}

// The same in 16 bits a pixel, 5-6-5, with its colour masks after the header.
void WriteBitfieldsBitmap(const char* name, uint16_t pixel) {
    std::string masks, bytes;
    // BI_BITFIELDS expects the masks in the order red, green, blue, four bytes each. With these a
    // pixel of 0x001F is full blue.
    for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) Put(masks, mask, 4);
    Put(bytes, pixel, 2);
    WritePicture(name, 16, BI_BITFIELDS, masks, bytes);
}

// Paints the window and its children before the read, since RDW_UPDATENOW does not wait for the
// message loop. The point is in client coordinates. GetPixel answers CLR_INVALID for a point
// outside the clipping region, which equals none of the expected colours.
COLORREF PixelOf(HWND window, int x, int y) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

// The tests reach these controls by window id, counted from 100 in the order of the lines: P001 is
// 100 and P005 is 104. P002 and P003 name red.bmp, so each test that runs this script writes that
// file first.
const std::string kPainted = R"(
PFormat = `TMDLGEDT,6.2`
PCaption = `Painted`
PWidth = 200
PHeight = 100
PNumControls = 5
P001 = `8,8,40,16,PUSHBUTTON,cancel,DEFAULT,"Cancel",0,1,DEFAULT,DEFAULT,DEFAULT,0|0|255`
P002 = `56,8,40,16,PICTUREBUTTON,pic,DEFAULT,"Pic",5,2,DEFAULT,DEFAULT,DEFAULT,red.bmp`
P003 = `104,8,32,16,PICTURE,img,DEFAULT,"",DEFAULT,3,DEFAULT,DEFAULT,DEFAULT,red.bmp`
P004 = `8,40,60,12,EDITBOX,ed,text,"",DEFAULT,4,@cscurleft | @cscurright,DEFAULT,DEFAULT,DEFAULT`
P005 = `8,60,60,40,DROPLISTBOX,dl,items,"",DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
text = "some text"
items = "a" : @tab : "b"
)";

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

TEST_CASE("push and picture buttons paint their faces, and keep their text in the record") {
    TestHost host;
    host.ShowBoxes();
    WriteBitmap("red.bmp", kRed);
    COLORREF face = 0, pressed = 0, picture = 0, inverted = 0, image = 0;
    std::wstring cut;
    LRESULT copied = 0, length = 0, identified = 0;
    // Runs while the dialog is open and only gathers most of its results in the outer variables,
    // which are checked after the script has ended and the windows are gone.
    const auto look = [&](HWND dialog) {
        const HWND cancel = GetDlgItem(dialog, 100), pic = GetDlgItem(dialog, 101), img = GetDlgItem(dialog, 102);
        face = PixelOf(cancel, 5, 5);
        // BM_SETSTATE only changes the button's pushed look. It sends no click, so the dialog
        // stays open for the rest of the step.
        SendMessageW(cancel, BM_SETSTATE, TRUE, 0);
        pressed = PixelOf(cancel, 5, 5);
        SendMessageW(cancel, BM_SETSTATE, FALSE, 0);
        picture = PixelOf(pic, 8, 8);
        // A disabled picture button shows its picture with inverted colours: red 255|0|0 turns
        // into 0|255|255, the value checked below.
        EnableWindow(pic, FALSE);
        inverted = PixelOf(pic, 8, 8);
        image = PixelOf(img, 4, 4);
        // Room for three characters and the terminator. WM_GETTEXT must therefore cut "Cancel" to
        // "Can" and return 3, while WM_GETTEXTLENGTH still tells the full 6. The initial "xyz"
        // shows whether anything was copied.
        wchar_t buffer[4] = L"xyz";
        copied = SendMessageW(cancel, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer));
        cut = buffer;
        length = SendMessageW(cancel, WM_GETTEXTLENGTH, 0, 0);
        identified = SendMessageW(cancel, DLGM_IDENTIFY, 0, 0);
        SetWindowTextW(cancel, L"Stop");
        // The new text has to arrive in the control's record as well, not just in the window.
        CHECK(DialogRecordOf(dialog)->controls[0]->text == L"Stop");
        // Posted, not sent, so that this step returns before the dialog handles the click. The
        // script then goes on at the label `cancel` and never reaches `exit`, which gives the
        // output "cancelled".
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    };
    CHECK(RunWithSteps(host, kPainted + "Dialog('P')\nexit\n:cancel\nEcho('cancelled')\n", {look}) == "cancelled");
    CHECK(face == kBlue);
    CHECK(pressed == kBlue);
    CHECK(picture == kRed);
    CHECK(inverted == RGB(0, 255, 255));
    CHECK(image == kRed);
    CHECK(copied == 3);
    CHECK(cut == L"Can");
    CHECK(length == 6);
    CHECK(identified == DLGM_IDENTIFY);
}

// Wine's DrawDib draws no picture with colour masks at all; a stand-in takes what it would be handed.
std::vector<BYTE> g_drawnHeader;

BOOL VFWAPI KeepDrawnHeader(HDRAWDIB, HDC, int, int, int, int, LPBITMAPINFOHEADER header, LPVOID, int, int, int, int,
                            UINT) {
    const auto* bytes = reinterpret_cast<const BYTE*>(header);
    // Copies the header and the three DWORDs straight behind it, 40 + 12 = 52 bytes, because the
    // test looks at them only after the call has returned. The caller must have placed the masks
    // there, or this reads past its block.
    g_drawnHeader.assign(bytes, bytes + header->biSize + 3 * sizeof(DWORD));
    return TRUE;
}

TEST_CASE("a picture with colour masks hands them to DrawDib") {
    TestHost host;
    WriteBitfieldsBitmap("masked.bmp", 0x001F);
    Context& ctx = host.context();
    const GdiObject<HBITMAP> picture = LoadDialogPicture(ctx, "masked.bmp");
    REQUIRE(picture);
    DIBSECTION section{};
    REQUIRE(GetObjectW(picture.get(), sizeof section, &section) == sizeof section);
    // The check of the masks means something only if loading kept the picture in its bit-field
    // form instead of converting it.
    REQUIRE(section.dsBmih.biCompression == BI_BITFIELDS);

    const auto draw = std::exchange(ctx.system->drawDibDraw, KeepDrawnHeader);
    GdiObject<HPALETTE> palette;
    HDRAWDIB drawDib = nullptr;
    const HDC dc = GetDC(nullptr);
    const RECT area{0, 0, 8, 8};
    CHECK(DrawDibPicture(ctx, dc, &area, picture.get(), palette, drawDib));
    ReleaseDC(nullptr, dc);
    ctx.system->drawDibDraw = draw;
    // The handle starts as null and is passed to the drawing call to be filled in. What was opened
    // there belongs to the test, which closes it through the same function table.
    if (drawDib) ctx.system->drawDibClose(drawDib);
    REQUIRE(g_drawnHeader.size() == sizeof(BITMAPINFOHEADER) + sizeof section.dsBitfields);
    CHECK(memcmp(g_drawnHeader.data() + sizeof(BITMAPINFOHEADER), section.dsBitfields, sizeof section.dsBitfields) ==
          0);
}

TEST_CASE("the background is a colour, a picture or the default, and a bad colour keeps the old one") {
    TestHost host;
    host.ShowBoxes();
    WriteBitmap("red.bmp", kRed);
    std::vector<COLORREF> seen;
    Error bad = Error::None;
    std::string kept;
    const auto look = [&](HWND dialog) {
        DialogRecord& record = *DialogRecordOf(dialog);
        const int x = 420, y = 20;  // right of every control
        // The blanks around the colour are accepted but not kept: the record's text is later
        // compared with "0|255|0".
        CHECK(SetDialogBackground(record, " 0|255|0 ", dialog));
        seen.push_back(PixelOf(dialog, x, y));
        CHECK_FALSE(SetDialogBackground(record, "1|2", dialog));
        bad = record.ctx.error.number;
        // The refused colour leaves its error in the context. It is read first and then cleared,
        // so that the later calls and the script do not find it still set.
        record.ctx.ClearError();
        seen.push_back(PixelOf(dialog, x, y));
        kept = record.backText;
        CHECK(SetDialogBackground(record, "red.bmp", dialog));
        seen.push_back(PixelOf(dialog, x, y));
        // The word is taken in lower case and stored in upper case, and the picture set just
        // before is let go.
        CHECK(SetDialogBackground(record, "default", dialog));
        seen.push_back(PixelOf(dialog, x, y));
        CHECK(record.backText == "DEFAULT");
        CHECK_FALSE(record.backPicture);
        CHECK_FALSE(SetDialogBackground(record, "nosuch.bmp", dialog));
        record.ctx.ClearError();
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    RunWithSteps(host, kPainted + "Dialog('P')\n", {look});
    // Four colours are indexed below, so the count must hold first. It also fails if the step
    // never ran.
    REQUIRE(seen.size() == 4);
    CHECK(seen[0] == kGreen);
    CHECK(bad == Error::DialogBadColor);
    CHECK(seen[1] == kGreen);
    CHECK(kept == "0|255|0");
    CHECK(seen[2] == kRed);
    CHECK(seen[3] == GetSysColor(COLOR_BTNFACE));
}

TEST_CASE("controls are found from their windows, and an edit with both caret styles starts at the left") {
    TestHost host;
    host.ShowBoxes();
    WriteBitmap("red.bmp", kRed);
    // Neither 99 can be left over unnoticed. The text "some text" has nine characters, so a caret
    // at the right end would give 9 and one at the left gives 0.
    DWORD start = 99, end = 99;
    int edit = 0, inner = 0, other = 0;
    RECT dropped{}, closed{};
    const auto look = [&](HWND dialog) {
        DialogRecord& record = *DialogRecordOf(dialog);
        const HWND box = GetDlgItem(dialog, 103);
        SetFocus(box);
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        edit = ControlIdFromWindow(record, dialog, box);
        COMBOBOXINFO parts{.cbSize = sizeof parts};
        GetComboBoxInfo(GetDlgItem(dialog, 104), &parts);
        // The edit inside the combo box is a window of its own without an entry in the record. It
        // must still lead to the control that holds it, 104.
        inner = ControlIdFromWindow(record, dialog, parts.hwndItem);
        // A window that belongs to no control gives the id after the last one: five controls from
        // 100 on make 105.
        other = ControlIdFromWindow(record, dialog, GetDesktopWindow());
        // Index 4 is the fifth control, the drop list. Its rectangle here includes the opened
        // list, so it is higher than the closed window measured next.
        ControlRectInDialog(dialog, record[4], dropped);
        GetWindowRect(GetDlgItem(dialog, 104), &closed);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    RunWithSteps(host, kPainted + "Dialog('P')\n", {look});
    CHECK(start == 0);
    CHECK(end == 0);
    CHECK(edit == 103);
    CHECK(inner == 104);
    CHECK(other == 105);
    CHECK(dropped.bottom - dropped.top > closed.bottom - closed.top);
}

TEST_CASE("texts and buttons without a colour of their own show the dialog's background, a drop list's edit its own") {
    TestHost host;
    host.ShowBoxes();
    std::vector<COLORREF> seen;
    COLORREF editColor = 0;
    const auto look = [&](HWND dialog) {
        CHECK(SetDialogBackground(*DialogRecordOf(dialog), "0|255|0", dialog));
        // Right of each short text, inside the control.
        for (int id = 100; id <= 103; ++id) seen.push_back(PixelOf(GetDlgItem(dialog, id), 70, 4));
        COMBOBOXINFO parts{.cbSize = sizeof parts};
        GetComboBoxInfo(GetDlgItem(dialog, 104), &parts);
        // The drop list has its own colour, 0|0|255, in its last field. The edit inside it has to
        // show that blue and not the dialog's green.
        editColor = PixelOf(parts.hwndItem, 4, 4);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    RunWithSteps(host, R"(
TFormat = `TMDLGEDT,6.2`
TCaption = `Transparent`
TWidth = 200
THeight = 100
TNumControls = 5
T001 = `8,8,80,12,STATICTEXT,label,DEFAULT,"a",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
T002 = `8,24,80,12,VARYTEXT,vary,shown,"b",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
T003 = `8,40,80,12,RADIOBUTTON,radio,choice,"c",1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
T004 = `8,56,80,12,CHECKBOX,check,ticks,"d",1,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
T005 = `100,8,80,40,DROPLISTBOX,drop,items,DEFAULT,DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,0|0|255`
Dialog('T')
)",
                 {look});
    REQUIRE(seen.size() == 4);
    for (const COLORREF color : seen) CHECK(color == kGreen);
    CHECK(editColor == kBlue);
}

TEST_CASE("a pressed picture button moves its face one pixel, unless it is flat") {
    TestHost host;
    host.ShowBoxes();
    WriteBitmap("red.bmp", kRed);
    std::vector<COLORREF> seen;
    const auto look = [&](HWND dialog) {
        const int edge = GetSystemMetrics(SM_CXEDGE);
        // Three colours for each button, so entries 0 to 2 belong to the normal button and 3 to 5
        // to the flat one: the corner at rest, the corner while pressed, and the pixel diagonally
        // inside it while pressed.
        for (const int id : {101, 102}) {
            const HWND button = GetDlgItem(dialog, id);
            seen.push_back(PixelOf(button, edge, edge));
            SendMessageW(button, BM_SETSTATE, TRUE, 0);
            seen.push_back(PixelOf(button, edge, edge));
            seen.push_back(PixelOf(button, edge + 1, edge + 1));
            SendMessageW(button, BM_SETSTATE, FALSE, 0);
        }
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    // The edit takes the focus, so that neither button is drawn as the default one.
    RunWithSteps(host, R"(
FFormat = `TMDLGEDT,6.2`
FCaption = `Pressed`
FWidth = 200
FHeight = 100
FNumControls = 3
F001 = `8,8,80,12,EDITBOX,ed,text,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F002 = `8,24,40,32,PICTUREBUTTON,normal,DEFAULT,"",5,2,DEFAULT,DEFAULT,DEFAULT,red.bmp`
F003 = `56,24,40,32,PICTUREBUTTON,flat,DEFAULT,"",6,3,@csflat,DEFAULT,DEFAULT,red.bmp`
Dialog('F')
)",
                 {look});
    REQUIRE(seen.size() == 6);
    CHECK(seen[0] == kRed);
    // The pressed face has moved right and down by one, which uncovers its old corner. The pixel
    // at edge + 1 is now the first of the picture, so it is still red.
    CHECK(seen[1] != kRed);
    CHECK(seen[2] == kRed);
    CHECK(seen[3] == kRed);
    CHECK(seen[4] == kRed);
    CHECK(seen[5] == kRed);
}

TEST_CASE("a picture button's shield sits at the face's left edge, an eighth down, three quarters high") {
    TestHost host;
    host.ShowBoxes();
    WriteBitmap("red.bmp", kRed);
    RECT face{};
    int size = 0, outside = 0, inside = 0;
    const auto look = [&](HWND dialog) {
        const HWND button = GetDlgItem(dialog, 101);
        // The colour is thrown away. The call is there for its repaint, so that the loop below
        // reads finished pixels.
        PixelOf(button, 0, 0);
        GetClientRect(button, &face);
        InflateRect(&face, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        // With a face 48 pixels high the shield starts 6 pixels down and is 36 high, which leaves
        // 6 free below it.
        const int height = face.bottom - face.top, top = face.top + height / 8;
        size = height * 3 / 4;
        const HDC dc = GetDC(button);
        for (int y = face.top; y < face.bottom; ++y) {
            for (int x = face.left; x < face.left + size; ++x) {
                const bool red = GetPixel(dc, x, y) == kRed;
                if (y >= top && y < top + size) {
                    // The picture is red all over, so any other colour comes from the shield. Its
                    // icon need not fill the square, hence at least one such pixel inside is
                    // enough, but none may lie above or below.
                    inside += !red;
                } else {
                    outside += !red;
                }
            }
        }
        ReleaseDC(button, dc);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    RunWithSteps(host, R"(
SFormat = `TMDLGEDT,6.2`
SCaption = `Shield`
SWidth = 200
SHeight = 100
SNumControls = 2
S001 = `8,8,80,12,EDITBOX,ed,text,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
S002 = `8,24,40,32,PICTUREBUTTON,pic,DEFAULT,"",5,2,@csshield,DEFAULT,DEFAULT,red.bmp`
Dialog('S')
)",
                 {look});
    CHECK(size > 16);
    CHECK(inside > 0);
    CHECK(outside == 0);
}

}  // namespace
}  // namespace tav::test
