// DLLServices as a host calls it between runs, and the export UncompressBuffer.
#include <zlib.h>

#include <set>

#include "base/paths.h"
#include "engine/array_block.h"
#include "engine/hash_map.h"
#include "engine/variables.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// An array of 2 x 3 whose cells hold "r,c", as the variable "grid".
void MakeGrid(Context& ctx) {
    ArrayRef grid = CreateMyArray(ctx, {2, 3});
    REQUIRE(grid);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            REQUIRE(SetText(ctx, grid->cells[row * 3 + column], std::to_string(row) + "," + std::to_string(column)));
        }
    }
    SetInt(ctx, grid->cells[5], 42);
    REQUIRE(SetVar(ctx, "grid", std::move(grid)));
}

TEST_CASE("a request never leaves an error, and the host can set the one that is pending") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    Context& ctx = host.context();
    char buffer[32] = "";

    CHECK(host.Service(kServiceSetError, nullptr, nullptr, 1234) == 1);
    CHECK(Number(ctx.error.number) == 1234);
    CHECK(host.Service(kServiceGetVariable, "undefined", buffer, sizeof buffer) == 0);
    CHECK(Number(ctx.error.number) == 1234);
    CHECK(host.Service(kServiceSetError, nullptr, nullptr, 0) == 1);
    CHECK(!ctx.Failed());

    CHECK(host.Service(kServiceSetVariable, "greeting", "hello there") == 1);
    CHECK(host.Service(kServiceGetVariable, "greeting", buffer, 6) == 1);
    CHECK(std::string(buffer) == "hello");
    CHECK(host.Output("Echo(greeting)") == "hello there");
    CHECK(host.Service(static_cast<ServiceRequest>(0x10000 | kServiceGetVariable), "x", buffer, sizeof buffer) == 1);
    CHECK(std::string(buffer) == "1");
    CHECK(host.Service(static_cast<ServiceRequest>(26)) == 0);
}

TEST_CASE("elements of an array are read and set by their subscripts") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    Context& ctx = host.context();
    MakeGrid(ctx);
    char buffer[16] = "";

    CHECK(host.Service(kServiceGetElement, "grid", "1, 2", sizeof buffer, PointerToInt(buffer)) == 3);
    CHECK(std::string(buffer) == "42");
    CHECK(host.Service(kServiceGetElement, "GRID", " 0 ,\t1 ", 0, 0) == 4);
    for (const char* wrong : {"1, 2,", "1, 2 x", "1", "2, 0", "-1, 0", "1, 2, 0", "a, 1"}) {
        CAPTURE(wrong);
        CHECK(host.Service(kServiceGetElement, "grid", wrong, sizeof buffer, PointerToInt(buffer)) == 0);
    }
    // A short buffer gets what fits; the answer is what a whole copy needs.
    CHECK(host.Service(kServiceGetElement, "grid", "0,1", 3, PointerToInt(buffer)) == 4);
    CHECK(std::string(buffer) == "0,");

    CHECK(host.Service(kServiceSetElement, "grid", "0,0", 0, PointerToInt("replaced")) == 9);
    CHECK(host.Output("Echo(grid[0, 0])") == "replaced");
    CHECK(host.Service(kServiceSetElement, "grid", "9,9", 0, PointerToInt("lost")) == 0);
    CHECK(host.Service(kServiceGetElement, "x", "0", sizeof buffer, PointerToInt(buffer)) == 0);
}

