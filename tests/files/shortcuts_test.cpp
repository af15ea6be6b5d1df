// Hot-key texts, special folders, program starts and the small buffer, which later families use.
#include "builtins/files/hot_key_text.h"
#include "builtins/files/launch.h"
#include "builtins/files/small_buffer.h"
#include "builtins/files/special_folders.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Feeds each helper fixed input and compares the result with a literal. The text, folder-name and
// buffer helpers are called directly, while the others take the Context of a TestHost. Program
// starts report in two places: the return value tells whether the start worked, and
// ctx.options.lastExitCode holds the program's exit code. The next start overwrites that field, so
// each check of it has to follow its own start.
TEST_CASE("hot-key texts and words") {
    struct Row {
        const char* text;
        uint16_t word;
    };
    // The low byte is the virtual key and the high byte the modifiers: + is 1, ^ is 2, ! is 4. So
    // ^!{F5} is 0x74 (VK_F5) under 2 + 4, giving 0x0674. An unknown name in braces, or a brace
    // left open, falls back to its first letter in upper case: ^{F5 gives 0x0246.
    for (const Row row : {Row{"^!{F5}", 0x0674}, Row{"+a", 0x0141}, Row{"!^+{tab}", 0x0709}, Row{"{ENTER}", 13},
                          Row{"{x}", 'X'}, Row{"{FOO}", 'F'}, Row{"{xyz}", 'X'}, Row{"{NUMPAD12345}", 'N'},
                          Row{"^{F5", 0x0246}, Row{"^", 0}, Row{"", 0}}) {
        CAPTURE(row.text);
        CHECK(ParseHotKeyText(row.text) == row.word);
    }
    CHECK(FormatHotKeyText(0x0674) == "^!{F5}");
    // Modifiers come out in the fixed order + ^ !, so a text written in another order does not
    // survive a round trip unchanged.
    CHECK(FormatHotKeyText(0x0741) == "+^!A");
    CHECK(FormatHotKeyText(0x0874) == "?{F5}");
    CHECK(FormatHotKeyText(0x0109) == "+{TAB}");
    CHECK(FormatHotKeyText(0x00FE) == "{?}");
    CHECK(FormatHotKeyText(0x00FF) == "{?}");  // the row that ends the name list names no key
    CHECK(FormatHotKeyText(0) == std::nullopt);
}

TEST_CASE("special folders by name or number") {
    CHECK(FolderNameToCsidl("common desktop").csidl == 25);
    CHECK(FolderNameToCsidl("common desktop").common);
    CHECK(FolderNameToCsidl("AppData").csidl == 26);
    CHECK_FALSE(FolderNameToCsidl("AppData").common);
    CHECK(FolderNameToCsidl("26").csidl == 26);
    CHECK(FolderNameToCsidl("CD Burning").csidl == 59);
    // Part of a name is no match. Failure is -1 because 0 is itself a valid CSIDL, the desktop.
    CHECK(FolderNameToCsidl("Desk").csidl == -1);
    CHECK(FolderNameToCsidl("").csidl == -1);
}

TEST_CASE("known folders by GUID") {
    TestHost host;
    Context& ctx = host.context();
    // The Windows folder, with and without braces.
    const auto windows = GetKnownFolderPath(ctx, "{F38BF404-1D43-42F2-9305-67DE0B28FC23}");
    // Stops here on an empty result, which would otherwise let the comparison without braces pass
    // as two empty optionals.
    REQUIRE(windows);
    CHECK(EqualsNoCase(*windows, "C:\\windows"));
    CHECK(GetKnownFolderPath(ctx, "F38BF404-1D43-42F2-9305-67DE0B28FC23") == windows);
    CHECK(GetKnownFolderPath(ctx, "{00000000-0000-0000-0000-000000000001}") == std::nullopt);
    CHECK(GetKnownFolderPath(ctx, "not a guid") == std::nullopt);
}

