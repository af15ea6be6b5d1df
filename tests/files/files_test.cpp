// What scripts cannot reach or set up: the long-path rule itself, the match modes, byte orders and line ends that
// the option calls set, and the overwrite box answered by a timer.
#include <string>

#include "base/handles.h"
#include "base/long_path.h"
#include "base/paths.h"
#include "base/system_info.h"
#include "builtins/files/file_list.h"
#include "builtins/files/name_mask.h"
#include "builtins/files/open_files.h"
#include "builtins/files/overwrite_box.h"
#include "builtins/files/overwrite_box_ids.h"
#include "builtins/files/transfer.h"
#include "tests/support/test_host.h"

// Checks the path, pattern and text-fitting helpers by calling them directly, and the file
// built-ins by running scripts in a TestHost and comparing the echoed values, which come back
// joined by bars. Options set on the host's context hold for its later scripts, and script
// variables survive from one Output call to the next. Changes to g_ansi, g_system, the current
// directory or a device name reach beyond one host, so a scope guard undoes them. The overwrite
// box blocks its script, so a timer that fires inside the box's message loop presses the buttons.
extern "C" INT_PTR CALLBACK OverwriteProc(HWND, UINT, WPARAM, LPARAM);

namespace tav::test {
namespace {

std::wstring Repeat(wchar_t c, size_t count) { return std::wstring(count, c); }

TEST_CASE("a path that outgrows its limit gets the prefix of its kind") {
    LongPath drive;
    CHECK(drive.Append(L"C:\\" + Repeat('a', 200)));
    // At 203 characters the path is within the ordinary limit, so it stays as given and inside the
    // object.
    CHECK(drive.text() == L"C:\\" + Repeat('a', 200));
    CHECK(!drive.onHeap());
    // 203 + 101 = 304 characters pass the limit. The prefix has to go in front of text that is
    // already there, and the whole moves to the heap.
    CHECK(drive.Append(L"\\" + Repeat('b', 100)));
    CHECK(drive.text() == L"\\\\?\\C:\\" + Repeat('a', 200) + L"\\" + Repeat('b', 100));
    CHECK(drive.onHeap());
    // Growing again must recognise the prefix already present. The search from index 1 skips that
    // one and would find a second.
    CHECK(drive.Append(L"\\" + Repeat('c', 300)));
    CHECK(drive.text().starts_with(L"\\\\?\\C:\\a"));
    CHECK(drive.text().find(L"\\\\?\\", 1) == std::wstring::npos);

    LongPath network;
    // A network path does not simply get the prefix in front: its two leading backslashes give way
    // to the UNC form.
    CHECK(network.Append(L"\\\\srv\\share\\" + Repeat('n', 300)));
    CHECK(network.text() == L"\\\\?\\UNC\\srv\\share\\" + Repeat('n', 300));

    LongPath relative, device;
    // Windows does not resolve a prefixed name against the current directory, so a relative path
    // must stay bare however long it gets. A device path already has a prefix of its own.
    CHECK(relative.Append(Repeat('r', 300)));
    CHECK(relative.text() == Repeat('r', 300));
    CHECK(relative.onHeap());
    CHECK(device.Append(L"\\\\.\\" + Repeat('d', 300)));
    CHECK(device.text() == L"\\\\.\\" + Repeat('d', 300));
}

TEST_CASE("a directory's limit of 248 prefixes a path that would fit in 260") {
    const std::wstring path = L"C:\\" + Repeat('x', 247);  // 250 characters
    LongPath plain, directory;
    CHECK(plain.Append(path));
    CHECK(plain.text() == path);
    // 250 characters lie between the two limits, so the same text stays plain as a file and gets
    // the prefix as a directory.
    CHECK(directory.Append(path, kDirectoryLimit));
    CHECK(directory.text() == L"\\\\?\\" + path);
}

TEST_CASE("a path never passes 32767 characters, and a reservation empties only when it grows") {
    LongPath path;
    CHECK(path.Append(L"C:\\" + Repeat('a', 32000)));
    const std::wstring before = path.text();
    // With the prefix the path holds 32007 characters, and 800 more would make 32807. A refused
    // append must leave the old text whole.
    CHECK(!path.Append(Repeat('b', 800)));
    CHECK(path.text() == before);

    CHECK(path.Reserve(100));
    CHECK(path.text() == before);
    // Unlike the smaller request before it, this one discards the text, so a caller must not count
    // on the old path after reserving.
    CHECK(path.Reserve(500));
    CHECK(path.empty());
    CHECK(!path.Reserve(32768));
    // The network prefix is recognised in lower case too.
    CHECK(PrefixTypeOf(L"\\\\?\\unc\\srv\\x") == PrefixType::Network);
    CHECK(PrefixTypeOf(L"\\\\?\\C:\\x") == PrefixType::Drive);
    CHECK(PrefixTypeOf(L"C:\\x") == PrefixType::None);
}

TEST_CASE("expansion through the current directories of the drives") {
    // The current directory belongs to the whole process, so it is put back even when a REQUIRE
    // below ends the test early.
    const std::wstring saved = MyGetCurrentDirectory<wchar_t>();
    const ScopeExit restore([&] { SetCurrentDirectoryW(saved.c_str()); });
    REQUIRE(SetCurrentDirectoryW(L"C:\\"));
    CHECK(ExpandFullPath<wchar_t>(L"C:.") == L"C:\\");
    CHECK(ExpandFullPath<wchar_t>(L"x") == L"C:\\x");
    CHECK(ExpandFullPath<wchar_t>(L"\\x\\..\\y") == L"C:\\y");
    CHECK(ExpandFullPath<char>("C:\\a\\.\\b\\..\\c") == "C:\\a\\c");
    // Another drive keeps its own current directory in "=Z:".
    REQUIRE(SetEnvironmentVariableW(L"=Z:", L"Z:\\tmp"));
    // The drive letter is accepted in either case, though the variable is named with a capital.
    CHECK(GetDriveDir(L'z') == L"Z:\\tmp");
    CHECK(ExpandFullPath<wchar_t>(L"Z:sub\\f.txt") == L"Z:\\tmp\\sub\\f.txt");
    // A drive without a root comes back unchanged.
    CHECK(ExpandFullPath<wchar_t>(L"Q:rel") == L"Q:rel");
}

TEST_CASE("port names") {
    // Only the last component counts, without regard to case: a port name behind a folder is a
    // port, while COM1 as a folder further below is not. COM and LPT take one digit from 1 to 9,
    // USB takes exactly three.
    for (const wchar_t* name : {L"COM1", L"lpt9", L"C:\\x\\USB001", L"usb999"}) CHECK(IsDeviceFileName(name));
    for (const wchar_t* name : {L"COM0", L"COM10", L"USB01", L"", L"LPTX", L"C:\\COM1\\x"})
        CHECK(!IsDeviceFileName(name));
}

TEST_CASE("a copy to a port sends the file's bytes; an empty file is a failure") {
    // The target is a kernel object path, as DDD_RAW_TARGET_PATH demands, so it names the pipe
    // differently from the CreateNamedPipeW call. LPT7 then leads to a pipe whose other end the
    // test can read.
    constexpr wchar_t kPipe[] = L"\\Device\\NamedPipe\\tav-f1-port";
    TestHost host;
    const KernelHandle pipe(
        CreateNamedPipeW(L"\\\\.\\pipe\\tav-f1-port", PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 2, 0, 65536, 0, nullptr));
    REQUIRE(pipe);
    REQUIRE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, L"LPT7", kPipe));
    // The definition outlives the process unless it is removed, and the exact match keeps the
    // removal from hitting another definition of LPT7.
    const ScopeExit undefine([&] {
        DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, L"LPT7", kPipe);
    });
    WriteTestFile("a.txt", "port data");
    WriteTestFile("empty.txt", "");
    CHECK(host.Output("Echo(FileCopy(\"a.txt\", \"LPT7\", 0))") == "1");
    char buffer[64];
    DWORD count = 0;
    // The copy has already finished, so its nine bytes wait in the pipe's buffer and one read on
    // the same thread gets them without blocking.
    CHECK(ReadFile(pipe.get(), buffer, sizeof buffer, &count, nullptr));
    CHECK(std::string(buffer, count) == "port data");
    CHECK(host.Output("FileCopy(\"empty.txt\", \"LPT7\", 0)") == "error 1008");
}

