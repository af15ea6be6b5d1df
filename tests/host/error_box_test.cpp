// The runtime error box, shown for real and answered from a timer as a user would answer it.
#include "tests/support/window_driver.h"

#include "engine/script_text.h"
#include "engine/upcalls.h"
#include "host/error_box.h"

#include <commctrl.h>

#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>

namespace tav::test {
namespace {

// What to press in the next box, whose caption begins with `caption`, and what that box showed.
struct BoxStep {
    std::string caption;
    int button;
    std::map<int, std::string> texts{};
    bool buttonEnabled[2] = {false, false};  // More Error Info, Web Page visible
    bool hasExit = false;
    bool textsAsWritten = false;  // the file name and the error text show an '&' as it is
    int rows = -1;                // of the traceback's list
};

size_t g_next = 0;  // the boxes answered by the last run

std::string TextOf(HWND window) {
    char text[2100] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void ReadAndAnswer(BoxStep& step, HWND box) {
    step.texts[0] = TextOf(box);
    CHECK(step.texts[0].starts_with(step.caption));
    for (const int id : {100, 101, 102, 110, 111, 120, 130, 1, 2, 0xFFFF}) {
        if (const HWND control = GetDlgItem(box, id)) step.texts[id] = TextOf(control);
    }
    step.buttonEnabled[0] = IsWindowEnabled(GetDlgItem(box, 131));
    step.buttonEnabled[1] = IsWindowVisible(GetDlgItem(box, 140));
    step.hasExit = GetDlgItem(box, IDCANCEL) != nullptr;
    step.textsAsWritten = std::ranges::all_of(std::array{101, 102}, [&](int id) {
        return (GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & SS_NOPREFIX) != 0;
    });
    if (const HWND list = GetDlgItem(box, 101); list && step.caption == "Traceback") {
        step.rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    }
    Press(box, step.button);
}

// Runs the script with boxes shown, answering them step by step. What it echoed, joined by '|'.
std::string RunAnswering(TestHost& host, const std::string& script, std::vector<BoxStep>& steps,
                         const std::string& file = "test.tav") {
    host.ShowBoxes();
    std::vector<Step> answers;
    for (BoxStep& step : steps) answers.push_back([&step](HWND box) { ReadAndAnswer(step, box); });
    const BoxDriver driver(std::move(answers));
    std::string output = file == "test.tav" ? host.Output(script) : (host.Run(script, file), "");
    g_next = driver.stepsDone();
    return output;
}

TEST_CASE("a box that lets the user go on, or stop") {
    TestHost host;
    const std::string script =
        "ErrorMode(@notify)\n"
        "x = 2 ** -1\n"
        "Echo(\"after\")\n";
    std::vector<BoxStep> steps{{"Error:", IDOK}};
    CHECK(RunAnswering(host, script, steps) == "after");
    REQUIRE(g_next == 1);
    BoxStep& shown = steps[0];
    CHECK(shown.texts[100] == "Error:");
    CHECK(shown.texts[101] == "test.tav");
    CHECK(shown.texts[102].starts_with("1351:  "));
    CHECK(shown.texts[120] == "x = 2 ** -1");
    CHECK(shown.texts[110] == "On line 2 of test.tav");
    CHECK(shown.texts[1] == "&Continue");
    CHECK(shown.texts[2] == "&Exit");
    CHECK(shown.texts[130].find("TAV Version: ") != std::string::npos);
    CHECK(shown.hasExit);

    // The support page can be turned off; the button then stays hidden.
    CHECK(host.Service(kServiceSupportPage, nullptr, nullptr, 0) == 1);
    steps = {{"Error:", IDCANCEL}};
    CHECK(RunAnswering(host, script, steps) == "");
    REQUIRE(g_next == 1);
    CHECK_FALSE(steps[0].buttonEnabled[1]);
}

TEST_CASE("a script's own error: Continue goes on, Exit stops, a severe one has no way on") {
    TestHost host;
    const std::string script =
        "ErrorMode(@notify)\n"
        "ErrorEvent(-2, 7001, \"its own text\")\n"
        "Echo(\"after\")\n";
    std::vector<BoxStep> steps{{"Error:", IDOK}};
    CHECK(RunAnswering(host, script, steps) == "after");
    REQUIRE(g_next == 1);
    CHECK(steps[0].texts[102] == "User-Defined Error:  7001: its own text");
    CHECK(steps[0].texts[120] == "its own text");
    CHECK(steps[0].hasExit);
    CHECK(steps[0].textsAsWritten);

    steps = {{"Error:", IDCANCEL}};
    CHECK(RunAnswering(host, script, steps) == "");
    REQUIRE(g_next == 1);

    steps = {{"Error:", IDOK}};
    CHECK(RunAnswering(host, "ErrorMode(@notify)\nErrorEvent(-3, 7999, \"x\")\nEcho(\"after\")\n", steps) == "");
    REQUIRE(g_next == 1);
    CHECK_FALSE(steps[0].hasExit);
    CHECK(steps[0].textsAsWritten);
}

TEST_CASE("the fatal box has no way on, and takes the script's button names") {
    TestHost host;
    std::vector<BoxStep> steps{{"Error:", IDOK}};
    CHECK(RunAnswering(host, "ButtonNames(\"Stop it\", \"\")\nx = 2 ** -1\nEcho(\"after\")\n", steps) == "");
    REQUIRE(g_next == 1);
    CHECK_FALSE(steps[0].hasExit);
    CHECK(steps[0].texts[1] == "Stop it");
    CHECK_FALSE(steps[0].buttonEnabled[0]);  // no notes on this error
}

TEST_CASE("the support page button stops the script even where it could go on") {
    TestHost host;
    host.context().options.supportPageAddress.clear();  // nothing to open here
    std::vector<BoxStep> steps{{"Error:", 140}};
    CHECK(RunAnswering(host, "ErrorMode(@notify)\nx = 2 ** -1\nEcho(\"after\")\n", steps) == "");
    CHECK(g_next == 1);
}

TEST_CASE("a load that throws shows the memory box only for a failed allocation, else the internal error") {
    TestHost host;
    host.ShowBoxes();
    std::vector<BoxStep> steps{{"Error:", IDOK}};
    {
        const BoxDriver driver({[&](HWND box) { ReadAndAnswer(steps[0], box); }});
        ShowLoadFailure(host.context(), std::bad_alloc(), Msg::ScriptAllocFailed, "script.tav");
        REQUIRE(driver.stepsDone() == 1);
    }
    CHECK(steps[0].texts[102].starts_with("111:  "));
    CHECK(steps[0].texts[120] == "Unable to allocate memory for menu/batch file");
    CHECK_FALSE(steps[0].buttonEnabled[0]);

    steps = {{"Error:", 131}, {"More Error Information", IDOK}, {"Error:", IDOK}};
    {
        std::vector<Step> answers;
        for (BoxStep& step : steps) answers.push_back([&step](HWND box) { ReadAndAnswer(step, box); });
        const BoxDriver driver(std::move(answers));
        ShowLoadFailure(host.context(), std::out_of_range("cell 5 of 2"), Msg::ScriptAllocFailed, "script.tav");
        REQUIRE(driver.stepsDone() == 3);
    }
    CHECK(steps[0].texts[102].starts_with("1425:  TAV Internal Error"));
    CHECK(steps[0].texts[120] == "script.tav");
    CHECK(steps[1].texts[0xFFFF].find("cell 5 of 2") != std::string::npos);
}

TEST_CASE("a log entry without a caption keeps the blank line before its text") {
    TestHost host;
    host.Service(kServiceErrorLog, "boxes.log", nullptr, 1);
    CHECK(MessageBoxOrLog(host.context(), nullptr, "the text", "", MB_OK) == IDCANCEL);
    std::ifstream file("boxes.log", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string entry = content.str();
    REQUIRE(entry.size() > 20);
    CHECK(entry.substr(20) == "tavrun\r\n\r\n\r\nthe text\r\n\r\n<HR>\r\n\r\n");
}

TEST_CASE("a long file name is shortened in its middle to fit") {
    TestHost host;
    const std::string file = "C:\\" + std::string(150, 'd') + "\\script.tav";
    std::vector<BoxStep> steps{{"Error:", IDOK}};
    RunAnswering(host, "x = 2 ** -1\n", steps, file);
    REQUIRE(g_next == 1);
    const std::string& shown = steps[0].texts[110];
    CHECK(shown.starts_with("On line 1 of C:\\ddd"));
    CHECK(shown.ends_with("dd\\script.tav"));
    CHECK(shown.find("...") != std::string::npos);
    CHECK(shown.size() < file.size());
}

TEST_CASE("the notes on an error are a click away") {
    TestHost host;
    std::vector<BoxStep> steps{{"Error:", 131}, {"More Error Information", IDOK}, {"Error:", IDOK}};
    RunAnswering(host, "x = Drop a\n", steps);
    REQUIRE(g_next == 3);
    CHECK(steps[0].buttonEnabled[0]);
    CHECK(steps[1].texts[0xFFFF].find("not followed by open parenthesis") != std::string::npos);
}

TEST_CASE("the traceback lists the open structures and the error") {
    TestHost host;
    const std::string script =
        "#DefineFunction f()\n"
        "   if 1\n"
        "      return 2 ** -1\n"
        "   endif\n"
        "#EndFunction\n"
        "while 1\n"
        "   f()\n"
        "endwhile\n";
    std::vector<BoxStep> steps{{"Error:", 132}, {"Traceback", IDOK}, {"Error:", IDOK}};
    RunAnswering(host, script, steps);
    REQUIRE(g_next == 3);
    // The line's file is known from the script's line markers, so the routine gets the second line.
    CHECK(steps[0].texts[110] == "On line 3 of test.tav");
    CHECK(steps[0].texts[111] == "In Routine \"f\"");
    // while, the call of f and the if, then the error
    CHECK(steps[1].rows == 4);
}

TEST_CASE("the browser's program is taken whole from its open command") {
    const struct {
        const char* command;
        const char* program;
    } cases[] = {
        {"C:\\Browser\\web.exe -url \"%1\"", "C:\\Browser\\web.exe"},
        {"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"", "C:\\Program Files\\Web\\web.exe"},
        {"\"C:\\Program Files\\Web\\web.exe\"", "C:\\Program Files\\Web\\web.exe"},
        {"\"C:\\Unclosed\\web.exe -url", "C:\\Unclosed\\web.exe -url"},
        {"web.exe", "web.exe"},
    };
    for (const auto& [command, program] : cases) CHECK(BrowserProgram(command) == program);
}

}  // namespace
}  // namespace tav::test
