// Signing requests, thumbprints, manifests and the certificate store. Signing itself cannot succeed under Wine, so
// what can be checked is what leads up to it.
#include "builtins/system/code_signing.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("signing requests: fields, the closing tab and fields too long") {
    TestHost host;
    Context& ctx = host.context();
    const std::string longField(256, 'x');
    const struct {
        std::string text;
        size_t count;
        std::optional<std::vector<std::wstring>> expected;
    } cases[] = {
        {"a\tb\tc\td\te", 5, std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"}},
        {"a\tb\tc\td\t", 5, std::vector<std::wstring>{L"a", L"b", L"c", L"d", L""}},
        {"a\tb\tc\td\te\t", 5, std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"}},
        {"a\tb\tc\td", 5, std::nullopt},
        {"a\tb\tc\td\te\tf", 5, std::nullopt},
        {"a\t\t\t\t\t", 6, std::vector<std::wstring>{L"a", L"", L"", L"", L"", L""}},
        {"a\tb\tc\td\t" + longField, 5, std::nullopt},
        {"a\tb\tc\td\t" + std::string(255, 'y'), 5,
         std::vector<std::wstring>{L"a", L"b", L"c", L"d", std::wstring(255, 'y')}},
    };
    for (const auto& test : cases) {
        CAPTURE(test.text);
        ctx.ClearError();
        const auto fields = ParseSigningRequest(ctx, test.text, test.count);
        CHECK(fields == test.expected);
        CHECK((ctx.error.number == Error::InvalidValue) == !test.expected.has_value());
    }
}

TEST_CASE("a thumbprint writes a byte below 16 as one digit") {
    const BYTE hash[] = {0x0A, 0xFF, 0x00, 0x10, 0x3C};
    CHECK(ThumbprintText(hash, sizeof hash) == "AFF0103C");
}

TEST_CASE("the host's manifest and its execution level") {
    HMODULE sample = LoadLibraryA("sample_extender.dll");
    REQUIRE(sample);
    const auto manifest = GetManifestResource("sample_extender.dll");
    REQUIRE(manifest);
    CHECK(manifest->find("requireAdministrator") != std::string::npos);
    CHECK(!GetManifestResource("no-such-module.dll"));

    TestHost host;
    const HMODULE own = host.context().host.module;
    host.context().host.module = sample;
    CHECK(host.Output("Echo(UacManifestSettings(0))") == "1");
    CHECK(host.Output("Echo(UacManifestSettings(1))") == "requireAdministrator");
    CHECK(host.Output("Echo(UacManifestSettings(2))") == "false");
    CHECK(host.Output("Echo(UacManifestSettings(3))") == "0");  // not signed
    host.context().host.module = own;
    CHECK(host.Output("Echo(UacManifestSettings(4))") == "error 1809");
    CHECK(host.Output("Echo(UacManifestSettings(-1))") == "error 1809");
    FreeLibrary(sample);
}

TEST_CASE("a file that is not signed does not verify, and has no signer") {
    WriteTestFile("plain.txt", "nothing signed here");
    TestHost host;
    Context& ctx = host.context();
    CHECK_FALSE(VerifyCodeSignature(ctx, "plain.txt"));
    CHECK_FALSE(GetSignerCertificate(ctx, "plain.txt"));
    CHECK_FALSE(SetCertFriendlyName(ctx, "0123", "name"));
}

}  // namespace
}  // namespace tav::test
