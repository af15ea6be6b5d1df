// The interpreter's own settings: an INI file in a per-user folder, and a key of the machine's registry.
#pragma once

#include "base/text.h"

namespace tav {

inline constexpr char kSettingsFileName[] = "TMCONFIG.INI";

// Without a trailing backslash. The folder may not exist yet.
std::string GetSettingsDirectory();

std::string ReadSettingsIni(CStr section, CStr key, CStr fallback);
// A null value deletes the key.
bool WriteSettingsIni(CStr section, CStr key, const char* value);

// The key is named after `fileName` without its extension.
std::optional<std::string> ReadSettingsRegString(CStr section, CStr name, CStr fileName = kSettingsFileName,
                                                 REGSAM extraAccess = 0);
int32_t ReadSettingsRegInt(CStr section, CStr name, int32_t fallback, CStr fileName = kSettingsFileName,
                           REGSAM extraAccess = 0);
// A null text deletes the value.
bool WriteSettingsRegString(CStr section, CStr name, const char* text, CStr fileName = kSettingsFileName,
                            REGSAM extraAccess = 0);

}  // namespace tav
