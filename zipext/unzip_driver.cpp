// zunzipfiles' work: its option letters and name lists become UnZip's options block and include and exclude
// lists; existing files are never replaced unless asked, and messages and the password go through callbacks.
#include <windows.h>

#include <algorithm>

#include "zipext/archive_drivers.h"
#include "zipext/archiver.h"
#include "zipext/file_names.h"

namespace tav::ext {
namespace {

constexpr int kReplaceNone = 104;  // UnZip's answer for keeping this and every later existing file

// Live only while UnZip runs.
std::string g_unzipMessages;
std::string g_unzipPassword;

int WINAPI UnzipPrintCallback(LPSTR text, unsigned long length) {
    return AppendMessages(g_unzipMessages, text, length);
}

int WINAPI UnzipPasswordCallback(LPSTR buffer, int size, LPCSTR, LPCSTR) {
    GivePassword(g_unzipPassword, buffer, size);
    return 0;
}

int WINAPI UnzipReplaceCallback(LPSTR, unsigned) { return kReplaceNone; }

bool Has(std::string_view options, char letter) { return options.find(letter) != std::string_view::npos; }

// UnZip matches with slashes.
std::string WithSlashes(std::string_view list) {
    std::string text(list);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

std::string UnzipFiles(std::string_view options, std::string_view files, std::string_view zipFile,
                       std::string_view excludes, std::string_view targetDirectory,
                       std::optional<std::string_view> password) {
    struct Wipe {
        ~Wipe() { WipeString(g_unzipPassword); }
    } wipe;

    g_unzipMessages.clear();
    UnzipJob job{};
    job.print = UnzipPrintCallback;
    job.replace = UnzipReplaceCallback;
    job.password = UnzipPasswordCallback;
    job.test = Has(options, 't');
    job.newerOnly = Has(options, 'u');
    job.freshen = Has(options, 'f');
    job.directories = Has(options, 'd') && !Has(options, 'j');
    job.overwrite = Has(options, 'o');
    job.ignoreCase = Has(options, 'C');
    job.list = Has(options, 'l');
    job.translateLineEnds = Has(options, 'a');
    const std::string archive(zipFile);
    const std::string target(targetDirectory);
    job.archive = archive.c_str();
    job.targetDirectory = target.empty() ? nullptr : target.c_str();

    CFileNames includes, excluded;
    job.includeCount = includes.Parse(WithSlashes(files.empty() || files == "*.*" ? "*" : files));
    job.includes = includes.data();
    job.excludeCount = excluded.Parse(WithSlashes(excludes));
    job.excludes = excluded.empty() ? nullptr : excluded.data();

    if (password) {
        g_unzipPassword.assign(*password);
    }
    const int code = UnzipArchive(&job);
    return std::to_string(code) + '\t' + g_unzipMessages;
}

}  // namespace tav::ext
