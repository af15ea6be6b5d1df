#include "builtins/system/code_signing.h"

#include <prsht.h>
#include <wincrypt.h>

// These need the two above.
#include <cryptuiapi.h>
#include <softpub.h>
#include <wintrust.h>

#include "base/handles.h"
#include "engine/builtin.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr size_t kFieldSize = 256;
constexpr char kCodeSigningUsage[] = "1.3.6.1.5.5.7.3.3";
constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x80028CA0);
constexpr DWORD kSignHashCngProperty = 89;  // CERT_SIGN_HASH_CNG_ALG_PROP_ID

// The signer library's records, as its interface defines them.
struct SignerFileInfo {
    DWORD size;
    LPCWSTR fileName;
    HANDLE file;
};
struct SignerSubjectInfo {
    DWORD size;
    DWORD* index;
    DWORD choice;  // 1: a file
    SignerFileInfo* fileInfo;
};
struct SignerCertStoreInfo {
    DWORD size;
    PCCERT_CONTEXT certificate;
    DWORD policy;  // 2: the chain
    HCERTSTORE extraStore;
};
struct SignerCert {
    DWORD size;
    DWORD choice;  // 2: a certificate of a store
    SignerCertStoreInfo* storeInfo;
    HWND window;
};
struct SignerAttrAuthcode {
    DWORD size;
    BOOL commercial;
    BOOL individual;
    LPCWSTR name;
    LPCWSTR info;
};
struct SignerSignatureInfo {
    DWORD size;
    ALG_ID hash;
    DWORD attributeChoice;  // 1: Authenticode attributes
    SignerAttrAuthcode* authcode;
    PCRYPT_ATTRIBUTES authenticated;
    PCRYPT_ATTRIBUTES unauthenticated;
};
struct SignerContext {
    DWORD size;
    DWORD blobSize;
    BYTE* blob;
};
constexpr DWORD kTimestampRfc3161 = 2;

using SignerSignEx2Function = HRESULT(WINAPI*)(DWORD, SignerSubjectInfo*, SignerCert*, SignerSignatureInfo*, void*,
                                               DWORD, PCSTR, PCWSTR, PCRYPT_ATTRIBUTES, void*, SignerContext**, void*,
                                               void*);
using SignerFreeFunction = HRESULT(WINAPI*)(SignerContext*);
using DigitalSignFunction = BOOL(WINAPI*)(DWORD, HWND, LPCWSTR, PCCRYPTUI_WIZ_DIGITAL_SIGN_INFO,
                                          PCCRYPTUI_WIZ_DIGITAL_SIGN_CONTEXT*);
using VerifyTrustFunction = LONG(WINAPI*)(HWND, GUID*, LPVOID);

void Record(Context& ctx, const char* what, DWORD code = 0) { ReportApiError(ctx, code, what, true); }

void CloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
using Store = Owned<HCERTSTORE, CloseStore>;
using Certificate = Owned<PCCERT_CONTEXT, CertFreeCertificateContext>;

Store OpenMyStore() {
    return Store(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                               CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, L"My"));
}

// The certificates of a file: of a certificate or PKCS #7 file, or of the signature embedded in a program, which
// not every system's file store reads.
Store OpenFileStore(CStr file) {
    Store store(CertOpenStore(CERT_STORE_PROV_FILENAME_A, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                              CERT_STORE_OPEN_EXISTING_FLAG, file.c_str()));
    if (store) return store;
    const DWORD error = GetLastError();
    const std::wstring name = Widen(file);
    HCERTSTORE embedded = nullptr;
    if (CryptQueryObject(CERT_QUERY_OBJECT_FILE, name.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                         CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &embedded, nullptr, nullptr)) {
        return Store(embedded);
    }
    SetLastError(error);
    return {};
}

bool HasCodeSigningUsage(PCCERT_CONTEXT certificate) {
    alignas(CERT_ENHKEY_USAGE) BYTE buffer[2562];
    DWORD size = sizeof buffer;
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer);
    if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
    if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (strcmp(usage->rgpszUsageIdentifier[i], kCodeSigningUsage) == 0) return true;
    }
    return false;
}

std::optional<std::string> ThumbprintOf(PCCERT_CONTEXT certificate) {
    BYTE hash[100];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, hash, &size)) return std::nullopt;
    return ThumbprintText(hash, size);
}

