// The two archive functions behind zzipfiles and zunzipfiles. Each answers the archiver's return code, a tab and
// every message the archiver printed, and leaves no password behind, whatever happens. The password is copied only
// into the archiver's own slot, which is wiped on every way out: a moved string would leave its short form behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav::ext {

std::string ZipFiles(std::string_view options, std::string_view zipFile, std::string_view files,
                     std::string_view excludes, std::optional<std::string_view> password);

std::string UnzipFiles(std::string_view options, std::string_view files, std::string_view zipFile,
                       std::string_view excludes, std::string_view targetDirectory,
                       std::optional<std::string_view> password);

// Appends the archiver's printed text with its line feeds as tabs; answers the new length.
int AppendMessages(std::string& messages, const char* text, unsigned long length);
// Copies the password into the archiver's buffer of `size` bytes, cut to fit.
void GivePassword(const std::string& password, char* buffer, int size);

}  // namespace tav::ext
