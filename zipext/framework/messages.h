// The extender's settings and the language of its messages. The language is chosen once for the process, and again
// whenever message 0 is asked for.
#pragma once

#include <optional>
#include <string>

namespace tav::ext {

// "Taskmere\Settings" in the application-data folder (or the Windows directory), made when missing. Nothing when
// it is not there afterwards.
std::optional<std::string> GetSettingsFolder();

// A key of a file in that folder; "XXX" when it is absent, or when the folder is not there.
std::string ReadSettingsValue(const char* key, const char* section, const char* fileName);

}  // namespace tav::ext