TEST_CASE("a huge count finds no room, a small one does") {
    CHECK(!DiskHasRoomFor(L"C:\\", uint64_t(1) << 62));
    CHECK(DiskHasRoomFor(L"C:\\", 1));
    CHECK(DiskHasRoomFor(L"Q:\\", uint64_t(1) << 62));  // a drive that cannot be asked
}

TEST_CASE("which patterns match everything, and the own rule on narrow names") {
    for (const char* pattern : {"*.*", ".*", "C:\\x\\*.*"}) CHECK(IsMatchAllPattern<char>(pattern));
    // A lone star does not count as matching everything, because under the own rule it leaves out
    // names with an extension.
    for (const char* pattern : {"*", "*.", "a*.*", "*.t*"}) CHECK(!IsMatchAllPattern<char>(pattern));
    TestHost host;
    const Context& ctx = host.context();
    // The first "a" of "banana" is not its end, so the star has to go on past it to the last one.
    // The extension is compared without case.
    CHECK(MatchFilePattern<char>(ctx, "banana.txt", "*a.TXT"));
    CHECK(MatchFilePattern<char>(ctx, "readme", "*.txt"));  // no extension passes any extension pattern
    CHECK(!MatchFilePattern<char>(ctx, "a.t", "*"));
    CHECK(MatchFilePattern<char>(ctx, "a.t", "plain"));  // the system's search has matched it already
    // The name part "a" must cover all of "ab", so the pattern fails before the extension matters.
    CHECK(!MatchFilePattern<char>(ctx, "ab.txt", "a.txt?"));
    CHECK(MatchFilePattern<wchar_t>(ctx, L"x.longer", L"x.l*r"));
}

