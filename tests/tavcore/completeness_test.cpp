// Nothing is missing: every built-in of the vocabulary is served, every error a script can meet has its text, and
// both libraries export what hosts and the interpreter bind by name.
#include <string>

#include "engine/builtin.h"
#include "engine/keywords.h"
#include "engine/messages.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

using namespace std::string_literals;

TEST_CASE("every function row has a handler, but for the four that are never served") {
    TestHost host;  // the first context registers the tables
    std::string unserved;
    for (const KeywordRow& row : KeywordTable())
        if (row.kind == KW_FUNCTION && !HasHandler(static_cast<Keyword>(row.code))) unserved += row.name + " "s;
    // The three internal rows are routed where no handler waits; the protected-directory test has no meaning
    // that a script could rely on.
    CHECK(unserved == "?ddeserver ?getviapointer ?setviapointer uacprotecteddirectory ");
}

struct ListedText {
    uint32_t number;
    const char* name;
    const char* text;
};
constexpr ListedText kListedTexts[] = {
#define TAV_FAILURE(number, name, text) {number, #name, text},
#define TAV_MESSAGE(number, name, text) {number, #name, text},
#include "engine/messages.def"
#undef TAV_FAILURE
#undef TAV_MESSAGE
};

TEST_CASE("every error and message has a text in the library's string table") {
    uint32_t previous = 0;
    for (const ListedText& listed : kListedTexts) {
        const std::string name = listed.name;
        CAPTURE(name);
        CHECK(listed.number > previous);  // one row a number, in order
        previous = listed.number;
        CHECK(listed.text[0] != '\0');
        CHECK(!LoadMyString(MessageId(listed.number)).empty());
    }
}

// Every name that a host, an extender or the system itself looks up in the two libraries.
TEST_CASE("both libraries export every entry bound by name") {
    const char* const interpreter[] = {
        "AskTextDlg",
        "ClientCallback",
        "CopyrightWndProc",
        "CreateMyArray",
        "DLLServices",
        "DebugProc",
        "DllMain",
        "DoDaDllInit",
        "ErrorMsgProc",
        "GetVarBoxProc",
        "HotKeyCheck",
        "LoadMyString",
        "LoadStandardMenu",
        "MenuSelectProcessing",
        "MyDialogWndProc",
        "MyDialogWndProc2",
        "MyMMNotifyProc",
        "OverwriteProc",
        "ParseStandardMenu",
        "ParseYMDHMS",
        "ProcessDaBatBuffer",
        "ProcessSubExpression",
        "UncompressBuffer",
        "VFree",
        "VMalloc",
        "VudazAnswer",
        "WinEnumChildClasses",
        "WinEnumClose",
        "WinEnumDaChild",
        "WinEnumFromProcId",
        "WinEnumFuncx",
        "WinEnumItem",
        "WinEnumItemAndId",
        "WinEnumXXXIcon",
        "find_var",
        "get_string_token",
        "get_token",
        "putback",
    };
    const char* const extender[] = {"_TAVExtenderQuery@12", "_TAVExtender2@40"};
    const auto missing = [](const wchar_t* file, auto& names) {
        std::string absent;
        const HMODULE library = LoadLibraryW(file);
        REQUIRE(library);
        for (const char* name : names)
            if (!GetProcAddress(library, name)) absent += name + " "s;
        FreeLibrary(library);
        return absent;
    };
    CHECK(missing(L"tavcore.dll", interpreter) == "");
    CHECK(missing(L"tavzip.dll", extender) == "");
}

}  // namespace
}  // namespace tav::test