TEST_CASE("a map is walked, set and emptied by its keys") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    Context& ctx = host.context();
    REQUIRE(SetVar(ctx, "colours", CreateMyMap(ctx, 64)));
    char buffer[64];
    int32_t position = -1;

    CHECK(host.Service(kServiceNextMapEntry, "colours", &position, sizeof buffer, PointerToInt(buffer)) == 0);
    CHECK(position == 0);

    CHECK(host.Service(kServiceSetMapEntry, "colours", "sky", 0, PointerToInt("blue")) == 9);
    position = -1;
    CHECK(host.Service(kServiceNextMapEntry, "colours", &position, sizeof buffer, PointerToInt(buffer)) == 9);
    CHECK(std::string(buffer) == "sky");
    CHECK(std::string(buffer + 4) == "blue");
    CHECK(position == 0);

    CHECK(host.Service(kServiceSetMapEntry, "colours", "grass", 0, PointerToInt("a very long colour name")) == 30);
    std::set<std::string> seen;
    position = -1;
    for (int step = 0; step < 2; ++step) {
        CHECK(host.Service(kServiceNextMapEntry, "colours", &position, sizeof buffer, PointerToInt(buffer)) > 0);
        seen.insert(std::string(buffer) + "=" + (buffer + strlen(buffer) + 1));
        CHECK((position != 0) == (step == 0));
    }
    CHECK(seen == std::set<std::string>{"grass=a very long colour name", "sky=blue"});

    // A part that does not fit is replaced by a note, if that fits; else the buffer is left empty.
    const auto first = [&](int32_t size) {
        memset(buffer, 'x', sizeof buffer);
        position = -1;
        for (int32_t answer;
             (answer = host.Service(kServiceNextMapEntry, "colours", &position, size, PointerToInt(buffer))) != 0;) {
            if (answer == 30) return std::string(buffer, size);
        }
        return std::string("not found");
    };
    CHECK(first(26) == std::string("grass\0<Value too large>\0", 24) + "xx");
    CHECK(first(12) == std::string(12, '\0'));

    CHECK(host.Service(kServiceRemoveMapEntry, "colours", "SKY") == 1);
    CHECK(host.Service(kServiceRemoveMapEntry, "colours", "sky") == 0);
    CHECK(host.Service(kServiceSetMapEntry, "x", "sky", 0, PointerToInt("blue")) == 0);
}

TEST_CASE("options and flags of the context") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");

    const int32_t initial = host.Service(kServiceSetOptions, nullptr, nullptr, 0x21);
    CHECK(host.Service(kServiceChangeOptions, nullptr, nullptr, 0x01, 0) == 0x21);
    CHECK(host.Service(kServiceChangeOptions, nullptr, nullptr, 0x04, 1) == 0x20);
    CHECK(host.Service(kServiceSetOptions, nullptr, nullptr, initial) == 0x24);

    CHECK(host.Service(kServiceShowHiddenFiles, nullptr, nullptr, 1) == 0);
    CHECK(host.Service(kServiceShowHiddenFiles, nullptr, nullptr, 5) == 1);
    CHECK(host.Output("Echo(IntControl(5, '0', '', '', ''))") == "1");
    // Any n up to 3 sets the bits, a negative one too; a larger one only reads them.
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, 5) == 3);
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, -2) == 3);
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, 4) == -2);
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, -1) == -2);
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, 1) == -1);
    CHECK(host.Service(kServiceIncludeOptions, nullptr, nullptr, 1) == 1);
    CHECK(host.Service(kServiceNewConsole, nullptr, nullptr, 7) == 0);
    CHECK(host.Service(kServiceNewConsole, nullptr, nullptr, 0) == 1);
    CHECK(host.Service(kServiceFileListDelimiter) == '\t');
    CHECK(host.Service(kServiceNothing) == 1);
    CHECK(host.Service(kServiceHostWindow) == PointerToInt(host.window()));

    CHECK(host.Service(kServiceOwnerWord, nullptr, nullptr, 1, 77) == 1);
    CHECK(host.Service(kServiceOwnerWord, nullptr, nullptr, 1, 78) == 0);
    CHECK(host.Service(kServiceOwnerWord, nullptr, nullptr, 0, 78) == 0);
    CHECK(host.Service(kServiceOwnerWord, nullptr, nullptr, 0, 77) == 1);
    CHECK(host.Service(kServiceOwnerWord, nullptr, nullptr, 1, 78) == 1);

    CHECK(host.Output("IntControl(12, '2', 'Goodbye', '', '')") == "");
    CHECK(host.Service(kServiceTerminationOptions) == 2);
    char text[8];
    CHECK(host.Service(kServiceTerminationText, text, nullptr, sizeof text) == 1);
    CHECK(std::string(text) == "Goodbye");
    // Only the host bits 2 alone take a text: with 3 the text stays.
    CHECK(host.Output("IntControl(12, '3', 'Other', '', '')") == "");
    CHECK(host.Service(kServiceTerminationText, text, nullptr, sizeof text) == 1);
    CHECK(std::string(text) == "Goodbye");

    CHECK(host.Service(kServiceAbortFlag) == 0);
    CHECK(host.Service(kServiceStop, nullptr, nullptr, 0) == 1);
    CHECK(host.Service(kServiceAbortFlag) == 1);
}

