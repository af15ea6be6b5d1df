// FileDigest and FileDigestGetKey: the hash or HMAC of a file's contents, and the key blob that an HMAC takes.
// Digests and keys are upper-case hexadecimal text.
#include <wincrypt.h>

#include <vector>

#include "base/file_io.h"
#include "base/paths.h"
#include "builtins/data/cng_hash.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// One mebibyte, 1048576 bytes; the same block serves whichever library does the hashing.
constexpr size_t kReadSize = 1 << 20;
// Both the size of the export buffer and the capacity told to CryptExportKey.
constexpr DWORD kLongestKeyBlob = 2050;
// The longest digest that goes through CNG here is SHA-256 with 32 bytes, so the buffer has room
// to spare.
constexpr ULONG kLongestDigest = 64;

// One row for each accepted name. In an HMAC row `id` is the hash inside the HMAC, and `sha` does
// nothing but choose the separator between digit groups.
struct Algorithm {
    std::string_view name;
    ALG_ID id;
    const wchar_t* cngName;  // null: only through CryptoAPI
    bool hmac;
    bool sha;
};

// SHA and SHA1 are two names for one algorithm. SHA-256 has no HMAC row, so "HMAC-SHA256" is
// refused as an unknown name.
constexpr Algorithm kAlgorithms[] = {
    {"MD2", CALG_MD2, L"MD2", false, false},          {"MD5", CALG_MD5, L"MD5", false, false},
    {"SHA", CALG_SHA1, L"SHA1", false, true},         {"SHA1", CALG_SHA1, L"SHA1", false, true},
    {"SHA256", CALG_SHA_256, L"SHA256", false, true}, {"HMAC-MD2", CALG_MD2, nullptr, true, false},
    {"HMAC-MD5", CALG_MD5, nullptr, true, false},     {"HMAC-SHA", CALG_SHA1, nullptr, true, true},
    {"HMAC-SHA1", CALG_SHA1, nullptr, true, true},
};

// The result points into the constant table, so it stays valid and nobody frees it; null means an
// unknown name.
const Algorithm* FindAlgorithm(std::string_view name) {
    for (const Algorithm& algorithm : kAlgorithms) {
        if (name.size() == algorithm.name.size() && EqualsNoCase(name, algorithm.name)) return &algorithm;
    }
    return nullptr;
}

// Two digits a byte, with the separator after every fourth byte. The bytes 01 02 03 04 05 with '-'
// give "01020304-05"; a separator of 0 gives one unbroken run.
std::string Hexadecimal(const std::vector<uint8_t>& bytes, char groupSeparator = 0) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += Format("%02X", bytes[i]);
        if (groupSeparator && i % 4 == 3) text += groupSeparator;
    }
    // A length divisible by four leaves a separator at the end: the 16 bytes of an MD5 digest get
    // four, and the last is dropped here.
    if (groupSeparator && !text.empty() && text.back() == groupSeparator) text.pop_back();
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Strict: an odd length or a single character that is no digit refuses the whole text. Empty text
// is no failure and gives an empty vector. "1F" becomes 1 << 4 | 15, which is 31.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// A failed CryptoAPI step: recorded under its name, and 1825.
bool CryptoFailed(Context& ctx, std::string_view step, DWORD code = GetLastError()) {
    // The default `code` is read where CryptoFailed is called, so no other system call may come
    // between the failed step and this one.
    ReportApiError(ctx, code, step, true);
    return ctx.Fail(Error::FunctionFailed);
}