// The first code-signing certificate of the store with that friendly name.
Certificate FindByFriendlyName(HCERTSTORE store, const std::wstring& name) {
    for (PCCERT_CONTEXT at = nullptr; (at = CertEnumCertificatesInStore(store, at)) != nullptr;) {
        // The stored name need not end in a zero: it gets one of ours after the characters read.
        constexpr size_t kLongestName = 256;
        wchar_t friendly[kLongestName + 1];
        DWORD size = kLongestName * sizeof friendly[0];
        if (!CertGetCertificateContextProperty(at, CERT_FRIENDLY_NAME_PROP_ID, friendly, &size)) continue;
        friendly[size / sizeof friendly[0]] = 0;
        if (lstrcmpiW(friendly, name.c_str()) == 0 && HasCodeSigningUsage(at)) {
            return Certificate(at);  // the enumeration's own reference, which it no longer frees
        }
    }
    return {};
}

// The signing hash that the certificate names, SHA-256 when it names none.
ALG_ID SigningHashOf(PCCERT_CONTEXT certificate) {
    wchar_t names[256] = {};
    DWORD size = sizeof names - sizeof names[0];
    if (!CertGetCertificateContextProperty(certificate, kSignHashCngProperty, names, &size)) return CALG_SHA_256;
    const std::wstring_view text(names);
    constexpr std::pair<const wchar_t*, ALG_ID> kHashes[] = {
        {L"SHA1", CALG_SHA1}, {L"SHA256", CALG_SHA_256}, {L"SHA384", CALG_SHA_384}, {L"SHA512", CALG_SHA_512}};
    for (const auto& [name, hash] : kHashes) {
        if (text.find(name) != std::wstring_view::npos) return hash;
    }
    return CALG_SHA_256;
}

std::optional<const char*> TimestampHashOid(const std::wstring& name) {
    if (name.empty()) return "2.16.840.1.101.3.4.2.1";
    constexpr std::pair<const wchar_t*, const char*> kOids[] = {{L"SHA1", "1.3.14.3.2.26"},
                                                                {L"SHA256", "2.16.840.1.101.3.4.2.1"},
                                                                {L"SHA384", "2.16.840.1.101.3.4.2.2"},
                                                                {L"SHA512", "2.16.840.1.101.3.4.2.3"}};
    for (const auto& [hash, oid] : kOids) {
        if (lstrcmpiW(name.c_str(), hash) == 0) return oid;
    }
    return std::nullopt;
}

