// A stand-in for the CNG hashing object of the checksum family (BcryptHashFile). It loads the library for each
// digest rather than once for the context, and goes when that family arrives.
#pragma once

#include <vector>

#include "engine/context.h"

namespace tav {

enum class CngOutcome { Done, NoLibrary, Failed };

// The digest of the rest of an open file, read `readSize` bytes at a time. Failed leaves 1825 or 1801 with the
// failing step recorded; NoLibrary leaves no error.
CngOutcome BcryptHashFile(Context& ctx, HANDLE file, size_t readSize, const wchar_t* algorithm,
                          std::vector<uint8_t>& digest);

}  // namespace tav
