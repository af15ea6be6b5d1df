// tavzip and the extender framework, driven through their exports as the interpreter drives them.
#include <doctest/doctest.h>

#include <fstream>

#include "tests/support/extender_driver.h"

namespace tav::test {
namespace {

constexpr const char* kZip = "tavzip.dll";
constexpr const char* kSample = "sample_extender.dll";

std::string Prefix(const std::string& text, size_t length) { return text.substr(0, std::min(length, text.size())); }

TEST_CASE("the queries negotiate level 5 only and cut the description to the buffer") {
    ExtenderDriver zip(kZip);
    CHECK(zip.Query(3, nullptr, 0) == 0);
    int32_t old[] = {1, 2, 3, 4};
    CHECK(zip.Query(kQueryLevel, old, 4) == -1);
    int32_t offered[] = {1, 2, 3, 4, 5};
    CHECK(zip.Query(kQueryLevel, offered, 5) == 5);
    CHECK(zip.Query(0x10000 | kQueryLevel, offered, 5) == 5);  // the type is read as 16 bits

    std::string description;
    CHECK(zip.Version(&description, 10) == 44012);
    CHECK(description == "Taskmere ");
    CHECK(zip.Version(&description, 1000) == 44012);
    CHECK(description == "Taskmere file archive extender");
}

TEST_CASE("initialising refuses an old interpreter and describes every function") {
    std::string text;
    CHECK(ExtenderDriver(kZip, 1004).Initialize(&text) == -1);
    CHECK(text == "Need newer version of TAV DLL");

    ExtenderDriver zip(kZip, 1005);
    REQUIRE(zip.Initialize() == 3);
    REQUIRE(zip.rows.size() == 3);
    const struct {
        const char* name;
        uint64_t types;
        int required, optional;
    } expected[] = {{"zversioninfo", 0, 1, 0}, {"zzipfiles", 0x11111, 4, 1}, {"zunzipfiles", 0x111111, 5, 1}};
    for (size_t i = 0; i < 3; ++i) {
        CAPTURE(i);
        const KeywordRow& row = zip.rows[i];
        CHECK(row.code == i);
        CHECK(row.kind == KW_FUNCTION);
        CHECK(std::string(row.name) == expected[i].name);
        CHECK(row.nameLength == strlen(expected[i].name));
        CHECK(row.argTypes == expected[i].types);
        CHECK(row.required == expected[i].required);
        CHECK(row.optional == expected[i].optional);
    }
    KeywordRow row{};
    CHECK(zip.Raw(kSelectDescribe, &row, 3).answer == 0);
    CHECK(row.nameLength == 0);
    CHECK(zip.Raw(kSelectDescribe, &row, -1).answer == 0);

    // Selectors the extender never described.
    const ExtenderResult past = zip.Raw(3, nullptr, 0);
    CHECK(past.code == kAnswerSevereError);
    CHECK(past.text == "8004: Unknown system error.");
    const ExtenderResult below = zip.Raw(-4, nullptr, 0);
    CHECK(below.answer == -1);
    CHECK_FALSE(below.answered);
    CHECK(zip.Raw(kSelectUnload, nullptr, 0).answer == 1);
}

TEST_CASE("zversioninfo answers numbers and the texts of messages") {
    ExtenderDriver zip(kZip);
    zip.Version();
    zip.Initialize();
    const auto number = [&](ExtenderArgument request) {
        const ExtenderResult result = zip.Call("zversioninfo", {request});
        CHECK(result.flags == VF_INT);
        return result.integer;
    };
    CHECK(number(0) == 44012);
    CHECK(number(1) == 3);
    CHECK(number(2) == 0);
    CHECK(number("  +1") == 3);
    CHECK(number(" 2") == 0);
    CHECK(zip.Call("zversioninfo", {1001}).text == "TavPack");
    CHECK(zip.Call("zversioninfo", {1002}).text == "Taskmere file archive extender");
    CHECK(zip.Call("zversioninfo", {137}).text == "137: Error:  Invalid Parameter");
    CHECK(zip.Call("zversioninfo", {141}).text ==
          "141: Parameter three must contain an output archive name with optons \"F\".");
    CHECK(zip.Call("zversioninfo", {316}).text == "316: Parameter six must be a number.");
    CHECK(zip.Call("zversioninfo", {8007}).text == "8007: System error - denied access.");
    CHECK(zip.Call("zversioninfo", {5555}).text.empty());
    for (const char* bad : {"12a", "-", "", "1 2"}) {
        CAPTURE(bad);
        const ExtenderResult result = zip.Call("zversioninfo", {bad});
        CHECK(result.code == kAnswerMinorError);
        CHECK(result.text == "311: Parameter one must be a number.");
    }
}

TEST_CASE("the archive functions check their arguments in order") {
    ExtenderDriver zip(kZip);
    zip.Version();
    zip.Initialize();
    const std::string longName(261, 'a'), password81(81, 'p');
    const struct {
        const char* function;
        std::vector<ExtenderArgument> arguments;
        int message;
    } cases[] = {
        {"zzipfiles", {"x", "a.zip", "f", ""}, 138},
        {"zzipfiles", {"Rr", "", "", "*.*"}, 142},
        {"zzipfiles", {"9", "", "f", ""}, 132},
        {"zzipfiles", {"9", longName, "f", ""}, 132},
        {"zzipfiles", {"", "a.zip", "", ""}, 133},
        {"zzipfiles", {"F", "a.zip", "", ""}, 141},
        {"zzipfiles", {"o", "a.zip", "", "*.*"}, 135},
        {"zzipfiles", {"", "a.zip", "f", "*.*", ""}, 135},
        {"zzipfiles", {"", "a.zip", "f", "*.txt", ""}, 139},
        {"zzipfiles", {"", "a.zip", "f", "", password81}, 139},
        {"zzipfiles", {"", "a.zip", "f", "", 5}, 335},
        {"zunzipfiles", {"R", "a.zip", "f", "", ""}, 138},
        {"zunzipfiles", {"t", longName, "", "", ""}, 132},
        {"zunzipfiles", {"d", "a.zip", "", "", ""}, 133},
        {"zunzipfiles", {"u", "a.zip", "", "*.*", ""}, 135},
        {"zunzipfiles", {"t", "a.zip", "", "", longName}, 140},
        {"zunzipfiles", {"t", "a.zip", "", "", "", ""}, 139},
        {"zunzipfiles", {"t", "a.zip", "", "", "", password81}, 139},
    };
    for (const auto& test : cases) {
        CAPTURE(test.function);
        CAPTURE(test.message);
        const ExtenderResult result = zip.Call(test.function, test.arguments);
        CHECK(result.code == kAnswerMinorError);
        CHECK(Prefix(result.text, 4) == std::to_string(test.message) + ":");
    }
}

TEST_CASE("the other results, cancel and the services of the framework") {
    ExtenderDriver sample(kSample);
    CHECK(sample.Version() == 10001);  // no version resource
    REQUIRE(sample.Initialize() == 8);
    CHECK(std::string(sample.rows[0].name) == "samplefloat");

    const ExtenderResult real = sample.Call("samplefloat", {});
    CHECK((real.flags == VF_FLOAT && real.real == 2.5 && real.code == 0));
    const ExtenderResult variant = sample.Call("samplevariant", {});
    CHECK((variant.flags == VF_VARIANT && variant.variant.vt == VT_I4 && variant.variant.lVal == 7));
    const ExtenderResult value = sample.Call("samplevalue", {"copied"});
    CHECK((value.flags == VF_STRING && value.text == "copied"));
    const ExtenderResult integer = sample.Call("samplelong", {});
    CHECK((integer.flags == VF_INT && integer.integer == -9));
    const ExtenderResult cancel = sample.Call("samplecancel", {});
    CHECK((cancel.answer == kAnswerCancel && !cancel.answered));
    CHECK(sample.Call("samplemessage", {150}).text == "150: Tilde\nand\tbar");

    ExtenderDriver::serviceLog.clear();
    CHECK(sample.Call("sampleservices", {}).integer == 1 + 2 + 3 + 4);
    const std::vector<std::string> expected = {"variable 23130 abc 40 1", "element 23130 1,5 40 2",
                                               "array 23130 12 40 3", "binary 23130 987660,64 0 4"};
    CHECK(ExtenderDriver::serviceLog == expected);
}

TEST_CASE("caught failures become system errors") {
    ExtenderDriver sample(kSample);
    sample.Initialize();
    const auto failure = [&](int32_t hr) {
        const ExtenderResult result = sample.Call("samplefail", {hr});
        CHECK(result.code == kAnswerSevereError);
        return result.text;
    };
    const std::string missing = failure(static_cast<int32_t>(0x80070002));
    CHECK(Prefix(missing, 21) == "8003: System error\r\n\t");
    CHECK(missing.size() > 21);
    CHECK(missing.find('\n', 21) == std::string::npos);
    CHECK(failure(E_FAIL) == "8004: Unknown system error.");
    CHECK(failure(E_INVALIDARG) == "8004: Unknown system error.");
    CHECK(failure(1) == "8004: Unknown system error.");
    CHECK(failure(static_cast<int32_t>(0x80040154)) == "8004: Unknown system error.");
    CHECK(failure(E_OUTOFMEMORY) == "8006: System error - out of memory.");
    CHECK(failure(static_cast<int32_t>(0x80030008)) == "8006: System error - out of memory.");
    CHECK(failure(static_cast<int32_t>(0x80030005)) == "8007: System error - denied access.");
    CHECK(failure(0) == "8007: System error - denied access.");  // any exception: the last system error
}

// The settings INI of the current user, which names the language.
struct LanguageSetting {
    explicit LanguageSetting(const char* code) {
        char folder[MAX_PATH];
        GetEnvironmentVariableA("APPDATA", folder, sizeof folder);
        file = std::string(folder) + "\\Taskmere\\Settings\\TMCONFIG.INI";
        CreateDirectoryA((std::string(folder) + "\\Taskmere").c_str(), nullptr);
        CreateDirectoryA((std::string(folder) + "\\Taskmere\\Settings").c_str(), nullptr);
        WritePrivateProfileStringA("MAIN", "Language", code, file.c_str());
    }
    ~LanguageSetting() { WritePrivateProfileStringA("MAIN", "Language", nullptr, file.c_str()); }
    std::string file;
};

TEST_CASE("a language file on the search path translates messages of 100 and up") {
    LanguageSetting german("deu");
    // The current directory is on the search path.
    std::ofstream("TMEXLANG.deu") << "[TavPack Extender]\r\nX138=138: Unbekannte~Option|hier\r\nX99=nie\r\n"
                                  << "X1002=Packer\r\n[Sample Extender]\r\nX150=150: Probe\r\n";
    ExtenderDriver zip(kZip);
    std::string description;
    zip.Version(&description);
    CHECK(description == "Packer");
    zip.Initialize();
    CHECK(zip.Call("zversioninfo", {138}).text == "138: Unbekannte\nOption\thier");
    CHECK(zip.Call("zversioninfo", {99}).text.empty());  // below 100: the string table only
    CHECK(zip.Call("zversioninfo", {139}).text == "139: Password is too short or too long.");

    ExtenderDriver sample(kSample);
    sample.Initialize();
    CHECK(sample.Call("samplemessage", {150}).text == "150: Probe");
    // Message 0 makes the extender choose its language again.
    WritePrivateProfileStringA("MAIN", "Language", "fra", german.file.c_str());
    sample.Call("samplemessage", {0});
    CHECK(sample.Call("samplemessage", {150}).text == "150: Tilde\nand\tbar");
    CHECK(sample.Call("samplemessage", {42}).text == "Forty-two");
}

}  // namespace
}  // namespace tav::test
