// Signing requests, thumbprints, manifests and the certificate store. Signing itself cannot succeed under Wine, so
// what can be checked is what leads up to it.
#include "builtins/system/code_signing.h"

#include <wincrypt.h>

#include "base/handles.h"
#include "tests/support/fixtures/signer_standin/signer_standin.h"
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
    // Its execution level comes late in a long manifest, and is still read.
    const size_t level = manifest->find("requireAdministrator");
    CHECK((level != std::string::npos && level > 1280));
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

// A self-signed certificate in the user's own store under a friendly name, with one enhanced key usage or none;
// taken out again at the end.
class StoreCertificate {
public:
    StoreCertificate(const wchar_t* friendlyName, const char* usage) {
        // The store is made when it is missing.
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"My");
        REQUIRE(store_);
        BYTE name[256];
        CERT_NAME_BLOB subject{sizeof name, name};
        REQUIRE(CertStrToNameW(X509_ASN_ENCODING, L"CN=TAV stand-in", CERT_X500_NAME_STR, nullptr, name,
                               &subject.cbData, nullptr));
        LPSTR usages[] = {const_cast<LPSTR>(usage)};
        CERT_ENHKEY_USAGE usageList{1, usages};
        BYTE encoded[256];
        CERT_EXTENSION extension{const_cast<LPSTR>(szOID_ENHANCED_KEY_USAGE), FALSE, {sizeof encoded, encoded}};
        CERT_EXTENSIONS extensions{0, &extension};
        if (usage) {
            REQUIRE(CryptEncodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usageList, encoded,
                                      &extension.Value.cbData));
            extensions.cExtension = 1;
        }
        PCCERT_CONTEXT made =
            CertCreateSelfSignCertificate(0, &subject, 0, nullptr, nullptr, nullptr, nullptr, &extensions);
        REQUIRE(made);
        REQUIRE(CertAddCertificateContextToStore(store_, made, CERT_STORE_ADD_ALWAYS, &context_));
        CertFreeCertificateContext(made);
        CRYPT_DATA_BLOB blob{static_cast<DWORD>((wcslen(friendlyName) + 1) * sizeof(wchar_t)),
                             reinterpret_cast<BYTE*>(const_cast<wchar_t*>(friendlyName))};
        REQUIRE(CertSetCertificateContextProperty(context_, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
        DWORD size = sizeof hash;
        REQUIRE(CertGetCertificateContextProperty(context_, CERT_HASH_PROP_ID, hash, &size));
        // Other openings of the store see it once it is written out.
        REQUIRE(CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    }
    ~StoreCertificate() {
        CertDeleteCertificateFromStore(context_);
        CertCloseStore(store_, 0);
    }
    BYTE hash[20] = {};

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT context_ = nullptr;
};

bool SameCertificate(const SigningRecord& record, const StoreCertificate& certificate) {
    return memcmp(record.certificateHash, certificate.hash, sizeof certificate.hash) == 0;
}

TEST_CASE("signing hands the libraries the request, the certificate found by name, and tries again once") {
    // Two of one name: only the one for code signing may sign.
    const StoreCertificate server(L"TAV stand-in signer", szOID_PKIX_KP_SERVER_AUTH);
    const StoreCertificate signer(L"TAV stand-in signer", szOID_PKIX_KP_CODE_SIGNING);
    const StoreCertificate unrestricted(L"TAV stand-in unrestricted", nullptr);
    const Library standIn(LoadLibraryW(L"signer_standin.dll"));
    REQUIRE(standIn);
    const auto records = FindProc<StandInRecordsFunction>(standIn.get(), "StandInRecords");
    const auto refuseFirst = FindProc<StandInRefuseFirstFunction>(standIn.get(), "StandInRefuseFirst");
    TestHost host;
    Context& ctx = host.context();
    int count = 0;

    // The wizard: a type mismatch makes it sign as an individual instead.
    refuseFirst(TRUE);
    auto fields = ParseSigningRequest(ctx, "app.exe\ttav stand-in SIGNER\tA program\t\thttp://stamp.example", 5);
    REQUIRE(fields);
    CHECK(SignWithCryptUI(ctx, *fields, standIn.get()));
    const SigningRecord* seen = records(&count);
    REQUIRE(count == 2);
    CHECK(seen[0].flags == 1);  // no user interface
    CHECK(seen[0].subjectChoice == 1);
    CHECK(seen[0].certificateChoice == 1);
    CHECK(seen[0].attributes == 1);  // the whole chain
    CHECK(SameCertificate(seen[0], signer));
    CHECK(std::wstring(seen[0].file) == L"app.exe");
    CHECK(std::wstring(seen[0].description) == L"A program");
    CHECK_FALSE(seen[0].hasLocation);
    CHECK(std::wstring(seen[0].timestamp) == L"http://stamp.example");
    CHECK(seen[0].attributeFlags == 1);
    CHECK(seen[1].attributeFlags == 2);

    // A certificate that carries no key usage at all may sign; an unknown name finds nothing and calls nothing.
    refuseFirst(FALSE);
    fields = ParseSigningRequest(ctx, "app.exe\tTAV stand-in unrestricted\t\t\t", 5);
    REQUIRE(fields);
    CHECK(SignWithCryptUI(ctx, *fields, standIn.get()));
    seen = records(&count);
    REQUIRE(count == 1);
    CHECK(SameCertificate(seen[0], unrestricted));
    CHECK_FALSE((seen[0].hasDescription || seen[0].hasLocation || seen[0].hasTimestamp));
    refuseFirst(FALSE);
    fields = ParseSigningRequest(ctx, "app.exe\tnobody\t\t\t", 5);
    CHECK_FALSE(SignWithCryptUI(ctx, *fields, standIn.get()));
    records(&count);
    CHECK(count == 0);

    // The signer library: the time-stamp hash named, commercial then individual, every context given back.
    refuseFirst(TRUE);
    fields = ParseSigningRequest(ctx, "app.exe\tTAV stand-in signer\tName\tInfo\t\tsha384", 6);
    REQUIRE(fields);
    CHECK(SignWithSigner(ctx, *fields, standIn.get()));
    seen = records(&count);
    REQUIRE(count == 2);
    CHECK(seen[0].flags == 0);
    CHECK(seen[0].subjectChoice == 1);
    CHECK(seen[0].certificateChoice == 2);
    CHECK(seen[0].attributes == 2);  // the chain
    CHECK(seen[0].attributeFlags == 1);
    CHECK(SameCertificate(seen[0], signer));
    CHECK(seen[0].hash == CALG_SHA_256);
    CHECK(std::wstring(seen[0].description) == L"Name");
    CHECK(std::wstring(seen[0].location) == L"Info");
    CHECK_FALSE(seen[0].hasTimestamp);
    CHECK(seen[0].timestampFlags == 0);
    CHECK(std::string(seen[0].timestampHash) == "2.16.840.1.101.3.4.2.2");
    CHECK((seen[0].commercial && !seen[0].individual));
    CHECK((!seen[1].commercial && seen[1].individual));
    CHECK(seen[0].unfreedContexts + seen[1].unfreedContexts == 0);

    refuseFirst(FALSE);
    fields = ParseSigningRequest(ctx, "app.exe\tTAV stand-in signer\t\t\thttp://stamp.example\t", 6);
    REQUIRE(fields);
    CHECK(SignWithSigner(ctx, *fields, standIn.get()));
    seen = records(&count);
    REQUIRE(count == 1);
    CHECK(std::wstring(seen[0].timestamp) == L"http://stamp.example");
    CHECK(seen[0].timestampFlags == 2);
    CHECK(std::string(seen[0].timestampHash) == "2.16.840.1.101.3.4.2.1");

    fields = ParseSigningRequest(ctx, "app.exe\tTAV stand-in signer\t\t\t\tMD5", 6);
    REQUIRE(fields);
    ctx.ClearError();
    CHECK_FALSE(SignWithSigner(ctx, *fields, standIn.get()));
    CHECK(ctx.error.number == Error::InvalidValue);
}

TEST_CASE("a certificate is renamed by its thumbprint in any letter case") {
    const StoreCertificate certificate(L"TAV stand-in before", szOID_PKIX_KP_CODE_SIGNING);
    std::string thumbprint, padded;
    for (const BYTE byte : certificate.hash) {
        thumbprint += Format("%x", byte);
        padded += Format("%02X", byte);
    }
    TestHost host;
    Context& ctx = host.context();
    if (thumbprint.size() < padded.size()) CHECK_FALSE(SetCertFriendlyName(ctx, padded, "padded"));
    // Found by that text; Wine keeps the new name only in memory, so it cannot be read back from the store here.
    CHECK(SetCertFriendlyName(ctx, thumbprint, "TAV stand-in after"));
    CHECK_FALSE(SetCertFriendlyName(ctx, thumbprint + "0", "not this one"));
}

}  // namespace
}  // namespace tav::test
