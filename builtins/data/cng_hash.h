// Digests through the Windows CNG library. The context keeps the library and its entry points from first use to
// shutdown; a CBcryptHash lives for one digest and releases everything it holds on every path.
#pragma once

#include "engine/context.h"
// After the core headers, which it needs.
#include <bcrypt.h>

namespace tav {

struct BcryptEntryPoints {
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider = nullptr;
    decltype(&BCryptGetProperty) getProperty = nullptr;
    decltype(&BCryptCreateHash) createHash = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finishHash = nullptr;
    decltype(&BCryptDuplicateHash) duplicateHash = nullptr;
    decltype(&BCryptDestroyHash) destroyHash = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider = nullptr;
};

// The context's share: the module is set only when all eight entry points were found.
struct HashState {
    Library module;
    BcryptEntryPoints api;
};

class CBcryptHash : Pinned {
public:
    explicit CBcryptHash(Context& ctx) : ctx_(ctx) {}
    ~CBcryptHash() { Close(); }

    bool LoadApi();
    // The algorithm by its CNG name, such as L"SHA256". False with an error set.
    bool Open(const wchar_t* algorithm);
    bool HashData(const void* data, ULONG length);
    bool FinishHash(uint8_t* buffer, ULONG room);
    void Close();

    ULONG DigestLength() const { return digestLength_; }

private:
    bool IsOpen() const { return hash_ != nullptr; }
    bool Check(NTSTATUS status, std::string_view step);

    Context& ctx_;
    bool loaded_ = false;
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    uint8_t* hashObject_ = nullptr;
    uint8_t* digest_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    ULONG digestLength_ = 0;
    BcryptEntryPoints api_;
};

// The digest of a block, or of the rest of an open file read in pieces of `readSize` bytes. On entry `digestLength`
// is the room in `digest`, on return the digest's length. False with an error set.
bool BcryptHashBuffer(Context& ctx, const void* data, ULONG length, const wchar_t* algorithm, uint8_t* digest,
                      ULONG& digestLength);
bool BcryptHashFile(Context& ctx, HANDLE file, uint8_t* readBuffer, ULONG readSize, const wchar_t* algorithm,
                    uint8_t* digest, ULONG& digestLength);

}  // namespace tav