// CryptoAPI handles are numbers, not pointers.
template <class Handle, auto Release>
class CryptObject {
public:
    CryptObject() = default;
    explicit CryptObject(Handle handle) : handle_(handle) {}
    // The source is left with 0, so its destructor releases nothing and the handle has one owner.
    CryptObject(CryptObject&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    // Swapping passes the old handle to `other`, whose destructor releases it.
    CryptObject& operator=(CryptObject&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~CryptObject() {
        if (handle_) Release(handle_);
    }
    Handle get() const { return handle_; }

private:
    Handle handle_ = 0;
};

// CryptReleaseContext wants a second argument, while the template calls its release function with
// the handle alone.
void ReleaseProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }

using Provider = CryptObject<HCRYPTPROV, ReleaseProvider>;
using CryptKey = CryptObject<HCRYPTKEY, CryptDestroyKey>;
using CryptHash = CryptObject<HCRYPTHASH, CryptDestroyHash>;

// CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which is enough here:
// the keys in use are imported or derived for one call.
std::optional<Provider> VerifyingProvider(Context& ctx) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return CryptoFailed(ctx, "Error opening key container"), std::nullopt;
    return Provider(provider);
}

// The CryptoAPI digest; an HMAC takes the key blob.
std::optional<std::vector<uint8_t>> CryptoDigest(Context& ctx, HANDLE file, std::vector<uint8_t>& block,
                                                 const Algorithm& algorithm, const std::vector<uint8_t>& keyBlob) {
    // Declared before the key and the hash, and so destroyed after them: the hash goes first, then
    // the key it may use, then the provider both belong to.
    const auto provider = VerifyingProvider(ctx);
    if (!provider) return std::nullopt;
    CryptKey key;
    if (algorithm.hmac) {
        HCRYPTKEY imported = 0;
        // CRYPT_IPSEC_HMAC_KEY admits keys longer than the usual limit. When the import with it
        // fails, the same blob is tried without flags, and the error reported is that of the
        // second attempt.
        if (!CryptImportKey(provider->get(), keyBlob.data(), static_cast<DWORD>(keyBlob.size()), 0,
                            CRYPT_IPSEC_HMAC_KEY, &imported) &&
            !CryptImportKey(provider->get(), keyBlob.data(), static_cast<DWORD>(keyBlob.size()), 0, 0, &imported)) {
            return CryptoFailed(ctx, "Error importing key"), std::nullopt;
        }
        key = CryptKey(imported);
    }
    HCRYPTHASH created = 0;
    // For a plain hash `key` is still empty and its handle 0, which is what CryptCreateHash
    // expects for an algorithm without a key.
    if (!CryptCreateHash(provider->get(), algorithm.hmac ? CALG_HMAC : algorithm.id, key.get(), 0, &created))
        return CryptoFailed(ctx, "Error creating hash"), std::nullopt;
    const CryptHash hash(created);
    if (algorithm.hmac) {
        // The zeroed fields leave the inner and outer padding at their defaults. The inner hash
        // has to be set before any data goes in.
        HMAC_INFO info{};
        info.HashAlgid = algorithm.id;
        if (!CryptSetHashParam(hash.get(), HP_HMAC_INFO, reinterpret_cast<BYTE*>(&info), 0))
            return CryptoFailed(ctx, "Error setting hash parameters"), std::nullopt;
    }
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &count, nullptr)) {
            ReportApiError(ctx, GetLastError(), "ReadFile", true);
            return ctx.Fail(Error::ReadingFile), std::nullopt;
        }
        // A successful read of 0 bytes is the end of the file; an empty file comes here at once
        // and gets the digest of no data.
        if (count == 0) break;
        if (!CryptHashData(hash.get(), block.data(), count, 0))
            return CryptoFailed(ctx, "Error computing hash"), std::nullopt;
    }
    DWORD length = 0;
    // The first call asks for the size, the second for the bytes. Reading the value finishes the
    // hash, so this must follow the last CryptHashData.
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, nullptr, &length, 0))
        return CryptoFailed(ctx, "Error retrieving hash value"), std::nullopt;
    std::vector<uint8_t> digest(length);
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &length, 0))
        return CryptoFailed(ctx, "Error retrieving hash value"), std::nullopt;
    digest.resize(length);
    return digest;
}

