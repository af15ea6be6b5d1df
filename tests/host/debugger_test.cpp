// The single-step box, shown for real before each statement and answered from a timer as a user would.
#include "tests/support/test_host.h"

#include <map>

namespace tav::test {
namespace {

// Control ids of the debugger box. IDOK and IDCANCEL are its other two buttons.
constexpr int kRun = 3, kShowVar = 4, kLast = 10, kResult = 11, kError = 12, kNext = 13, kField = 14, kLabel = 201;

// What to type into the field and press in the next debugger box, and what that box showed before.
struct Press {
    int button;
    // Left empty, the box keeps the text it already shows, so a bare kShowVar asks for the
    // variable the box itself filled in.
    std::string field{};
    // Keyed by control id and read before the press, so the effect of one press is seen in the
    // texts of the next.
    std::map<int, std::string> texts{};
    bool topmost = false;
    RECT place{};
};

// A timer callback gets no pointer of ours, so the script of presses reaches Answer through these
// globals. The vector belongs to the caller of RunPressing and is set only while that runs.
std::vector<Press>* g_presses = nullptr;
// Both the number of boxes answered and the index of the next press.
size_t g_done = 0;

std::string TextOf(HWND window) {
    char text[2100] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The box is known by having both the label and the field. FALSE ends the enumeration at the first
// match; without one the caller's handle stays null.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && GetDlgItem(window, kLabel) && GetDlgItem(window, kField)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Runs on the script's own thread when a message loop there dispatches the timer, and gives at
// most one press per tick. Once the presses are used up, a further box is left unanswered, so a
// test must list enough of them.
void CALLBACK Answer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_done >= g_presses->size()) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    Press& press = (*g_presses)[g_done++];
    for (const int id : {IDOK, IDCANCEL, kRun, kShowVar, kLast, kResult, kError, kNext, kField, kLabel}) {
        press.texts[id] = TextOf(GetDlgItem(box, id));
    }
    press.topmost = GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    GetWindowRect(box, &press.place);
    if (!press.field.empty()) SetDlgItemTextA(box, kField, press.field.c_str());
    // Posted, not sent, so this callback has returned before the box acts on the button.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(press.button, BN_CLICKED), 0);
}

std::string RunPressing(TestHost& host, const std::string& script, std::vector<Press>& presses) {
    g_presses = &presses;
    g_done = 0;
    host.ShowBoxes();
    // Without a window the id passed in is ignored, and only the returned one can stop the timer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, Answer);
    std::string output = host.Output(script);
    // Answer reads g_presses without a null check, so the timer is stopped before the pointer is
    // cleared.
    KillTimer(nullptr, timer);
    g_presses = nullptr;
    return output;
}

TEST_CASE("the box shows the last statement, its result and the next one") {
    TestHost host;
    // Five presses but only two statements: the three Show Var presses stay in the box before "y =
    // x + 1", IDOK steps to the one before "z = 3", and Run finishes the script.
    std::vector<Press> presses{{kShowVar}, {kShowVar, "nosuch"}, {kShowVar, "list[1] = old"}, {IDOK}, {kRun}};
    const std::string output = RunPressing(
        host, "x = 5\nlist = ArrDimension(2)\nlist[1] = 7\nDebug(1, \"x\")\ny = x + 1\nz = 3\nEcho(\"end\")\n",
        presses);
    CHECK(output == "end");
    REQUIRE(g_done == 5);
    std::map<int, std::string>& first = presses[0].texts;
    CHECK(first[IDOK] == "&Next");
    CHECK(first[IDCANCEL] == "&Cancel");
    CHECK(first[kRun] == "&Run");
    CHECK(first[kShowVar] == "&Show Var");
    CHECK(first[kLabel] == "Next Statement...");
    CHECK(first[kLast] == "*** Debug Initialized ***");
    CHECK(first[kResult] == "VALUE=> 0");
    CHECK(first[kError] == "");
    CHECK(first[kNext] == "y = x + 1");
    CHECK(first[kField] == "x");
    CHECK(presses[0].topmost);
    // In the lower right corner at first, then where the user left it.
    CHECK(presses[0].place.right == GetSystemMetrics(SM_CXSCREEN) * 95 / 100);
    CHECK(presses[0].place.bottom == GetSystemMetrics(SM_CYSCREEN) * 95 / 100);
    CHECK(presses[4].place.left == presses[0].place.left);

    // The same box, after each Show Var.
    CHECK(presses[1].texts[kField] == "x = \"5\"");
    CHECK(presses[2].texts[kField] == "nosuch = ??? Unknown Variable");
    // The typed "= old" is dropped and the element keeps its 7.
    CHECK(presses[3].texts[kField] == "list[1] = \"7\"");

    std::map<int, std::string>& second = presses[4].texts;
    CHECK(second[kLast] == "y = x + 1");
    CHECK(second[kResult] == "VALUE=> 6");
    CHECK(second[kNext] == "z = 3");
    CHECK(host.context().debug.debugMode == 0);  // Run
}

TEST_CASE("cancel stops the script before the statement") {
    TestHost host;
    std::vector<Press> presses{{IDCANCEL}};
    const std::string output = RunPressing(host, "Debug(1)\nEcho(\"never\")\n", presses);
    CHECK(output.find("never") == std::string::npos);
    CHECK(g_done == 1);
}

TEST_CASE("a suppressed error of the last statement is shown with its number, and the end of the job last") {
    TestHost host;
    // One box each before ErrorMode, DebugTrace and Echo, and a last one after Echo.
    std::vector<Press> presses(4, Press{IDOK});
    CHECK(RunPressing(host, "Debug(1)\nErrorMode(@off)\nDebugTrace(1)\nEcho(\"on\")\n", presses) == "on");
    REQUIRE(g_done == 4);
    CHECK(presses[1].texts[kError] == "");
    CHECK(presses[2].texts[kLast] == "DebugTrace(1)");
    CHECK(presses[2].texts[kError] == "TAV ERROR SUPPRESSED =>1771");
    CHECK(presses[3].texts[kLast] == "Echo(\"on\")");
    CHECK(presses[3].texts[kNext] == ";;;END OF JOB;;;");
}

TEST_CASE("a statement of a skipped block gets a box only in mode -1") {
    for (const bool everything : {false, true}) {
        TestHost host;
        // More presses than needed; those left over keep empty texts and so never match the search
        // below.
        std::vector<Press> presses(6, Press{IDOK});
        RunPressing(host, std::string(everything ? "Debug(-1)" : "Debug(1)") + "\nif 0\nx = 1\nendif\n", presses);
        const auto shown = std::ranges::find_if(presses, [](Press& press) { return press.texts[kNext] == "x = 1"; });
        REQUIRE((shown != presses.end()) == everything);
        // A statement's result appears in the box after its own.
        if (everything) CHECK(std::next(shown)->texts[kResult] == "STATEMENT SKIPPED");
    }
}

}  // namespace
}  // namespace tav::test
