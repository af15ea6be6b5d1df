/*
 * Computes the digest of what is left of an open file with a Windows CNG algorithm, calling
 * functions that are looked up in bcrypt.dll at run time. The order of the calls is fixed: open
 * the provider, ask it for its lengths, create the hash, feed it piece by piece until the file
 * ends, then finish it. Scope guards release the hash and the provider on each way out once they
 * exist.
 */
#include "builtins/files/bcrypt_file_hash_standin.h"

#include <bcrypt.h>

#include "base/handles.h"

namespace tav {
namespace {

using OpenProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, const wchar_t*, const wchar_t*, ULONG);
using GetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, const wchar_t*, UCHAR*, ULONG, ULONG*, ULONG);
using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, UCHAR*, ULONG, ULONG);
using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, UCHAR*, ULONG, ULONG);
using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);
using CloseProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);

// Records the status and the name of the step as an API error first, then raises the error that
// the script sees.
bool Failed(Context& ctx, NTSTATUS status, std::string_view step) {
    ReportApiError(ctx, static_cast<DWORD>(status), step, true);
    return ctx.Fail(Error::FunctionFailed);
}

}  // namespace

CngOutcome BcryptHashFile(Context& ctx, HANDLE file, size_t readSize, const wchar_t* algorithm,
                          std::vector<uint8_t>& digest) {
    // Declared first and so destroyed last: the guards below still call into the library when the
    // function returns.
    const Library cng = LoadSystemLibrary(L"bcrypt.dll");
    const auto open = FindProc<OpenProvider>(cng.get(), "BCryptOpenAlgorithmProvider");
    const auto property = FindProc<GetProperty>(cng.get(), "BCryptGetProperty");
    const auto create = FindProc<CreateHash>(cng.get(), "BCryptCreateHash");
    const auto hash = FindProc<HashData>(cng.get(), "BCryptHashData");
    const auto finish = FindProc<FinishHash>(cng.get(), "BCryptFinishHash");
    const auto destroy = FindProc<DestroyHash>(cng.get(), "BCryptDestroyHash");
    const auto close = FindProc<CloseProvider>(cng.get(), "BCryptCloseAlgorithmProvider");
    // One absent function counts like an absent library. Nothing has been opened yet, so there is
    // nothing to release.
    if (!open || !property || !create || !hash || !finish || !destroy || !close) return CngOutcome::NoLibrary;

    BCRYPT_ALG_HANDLE provider = nullptr;
    if (const NTSTATUS status = open(&provider, algorithm, nullptr, 0); status != 0) {
        Failed(ctx, status, "Error opening algorithm provider");
        return CngOutcome::Failed;
    }
    const ScopeExit closed([&] { close(provider, 0); });
    DWORD objectLength = 0, digestLength = 0;
    ULONG got = 0;
    NTSTATUS status =
        property(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<UCHAR*>(&objectLength), sizeof objectLength, &got, 0);
    if (status == 0)
        status = property(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<UCHAR*>(&digestLength), sizeof digestLength,
                          &got, 0);
    if (status != 0) {
        Failed(ctx, status, "Error obtaining algorithm property");
        return CngOutcome::Failed;
    }
    // Working memory for the hash, in the size the provider asked for. It has to outlive the
    // handle, which holds since the guard that destroys the handle is declared after it.
    std::vector<UCHAR> object(objectLength);
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (const NTSTATUS status = create(provider, &handle, object.data(), objectLength, nullptr, 0, 0); status != 0) {
        Failed(ctx, status, "Error creating hash handle");
        return CngOutcome::Failed;
    }
    // Runs before the guard that closes the provider, because scope guards unwind in reverse
    // order.
    const ScopeExit destroyed([&] { destroy(handle); });
    std::vector<UCHAR> piece(readSize);
    // With a readSize of 65536, a rest of 100000 bytes arrives as 65536, 34464 and then 0 bytes.
    // The size must be above 0, since an empty read ends the loop.
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &count, nullptr)) {
            ReportApiError(ctx, GetLastError(), "ReadFile", true);
            ctx.Fail(Error::ReadingFile);
            return CngOutcome::Failed;
        }
        if (count == 0) break;
        // Only count bytes are hashed, as a short read leaves older bytes behind them in the
        // buffer.
        if (const NTSTATUS status = hash(handle, piece.data(), count, 0); status != 0) {
            Failed(ctx, status, "Error hashing data");
            return CngOutcome::Failed;
        }
    }
    // The caller's vector is first touched here, so a failure in an earlier step leaves its old
    // contents.
    digest.assign(digestLength, 0);
    if (const NTSTATUS status = finish(handle, digest.data(), digestLength, 0); status != 0) {
        Failed(ctx, status, "Error finishing hash");
        return CngOutcome::Failed;
    }
    return CngOutcome::Done;
}

}  // namespace tav
