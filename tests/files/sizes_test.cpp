// Sizes from 2^31 on, on a file of 3 GiB that Windows makes in an instant, and a file that another handle holds.
#include "base/handles.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Makes one file past the range of a signed 32-bit integer and one of 7 bytes, then has scripts
// measure them singly, by wildcard, by folder and as an array. A last argument of 1 asks for text;
// without it, a large size arrives as a float. The second test compares two size functions on a
// file opened without sharing.
TEST_CASE("sizes from 2^31 on are floats, or exact decimal text when asked") {
    {
        // Share mode 0 shuts out other opens, so the inner scope closes the handle before a script
        // measures the file.
        const KernelHandle file(
            CreateFileA("big.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        REQUIRE(file);
        LARGE_INTEGER size;
        size.QuadPart = 3221225473;  // 3 GiB and one byte, which a double holds exactly
        REQUIRE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        REQUIRE(SetEndOfFile(file.get()));
    }
    WriteTestFile("small.txt", "1234567");
    TestHost host;
    CHECK(host.Output("Echo(FileSize(\"big.bin\", 1))") == "3221225473");
    // 3221225473 + 7. Another file with content in this folder would break the sum, and DirSize's
    // below.
    CHECK(host.Output("Echo(FileSizeEx(\"*.*\", 1))") == "3221225480");
    CHECK(host.Output("Echo(IsFloat(FileSize(\"big.bin\")))") == "1");
    CHECK(host.Output("Echo(FileSize(\"big.bin\") == 3221225473.0)") == "1");
    CHECK(host.Output("Echo(IsInt(FileSize(\"small.txt\")))") == "1");
    CHECK(host.Output("Echo(DirSize(\".\", 0, 1))") == "3221225480");
    CHECK(host.Output("a = FileInfoToArray(\"big.bin|small.txt\", 1)\nEcho(a[0, 1])\nEcho(a[1, 1])\nEcho(a[2, 1])") ==
          "3221225480|3221225473|7");
    // Row 0 holds the total and the files follow from row 1, with the size in column 1.
    CHECK(host.Output("a = FileInfoToArray(\"big.bin\")\nEcho(IsFloat(a[1, 1]))\nEcho(IsFloat(a[0, 1]))") == "1|1");
    DeleteFileA("big.bin");
}

TEST_CASE("a file that another handle holds counts 0 for FileSize, its real size for FileSizeEx") {
    WriteTestFile("held.txt", "1234567890");
    // The holder must outlive both checks, as its share mode of 0 is what makes FileSize give 0.
    const KernelHandle holder(CreateFileA("held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    REQUIRE(holder);
    TestHost host;
    CHECK(host.Output("Echo(FileSize(\"held.txt\"))") == "0");
    CHECK(host.Output("Echo(FileSizeEx(\"held.txt\"))") == "10");
}

}  // namespace
}  // namespace tav::test