TEST_CASE("a program started and waited for leaves its exit code") {
    TestHost host;
    Context& ctx = host.context();
    DWORD processId = 0;
    CHECK(LaunchProgram<char>(ctx, "cmd.exe /c exit 7", "", SW_HIDE, true, &processId) == 0);
    CHECK(processId != 0);
    CHECK(ctx.options.lastExitCode == 7);
    CHECK(LaunchProgram<wchar_t>(ctx, L"cmd.exe /c exit 9", L"C:\\", SW_HIDE, true, nullptr) == 0);
    CHECK(ctx.options.lastExitCode == 9);
    CHECK(LaunchProgram<char>(ctx, "cmd.exe /c exit 5", "", SW_HIDE, false, nullptr) == 0);
    // Without a wait, 99999 replaces the 9 of the start before, and the program's own 5 is not
    // reported.
    CHECK(ctx.options.lastExitCode == 99999);
    CHECK(LaunchProgram<char>(ctx, "no-such-program.exe", "", SW_HIDE, true, nullptr) == ERROR_FILE_NOT_FOUND);
}

TEST_CASE("a wait for a program ends with the program, or at once on a handle that cannot be waited on") {
    TestHost host;
    Context& ctx = host.context();
    STARTUPINFOA startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    char commandLine[] = "cmd.exe /c exit 3";
    REQUIRE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                           &process));
    const KernelHandle processHandle(process.hProcess), thread(process.hThread);
    CHECK(WaitForProcessEnd(ctx, process.hProcess) == 3);
    // An event is no process: the wait fails, and must not turn into a loop that never ends.
    const HANDLE stale = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Closed before the wait, so the value names no open object. Left open, this unsignalled event
    // could be waited on without end.
    CloseHandle(stale);
    CHECK(WaitForProcessEnd(ctx, stale) == STILL_ACTIVE);
}

TEST_CASE("a shortcut runs its target with its own arguments, or else the given ones") {
    TestHost host;
    Context& ctx = host.context();
    CHECK(host.Output("Echo(ShortcutMake(\"own\", \"C:\\windows\\system32\\cmd.exe\", \"/c exit 4\", \"\", 0))") ==
          "1");
    CHECK(host.Output("Echo(ShortcutMake(\"bare\", \"C:\\windows\\system32\\cmd.exe\", \"\", \"\", 0))") == "1");
    // The two argument strings exit with different codes, so 4 proves that the ones stored in the
    // shortcut won over the given 6.
    auto run = RunShortcut<char>(ctx, "own.lnk", "/c exit 6", "", true, nullptr);
    CHECK(run.result == 0);
    CHECK(ctx.options.lastExitCode == 4);
    CHECK(run.commandLine == "\"C:\\windows\\system32\\cmd.exe\" /c exit 4");
    // This shortcut stores no arguments, so the given ones apply; it also covers the
    // wide-character instance.
    const auto wide = RunShortcut<wchar_t>(ctx, L"bare.lnk", L"/c exit 6", L"", true, nullptr);
    CHECK(wide.result == 0);
    CHECK(ctx.options.lastExitCode == 6);
    CHECK(RunShortcut<char>(ctx, "missing.lnk", "", "", true, nullptr).result == -1);
}

TEST_CASE("the small buffer keeps small sizes inline and goes to the heap beyond") {
    CSmallBuffer buffer;
    char* small = buffer.Reserve(CSmallBuffer::kInlineSize);
    CHECK(small == buffer.data());
    char* large = buffer.Reserve(CSmallBuffer::kInlineSize + 1);
    CHECK(large != small);
    // Writes the last byte of the larger block, which shows that the whole requested size is
    // usable.
    large[CSmallBuffer::kInlineSize] = 'x';
    // A small request after a large one returns to the inline storage, at the same address as at
    // first.
    CHECK(buffer.Reserve(1) == small);
}

}  // namespace
}  // namespace tav::test
