// What a template that the reader refuses leaves in the settings file: the number and the variable with its value.
#include "tests/support/test_host.h"

#include "engine/settings.h"

namespace tav::test {
namespace {

TEST_CASE("the last dialog error names the template variable and what it held") {
    TestHost host;
    const std::string header =
        "DFormat = `TMDLGEDT,6.2`\nDWidth = 100\nDHeight = 60\nDNumControls = 1\nDTextColor = 'DEFAULT'\n"
        "DMinHeight = 60\nDDPI = '96,8,16'\n";
    struct Row {
        const char* script;
        const char* lastError;
    };
    const Row rows[] = {
        // The size as the number it was read as, and nothing when it is missing.
        {"DWidth = '-5 wide'", "3221 (DWidth=-5)"},
        {"Drop(DHeight)", "3221 (DHeight=)"},
        {"Drop(DNumControls)", "3968 (DNumControls=`<NOT FOUND>`)"},
        {"DDPI = '96,8'", "3609 (DDPI=`96,8`)"},
        {"DMinHeight = 61", "3226 (DMinHeight=61)"},
        {"DTextColor = '1|2'", "3943 (DTextColor=`1|2`)"},
        {"", "3222 (D001=`<NOT FOUND>`)"},
        {"D001 = `1,2,3,4,EDITBOX,e,,DEFAULT`", "3946 (D001=`1,2,3,4,EDITBOX,e,,DEFAULT`)"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.script);
        host.Output(header + row.script + "\nDialog('D')\n");
        CHECK(ReadSettingsIni("Dialog Template", "LastError", "") == row.lastError);
    }
}

}  // namespace
}  // namespace tav::test