TEST_CASE("the own rule compares a double-byte character whole, never its trail byte without case") {
    const bool saved = g_ansi.leadByte[0x83];
    // Marking the byte by hand makes the result independent of the code page the test runs under.
    g_ansi.leadByte[0x83] = true;
    const ScopeExit restore([&] { g_ansi.leadByte[0x83] = saved; });
    TestHost host;
    const Context& ctx = host.context();
    CHECK(MatchFilePattern<char>(ctx, "\x83\x41x.txt", "\x83\x41*.txt"));
    CHECK(MatchFilePattern<char>(ctx, "x\x83\x41.txt", "?\x83\x41.txt"));
    // As single letters 0x61 and 0x41 differ only in case. As trail bytes they belong to two
    // different characters, so a comparison byte by byte without case would wrongly match here.
    CHECK(!MatchFilePattern<char>(ctx, "\x83\x61.txt", "\x83\x41*.txt"));
    CHECK(!MatchFilePattern<char>(ctx, "\x83\x61.txt", "*\x83\x41.txt"));
}

// A folder of files whose names test the three match modes.
struct MatchFixture {
    TestHost host;
    MatchFixture() {
        for (const char* name : {"page.html", "readme", "banana.txt", "11.log", "a.txt"}) WriteTestFile(name, "x");
        CreateDirectoryA("out", nullptr);
    }
    // Empties the target folder, copies by the pattern under the given mode and echoes each
    // fixture name that arrived. The result therefore follows the order of the list below, not the
    // order in which the files were copied.
    std::string CopiedBy(int mode, const char* pattern) {
        host.context().options.fileMatchMode = mode;
        std::string script = std::string("FileDelete(\"out\\*.*\")\nFileCopy(\"") + pattern + "\", \"out\", 0)\n";
        for (const char* name : {"page.html", "readme", "banana.txt", "11.log", "a.txt"})
            script += std::string("if FileExist(\"out\\") + name + "\") then Echo(\"" + name + "\")\n";
        return host.Output(script);
    }
};

