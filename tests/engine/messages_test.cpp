// Texts by number, the language file that replaces them, the notes of an error and the settings file.
#include "engine/settings.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// The language is a setting of the whole prefix, so it is changed only for as long as a case needs it.
class LanguageFile : Pinned {
public:
    explicit LanguageFile(std::string_view entries) : saved_(ReadSettingsIni("MAIN", "Language", "XXX")) {
        WriteTestFile("TMDLLANG.TST", "[MAIN]\r\n" + std::string(entries));
        WriteSettingsIni("MAIN", "Language", "TST");
        ForgetLanguageFile();
    }
    ~LanguageFile() {
        WriteSettingsIni("MAIN", "Language", saved_ == "XXX" ? nullptr : saved_.c_str());
        ForgetLanguageFile();
    }

private:
    std::string saved_;
};

TEST_CASE("a language file replaces the texts it has, from number 100 on") {
    const std::string builtIn = LoadMyString(Error::LabelNotFound);
    const std::string support = LoadMyString(Msg::SupportPageAddress);
    {
        const LanguageFile file("X3033=Label gone~for good|here\r\nX61=never\r\n");
        CHECK(LoadMyString(Error::LabelNotFound) == "Label gone\nfor good\there");
        CHECK(LoadMyString(Msg::SupportPageAddress) == support);
        CHECK(LoadMyString(Error::FunctionNotDefined) == "Internal Error 3046. Function not defined");
    }
    CHECK(LoadMyString(Error::LabelNotFound) == builtIn);
    CHECK(LoadMyString(MessageId(4711)).empty());
}

TEST_CASE("the notes of an error are separated, and bounded") {
    TestHost host;
    Context& ctx = host.context();
    ctx.error.additionalInfo.clear();
    AppendErrorInfo(ctx, "first");
    CHECK(ctx.error.additionalInfo == "first");
    AppendErrorInfo(ctx, L"second");
    CHECK(ctx.error.additionalInfo == "first\n\n" + std::string(40, '-') + "\n\xA0\nsecond");
    AppendErrorInfo(ctx, std::string(2000, 'x'));
    CHECK(ctx.error.additionalInfo.size() == 1024);

    ctx.error.additionalInfo.clear();
    ReportSystemError(ctx, 0, "Ignored");
    CHECK(ctx.error.additionalInfo.empty());
    ReportSystemError(ctx, 5, "OpenIt");
    CHECK(ctx.error.additionalInfo == "OpenIt error:\n\n     System error code 5");
}

TEST_CASE("a failed Windows call is recorded in the settings file") {
    TestHost host;
    Context& ctx = host.context();
    ctx.error.additionalInfo.clear();
    ReportApiError(ctx, 5, "CreateFileW", false);
    CHECK(ReadSettingsIni("tavcore", "LastError", "") == "5 (CreateFileW)");
    CHECK(ctx.error.additionalInfo.empty());
    ReportApiError(ctx, 32, "MoveFileW", true);
    CHECK(ReadSettingsIni("tavcore", "LastError", "") == "32 (MoveFileW)");
    CHECK(ctx.error.additionalInfo == "MoveFileW error:\n\n    32");
    CHECK(GetSettingsDirectory().ends_with("\\Taskmere\\Settings"));
}

TEST_CASE("settings in the registry are read as text or number, with a default") {
    constexpr char kSection[] = "TestOnly";
    REQUIRE(WriteSettingsRegString(kSection, "Count", "12"));
    CHECK(ReadSettingsRegString(kSection, "Count") == "12");
    CHECK(ReadSettingsRegInt(kSection, "Count", 5) == 12);
    REQUIRE(WriteSettingsRegString(kSection, "Count", nullptr));
    CHECK(ReadSettingsRegString(kSection, "Count") == std::nullopt);
    CHECK(ReadSettingsRegInt(kSection, "Count", 5) == 5);
    CHECK(ReadSettingsRegInt(kSection, "Count", 5, "OTHER.INI") == 5);
}

}  // namespace
}  // namespace tav::test
