#include "builtins/data/cng_hash.h"

namespace tav {
namespace {

constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);

template <class Function>
bool Bind(HMODULE module, Function& entry, const char* name) {
    entry = FindProc<Function>(module, name);
    return entry != nullptr;
}

}  // namespace

bool CBcryptHash::LoadApi() {
    HashState& state = *ctx_.hashing;
    if (!state.module) {
        // From the system folder only: a bare name would be sought in the current directory too.
        Library module = LoadSystemLibrary(L"bcrypt.dll");
        BcryptEntryPoints api;
        const bool complete = module && Bind(module.get(), api.openAlgorithmProvider, "BCryptOpenAlgorithmProvider") &&
                              Bind(module.get(), api.getProperty, "BCryptGetProperty") &&
                              Bind(module.get(), api.createHash, "BCryptCreateHash") &&
                              Bind(module.get(), api.hashData, "BCryptHashData") &&
                              Bind(module.get(), api.finishHash, "BCryptFinishHash") &&
                              Bind(module.get(), api.duplicateHash, "BCryptDuplicateHash") &&
                              Bind(module.get(), api.destroyHash, "BCryptDestroyHash") &&
                              Bind(module.get(), api.closeAlgorithmProvider, "BCryptCloseAlgorithmProvider");
        if (!complete) return false;
        state.module = std::move(module);
        state.api = api;
    }
    api_ = state.api;
    loaded_ = true;
    return true;
}

bool CBcryptHash::Check(NTSTATUS status, std::string_view step) {
    if (BCRYPT_SUCCESS(status)) return true;
    ReportApiError(ctx_, static_cast<DWORD>(status), step, true);
    return ctx_.Fail(Error::FunctionFailed);
}

bool CBcryptHash::Open(const wchar_t* algorithm) {
    if (!loaded_ && !LoadApi()) return ctx_.Fail(Error::NotOnThisPlatform);
    Close();
    if (!Check(api_.openAlgorithmProvider(&algorithm_, algorithm, nullptr, 0), "Error opening algorithm provider")) {
        algorithm_ = nullptr;
        return false;
    }
    ULONG objectLength = 0;
    ULONG got = 0;
    if (!Check(api_.getProperty(algorithm_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                sizeof objectLength, &got, 0),
               "Error obtaining algorithm property") ||
        !Check(api_.getProperty(algorithm_, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength_),
                                sizeof digestLength_, &got, 0),
               "Error obtaining algorithm property")) {
        return false;
    }
    hashObject_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, objectLength ? objectLength : 1));
    digest_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, digestLength_ ? digestLength_ : 1));
    if (!hashObject_ || !digest_) return ctx_.Fail(Error::NoMemory);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Check(api_.createHash(algorithm_, &hash, hashObject_, objectLength, nullptr, 0, 0),
               "Error creating hash handle")) {
        return false;
    }
    hash_ = hash;
    return true;
}

bool CBcryptHash::HashData(const void* data, ULONG length) {
    if (!IsOpen()) return ctx_.Fail(Error::Internal);
    return Check(api_.hashData(hash_, static_cast<PUCHAR>(const_cast<void*>(data)), length, 0), "Error hashing data");
}

bool CBcryptHash::FinishHash(uint8_t* buffer, ULONG room) {
    if (!IsOpen()) return ctx_.Fail(Error::Internal);
    if (!buffer || room < digestLength_) {
        ReportApiError(ctx_, static_cast<DWORD>(kBufferTooSmall), "Error finishing hash", true);
        return ctx_.Fail(Error::Internal);
    }
    if (!Check(api_.finishHash(hash_, digest_, digestLength_, 0), "Error finishing hash")) return false;
    CopyMemory(buffer, digest_, digestLength_);
    return true;
}

void CBcryptHash::Close() {
    if (hash_) api_.destroyHash(std::exchange(hash_, nullptr));
    if (algorithm_) api_.closeAlgorithmProvider(std::exchange(algorithm_, nullptr), 0);
    if (hashObject_) HeapFree(GetProcessHeap(), 0, std::exchange(hashObject_, nullptr));
    if (digest_) HeapFree(GetProcessHeap(), 0, std::exchange(digest_, nullptr));
    digestLength_ = 0;
}

bool BcryptHashBuffer(Context& ctx, const void* data, ULONG length, const wchar_t* algorithm, uint8_t* digest,
                      ULONG& digestLength) {
    CBcryptHash hash(ctx);
    if (!hash.Open(algorithm) || !hash.HashData(data, length) || !hash.FinishHash(digest, digestLength)) return false;
    digestLength = hash.DigestLength();
    return true;
}

bool BcryptHashFile(Context& ctx, HANDLE file, uint8_t* readBuffer, ULONG readSize, const wchar_t* algorithm,
                    uint8_t* digest, ULONG& digestLength) {
    CBcryptHash hash(ctx);
    if (!hash.Open(algorithm)) return false;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, readBuffer, readSize, &count, nullptr)) {
            ReportApiError(ctx, GetLastError(), "ReadFile", true);
            return ctx.Fail(Error::ReadingFile);
        }
        if (count == 0) break;
        if (!hash.HashData(readBuffer, count)) return false;
    }
    if (!hash.FinishHash(digest, digestLength)) return false;
    digestLength = hash.DigestLength();
    return true;
}

}  // namespace tav
