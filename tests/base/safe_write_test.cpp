// Which targets a replacement must write in place because no file can be moved onto them.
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

}  // namespace
}  // namespace tav