// The key blob of an HMAC from arguments 4 and 5.
std::optional<std::vector<uint8_t>> HmacKey(Call& call) {
    // FileDigest has already refused a count of 4, so what fails here is a call without any key
    // arguments.
    if (call.count() < 5) return call.Fail(Error::DigestParametersMissing), std::nullopt;
    if (call.Int(5) != 16) return call.Fail(Error::InvalidBase), std::nullopt;
    auto bytes = HexBytes(call.Str(4));
    if (!bytes) return call.Fail(Error::InvalidHexString), std::nullopt;
    return bytes;
}

// Checks the algorithm, opens the file, and then picks one of two libraries. The key arguments of
// an HMAC are looked at after that, so a file that does not open is reported before a bad key.
bool FileDigest(Call& call) {
    Context& ctx = call.ctx;
    if (call.count() == 4) return call.Fail(Error::WrongArgumentCount);
    const Algorithm* algorithm = FindAlgorithm(call.Str(2));
    const bool sha256Known = g_system.major >= 6;
    if (!algorithm || (algorithm->id == CALG_SHA_256 && !sha256Known)) return call.Fail(Error::DigestBadAlgorithm);

    // Outside NT the name goes through the narrow character set and is cut at MAX_PATH there.
    const std::wstring name =
        g_system.osNtFamily ? std::wstring(call.Wide(1)) : Widen(Truncate(Narrow(call.Wide(1)), MAX_PATH));
    const auto usable = SystemPath(name);
    // Sharing for reading alone keeps others from opening the file for writing while it is being
    // hashed.
    const File file = usable ? File::Open(CWStr(*usable), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN)
                             : File();
    if (!file) {
        ReportApiError(ctx, GetLastError(), "CreateFile", true);
        return call.Fail(Error::OpeningFile);
    }
    std::vector<uint8_t> block;
    try {
        // An exhausted memory becomes a script error instead of an exception that leaves the
        // builtin.
        block.resize(kReadSize);
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::NoMemory);
    }

    std::vector<uint8_t> digest;
    bool done = false;
    // Without the CNG library at all the older CryptoAPI serves, which has no SHA-256.
    if (sha256Known && !algorithm->hmac) {
        if (CBcryptHash(ctx).LoadApi()) {
            uint8_t computed[kLongestDigest];
            // Goes in as the capacity of `computed`; afterwards it is the number of bytes taken as
            // the digest.
            ULONG length = sizeof computed;
            if (!BcryptHashFile(ctx, file.get(), block.data(), kReadSize, algorithm->cngName, computed, length))
                return false;
            digest.assign(computed, computed + length);
            done = true;
        } else if (algorithm->id == CALG_SHA_256) {
            return call.Fail(Error::DigestBadAlgorithm);
        }
    }
    // HMACs come here on every system, plain hashes when the system is older than version 6 or CNG
    // did not load.
    if (!done) {
        std::vector<uint8_t> keyBlob;
        if (algorithm->hmac) {
            auto key = HmacKey(call);
            if (!key) return false;
            keyBlob = std::move(*key);
        }
        auto computed = CryptoDigest(ctx, file.get(), block, *algorithm, keyBlob);
        if (!computed) return false;
        digest = std::move(*computed);
    }
    // Argument 3 asks for grouping. SHA-1 then reads as five groups of eight digits with blanks
    // between, MD5 as four with hyphens.
    const char separator = call.Int(3) ? (algorithm->sha ? ' ' : '-') : 0;
    return call.Return(std::string_view(Hexadecimal(digest, separator)));
}

// The name of an export failure, as the error box shows it.
std::string_view ExportFailureName(DWORD code) {
    // The NTE codes are signed HRESULT values, hence the casts to the type of `code`.
    switch (code) {
        case ERROR_INVALID_HANDLE: return "ERROR_INVALID_HANDLE";
        case ERROR_INVALID_PARAMETER: return "ERROR_INVALID_PARAMETER";
        case static_cast<DWORD>(NTE_BAD_UID): return "NTE_BAD_UID";
        case static_cast<DWORD>(NTE_BAD_KEY): return "NTE_BAD_KEY";
        case static_cast<DWORD>(NTE_BAD_FLAGS): return "NTE_BAD_FLAGS";
        case static_cast<DWORD>(NTE_BAD_TYPE): return "NTE_BAD_TYPE";
        case static_cast<DWORD>(NTE_BAD_KEY_STATE): return "NTE_BAD_KEY_STATE";
        case static_cast<DWORD>(NTE_NO_KEY): return "NTE_NO_KEY";
        case static_cast<DWORD>(NTE_BAD_PUBLIC_KEY): return "NTE_BAD_PUBLIC_KEY";
        default: return "Error exporting key";
    }
}

