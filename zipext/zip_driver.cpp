// zzipfiles' work: its option letters and name lists become Zip's options block and command words, relative to the
// current directory; the library's messages and its request for a password are served by callbacks.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "zipext/archive_drivers.h"
#include "zipext/archiver.h"
#include "zipext/file_names.h"

namespace tav::ext {
namespace {

// Live only while Zip runs.
std::string g_zipMessages;
std::string g_zipPassword;

int WINAPI ZipPrintCallback(LPSTR text, unsigned long length) { return AppendMessages(g_zipMessages, text, length); }

int WINAPI ZipPasswordCallback(LPSTR buffer, int size, LPCSTR, LPCSTR) {
    GivePassword(g_zipPassword, buffer, size);
    return 0;
}

int WINAPI ZipCommentCallback(LPSTR comment) {
    comment[0] = 0;
    return 0;
}

bool Has(std::string_view options, char letter) { return options.find(letter) != std::string_view::npos; }

std::string CurrentDirectory() {
    char folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) return {};
    std::string directory(folder, length);
    if (directory.back() != '\\') directory += '\\';
    return directory;
}

// Zip takes every word that begins with "-" or "@" for an option, whatever it stands for: a name is always a name.
std::string AsName(std::string_view name) {
    if (!name.empty() && (name[0] == '-' || name[0] == '@')) return "./" + std::string(name);
    return std::string(name);
}

// A name inside the current directory is stored relative to it.
std::string Relative(std::string_view name, const std::string& directory) {
    if (!directory.empty() && name.size() >= directory.size() &&
        CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name.data(), static_cast<int>(directory.size()),
                       directory.data(), static_cast<int>(directory.size())) == CSTR_EQUAL) {
        name.remove_prefix(directory.size());
    }
    return AsName(name);
}

void AddNames(std::vector<std::string>& words, std::string_view list, const std::string& directory) {
    CFileNames names;
    names.Parse(list);
    for (const char* name : names) words.push_back(Relative(name, directory));
}

ZipJob OptionsOf(std::string_view options) {
    ZipJob job{};
    job.includeSystem = Has(options, 'S');
    job.noDirectoryEntries = Has(options, 'D');
    job.lfToCrlf = Has(options, 'l');
    job.crlfToLf = Has(options, 'L');
    job.junkDirectories = Has(options, 'j');
    job.recurse = Has(options, 'R') ? 1 : Has(options, 'r') ? 2 : 0;
    job.grow = Has(options, 'g');
    job.dosNames = Has(options, 'k');
    job.move = Has(options, 'm');
    job.update = Has(options, 'u');
    job.freshen = Has(options, 'f');
    job.repair = Has(options, 'F') ? 1 : 0;
    job.latestTime = Has(options, 'o');
    job.deleteEntries = Has(options, 'd');
    job.level = '6';
    char highest = 0;
    for (const char c : options) {
        if (c >= '0' && c <= '9') highest = std::max(highest, c);
    }
    if (highest) job.level = highest;
    return job;
}

}  // namespace

std::string ZipFiles(std::string_view options, std::string_view zipFile, std::string_view files,
                     std::string_view excludes, std::optional<std::string_view> password) {
    struct Wipe {
        ~Wipe() { WipeString(g_zipPassword); }
    } wipe;

    g_zipMessages.clear();
    ZipJob job = OptionsOf(options);
    job.print = ZipPrintCallback;
    job.comment = ZipCommentCallback;
    job.password = ZipPasswordCallback;

    const std::string directory = CurrentDirectory();
    std::vector<std::string> words;
    if (job.repair) {
        words.push_back("-O");
        AddNames(words, files, directory);
    } else {
        AddNames(words, Trimmed(files), directory);
        if (const std::string_view excluded = Trimmed(excludes); !excluded.empty()) {
            words.push_back("-x");
            AddNames(words, excluded, directory);
        }
    }
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const std::string archive = AsName(zipFile);
    job.archive = archive.c_str();
    job.count = static_cast<int>(words.size());
    job.names = pointers.data();

    if (password) {
        job.encrypt = 1;
        g_zipPassword.assign(*password);
    }
    const int code = ZipArchive(&job);
    return std::to_string(code) + '\t' + g_zipMessages;
}

int AppendMessages(std::string& messages, const char* text, unsigned long length) {
    // No exception may leave a callback: the library's C frames lie between it and any handler, and its archive
    // would stay open. Without the memory the messages are cut.
    try {
        const size_t start = messages.size();
        messages.append(text, strnlen(text, length));
        std::replace(messages.begin() + start, messages.end(), '\n', '\t');
    } catch (...) {
    }
    return static_cast<int>(messages.size());
}

void GivePassword(const std::string& password, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    SecureZeroMemory(buffer, size);
    memcpy(buffer, password.data(), std::min<size_t>(password.size(), size - 1));
}

}  // namespace tav::ext
