// Script texts that a script file cannot hold: UTF-16, encoded files, long lines, control characters.
#include <bit>

#include "dialogs/box_ids.h"
#include "engine/context.h"
#include "engine/encoded_script.h"
#include "engine/messages.h"
#include "tests/support/test_host.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

std::string Utf16(std::wstring_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// What the tool that encodes scripts writes: the header, a byte 1, then the body.
std::string Encode(std::string_view text, bool longHeader, bool includesInside = false, std::string_view code = "") {
    const uint8_t mixer = 0x37;
    const size_t modulus = code.empty() ? EncodingFormat::kPlainModulus : EncodingFormat::kCodeModulus;
    uint32_t check = StringToLong(LoadMyString(Msg::EncodingSeed));
    std::string body;
    for (size_t position = 0; position < text.size(); ++position) {
        const size_t i = position % EncodingFormat::kChunkSize;
        const auto decoded = static_cast<uint8_t>(text[position]);
        const uint8_t mixed = std::rotl(static_cast<uint8_t>(decoded ^ mixer), 1);
        const uint8_t key = code.empty() ? 0 : code[i % code.size()];
        body += static_cast<char>(mixed ^ key ^ (i % modulus) ^ mixer);
        check += decoded ^ EncodingFormat::kCheckMask;
    }
    std::string header(1, code.empty() ? kEncodedPlain : kEncodedWithCode);
    const size_t checkSize = longHeader ? 4 : 2;
    for (size_t i = 0; i < checkSize; ++i) header += static_cast<char>(check >> (8 * i));
    header += static_cast<char>(mixer);
    // The long header's first line runs on to the first LF, and is a comment once decoded.
    header += longHeader ? std::string("  ") + (includesInside ? '\f' : ';') + "E encoded\r\n" : "\r\n;E encoded\r\n";
    return header + '\x01' + body;
}

TEST_CASE("UTF-16 scripts of either byte order run as ANSI") {
    TestHost host;
    CHECK(host.Output(Utf16(L"Echo(\"caf\u00E9\")\r\nEcho(2)", false)) == "caf\xE9|2");
    CHECK(host.Output(Utf16(L"Echo(\"big\")\r\nEcho(3)\r\n", true)) == "big|3");
    // Nothing to convert: the script does not start.
    CHECK(host.Output(Utf16(L"", false)) == "error 0");
    // A single character is no byte-order mark.
    CHECK(host.Output("\xFF") == "error 3052");
}

TEST_CASE("lines end at LF, Ctrl-Z and the end of the text") {
    TestHost host;
    CHECK(host.Output("Echo(1)\x1A"
                      "Echo(2)") == "1|2");
    CHECK(host.Output("Echo(1)\r\r\nEcho(2)\r") == "1|2");
}

TEST_CASE("CR LF keeps every offset: the CR becomes a blank") {
    TestHost host;
    const auto error = host.Run("x = 1\r\ny = 1 / 0\r\n", "test.tav");
    REQUIRE(error);
    // Behind the marker of the first line: ';', 0x0B, the tag, '@', four digits, the name and LF.
    const int32_t marker = 8 + strlen("test.tav") + 1;
    CHECK(host.Service(kServiceErrorOffset) == marker + strlen("x = 1\r\n"));
    CHECK(error->lineNumber == 2);
}

TEST_CASE("a line holds 2048 characters") {
    TestHost host;
    const std::string head = "Echo(\"";
    const std::string fill(kLongestLine - head.size() - 2, 'x');
    CHECK(host.Output(head + fill + "\")\r\nEcho(1)") == fill + "|1");
    // The blank that a CR has become does not count.
    CHECK(host.Output(head + fill + "\")  \r\n") == "error 3722");
    CHECK(host.Output(head + fill + "x\")\nEcho(1)") == "error 3722");
    const std::string other(fill.size() + 1, 'y');
    CHECK(host.Output("#DefineFunction F()\n" + head + other + "\")\n#EndFunction\n") == "error 3722");
}

TEST_CASE("a text that is already marked is not expanded again") {
    TestHost host;
    WriteTestFile("other.tav", "Echo(\"included\")");
    CHECK(host.Output("#include other.tav\nEcho(2)") == "included|2");
    // An #include that is left in the text is run as a Call.
    CHECK(host.Output(";\x0B\x41@@@@Amarked.tav\n#include \"other.tav\"\nEcho(2)") == "included|2");
    CHECK(host.Output(";\x0B\x41@@@@Amarked.tav\n#include \"missing.tav\"\n") == "error 1400");
}

TEST_CASE("the include option decides when an #include is read") {
    TestHost host;
    WriteTestFile("part.tav", "Echo(param0)");
    const std::string script = "Echo(1)\n#include part.tav\n";
    CHECK(host.Output(script + "#include missing.tav") == "error 217");
    host.context().options.includes = Options::kCallIncludes;
    CHECK(host.Output(script) == "1|0");
    CHECK(host.Output(script + "#include missing.tav") == "1|0|error 1400");
    host.context().options.includes = 0;
    CHECK(host.Output(script) == "1|error 3054");
}

TEST_CASE("a UTF-16 include is converted") {
    TestHost host;
    WriteTestFile("wide.tav", Utf16(L"Echo(\"wide\")\r\n", true));
    CHECK(host.Output("#include wide.tav\nEcho(1)") == "wide|1");
}

TEST_CASE("encoded scripts") {
    TestHost host;
    const std::string script = "Echo(\"secret\")\r\nx = 1 / 0\r\n";
    CHECK(host.Output(Encode(script, false)) == "secret|error 3062");
    CHECK(host.Output(Encode(script, true)) == "secret|error 3062");
    std::string swapped(1, kEncodedSwapped);
    for (const char c : std::string_view("Echo(\"swapped\")")) swapped += SwapHalves(c);
    CHECK(host.Output(swapped) == "swapped");

    // From a file, by Call, with its includes expanded as it is loaded, unless they were encoded with it: then they
    // are left to be called as the script runs.
    WriteTestFile("enc.tav", Encode("Echo(\"enc\")\r\n#include missing.tav\r\n", false));
    CHECK(host.Output("Call(\"enc.tav\", \"\")") == "error 217");
    WriteTestFile("inside.tav", Encode("Echo(\"inside\")\r\n#include missing.tav\r\n", true, true));
    CHECK(host.Output("Call(\"inside.tav\", \"\")") == "inside|error 1400");

    // Bodies longer than a chunk, with an authorization code.
    const std::string longer = "x = \"" + std::string(1500, 'k') + "\"\r\nEcho(\"code\")\r\n";
    std::string withCode = Encode(longer, true, false, "Key9");
    std::string wrongCode = withCode;
    Context& ctx = host.context();
    REQUIRE(DecodeEncodedScript(ctx, withCode, "Key9"));
    CHECK(host.Output(withCode) == "code");
    CHECK_FALSE(DecodeEncodedScript(ctx, wrongCode, "Key8"));
    // Asked for in the password box: an empty answer asks again, Cancel gives up.
    {
        bool hidden = false;
        std::string prompt;
        const BoxDriver driver({[&](HWND box) {
                                    hidden = GetWindowLongW(GetDlgItem(box, BOX_EDIT), GWL_STYLE) & ES_PASSWORD;
                                    prompt = ItemText(box, BOX_PROMPT);
                                    Press(box, IDOK);
                                },
                                Typing(BOX_EDIT, L"Key9")});
        CHECK(host.Output(Encode(longer, false, false, "Key9")) == "code");
        CHECK(driver.stepsDone() == 2);
        CHECK(hidden);
        CHECK(prompt == LoadMyString(Msg::AuthorizationCode));
    }
    {
        const BoxDriver driver({Pressing(IDCANCEL)});
        const auto unasked = host.Run(Encode(longer, false, false, "Key9"), "code.tav");
        REQUIRE(unasked);
        CHECK(unasked->line.find(LoadMyString(Msg::AuthorizationBoxFailed)) != std::string::npos);
    }

    std::string damaged = Encode(script, false);
    damaged.back() ^= 1;
    const auto error = host.Run(damaged, "damaged.tav");
    REQUIRE(error);
    CHECK(error->number == 111);
    CHECK(error->line.find(LoadMyString(Msg::ScriptCheckValueWrong)) != std::string::npos);

    for (const std::string& bad : {std::string("\x01\x02"), Encode(script, false).substr(0, 9)}) {
        const auto unknown = host.Run(bad, "bad.tav");
        REQUIRE(unknown);
        CHECK(unknown->line.find(LoadMyString(Msg::ScriptHeaderUnknown)) != std::string::npos);
    }
}

TEST_CASE("a called file leaves the mark of the host's next decoded script alone") {
    TestHost host;
    WriteTestFile("plain.tav", "Echo(\"plain\")");
    WriteTestFile("enc.tav", Encode("Echo(\"encoded\")", false));
    Context& ctx = host.context();
    host.AddFunction("preparenext", 0, 0, 0, [&](const HostCall&) {
        std::string next = Encode("Echo(\"next\")", false);
        return DecodeEncodedScript(ctx, next) ? 0 : -1;
    });
    CHECK(host.Output("PrepareNext()\nCall(\"plain.tav\", \"\")\nCall(\"enc.tav\", \"\")") == "plain|encoded");
    CHECK(ctx.run.decodedScript);
}

}  // namespace
}  // namespace tav::test
