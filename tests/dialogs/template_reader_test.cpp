// What a template that the reader refuses leaves in the settings file: the number and the variable with its value.
#include "tests/support/test_host.h"

#include "dialogs/template.h"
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

// The records of a template 100 by 50 dialog units as the reader leaves them, before any window is made.
std::unique_ptr<DialogRecord> Read(TestHost& host, const std::string& variables) {
    host.Output("RWidth = 100\nRHeight = 50\n" + variables);
    Context& ctx = host.context();
    CurrentTemplateName(ctx) = "R";
    auto dialog = ReadDialogHeader(ctx, 62);
    if (dialog && !ReadDialogControls(ctx, *dialog)) dialog.reset();
    return dialog;
}

TEST_CASE("the reader keeps the controls in tab order, menus first and equal orders as defined") {
    TestHost host;
    const auto dialog = Read(host, R"(
RNumControls = 7
R001 = `1,1,10,10,STATICTEXT,a,DEFAULT,"a",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
R002 = `1,1,10,10,STATICTEXT,b,DEFAULT,"b",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
R003 = `1,1,10,10,STATICTEXT,c,DEFAULT,"c",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
R004 = `1,1,10,10,MENUITEM,item,DEFAULT,"&File",DEFAULT,7,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
R005 = `1,1,10,10,MENUBAR,bar`
R006 = `0,0,40,40,GROUPBOX,outer,DEFAULT,"Outer",DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
R007 = `0,0,20,20,GROUPBOX,inner,DEFAULT,"Inner",DEFAULT,0,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
)");
    REQUIRE(dialog);
    std::vector<int> numbers;
    for (int index = 0; index < dialog->Count(); ++index) numbers.push_back((*dialog)[index].number);
    CHECK(numbers == std::vector<int>{5, 4, 7, 2, 1, 3, 6});
    // The group boxes too are in tab order, not in the order of their definitions.
    REQUIRE(dialog->groupBoxes.size() == 2);
    CHECK(dialog->groupBoxes[0]->number == 7);
    CHECK(dialog->groupBoxes[1]->number == 6);
    CHECK((*dialog)[1].value == 7);  // a menu item's tab order is its position key
    CHECK(dialog->menuBarRows == 1);
    CHECK(dialog->accelerators.size() == 1);
}

TEST_CASE("the header's font, colours and background become handles and colour values") {
    TestHost host;
    const auto dialog = Read(host, R"(
RNumControls = 0
RFont = `Arial|8192|10100|0`
RTextColor = `H0000FF`
RBackground = `DEFAULT, 1|2|3`
RMinHeight = 50
)");
    REQUIRE(dialog);
    LOGFONTA font{};
    REQUIRE(GetObjectA(dialog->defaultFont.get(), sizeof font, &font) == sizeof font);
    CHECK(font.lfHeight == -dialog->baseUnitY);  // 8192 is 8 dialog units
    CHECK(font.lfStrikeOut);
    CHECK_FALSE(font.lfItalic);
    CHECK(font.lfWeight == 1000);  // 100 is not above 100
    CHECK(dialog->defaultTextColor == static_cast<int32_t>(RGB(0, 0, 255)));
    CHECK(dialog->backColor == static_cast<int32_t>(RGB(1, 2, 3)));
    CHECK(dialog->backBrush);
    CHECK(dialog->backText == "1|2|3");
    CHECK(dialog->resizable);
    CHECK(dialog->minHeight == dialog->height);

    // An H without digits is black, in the header as in the background.
    const auto black = Read(host, "RNumControls = 0\nRTextColor = `H`\nRBackground = `h`\n");
    REQUIRE(black);
    CHECK(black->defaultTextColor == 0);
    CHECK(black->backColor == 0);
    CHECK(black->backText == "h");
}

}  // namespace
}  // namespace tav::test
