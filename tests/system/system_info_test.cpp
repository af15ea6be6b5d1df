// What a script cannot set up for itself: program files of every kind, and the whole environment block.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// 64 bytes of an MZ header whose new-header offset is `next`, then the new header's signature.
std::string Program(uint16_t relocations, const char* signature, uint16_t machine = 0x14C) {
    std::string bytes(0x80 + 64, '\0');
    bytes[0] = 'M', bytes[1] = 'Z';
    bytes[0x18] = static_cast<char>(relocations & 0xFF), bytes[0x19] = static_cast<char>(relocations >> 8);
    bytes[0x3C] = static_cast<char>(0x80);
    memcpy(&bytes[0x80], signature, 2);
    bytes[0x84] = static_cast<char>(machine & 0xFF), bytes[0x85] = static_cast<char>(machine >> 8);
    return bytes;
}

TEST_CASE("the kinds of program files") {
    WriteTestFile("text.txt", "this is only text, but it is longer than sixty-four bytes, so it is read\r\n");
    WriteTestFile("short.exe", "MZ");
    WriteTestFile("dos.exe", Program(0x1C, "PE"));
    WriteTestFile("le.exe", Program(0x40, "LE"));
    WriteTestFile("ne.exe", Program(0x40, "NE"));
    WriteTestFile("pe.exe", Program(0x40, "PE"));
    std::string truncated = Program(0x40, "PE");
    WriteTestFile("cut.exe", truncated.substr(0, 0x90));
    TestHost host;
    CHECK(host.Output("Echo(ExeTypeInfo(\"text.txt\"))") == "0");
    CHECK(host.Output("Echo(ExeTypeInfo(\"short.exe\"))") == "0");
    CHECK(host.Output("Echo(ExeTypeInfo(\"dos.exe\"))") == "1");
    CHECK(host.Output("Echo(ExeTypeInfo(\"le.exe\"))") == "2");
    CHECK(host.Output("Echo(ExeTypeInfo(\"ne.exe\"))") == "3");
    CHECK(host.Output("Echo(ExeTypeInfo(\"pe.exe\"))") == "10");
    CHECK(host.Output("Echo(ExeTypeInfo(\"cut.exe\"))") == "1");
}

// The headers of a 64-bit Windows program without sections, enough for the system's own look at its kind.
std::string Program64() {
    std::string bytes = Program(0x40, "PE", 0x8664);
    bytes.resize(0x400, '\0');
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> 8 * i);
    };
    constexpr size_t kFile = 0x84, kOptional = kFile + 20;
    put(kFile + 16, 0xF0, 2);        // size of the optional header
    put(kFile + 18, 0x22, 2);        // an executable that handles large addresses
    put(kOptional, 0x20B, 2);        // the optional header of a 64-bit program
    put(kOptional + 24, 0x1000, 4);  // image base, low word
    put(kOptional + 28, 0x1, 4);     // image base, high word
    put(kOptional + 32, 0x1000, 4);  // section alignment
    put(kOptional + 36, 0x200, 4);   // file alignment
    put(kOptional + 40, 6, 2);       // operating system version
    put(kOptional + 48, 6, 2);       // subsystem version
    put(kOptional + 56, 0x1000, 4);  // size of the image
    put(kOptional + 60, 0x200, 4);   // size of the headers
    put(kOptional + 68, 3, 2);       // console subsystem
    put(kOptional + 108, 16, 4);     // data directories
    return bytes;
}

TEST_CASE("a 64-bit program, and a header of a kind that has no number") {
    WriteTestFile("pe64.exe", Program64());
    WriteTestFile("odd.exe", Program(0x40, "ZZ"));
    TestHost host;
    CHECK(host.Output("Echo(ExeTypeInfo(\"pe64.exe\"))") == "20");
    host.context().options.errorLogMode = true;
    CHECK(host.Output("Echo(ExeTypeInfo(\"odd.exe\"))") == "99");
    const auto box = host.LastBox();
    CHECK(box.caption == "Valid but unrecognized EXE");
    CHECK(box.text == std::to_string('Z' | 'Z' << 8));
}

TEST_CASE("the environment block, whole and in order") {
    SetEnvironmentVariableA("TAV_BLOCK_TEST", "seen");
    // A variable holds 32767 characters at most; three of them make a block above 64 KB.
    const std::string large(30000, 'x');
    for (const char* name : {"TAV_LARGE", "TAV_LARGE2", "TAV_LARGE3"}) SetEnvironmentVariableA(name, large.c_str());
    TestHost host;
    const std::string list = host.Output("Echo(EnvItemize())");
    CHECK(list.find("TAV_BLOCK_TEST=seen\n") != std::string::npos);
    CHECK(list.find("TAV_LARGE=" + large + "\n") != std::string::npos);
    CHECK(list.find("TAV_LARGE3=" + large + "\n") != std::string::npos);
    CHECK(list.size() > 90000);
    const std::string value = host.Output("Echo(Environment(\"tav_large\"))");
    CHECK(value.size() == large.size());
    for (const char* name : {"TAV_LARGE", "TAV_LARGE2", "TAV_LARGE3"}) SetEnvironmentVariableA(name, nullptr);
}

}  // namespace
}  // namespace tav::test