TEST_CASE_FIXTURE(MatchFixture, "the own rule matches name and extension apart; mode 1 trusts the system") {
    // The system's search also compares short names, whose extensions have at most three letters,
    // so "*.htm" can find page.html. The own rule sorts it out again; mode 1 keeps it.
    CHECK(CopiedBy(0, "*.htm") == "");
    CHECK(CopiedBy(1, "*.htm") == "page.html");
    // A pattern without an extension takes only names without one.
    CHECK(CopiedBy(0, "*") == "readme");
    CHECK(CopiedBy(0, "*a.txt") == "banana.txt|a.txt");
    CHECK(CopiedBy(0, "*1.log") == "11.log");
    CHECK(CopiedBy(0, "?.txt") == "a.txt");
    CHECK(CopiedBy(0, "*.*") == "page.html|readme|banana.txt|11.log|a.txt");
}

TEST_CASE_FIXTURE(MatchFixture, "the shell's rule sees the last component of the pattern") {
    CHECK(CopiedBy(2, "*") == "page.html|readme|banana.txt|11.log|a.txt");
    CHECK(CopiedBy(2, ".\\*.txt") == "banana.txt|a.txt");
}

TEST_CASE("big-endian files are read as such, and appending keeps their byte order") {
    TestHost host;
    // The length is given because the text contains zero bytes: 2 for the byte order mark and 8
    // units of 2 bytes make 18.
    WriteTestFile("be.txt", std::string("\xFE\xFF\0o\0n\0e\0\r\0\n\0t\0w\0o", 18));
    CHECK(host.Output("h = FileOpen(\"be.txt\", \"READ\")\nEcho(FileRead(h))\nEcho(FileRead(h))\n"
                      "Echo(FileRead(h))\nFileClose(h)") == "one|two|*EOF*");
    // The file does not end in a line break, so the appended text joins its last line. Reading it
    // back as "two3" shows that the new units were written high byte first.
    CHECK(host.Output("h = FileOpen(\"be.txt\", \"APPEND\")\nFileWrite(h, \"3\")\nFileClose(h)\n"
                      "Echo(FileGetW(\"be.txt\"))") == "one\r\ntwo3\r\n");
    CHECK(host.Output("h = FileOpen(\"be.txt\", \"READ\", 1)\nEcho(FileRead(h))\nFileClose(h)") == "one");
}

