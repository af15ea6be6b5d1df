// The global assembly cache, asked for the newest version of an assembly known by a partial name.
#pragma once

#include <string>

#include "base/text.h"
#include "base/win32.h"

namespace tav {

// The full display name of the newest match, or empty when the cache knows no such assembly. A failure when the
// cache cannot be reached.
HRESULT FindInAssemblyCache(CWStr partialName, std::wstring& displayName);

}  // namespace tav