TEST_CASE("request 54 tells whether a dialog procedure runs and whether the waits it calls pump no messages") {
    TestHost host;
    host.AddFunction("dialogstate", 0, 0, 0,
                     [&](const HostCall& call) { return call.Return(host.Service(kServiceDialogState)); });
    const std::string dialog = R"(#DefineFunction Proc(handle, event, control, zero, information)
   Echo(DialogState())
   DialogProcOptions(handle, @dpodisable, 1)
   Echo(DialogState())
   DialogProcOptions(handle, @dpodisable, 0)
   Echo(DialogState())
   DialogProcOptions(handle, @dpodisable, 1)
   return 5
#EndFunction
DFormat = `TMDLGEDT,6.2`
DWidth = 100
DHeight = 40
DProcedure = `Proc`
DNumControls = 1
D001 = `8,8,40,12,PUSHBUTTON,pb,DEFAULT,"OK",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
Echo(DialogState())
Echo(Dialog("D"))
Echo(DialogState()))";
    CHECK(host.Output(dialog) == "0|3|1|3|5|0");
}

TEST_CASE("binary buffers are filled from the host, measured and poked, and open files are known") {
    TestHost host;
    const std::string handleText = host.Output("b = BinaryAlloc(8)\nEcho(b)");
    const int32_t handle = std::stoi(handleText);
    const auto eod = [&] { return host.Service(kServiceBufferInfo, "b", nullptr, 3); };

    CHECK(host.Service(kServiceSetVariable, "b", "abcdefghij", 0, 10) == 0);
    CHECK(eod() == 8);
    CHECK(host.Output("Echo(BinaryPeekStr(b, 0, 8))") == "abcdefgh");
    CHECK(host.Service(kServiceSetVariable, "b", "xy", 0, 2) == 1);
    CHECK(eod() == 2);
    CHECK(host.Service(kServiceFillBuffer, "hello", IntToPointer<const void*>(5), 0, handle) == 1);
    CHECK(host.Output("Echo(BinaryPeekStr(b, 0, BinaryEodGet(b)))") == "hello");
    CHECK(host.Service(kServiceFillBuffer, "zz", IntToPointer<const void*>(-1), 0, handle) == -1);
    CHECK(eod() == 5);
    CHECK(host.Service(kServiceFillBuffer, "zz", IntToPointer<const void*>(2), 0, handle + 1) == -1);
    CHECK(host.Service(kServiceFillBuffer, nullptr, IntToPointer<const void*>(2), 0, handle) == -1);
    CHECK(eod() == 0);

    CHECK(host.Service(kServiceBufferInfo, nullptr, IntToPointer<const void*>(handle), 2) == 8);
    CHECK(host.Service(kServiceBufferInfo, nullptr, IntToPointer<const void*>(handle), 1) != 0);
    CHECK(host.Service(kServiceBufferInfo, nullptr, IntToPointer<const void*>(handle), 4) == 0);
    CHECK(host.Service(kServiceBufferInfo, "nothing", nullptr, 2) == 0);

    // The end of data stays within the buffer.
    CHECK(host.Service(kServiceBufferPoke, "b", nullptr, -1, 9) == 0);
    CHECK(host.Service(kServiceBufferPoke, "b", nullptr, -1, -1) == 0);
    CHECK(eod() == 0);
    CHECK(host.Service(kServiceBufferPoke, "b", nullptr, -1, 8) == 8);
    CHECK(host.Service(kServiceBufferPoke, "b", nullptr, -1, 3) == 3);
    CHECK(host.Service(kServiceBufferPoke, nullptr, IntToPointer<const void*>(handle), 65, 6) == 7);
    CHECK(host.Output("Echo(BinaryPeek(b, 6))") == "65");
    CHECK(host.Service(kServiceBufferPoke, "b", nullptr, 65, 8) == 0);

    const int32_t file = std::stoi(host.Output("h = FileOpen('open.txt', 'WRITE')\nEcho(h)"));
    CHECK(host.Service(kServiceIsOpenFile, nullptr, nullptr, file) == file);
    CHECK(host.Service(kServiceIsOpenFile, nullptr, nullptr, handle) == 0);
    CHECK(host.Output("FileClose(h)") == "");
    CHECK(host.Service(kServiceIsOpenFile, nullptr, nullptr, file) == 0);

    CHECK(host.Service(kServiceSetVariable, "plain", "text") == 1);
    CHECK(host.Output("Echo(plain)") == "text");
}

TEST_CASE("the listing of the open structures comes in a block that the host frees") {
    TestHost host;
    std::vector<std::string> listings;
    host.AddFunction("stack", 0, 0, 0, [&](const HostCall& call) {
        HGLOBAL block = IntToPointer<HGLOBAL>(
            call.services.dllServices(call.services.state, kServiceStackListing, nullptr, nullptr, 0, 0));
        if (!block) return call.Return(-1);
        listings.emplace_back(static_cast<const char*>(GlobalLock(block)));
        GlobalUnlock(block);
        GlobalFree(block);
        return 0;
    });
    CHECK(host.Output("x = Stack()\nwhile 1\nfor i = 1 to 1\nx = Stack()\nnext\nbreak\nendwhile") == "");
    REQUIRE(listings.size() == 2);
    CHECK(listings[0].empty());
    CHECK(std::ranges::count(listings[1], '\n') == 1);
    CHECK(listings[1].find("\r\n") != std::string::npos);
}

TEST_CASE("a user token is installed, and closed when it is taken back") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    Context& ctx = host.context();
    HANDLE token = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const intptr_t data = reinterpret_cast<intptr_t>(token);
    CHECK(host.Service(kServiceUserToken, nullptr, nullptr, 1, data) == 0);
    CHECK(ctx.host.runAsToken == token);
    CHECK(ctx.host.runAsOptions == 1);
    CHECK(ctx.host.savedWindowStation == GetProcessWindowStation());
    CHECK(host.Service(kServiceUserToken, nullptr, nullptr, 0, 0) == data);
    CHECK(ctx.host.runAsToken == nullptr);
    CHECK(ctx.host.savedWindowStation == nullptr);
    CHECK(!CloseHandle(token));
    CHECK(host.Service(kServiceUserToken, nullptr, nullptr, 0, 0) == 0);
}

TEST_CASE("rows of the variable table and texts of the heap") {
    TestHost host(HostLimits{.variableRows = 100});
    CHECK(host.Output("a = 1\nb = 'two'") == "");
    Context& ctx = host.context();
    const int32_t rows = host.Service(kServiceVariableRows, nullptr, nullptr, 1);
    CHECK(rows == ctx.frames.all[0].rowsInUse);
    CHECK(rows >= 2);
    const auto* first = IntToPointer<const VarEntry*>(host.Service(kServiceVariableRows, nullptr, nullptr, 2, 0));
    REQUIRE(first);
    CHECK(first == ctx.frames.all[0].rows);
    CHECK(host.Service(kServiceVariableRows, nullptr, nullptr, 2, ctx.frames.all[0].capacity) == 0);
    CHECK(host.Service(kServiceVariableRows, nullptr, nullptr, 3) == 0);

    const int32_t offset = host.Service(kServiceHeapCopy, "kept text");
    REQUIRE(offset != 0);
    CHECK(std::string(IntToPointer<const char*>(host.Service(kServiceHeapAddress, nullptr, nullptr, 0, offset))) ==
          "kept text");
    CHECK(host.Service(kServiceHeapAddress, nullptr, nullptr, 0, 0) == 0);
}

TEST_CASE("the encoded text form 3 swaps the halves of every byte, and decoding undoes it") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    char text[] = " Az";
    CHECK(host.Service(kServiceEncodeScript, text) == 1);
    CHECK(std::string(text) == "\x03\x14\xA7");

    // A buffer that holds such a text runs as the script it encodes.
    char script[] = " y = 6\r\nreturn y * 7";
    CHECK(host.Service(kServiceEncodeScript, script) == 1);
    const int32_t buffer = std::stoi(host.Output("b = BinaryAlloc(64)\nEcho(b)"));
    CHECK(host.Service(kServiceFillBuffer, script, IntToPointer<const void*>(strlen(script)), 0, buffer) == 1);
    CHECK(host.Output("Echo(IntControl(13, '7777', b, '', ''))") == "42");

    char empty[4] = "\0ab";
    CHECK(host.Service(kServiceEncodeScript, empty) == 0);
    CHECK(std::string(empty + 1) == "ab");
}

TEST_CASE("UncompressBuffer inflates in place, or leaves the buffer as it was") {
    const std::string original = std::string(300, 'a') + "the end";
    std::vector<uint8_t> packed(compressBound(original.size()));
    uLongf packedSize = packed.size();
    REQUIRE(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(original.data()), original.size(),
                      9) == Z_OK);

    std::vector<uint8_t> buffer(original.size() + 1, 0xEE);
    std::copy_n(packed.begin(), packedSize, buffer.begin());
    const std::vector<uint8_t> before = buffer;
    CHECK(UncompressBuffer(buffer.data(), packedSize, original.size() - 1) == -1);
    CHECK(buffer == before);
    CHECK(UncompressBuffer(buffer.data(), packedSize, 0) == -1);
    CHECK(UncompressBuffer(nullptr, packedSize, 100) == -1);

    CHECK(UncompressBuffer(buffer.data(), packedSize, original.size()) == static_cast<int32_t>(original.size()));
    CHECK(std::string(reinterpret_cast<const char*>(buffer.data())) == original);
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

TEST_CASE("request 15 finds a menu item's command by the path of its texts, 0 when there is none") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    const HWND window = CreateWindowExA(0, "STATIC", "menu owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                        nullptr, nullptr, nullptr);
    REQUIRE(window);
    const HMENU bar = CreateMenu();
    const HMENU file = CreatePopupMenu();
    const HMENU recent = CreatePopupMenu();
    const HMENU edit = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open...\tCtrl+O");
    AppendMenuA(recent, MF_STRING, 103, "&1 notes.txt");
    AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
    AppendMenuA(file, MF_STRING, 102, "E&xit");
    AppendMenuA(edit, MF_STRING, 201, "&Copy");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    REQUIRE(SetMenu(window, bar));
    const auto find = [&](const char* path, HMENU menu) {
        return DLLServices(host.state(), kServiceFindMenuItem, path, nullptr, 0, reinterpret_cast<intptr_t>(menu));
    };

    struct Row {
        const char* path;
        int32_t id;
    };
    const Row rows[] = {
        {"File\\Open", 101},
        {"File|Open", 101},
        {"File Open", 101},
        {"file.open", 101},
        {"File\\&Open...", 101},
        {"&File\\&Open...", 101},
        {"FILE\\open", 101},
        {"\\File\\\\Open\\", 101},
        {"File\\Recent\\1 notes.txt", 103},
        {"file recent 1notestxt", 103},
        {"File\\Exit", 102},
        {"Edit\\Copy", 201},
        {"File\\Open\\Ctrl+O", 0},  // the shortcut is not part of the item's text
        {"File", 0},                // a menu, not an item
        {"File\\Close", 0},
        {"Edit\\Open", 0},
        {"", 0},
    };
    for (const Row& row : rows) {
        const std::string path = row.path;
        CAPTURE(path);
        CHECK(find(row.path, bar) == row.id);
    }
    CHECK(find("File\\Open", nullptr) == 0);
    // The window's menu goes with the window.
    DestroyWindow(window);
    CHECK(find("File\\Open", bar) == 0);
}

TEST_CASE("request 16 starts a program with the parameters that data points to") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    const std::string cmd = EnvironmentValue<char>("ComSpec");
    const auto run = [&](const std::string& file, intptr_t data) {
        return DLLServices(host.state(), kServiceRunDataFile, file.c_str(), nullptr, SW_HIDE, data);
    };
    const auto appears = [](const char* name) {
        for (int tries = 0; tries < 100; ++tries) {
            if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return true;
            Sleep(50);
        }
        return false;
    };

    CHECK(run(cmd, PointerToInt("/c echo first> first.txt")) == 1);
    CHECK(appears("first.txt"));
    // Arguments written after the name come first, the parameters after them.
    CHECK(run(cmd + " /c echo", PointerToInt("second> second.txt")) == 1);
    CHECK(appears("second.txt"));
    // A number in place of the text only says that a name without extension is a program.
    const std::string bare = cmd.substr(0, cmd.size() - 4);
    CHECK(run(bare + " /c echo third> third.txt", 1) == 1);
    CHECK(appears("third.txt"));
    CHECK(run(bare, PointerToInt("/c echo fourth> fourth.txt")) == 1);
    CHECK(appears("fourth.txt"));
    CHECK(run(bare + " /c echo fifth> fifth.txt", 0) == 0);
    CHECK(run("", PointerToInt("/c echo sixth> sixth.txt")) == 0);
    Sleep(300);
    CHECK(GetFileAttributesA("fifth.txt") == INVALID_FILE_ATTRIBUTES);
    CHECK(GetFileAttributesA("sixth.txt") == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("request 19 activates a window by its title, and answers 0 when there is none") {
    TestHost host;
    CHECK(host.Output("IntControl(46, 0, 0, 0, 0)") == "");
    const HWND window = CreateWindowExA(0, "STATIC", "Request nineteen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                        100, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window);
    Context& ctx = host.context();
    ctx.error.number = Error::UninitializedVariable;
    CHECK(host.Service(kServiceActivateWindow, "Request nine") == 1);
    CHECK(GetForegroundWindow() == window);
    CHECK(host.Service(kServiceActivateWindow, "No such window") == 0);
    CHECK(ctx.error.number == Error::UninitializedVariable);
    // It looks again as WinActivate does.
    CHECK(host.Output("IntControl(46, 1, 0, 0, 0)") == "");
    const DWORD start = GetTickCount();
    CHECK(host.Service(kServiceActivateWindow, "No such window") == 0);
    CHECK(GetTickCount() - start >= 990);
    ctx.ClearError();
    DestroyWindow(window);
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

TEST_CASE("request 17 writes a window's place into the host's settings, also for a handle that is no window") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    const int32_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const HWND window = CreateWindowExA(0, "STATIC", "placed", WS_POPUP, width / 4, height / 2, width / 2, height / 4,
                                        nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window);
    // The key is named after the host's name of request 1 up to its first dot; this host is "tavrun".
    const char* key = "Software\\Brenlow Paneworks\\Settings\\tavrun\\MAIN";
    const auto saved = [&](HWND which) -> std::string {
        if (host.Service(kServiceSaveWindowPosition, "placetest", nullptr, PointerToInt(which)) != 1) return "refused";
        char value[64] = "";
        DWORD size = sizeof value - 1;
        HKEY settings = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &settings) != ERROR_SUCCESS) return "no key";
        const LONG read =
            RegQueryValueExA(settings, "placetest", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(settings);
        return read == ERROR_SUCCESS ? value : "no value";
    };
    CHECK(saved(window) == "250,500,750,750");
    CHECK(saved(IntToPointer<HWND>(0x7654)) == "0,0,0,0");
    HKEY settings = nullptr;
    REQUIRE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &settings) == ERROR_SUCCESS);
    RegDeleteValueA(settings, "placetest");
    RegCloseKey(settings);
    DestroyWindow(window);
}

TEST_CASE("request 33 refuses an empty text, a zero length and a zero capacity before it inflates") {
    TestHost host;
    CHECK(host.Output("x = 1") == "");
    const std::string original = "inflated again";
    std::vector<char> packed(64, 0);
    uLongf size = packed.size();
    REQUIRE(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(original.data()),
                     original.size()) == Z_OK);
    const auto inflate = [&](const char* text, int32_t length, int32_t capacity) {
        return host.Service(kServiceUncompress, text, nullptr, length, capacity);
    };
    char empty[32] = "";
    CHECK(inflate(nullptr, int32_t(size), 31) == -1);
    CHECK(inflate(empty, int32_t(size), 31) == -1);
    CHECK(inflate(packed.data(), 0, 31) == -1);
    CHECK(inflate(packed.data(), int32_t(size), 0) == -1);
    CHECK(inflate(packed.data(), int32_t(size), 63) == int32_t(original.size()));
    CHECK(std::string(packed.data()) == original);
}

TEST_CASE("after request 1 again, requests answer 0 until a table is bound, and texts wait for a heap") {
    // The table and heap bound here outlive the host, whose shutdown still walks them.
    HGLOBAL table = nullptr;
    void* heap = nullptr;
    {
        TestHost host;
        CHECK(host.Output("kept = 'before'") == "");
        const HGLOBAL state = host.state();
        HMODULE module = GetModuleHandleA(nullptr);
        const int32_t rowSize = DoDaDllInit(host.window(), state, 0, kInitContext, intptr_t(module), "tavrun", nullptr);
        REQUIRE(rowSize == sizeof(VarEntry));
        CHECK(host.Service(kServiceNothing) == 0);
        CHECK(host.Service(kServiceFileListDelimiter) == 0);

        table = GlobalAlloc(GHND, rowSize * 100);
        REQUIRE(DoDaDllInit(host.window(), state, intptr_t(table), kInitVariables, 100, nullptr, nullptr) == 1);
        char buffer[16] = "";
        CHECK(host.Service(kServiceNothing) == 1);
        CHECK(host.Service(kServiceFileListDelimiter) == '\t');
        CHECK(host.Service(kServiceGetVariable, "kept", buffer, sizeof buffer) == 0);
        CHECK(host.Service(kServiceSetVariable, "fresh", "text") == 0);
        CHECK(host.Service(kServiceHeapCopy, "text") == 0);

        heap = VirtualAlloc(nullptr, 64 << 10, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        REQUIRE(DoDaDllInit(host.window(), state, intptr_t(heap), kInitHeap, 64 << 10, nullptr, nullptr) == 1);
        CHECK(host.Service(kServiceSetVariable, "fresh", "text") == 1);
        CHECK(host.Service(kServiceGetVariable, "fresh", buffer, sizeof buffer) == 1);
        CHECK(std::string(buffer) == "text");
        CHECK(host.Service(kServiceHeapCopy, "text") != 0);
    }
    GlobalFree(table);
    VirtualFree(heap, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace tav::test
