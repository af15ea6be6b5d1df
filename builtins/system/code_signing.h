// Authenticode signatures and certificates: signing a file with a certificate of the user's store, naming a
// certificate, reading the signer of a file, verifying a signature, and reading a program's manifest. The signing
// and verification libraries are bound when a call needs them. Failures are recorded in the settings file and
// answered with false; the caller raises the error.
#pragma once

#include <vector>

#include "engine/context.h"

namespace tav {

// The fields of a signing request: tab-separated, each at most 255 characters (a longer one is refused). Null with
// error 1824 when the text does not hold exactly `count` fields.
std::optional<std::vector<std::wstring>> ParseSigningRequest(Context& ctx, std::string_view text, size_t count);

// A certificate's SHA-1 hash as its bytes in upper-case hexadecimal, a byte below 16 as one digit.
std::string ThumbprintText(const BYTE* hash, size_t size);

bool SignFileCryptUI(Context& ctx, std::string_view request);
bool SignFileSignerEx(Context& ctx, std::string_view request);
bool SetCertFriendlyName(Context& ctx, CStr thumbprint, CStr name);
// The thumbprint of the latest code-signing certificate in the file, or nothing.
std::optional<std::string> GetSignerCertificate(Context& ctx, CStr file);
bool VerifyCodeSignature(Context& ctx, CStr file);
// The text of a program's manifest (resource 1 of type 24), when it has one that is not empty.
std::optional<std::string> GetManifestResource(CStr moduleFile);

// The signers' work once the request is read and the library loaded, so that a stand-in can take its place.
bool SignWithCryptUI(Context& ctx, const std::vector<std::wstring>& fields, HMODULE cryptui);
bool SignWithSigner(Context& ctx, const std::vector<std::wstring>& fields, HMODULE mssign);

}  // namespace tav