const wchar_t* UnlessEmpty(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

std::optional<std::vector<std::wstring>> ParseSigningRequest(Context& ctx, std::string_view text, size_t count) {
    std::vector<std::wstring> fields;
    size_t at = 0;
    bool more = true;
    while (fields.size() < count && more) {
        const size_t end = std::min(text.find('\t', at), text.size());
        const std::wstring field = Widen(text.substr(at, end - at));
        // A field that does not fit would be passed empty, and a time-stamp address lost without a word.
        if (field.size() >= kFieldSize) break;
        fields.push_back(field);
        if (end == text.size()) {
            more = false;
        } else if ((at = end + 1) == text.size()) {
            if (fields.size() == count - 1) fields.emplace_back();
            more = false;
        }
    }
    if (fields.size() < count || (more && at < text.size())) {
        ctx.Fail(Error::InvalidValue);
        return std::nullopt;
    }
    return fields;
}

std::string ThumbprintText(const BYTE* hash, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += LongToString(hash[i], 16);
    return text;
}

bool SignFileCryptUI(Context& ctx, std::string_view request) {
    const auto fields = ParseSigningRequest(ctx, request, 5);
    if (!fields) return false;
    if (!g_system.osXpOrLater) return ctx.Fail(Error::NotOnThisPlatform);
    const Library cryptui = LoadSystemLibrary(L"CRYPTUI.DLL");
    if (!cryptui) return Record(ctx, "Error loading CRYPTUI.DLL"), false;
    return SignWithCryptUI(ctx, *fields, cryptui.get());
}

bool SignWithCryptUI(Context& ctx, const std::vector<std::wstring>& fields, HMODULE cryptui) {
    const auto sign = FindProc<DigitalSignFunction>(cryptui, "CryptUIWizDigitalSign");
    if (!sign) return Record(ctx, "Error getting function pointer"), false;
    const Store store = OpenMyStore();
    if (!store) return Record(ctx, "Error opening certificate store"), false;
    const Certificate certificate = FindByFriendlyName(store.get(), fields[1]);
    if (!certificate) return Record(ctx, "Specified certificate not found"), false;

    CRYPTUI_WIZ_DIGITAL_SIGN_EXTENDED_INFO extended{sizeof extended};
    extended.dwAttrFlags = CRYPTUI_WIZ_DIGITAL_SIGN_COMMERCIAL;
    extended.pwszDescription = UnlessEmpty(fields[2]);
    extended.pwszMoreInfoLocation = UnlessEmpty(fields[3]);
    CRYPTUI_WIZ_DIGITAL_SIGN_INFO info{sizeof info};
    info.dwSubjectChoice = CRYPTUI_WIZ_DIGITAL_SIGN_SUBJECT_FILE;
    info.pwszFileName = fields[0].c_str();
    info.dwSigningCertChoice = CRYPTUI_WIZ_DIGITAL_SIGN_CERT;
    info.pSigningCertContext = certificate.get();
    info.pwszTimestampURL = UnlessEmpty(fields[4]);
    info.dwAdditionalCertChoice = CRYPTUI_WIZ_DIGITAL_SIGN_ADD_CHAIN;
    info.pSignExtInfo = &extended;
    BOOL signedFile = sign(CRYPTUI_WIZ_NO_UI, nullptr, nullptr, &info, nullptr);
    if (!signedFile && static_cast<HRESULT>(GetLastError()) == kTypeMismatch) {
        extended.dwAttrFlags = CRYPTUI_WIZ_DIGITAL_SIGN_INDIVIDUAL;
        signedFile = sign(CRYPTUI_WIZ_NO_UI, nullptr, nullptr, &info, nullptr);
    }
    if (!signedFile) Record(ctx, "Error signing file", GetLastError());
    return signedFile != FALSE;
}

bool SignFileSignerEx(Context& ctx, std::string_view request) {
    const auto fields = ParseSigningRequest(ctx, request, 6);
    if (!fields) return false;
    if (!TimestampHashOid((*fields)[5])) {
        Record(ctx, "Timestamp hash algorithm is unknown");
        return ctx.Fail(Error::InvalidValue);
    }
    if (!g_system.osWin8OrLater) return Record(ctx, "Request not supported on this version of Windows"), false;
    const Library mssign = LoadSystemLibrary(L"Mssign32.Dll");
    if (!mssign) return Record(ctx, "Failed to load Mssign32.Dll"), false;
    return SignWithSigner(ctx, *fields, mssign.get());
}

bool SignWithSigner(Context& ctx, const std::vector<std::wstring>& fields, HMODULE mssign) {
    const auto oid = TimestampHashOid(fields[5]);
    if (!oid) {
        Record(ctx, "Timestamp hash algorithm is unknown");
        return ctx.Fail(Error::InvalidValue);
    }
    const auto sign = FindProc<SignerSignEx2Function>(mssign, "SignerSignEx2");
    const auto release = FindProc<SignerFreeFunction>(mssign, "SignerFreeSignerContext");
    if (!sign || !release) return Record(ctx, "Failed to retrieve function pointer"), false;
    const Store store = OpenMyStore();
    if (!store) return Record(ctx, "Failed to open certificate store"), false;
    const Certificate certificate = FindByFriendlyName(store.get(), fields[1]);
    if (!certificate) return Record(ctx, "Specified certificate not found"), false;

    DWORD index = 0;
    SignerFileInfo file{sizeof file, fields[0].c_str(), nullptr};
    SignerSubjectInfo subject{sizeof subject, &index, 1, &file};
    SignerCertStoreInfo storeInfo{sizeof storeInfo, certificate.get(), 2, nullptr};
    SignerCert signer{sizeof signer, 2, &storeInfo, nullptr};
    SignerAttrAuthcode authcode{sizeof authcode, TRUE, FALSE, fields[2].c_str(), fields[3].c_str()};
    SignerSignatureInfo signature{sizeof signature, SigningHashOf(certificate.get()), 1, &authcode, nullptr, nullptr};
    const std::wstring& timestamp = fields[4];
    const auto call = [&] {
        SignerContext* result = nullptr;
        const HRESULT answer =
            sign(0, &subject, &signer, &signature, nullptr, timestamp.empty() ? 0 : kTimestampRfc3161, *oid,
                 UnlessEmpty(timestamp), nullptr, nullptr, &result, nullptr, nullptr);
        if (result) release(result);
        return answer;
    };
    HRESULT answer = call();
    const DWORD firstError = GetLastError();
    if (answer == kTypeMismatch) {
        authcode.commercial = FALSE;
        authcode.individual = TRUE;
        answer = call();
    }
    if (answer < 0) Record(ctx, "File signing failed", firstError);
    return answer >= 0;
}

bool SetCertFriendlyName(Context& ctx, CStr thumbprint, CStr name) {
    const std::wstring wide = Widen(Truncate(name, 1280));
    const Store store = OpenMyStore();
    if (!store) return Record(ctx, "Error opening certificate store"), false;
    for (PCCERT_CONTEXT at = nullptr; (at = CertEnumCertificatesInStore(store.get(), at)) != nullptr;) {
        const auto text = ThumbprintOf(at);
        if (!text || lstrcmpiA(text->c_str(), thumbprint.c_str()) != 0) continue;
        CRYPT_DATA_BLOB blob{static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)),
                             reinterpret_cast<BYTE*>(const_cast<wchar_t*>(wide.c_str()))};
        const bool set = CertSetCertificateContextProperty(at, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
        if (!set) Record(ctx, "Error changing certificate property", GetLastError());
        CertFreeCertificateContext(at);
        return set;
    }
    return Record(ctx, "Specified certificate not found"), false;
}

