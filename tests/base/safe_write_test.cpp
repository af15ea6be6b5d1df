// Which targets a replacement must write in place because no file can be moved onto them, and what one replacement
// leaves of another's file beside the same target.
#include <doctest/doctest.h>

#include "base/safe_write.h"

namespace tav {
namespace {

TEST_CASE("a stream of a file is told from a drive and a plain name") {
    const struct {
        const wchar_t* path;
        bool stream;
    } cases[] = {
        {L"C:\\data\\notes.txt", false},
        {L"C:notes.txt", false},
        {L"notes.txt", false},
        {L"\\\\?\\C:\\data\\notes.txt", false},
        {L"\\\\server\\share\\notes.txt", false},
        {L"notes.txt:summary", true},
        {L"C:\\data\\notes.txt:summary", true},
        {L"C:notes.txt:summary:$DATA", true},
        {L"\\\\?\\C:\\data\\notes.txt:summary", true},
        {L"\\\\?\\UNC\\server\\share\\notes.txt:summary", true},
    };
    for (const auto& c : cases) {
        CAPTURE(std::wstring(c.path).size());
        CHECK(NamesStream(c.path) == c.stream);
    }
}

// A folder of its own in the temporary folder, removed with what it holds.
class ScratchFolder : Pinned {
public:
    ScratchFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"tav-safe-write-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAW entry;
        const FindHandle search(FindFirstFileW((path_ + L"*").c_str(), &entry));
        if (search) {
            do {
                SetFileAttributesW((path_ + entry.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((path_ + entry.cFileName).c_str());
            } while (FindNextFileW(search.get(), &entry));
        }
        RemoveDirectoryW(path_.c_str());
    }
    std::wstring operator/(std::wstring_view name) const { return path_ + std::wstring(name); }

private:
    std::wstring path_;
};

bool Put(const std::wstring& path, std::string_view bytes) {
    const File file = File::Open(CWStr(path), GENERIC_WRITE, 0, CREATE_ALWAYS);
    return file && file.Write(bytes);
}

std::string Contents(const std::wstring& path) {
    const File file = File::Open(CWStr(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    return file ? file.ReadAll().value_or("") : "(missing)";
}

// A copy is made by CopyFile under the temporary name, and so is not held open while CopyFile fills it: a
// replacement of the same target that succeeds meanwhile must take it for a live writer's, not a killed one's.
TEST_CASE("a replacement leaves the file of a copy that is still on its way") {
    const ScratchFolder folder;
    const std::wstring target = folder / L"target.txt", source = folder / L"source.txt";
    REQUIRE(Put(target, "old"));
    REQUIRE(Put(source, "copied"));
    FileReplacement copy(target, FILE_SHARE_READ | FILE_SHARE_WRITE, ReplaceAs::Copy);
    REQUIRE(copy.Open());
    copy.CloseFile();
    REQUIRE(CopyFileW(source.c_str(), copy.path().c_str(), FALSE));
    {
        FileReplacement other(target, 0);
        REQUIRE(other.Open());
        REQUIRE(other.file().Write(std::string_view("other")));
        REQUIRE(other.Commit());
    }
    CHECK(GetFileAttributesW(copy.path().c_str()) != INVALID_FILE_ATTRIBUTES);
    CHECK(copy.Commit());
    CHECK(Contents(target) == "copied");
}

// A killed run's file beside a target has a name 17 characters longer than the target's, which makes its full name
// longer than MAX_PATH beside a target whose own is not; some systems then give no final name for it.
TEST_CASE("a replacement removes a killed run's file whose full name is longer than MAX_PATH") {
    const ScratchFolder folder;
    const size_t room = MAX_PATH - 1 - (folder / L"").size();
    const std::wstring name = std::wstring(std::min<size_t>(room, 230) - 4, L'n') + L".txt";
    const std::wstring target = folder / name;
    const std::wstring leftover = L"\\\\?\\" + (folder / (L"~tav0123abcd~" + name + L".tmp"));
    REQUIRE(leftover.size() > MAX_PATH + 4);
    REQUIRE(Put(target, "old"));
    REQUIRE(Put(leftover, "left"));
    FileReplacement replacement(target, 0);
    REQUIRE(replacement.Open());
    REQUIRE(replacement.file().Write(std::string_view("new")));
    REQUIRE(replacement.Commit());
    CHECK(Contents(target) == "new");
    CHECK(GetFileAttributesW(leftover.c_str()) == INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tav