// Hashes the text of argument 2, derives a cipher key from that hash and returns the exported key
// blob in hexadecimal, the form that HmacKey reads back.
bool FileDigestGetKey(Call& call) {
    Context& ctx = call.ctx;
    // Three arguments or fewer pass this test and get the more exact errors below.
    if (call.count() == 4 || call.count() == 5) return call.Fail(Error::WrongArgumentCount);
    if (call.Int(3) != 16) return call.Fail(Error::InvalidBase);
    if (call.Int(1) != 0) return call.Fail(Error::InvalidType);
    if (call.count() < 6) return call.Fail(Error::DigestKeyParametersMissing);
    const Algorithm* hashAlgorithm = FindAlgorithm(call.Str(4));
    // What remains is MD2, MD5 and SHA-1 under its two names.
    if (!hashAlgorithm || hashAlgorithm->hmac || hashAlgorithm->id == CALG_SHA_256)
        return call.Fail(Error::DigestKeyBadHash);
    const CStr keyName = call.Str(5);
    const ALG_ID keyAlgorithm = EqualsNoCase(keyName, "DES")   ? CALG_DES
                                : EqualsNoCase(keyName, "RC2") ? CALG_RC2
                                : EqualsNoCase(keyName, "RC4") ? CALG_RC4
                                                               : 0;
    if (keyAlgorithm == 0) return call.Fail(Error::DigestKeyBadAlgorithm);

    const auto provider = VerifyingProvider(ctx);
    if (!provider) return false;
    HCRYPTHASH created = 0;
    if (!CryptCreateHash(provider->get(), hashAlgorithm->id, 0, 0, &created))
        return CryptoFailed(ctx, "Error creating hash");
    const CryptHash hash(created);
    const CStr source = call.Str(2);
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(source.data()), static_cast<DWORD>(source.size()), 0))
        return CryptoFailed(ctx, "Error computing hash");
    HCRYPTKEY derived = 0;
    // The upper 16 bits carry the key length in bits, 0 meaning the default of the algorithm: 128
    // gives 0x00800001 with CRYPT_EXPORTABLE. Without that flag the export below would be refused.
    const DWORD flags = static_cast<DWORD>(call.Int(6)) << 16 | CRYPT_EXPORTABLE;
    if (!CryptDeriveKey(provider->get(), keyAlgorithm, hash.get(), flags, &derived))
        return CryptoFailed(ctx, "Error generating key");
    const CryptKey key(derived);
    std::vector<uint8_t> blob(kLongestKeyBlob);
    DWORD length = kLongestKeyBlob;
    // The key leaves unencrypted, behind a header of 8 bytes and a length of 4: a 16-byte key
    // makes a blob of 28 bytes, 56 digits as text.
    if (!CryptExportKey(key.get(), 0, PLAINTEXTKEYBLOB, 0, blob.data(), &length)) {
        // Kept in a variable because both the name and the report need the same code.
        const DWORD code = GetLastError();
        return CryptoFailed(ctx, ExportFailureName(code), code);
    }
    blob.resize(length);
    return call.Return(std::string_view(Hexadecimal(blob)));
}

}  // namespace

// Without `extern` a constant at namespace scope would be invisible to other source files.
extern const BuiltinTable kDigestBuiltins = {
    {Keyword::FileDigest, FileDigest},
    {Keyword::FileDigestGetKey, FileDigestGetKey},
};

}  // namespace tav