std::optional<std::string> GetSignerCertificate(Context& ctx, CStr file) {
    const Store store = OpenFileStore(file);
    if (!store) return Record(ctx, "Error opening certificate store", GetLastError()), std::nullopt;
    std::optional<std::string> latest;
    uint64_t latestTime = 0;
    for (PCCERT_CONTEXT at = nullptr; (at = CertEnumCertificatesInStore(store.get(), at)) != nullptr;) {
        const auto thumbprint = ThumbprintOf(at);
        if (!thumbprint || !HasCodeSigningUsage(at)) continue;
        const FILETIME& notBefore = at->pCertInfo->NotBefore;
        const uint64_t time = uint64_t(notBefore.dwHighDateTime) << 32 | notBefore.dwLowDateTime;
        if (!latest || time > latestTime) latest = thumbprint, latestTime = time;
    }
    if (!latest) Record(ctx, "Signing certificate not found in file");
    return latest;
}

bool VerifyCodeSignature(Context&, CStr file) {
    if (!g_system.osXpOrLater) return false;
    const Library wintrust = LoadSystemLibrary(L"WINTRUST.DLL");
    const auto verify = FindProc<VerifyTrustFunction>(wintrust.get(), "WinVerifyTrust");
    if (!verify) return false;
    const std::wstring name = Widen(Truncate(file, MAX_PATH));
    WINTRUST_FILE_INFO fileInfo{sizeof fileInfo, name.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{sizeof data};
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwProvFlags = WTD_SAFER_FLAG;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return verify(nullptr, &action, &data) == 0;
}

std::optional<std::string> GetManifestResource(CStr moduleFile) {
    const HMODULE module = LoadLibraryExA(moduleFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return std::nullopt;
    const ScopeExit free([&] { FreeLibrary(module); });
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!text || size == 0 || text[0] == 0) return std::nullopt;
    // The whole manifest, however long.
    return std::string(text, strnlen(text, size));
}

namespace {

bool UacManifestSettings(Call& call) {
    const uint32_t request = static_cast<uint32_t>(call.Int(1));
    if (request > 3) return call.Fail(Error::InvalidRequest);
    char file[2050];
    const DWORD length = GetModuleFileNameA(call.ctx.host.module, file, sizeof file);
    const CStr host(length ? file : "");
    if (request == 3) return call.Return(VerifyCodeSignature(call.ctx, host));
    const auto manifest = GetManifestResource(host);
    if (request == 0) return call.Return(manifest.has_value());
    std::string_view value;
    if (manifest && manifest->find("requestedExecutionLevel") != std::string::npos) {
        const std::string_view key = request == 1 ? " level=\"" : " uiAccess=\"";
        if (const size_t at = manifest->find(key); at != std::string::npos) {
            const size_t start = at + key.size();
            const size_t end = manifest->find('"', start);
            if (end != std::string::npos) value = std::string_view(*manifest).substr(start, end - start);
        }
    }
    return call.Return(value);
}

}  // namespace

extern const BuiltinTable kCodeSigningBuiltins = {
    {Keyword::UacManifestSettings, UacManifestSettings},
};

}  // namespace tav