TEST_CASE("line ends, and the longest lines of both ways of reading") {
    TestHost host;
    Options& options = host.context().options;
    options.lineEnd = LineEnd::Tab;
    CHECK(host.Output("h = FileOpen(\"t.txt\", \"WRITE\")\nFileWrite(h, \"a\")\nFileWrite(h, \"b\")\nFileClose(h)\n"
                      "Echo(FileGet(\"t.txt\"))") == "a\tb\t");
    // With this value FileWrite puts nothing between the lines, so two writes run together.
    options.lineEnd = static_cast<LineEnd>(9);
    CHECK(host.Output("h = FileOpen(\"t.txt\", \"WRITE\")\nFileWrite(h, \"a\")\nFileWrite(h, \"b\")\nFileClose(h)\n"
                      "Echo(FileGet(\"t.txt\"))") == "ab");

    const std::string read = "h = FileOpen(\"long.txt\", \"READ\")\nx = FileRead(h)\nEcho(\"read\")\nFileClose(h)";
    options.readBufferOption = 0;
    WriteTestFile("long.txt", std::string(1279, 'x') + "\r\n");
    CHECK(host.Output(read) == "read");
    // One character more than the line above that still passed: with this option the longest
    // readable line has 1279 characters.
    WriteTestFile("long.txt", std::string(1280, 'x') + "\r\n");
    CHECK(host.Output(read) == "error 1591");
    // The error ended the script before its own FileClose, but h is still set. Without this the
    // file would stay open while the next WriteTestFile replaces it.
    CHECK(host.Output("FileClose(h)") == "");

    options.readBufferOption = 16;
    // A buffer of 16 allows lines of 15 characters. The second line has no line end and must still
    // be returned.
    WriteTestFile("long.txt", std::string(15, 'x') + "\r\n" + std::string(15, 'y'));
    CHECK(host.Output("h = FileOpen(\"long.txt\", \"READ\")\nEcho(FileRead(h))\nEcho(FileRead(h))\nFileClose(h)") ==
          std::string(15, 'x') + "|" + std::string(15, 'y'));
    // The limit holds for a last line without a line end as well.
    WriteTestFile("long.txt", std::string(16, 'x'));
    CHECK(host.Output(read) == "error 1591");
    CHECK(host.Output("FileClose(h)") == "");

    // An odd size would split the UTF-16 units between reads.
    options.readBufferOption = 5;
    WriteTestFile("odd.txt", std::string("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0", 18));
    CHECK(host.Output("h = FileOpen(\"odd.txt\", \"READ\")\nEcho(FileRead(h))\nEcho(FileRead(h))\nFileClose(h)") ==
          "one|two");
}

TEST_CASE("zero bytes in whole files are replaced or dropped") {
    TestHost host;
    WriteTestFile("z.txt", std::string("a\0b\0c", 5));
    // The second argument takes the place of each zero byte; without it the bytes vanish and the
    // text gets shorter.
    CHECK(host.Output("Echo(FileGet(\"z.txt\", \".\"))\nEcho(FileGet(\"z.txt\"))\nEcho(FileGetW(\"z.txt\", \"-\"))") ==
          "a.b.c|abc|a-b-c");
}

TEST_CASE("years of two digits while four-digit years are off") {
    TestHost host;
    WriteTestFile("f.txt", "x");
    host.context().options.fourDigitYears = false;
    // The option shortens only what is shown: the script still sets the year with four digits, and
    // 2024 comes back as 24.
    CHECK(host.Output("FileTimeSet(\"f.txt\", \"2024:05:06:07:08:09\")\nEcho(FileYmdHms(\"f.txt\"))\n"
                      "Echo(FileTimeGetEx(\"f.txt\", 2))") == "24:05:06:07:08:09|24:05:06:07:08:09");
}

TEST_CASE("without the wide system calls the wide-only built-ins refuse, and FileExist still answers") {
    TestHost host;
    WriteTestFile("f.txt", "x");
    g_system.osNtFamily = false;
    const ScopeExit restore([] { g_system.osNtFamily = true; });
    // The error ends the script, so FileExist has to come first for its answer to be seen.
    CHECK(host.Output("Echo(FileExist(\"f.txt\"))\nFileBaseName(\"f.txt\")") == "1|error 1193");
    CHECK(host.Output("FileCopy(\"f.txt\", \"g.txt\", 0)") == "error 1193");
}

TEST_CASE("DirExist answers alike in both twins") {
    TestHost host;
    WriteTestFile("f.txt", "x");
    REQUIRE(CreateDirectoryA("d", nullptr));
    const char* script =
        "Echo(DirExist(\"d\"):DirExist(\"d\\\"):DirExist(\"d/\"):DirExist(\"d\\\\\"):DirExist(\"d*\"))\n"
        "Echo(DirExist(\"f.txt\"):DirExist(\"missing\"):DirExist(\"\"):DirExist(\".\"):DirExist(\"\\\"))\n"
        "Echo(DirExist(\"C:\\\"):DirExist(\"C:\"):DirExist(\"Q:\\\"))";
    // One digit for each call, in order: "d" passes with one slash or backslash behind it, but not
    // with two backslashes or a star. The empty name is no directory, while "." and a lone
    // backslash are.
    const std::string expected = "11100|00011|110";
    CHECK(host.Output(script) == expected);
    // The same script now runs without the wide calls and must give the same digits.
    g_system.osNtFamily = false;
    const ScopeExit restore([] { g_system.osNtFamily = true; });
    CHECK(host.Output(script) == expected);
}

