// InstallFile: a file installed by the system's version-installation service.
#include "base/paths.h"
#include "builtins/files/directories.h"
#include "engine/builtin.h"

namespace tav {
namespace {

enum InstallFlags : int32_t { kSharedFile = 1, kForce = 2 };

// Whether the first file was written later than the second, to the millisecond.
bool FileIsNewer(const std::string& first, const std::string& second) {
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    if (!GetFileAttributesExA(first.c_str(), GetFileExInfoStandard, &a) ||
        !GetFileAttributesExA(second.c_str(), GetFileExInfoStandard, &b)) {
        return false;
    }
    return CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) > 0;
}

bool HasVersionResource(const std::string& file) {
    DWORD ignored;
    return GetFileVersionInfoSizeA(file.c_str(), &ignored) != 0;
}

bool InstallFile(Call& call) {
    Context& ctx = call.ctx;
    const CStr sourceName = call.Str(1);
    const auto source = sourceName.empty() ? std::nullopt : LocateFile(sourceName);
    if (!source) return call.Fail(Error::InstallSourceNotFound);
    std::string sourceDirectory(DirectoryOf(*source)), sourceFile(FileNameOf(*source));

    std::string target(call.Str(2));
    if (target.empty()) target = sourceFile;
    // "/", ":" or "\\", and never a trail byte that looks like one.
    if (LastPathSep(target) != kNotFound) return call.Fail(Error::InstallTargetHasPath);
    std::string targetDirectory(call.Str(3));
    if (targetDirectory.empty() || !DirExist<char>(ctx, targetDirectory))
        return call.Fail(Error::InstallDirectoryNotFound);

    std::string windows = AskText<char>([](char* buffer, DWORD size) { return GetWindowsDirectoryA(buffer, size); });
    // The service joins each directory and the name in a buffer of MAX_PATH characters, with no test of the length.
    const auto fits = [&](const std::string& directory) { return directory.size() + 1 + target.size() < MAX_PATH; };
    if (source->size() >= MAX_PATH || !fits(targetDirectory) || !fits(windows)) return call.Fail(Error::PathTooLong);
    const int32_t flags = call.Int(5);
    char current[MAX_PATH] = "", destination[MAX_PATH] = "";
    UINT currentLength = MAX_PATH, destinationLength = MAX_PATH;
    // The service's prototypes ask for texts it may write; it does not write these.
    const DWORD found = VerFindFileA((flags & kSharedFile) ? VFFF_ISSHAREDFILE : 0, target.data(), windows.data(),
                                     targetDirectory.data(), current, &currentLength, destination, &destinationLength);
    if (found & VFF_BUFFTOOSMALL) return call.Fail(Error::InstallBufferTooSmall);
    // A shared file goes where the one in use is; a file not yet installed, where the service proposes.
    std::string installed = current;
    std::string into = targetDirectory;
    if ((flags & kSharedFile) && installed.size()) into = installed;
    if ((flags & kSharedFile) && installed.empty()) into = destination;
    if (!fits(into)) return call.Fail(Error::PathTooLong);

    const std::string existing = installed.empty() ? "" : WithTrailingBackslash(installed) + target;
    const bool exists = !existing.empty() && GetFileAttributesA(existing.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && !(flags & kForce) && !HasVersionResource(*source) && FileIsNewer(existing, *source))
        return call.Return(std::string_view(Format("%lu|", static_cast<unsigned long>(VIF_SRCOLD))));

    char temporary[MAX_PATH] = "";
    UINT temporaryLength = MAX_PATH;
    DWORD install = 0;
    if (call.Int(4) == 0) install |= VIFF_DONTDELETEOLD;
    if (flags & kForce) install |= VIFF_FORCEINSTALL;
    const DWORD result = VerInstallFileA(install, sourceFile.data(), target.data(), sourceDirectory.data(), into.data(),
                                         installed.data(), temporary, &temporaryLength);
    return call.Return(std::string_view(Format("%lu|%s", static_cast<unsigned long>(result), temporary)));
}

}  // namespace

extern const BuiltinTable kInstallBuiltins = {
    {Keyword::InstallFile, InstallFile},
};

}  // namespace tav
