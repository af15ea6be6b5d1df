// What the array and map file built-ins read and write under settings that scripts cannot yet change here.
#include <sstream>

#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Checks what the array and map file built-ins leave on disk and read back when options are set
// directly in the Context. Each case runs short scripts against files in the current directory and
// compares the echoed text or the error number. An option set in the Context holds for later
// Output calls of the same host, so a case can change it between two scripts. Files are read here
// in binary mode, so that line ends are compared byte for byte.
std::string ReadTestFile(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

constexpr char kThreeCells[] = "a = ArrDimension(3)\na[0] = 'x'\na[1] = 1\na[2] = 'z'\n";

TEST_CASE("the line-end setting ends every written line") {
    TestHost host;
    // The last row has a value outside the named ones, which must act like None and not write some
    // chance byte.
    const std::pair<LineEnd, const char*> cases[] = {
        {LineEnd::None, "x1z"},     {LineEnd::CrLf, "x\r\n1\r\nz\r\n"}, {LineEnd::Lf, "x\n1\nz\n"},
        {LineEnd::Cr, "x\r1\rz\r"}, {LineEnd::Tab, "x\t1\tz\t"},        {static_cast<LineEnd>(9), "x1z"},
    };
    for (const auto& [lineEnd, expected] : cases) {
        host.context().options.lineEnd = lineEnd;
        // ArrayFilePut returns the bytes written, line ends included: with CRLF, three cells of
        // one character make 3 + 3 * 2 = 9.
        CHECK(host.Output(std::string(kThreeCells) + "Echo(ArrayFilePut('out.txt', a))") ==
              std::to_string(strlen(expected)));
        CHECK(ReadTestFile("out.txt") == expected);
    }
    host.context().options.lineEnd = LineEnd::Lf;
    CHECK(host.Output("t = ArrDimension(1, 2)\nt[0, 0] = 'k'\nt[0, 1] = 'v'\nArrayFilePutCsv('t.csv', t)\n"
                      "MapFilePutCsv('m.csv', MapCreate('k,v'), ';', 0, 2)") == "");
    CHECK(ReadTestFile("t.csv") == "\"k\",\"v\"\n");
    CHECK(ReadTestFile("m.csv") == "k;v\n");
}

TEST_CASE("a set read buffer limits the length of a line") {
    TestHost host;
    host.context().options.readBufferOption = 10;
    WriteTestFile("nine.txt", "123456789\r\nabc");
    // Nine characters fit a limit of 10, and the line end does not count against it. The echo is
    // the count 2 followed by both lines, so the last one counts without a line end.
    CHECK(host.Output("a = ArrayFileGet('nine.txt')\nEcho(ArrInfo(a, 1) : a[0] : a[1])") == "2123456789abc");
    WriteTestFile("ten.txt", "ok\n1234567890\n");
    // Ten characters already reach the limit. Errors are switched off around the call so that the
    // script goes on and can show the message, which names the second line.
    CHECK(host.Output("ErrorMode(@off)\na = ArrayFileGet('ten.txt')\ne = LastError()\nErrorMode(@cancel)\n"
                      "Echo(e : ' ' : tmerrorarray[6])") == "1591 Invalid data found at or near line 2");
}

TEST_CASE("a buffer sized from the file takes lines up to 32767 characters") {
    TestHost host;
    WriteTestFile("long.txt", std::string(20000, 'x'));
    CHECK(host.Output("a = ArrayFileGet('long.txt')\nEcho(ArrInfo(a, 1))") == "1");
    // The two lines lie on either side of the limit: 32767 characters pass and 32768 do not, and
    // one line that is too long fails the whole read.
    WriteTestFile("long.txt", std::string(32767, 'x') + "\n" + std::string(32768, 'y'));
    CHECK(host.Output("a = ArrayFileGet('long.txt')") == "error 1591");
}

TEST_CASE("every CR is dropped, and NUL bytes are dropped, replaced or refused") {
    TestHost host;
    // The length is given because the text contains a NUL. The 12 bytes make four lines: "ab",
    // "cd", the single byte 0x1A, which does not end the file, and "e".
    WriteTestFile("zeros.txt", std::string("a\0b\r\nc\rd\n\x1a\ne", 12));
    CHECK(host.Output("a = ArrayFileGet('zeros.txt')\nEcho(ArrInfo(a, 1) : '|' : a[0] : '|' : a[1] : '|' : a[3])") ==
          "4|ab|cd|e");
    CHECK(host.Output("a = ArrayFileGet('zeros.txt', '-')\nEcho(a[0] : StrByteCount(a[2], 0))") == "a-b1");
    // The CSV readers refuse the NUL where ArrayFileGet drops it.
    CHECK(host.Output("a = ArrayFileGetCsv('zeros.txt', 0)") == "error 1806");
    CHECK(host.Output("m = MapFileGetCsv('zeros.txt')") == "error 1806");
}

TEST_CASE("files are shared as the script has set it") {
    TestHost host;
    WriteTestFile("held.txt", "line\n");
    // Windows checks sharing both ways: this handle lets others in, but a later open also fails if
    // its own share mode does not allow the writing that is already going on.
    const KernelHandle writer(
        CreateFileA("held.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    REQUIRE(writer);
    CHECK(host.Output("a = ArrayFileGet('held.txt')") == "error 1800");
    CHECK(host.Output("ArrayFilePut('held.txt', ArrDimension(1))") == "error 1800");
    host.context().options.readShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
    host.context().options.writeShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
    CHECK(host.Output("a = ArrayFileGet('held.txt')\nEcho(a[0])") == "line");
    CHECK(host.Output("Echo(ArrayFilePut('held.txt', ArrDimension(1), 1))") == "2");
}

TEST_CASE("the map default size sets the buckets of a small map") {
    TestHost host;
    // Keys are listed by bucket, so their order reveals the bucket count.
    host.context().options.mapBucketCount = 32;
    // FNV-1a of "a" to "e" modulo 32 is 12, 5, 18, 19 and 0; modulo 64 the order would be c, e, b, a, d.
    CHECK(host.Output("Echo(MapKeysGet(MapCreate('a,1|b,1|c,1|d,1|e,1', ',', '|'), 2, ','))") == "e,b,a,c,d");
}

}  // namespace
}  // namespace tav::test