// Sparse, so it costs no room.
void MakeLargeFile(const char* name, int64_t size) {
    // Opened without sharing, so nobody can open the file until the handle closes at the end of
    // this function.
    const KernelHandle file(
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    REQUIRE(file);
    // The size comes from moving the file pointer and ending the file there; no byte is written.
    REQUIRE(SetFilePointerEx(file.get(), {.QuadPart = size}, nullptr, FILE_BEGIN));
    REQUIRE(SetEndOfFile(file.get()));
}

TEST_CASE("files of 4 GB and more are measured with all 64 bits") {
    TestHost host;
    MakeLargeFile("five.bin", int64_t(5) << 30);
    MakeLargeFile("one.bin", int64_t(1) << 30);
    // 2^32 + 2^30 is 5368709120, and its low 32 bits alone are 2^30, the size of one.bin. A
    // comparison of 32 bits would take the two for equal.
    MakeLargeFile("plus.bin", (int64_t(1) << 32) + (int64_t(1) << 30));
    CHECK(host.Output("FileGet(\"five.bin\")") == "error 3096");
    // The low 32 bits of these two sizes are equal.
    CHECK(host.Output("FileTimeSet(\"one.bin\", \"2001:01:01\")\nEcho(FileCompare(\"plus.bin\", \"one.bin\"))") == "2");
    for (const char* name : {"five.bin", "one.bin", "plus.bin"}) DeleteFileA(name);
}

// Cancels the script that waits, as Ctrl+Break would.
struct Canceller {
    // A timer callback gets no argument of the caller's, so the context has to be reached through
    // a static pointer.
    static inline Context* ctx = nullptr;
    static void CALLBACK Cancel(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        // KillTimer does not take back a timer message that is already queued, so a late call may
        // find the pointer cleared.
        if (ctx) ctx->run.abortFlag = true;
    }
};

TEST_CASE("a FileOpen that waits for a held file ends when the script is cancelled") {
    TestHost host;
    WriteTestFile("held.txt", "x");
    // A share mode of 0 makes every other open fail while this handle lives.
    const KernelHandle held(
        CreateFileA("held.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    REQUIRE(held);
    Canceller::ctx = &host.context();
    // The callback runs on this thread, and only when messages are dispatched. The waiting
    // FileOpen must therefore keep handling them, or the flag would never be set.
    SetTimer(nullptr, 0, 300, Canceller::Cancel);
    const DWORD start = GetTickCount();
    const std::string output = host.Output("h = FileOpen(\"held.txt\", \"READ\", 0, -1)\nEcho(\"opened \":h)");
    // Unsigned subtraction gives the right span even when the tick count wraps around in between.
    CHECK(GetTickCount() - start < 5000);
    CHECK(output.find("opened") == std::string::npos);
    Canceller::ctx = nullptr;
}

TEST_CASE("files left open are closed with their context") {
    HANDLE handle = nullptr;
    {
        TestHost host;
        CHECK(host.Output("h = FileOpen(\"open.txt\", \"WRITE\")\nEcho(h)") != "");
        handle = host.context().files->slots[0].file.get();
        CHECK(handle != nullptr);
    }
    // The file was opened by the script alone, so deleting it now succeeds only if the context
    // released its handle.
    CHECK(DeleteFileA("open.txt"));
}

TEST_CASE("a name too wide for its control is shortened in the middle") {
    const HWND control = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(control);
    const ScopeExit destroy([&] { DestroyWindow(control); });
    std::wstring text = L"C:\\a very long directory name\\and another one\\file.txt";
    CHECK(FitTextEllipsis(control, text));
    CHECK(text.find(L"...") != std::wstring::npos);
    CHECK(text.starts_with(L"C:"));
    CHECK(text.ends_with(L"txt"));
    std::wstring shortText = L"a.txt";
    CHECK(FitTextEllipsis(control, shortText));
    CHECK(shortText == L"a.txt");
    std::string narrow(200, 'w');
    const HWND tiny = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 1, 20, nullptr, nullptr, nullptr, nullptr);
    // Not even the ellipsis fits into one pixel. Failure is reported and the text must come back
    // untouched, not half shortened.
    CHECK(!FitTextEllipsis(tiny, narrow));
    CHECK(narrow == std::string(200, 'w'));
    DestroyWindow(tiny);
}

TEST_CASE("a name is never shortened to the ellipsis alone") {
    const HWND probe = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(probe);
    // Measures the ellipsis and the shortest useful result, one letter on either side of it, to
    // find a width that holds the first but not the second.
    const HDC dc = GetDC(probe);
    SIZE dots, cut;
    GetTextExtentPoint32W(dc, L"...", 3, &dots);
    GetTextExtentPoint32W(dc, L"W...W", 5, &cut);
    ReleaseDC(probe, dc);
    DestroyWindow(probe);
    REQUIRE(cut.cx > dots.cx);
    // Exactly as wide as the three dots, so the ellipsis alone would fit and must still be
    // refused.
    const HWND control = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, dots.cx, 20, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(control);
    std::wstring text = L"WWWW";
    CHECK(!FitTextEllipsis(control, text));
    CHECK(text == L"WWWW");
    DestroyWindow(control);
}

// Answers the overwrite box with its buttons, one per box, and counts the boxes.
struct BoxAnswers {
    static inline std::vector<int> buttons;
    static inline int shown = 0;

    // Runs every 100 milliseconds from the message loop of the box. Until the box is visible it
    // does nothing and leaves the list alone. The list needs one entry for each expected box,
    // since a box without an answer stays open.
    static void CALLBACK Answer(HWND, UINT, UINT_PTR, DWORD) {
        const HWND box = FindWindowW(nullptr, L"Confirm File Replace");
        if (!box || !IsWindowVisible(box) || buttons.empty()) return;
        ++shown;
        const int button = buttons.front();
        buttons.erase(buttons.begin());
        // Posted instead of sent, so the callback has returned before the box handles the click
        // and closes.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
};

struct BoxFixture {
    TestHost host;
    UINT_PTR timer;
    BoxFixture() : timer(SetTimer(nullptr, 0, 100, BoxAnswers::Answer)) {
        // The host must allow boxes before the first script runs, and the counter is static, so it
        // still holds the previous test's number until it is cleared.
        host.ShowBoxes();
        BoxAnswers::shown = 0;
        for (const char* name : {"a.txt", "b.txt"}) WriteTestFile(name, std::string("new ") + name);
        CreateDirectoryA("out", nullptr);
    }
    ~BoxFixture() { KillTimer(nullptr, timer); }
    // Puts both targets back to "old" between copies. Writing them also renews their file times,
    // which matters to the tests that compare ages.
    void Targets() {
        for (const char* name : {"out\\a.txt", "out\\b.txt"}) WriteTestFile(name, "old");
    }
    std::string Contents() { return host.Output("Echo(FileGet(\"out\\a.txt\"):\"/\":FileGet(\"out\\b.txt\"))"); }
};

TEST_CASE("the exported box procedure, shown by a host without a request, answers with the button") {
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, BoxAnswers::Answer);
    const ScopeExit kill([&] { KillTimer(nullptr, timer); });
    BoxAnswers::shown = 0;
    BoxAnswers::buttons = {FILEWARN_OVERWRITE_ALL};
    // The last argument is where a request would be passed; with 0 the procedure has only the
    // button to report, as the dialog's result.
    CHECK(DialogBoxParamA(OwnModule(), "FILEWARN", nullptr, OverwriteProc, 0) == 101);
    CHECK(BoxAnswers::shown == 1);
}

TEST_CASE_FIXTURE(BoxFixture, "Overwrite All replaces the rest of the call, and the next call asks again") {
    Targets();
    BoxAnswers::buttons = {FILEWARN_OVERWRITE_ALL};
    CHECK(host.Output("Echo(FileCopy(\"a.txt|b.txt\", \"out\", 1))") == "1");
    CHECK(BoxAnswers::shown == 1);
    CHECK(Contents() == "new a.txt/new b.txt");
    Targets();
    BoxAnswers::buttons = {FILEWARN_SKIP, IDOK};
    CHECK(host.Output("Echo(FileCopy(\"a.txt|b.txt\", \"out\", 1))") == "1");
    // The count runs on from the first copy: 1 + 2 = 3. Had Overwrite All outlived its call, no
    // further box would have appeared.
    CHECK(BoxAnswers::shown == 3);
    CHECK(Contents() == "old/new b.txt");
}

TEST_CASE_FIXTURE(BoxFixture, "Cancel stops with 9999 and keeps what was copied before") {
    Targets();
    BoxAnswers::buttons = {IDOK, IDCANCEL};
    // The user's cancel ends the script quietly.
    CHECK(host.Output("FileCopy(\"a.txt|b.txt\", \"out\", 1)\nEcho(\"after\")") == "");
    CHECK(BoxAnswers::shown == 2);
    CHECK(Contents() == "new a.txt/old");
}

TEST_CASE_FIXTURE(BoxFixture, "Use Newer keeps a newer target, and a skipped move leaves its source") {
    Targets();
    // The targets carry the time at which they were just written, so one source is older and the
    // other newer than its target.
    CHECK(host.Output("FileTimeSet(\"a.txt\", \"2001:01:01\")\nFileTimeSet(\"b.txt\", \"2030:01:01\")") == "");
    BoxAnswers::buttons = {FILEWARN_USE_NEWER_ALL};
    CHECK(host.Output("Echo(FileMove(\"a.txt|b.txt\", \"out\", 1))") == "1");
    CHECK(BoxAnswers::shown == 1);
    CHECK(Contents() == "old/new b.txt");
    // The first digit is the skipped source, still in place; the second is the one that was moved
    // away.
    CHECK(host.Output("Echo(FileExist(\"a.txt\"):FileExist(\"b.txt\"))") == "10");
}

TEST_CASE_FIXTURE(BoxFixture, "Use Older replaces only with an older source; Use Older All asks no more") {
    Targets();
    CHECK(host.Output("FileTimeSet(\"out\\a.txt\", \"2020:01:01\")\nFileTimeSet(\"out\\b.txt\", \"2020:01:01\")\n"
                      "FileTimeSet(\"a.txt\", \"2001:01:01\")\nFileTimeSet(\"b.txt\", \"2030:01:01\")") == "");
    // Without "All" the choice holds for one file, so two answers are needed. The source from 2001
    // is older than its target and replaces it, the one from 2030 does not.
    BoxAnswers::buttons = {FILEWARN_USE_OLDER, FILEWARN_USE_OLDER};
    CHECK(host.Output("Echo(FileCopy(\"a.txt|b.txt\", \"out\", 1))") == "1");
    CHECK(BoxAnswers::shown == 2);
    CHECK(Contents() == "new a.txt/old");
    Targets();
    // Targets has just given the files the current time, so the fixed dates must be set again.
    CHECK(host.Output("FileTimeSet(\"out\\a.txt\", \"2020:01:01\")\nFileTimeSet(\"out\\b.txt\", \"2020:01:01\")") ==
          "");
    BoxAnswers::buttons = {FILEWARN_USE_OLDER_ALL};
    CHECK(host.Output("Echo(FileCopy(\"a.txt|b.txt\", \"out\", 1))") == "1");
    CHECK(BoxAnswers::shown == 3);
    CHECK(Contents() == "new a.txt/old");
}

}  // namespace
}  // namespace tav::test
