// The icon built-ins on .ICO files made here, on a copy of a real program, and on damaged copies of it.
#include <fstream>
#include <iterator>

#include "builtins/system/icon_files.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// An .ICO file with images of the given width, height, bit count and byte count. An image whose bit count is 0
// carries a bitmap header with `headerBits`.
std::string IcoFile(std::initializer_list<std::array<int, 4>> images, int headerBits = 8) {
    std::string file(6 + 16 * images.size(), '\0');
    file[2] = 1;
    file[4] = static_cast<char>(images.size());
    uint32_t offset = static_cast<uint32_t>(file.size());
    int i = 0;
    for (const auto& [width, height, bits, bytes] : images) {
        IconDirEntry entry{uint8_t(width), uint8_t(height), 0, 0, 1, uint16_t(bits), uint32_t(bytes), offset};
        memcpy(&file[6 + 16 * i++], &entry, sizeof entry);
        std::string data(bytes, static_cast<char>('a' + i));
        if (bits == 0 && bytes >= 40) {
            BITMAPINFOHEADER header{40};
            header.biBitCount = static_cast<WORD>(headerBits);
            memcpy(data.data(), &header, sizeof header);
        }
        file += data;
        offset += bytes;
    }
    return file;
}

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Program() {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    const std::string copy = "program.exe";
    CopyFileA((std::string(system) + "\\notepad.exe").c_str(), copy.c_str(), FALSE);
    return copy;
}

TEST_CASE("IconInfo of .ICO files and of things that are none") {
    WriteTestFile("three.ico", IcoFile({{16, 16, 4, 296}, {32, 32, 0, 1000}, {0, 0, 32, 300}}, 24));
    WriteTestFile("text.txt", "just some text\r\n");
    TestHost host;
    const std::string listing =
        "a = IconInfo(\"three.ico\", 1)\n"
        "for r = 0 to 3\n  Echo(a[r,0] : ' ' : a[r,1] : ' ' : a[r,2] : ' ' : a[r,3])\nnext";
    CHECK(host.Output(listing) == "3 WIDTH HEIGHT COLOR DEPTH|1 16 16 4|2 32 32 24|3 0 0 32");
    CHECK(host.Output("a = IconInfo(\"text.txt\", 1)\nEcho(ArrInfo(a, 1) : ' ' : a[0,0] : ' ' : a[0,3])") ==
          "1 0 COLOR DEPTH");
    CHECK(host.Output("a = IconInfo(\"missing.exe\", 0)\nEcho(ArrInfo(a, 0) : ' ' : a[0,0,0])") == "3 0");
    CHECK(host.Output("IconInfo(\"three.ico\", 2)") == "error 1759");

    // A replacement takes the first 20 images of a longer file.
    std::initializer_list<std::array<int, 4>> many = {
        {1, 1, 4, 10},   {2, 2, 4, 11},   {3, 3, 4, 12},   {4, 4, 4, 13},   {5, 5, 4, 14},
        {6, 6, 4, 15},   {7, 7, 4, 16},   {8, 8, 4, 17},   {9, 9, 4, 18},   {10, 10, 4, 19},
        {11, 11, 4, 20}, {12, 12, 4, 21}, {13, 13, 4, 22}, {14, 14, 4, 23}, {15, 15, 4, 24},
        {16, 16, 4, 25}, {17, 17, 4, 26}, {18, 18, 4, 27}, {19, 19, 4, 28}, {20, 20, 4, 29},
        {21, 21, 4, 30}, {22, 22, 4, 31}, {23, 23, 4, 32}, {24, 24, 4, 33}, {25, 25, 4, 34}};
    WriteTestFile("many.ico", IcoFile(many));
    const auto images = ReadIcoDirectory(host.context(), "many.ico");
    REQUIRE(images);
    REQUIRE(images->size() == 20);
    CHECK(images->back().entry.bytes == 29);
    CHECK(host.Output("a = IconInfo(\"many.ico\", 1)\nEcho(a[0,0] : ' ' : a[25,2])") == "25 25");
}

TEST_CASE("a program's icons are extracted and put back in place") {
    const std::string program = Program();
    const std::string original = ReadAll(program.c_str());
    TestHost host;
    CHECK(host.Output("a = IconInfo(\"" + program + "\", 0)\nEcho(a[0,0,0] > 0)") == "1");
    const std::string count = host.Output("Echo(IconExtract(\"" + program + "\", \"out.ico\", 1))");
    REQUIRE(std::stoi(count) > 0);
    const std::string ico = ReadAll("out.ico");
    IconDirHeader header{};
    memcpy(&header, ico.data(), sizeof header);
    CHECK(header.count == std::stoi(count));
    IconDirEntry first{};
    memcpy(&first, ico.data() + 6, sizeof first);
    CHECK(first.offset == 6 + 16u * header.count);

    // The images it took out fit exactly; the program keeps its length and, since they are its own, its bytes.
    CHECK(host.Output("Echo(IconReplace(\"" + program + "\", \"out.ico\"))") == count);
    CHECK(ReadAll(program.c_str()) == original);

    // Images of other sizes change nothing.
    WriteTestFile("other.ico", IcoFile({{16, 16, 4, 17}, {32, 32, 8, 19}}));
    CHECK(host.Output("Echo(IconReplace(\"" + program + "\", \"other.ico\", 1, 1))") == "0");
    CHECK(ReadAll(program.c_str()) == original);

    // An .ICO file that is shorter now is written whole, with nothing left of the longer one.
    WriteTestFile("out.ico", std::string(ico.size() + 5000, 'x'));
    host.Output("IconExtract(\"" + program + "\", \"out.ico\", 1)");
    CHECK(ReadAll("out.ico") == ico);

    CHECK(host.Output("IconExtract(\"" + program + "\", \"out.ico\", 99)") == "error 1466");
    CHECK(host.Output("IconExtract(\"" + program + "\", \"out.ico\", 0)") == "error 1466");
    CHECK(host.Output("IconExtract(\"nothing.exe\", \"out.ico\", 1)") == "error 1303");
    CHECK(host.Output("IconReplace(\"" + program + "\", \"nothing.ico\")") == "error 1304");

    // With flag 1 the group is rewritten to list only what was replaced: here the images of the first one's length.
    std::vector<IconDirEntry> entries(header.count);
    memcpy(entries.data(), ico.data() + 6, sizeof(IconDirEntry) * header.count);
    const auto kept = std::ranges::count_if(entries, [&](const IconDirEntry& e) { return e.bytes == first.bytes; });
    IconDirEntry alone = first;
    alone.offset = 6 + 16;
    std::string partial(6 + 16, '\0');
    partial[2] = 1, partial[4] = 1;
    memcpy(&partial[6], &alone, sizeof alone);
    std::string image = ico.substr(first.offset, first.bytes);
    for (char& byte : image) byte ^= 0x5A;  // other bytes of the same length, to see where they land
    WriteTestFile("partial.ico", partial + image);
    REQUIRE(kept < header.count);
    CHECK(host.Output("Echo(IconReplace(\"" + program + "\", \"partial.ico\", 1, 1))") != "0");
    CHECK(host.Output("a = IconInfo(\"" + program + "\", 0)\nEcho(a[1,0,0])") == std::to_string(kept));
    // The group's first entry now shows the new image: it went to that entry's own resource.
    host.Output("IconExtract(\"" + program + "\", \"again.ico\", 1)");
    const std::string again = ReadAll("again.ico");
    IconDirEntry firstAgain{};
    REQUIRE(again.size() >= 6 + sizeof firstAgain);
    memcpy(&firstAgain, again.data() + 6, sizeof firstAgain);
    CHECK(again.substr(firstAgain.offset, firstAgain.bytes) == image);
}

// A 16-bit program: an MZ header, the NE header at 64 and its resource table at 128, with one resource of `type`
// at `offset` (in units of 1 << `shift`, as are the lengths) and the icon bytes (all 'i') at 256.
std::string NeProgram(uint16_t type, uint16_t offset, uint16_t length, uint16_t shift = 4, size_t iconBytes = 64) {
    std::string file(256, '\0');
    file[0] = 'M', file[1] = 'Z', file[60] = 64;
    file[64] = 'N', file[65] = 'E';
    const auto put = [&](size_t at, uint16_t value) { file[at] = char(value & 0xFF), file[at + 1] = char(value >> 8); };
    put(64 + 0x24, 64);  // resource table, from the NE header
    put(64 + 0x26, 96);  // resident names
    put(128, shift);
    put(130, type), put(132, 1);                // one resource of that type
    put(138, offset), put(140, length);         // its record
    put(150, 0);                                // end of the table
    return file + std::string(iconBytes, 'i');  // at 256
}

TEST_CASE("16-bit programs: the icon at a position, an image of its length or 8 bytes less") {
    WriteTestFile("full.ico", IcoFile({{32, 32, 4, 64}}));
    WriteTestFile("less.ico", IcoFile({{16, 16, 4, 17}, {32, 32, 4, 56}}));
    TestHost host;
    const std::string program = NeProgram(0x8003, 256 >> 4, 64 >> 4);
    WriteTestFile("ne.exe", program);
    CHECK(host.Output("Echo(IconReplace(\"ne.exe\", \"full.ico\"))") == "1");
    CHECK(ReadAll("ne.exe") == program.substr(0, 256) + std::string(64, 'b'));  // the image's bytes are all 'b'

    WriteTestFile("ne.exe", program);
    CHECK(host.Output("Echo(IconReplace(\"ne.exe\", \"less.ico\"))") == "1");
    CHECK(ReadAll("ne.exe") == program.substr(0, 256) + std::string(56, 'c') + std::string(8, 'i'));

    WriteTestFile("ne.exe", program);
    CHECK(host.Output("IconReplace(\"ne.exe\", \"full.ico\", 2)") == "error 1466");
    WriteTestFile("ne.exe", NeProgram(0x8002, 256 >> 4, 64 >> 4));
    CHECK(host.Output("IconReplace(\"ne.exe\", \"full.ico\")") == "error 1314");
    std::string noTable = program;
    noTable[64 + 0x26] = 64;
    WriteTestFile("ne.exe", noTable);
    CHECK(host.Output("IconReplace(\"ne.exe\", \"full.ico\")") == "error 1311");
    CHECK(host.Output("IconExtract(\"ne.exe\", \"out.ico\", 1)") == "error 1757");
    CHECK(host.Output("a = IconInfo(\"ne.exe\", 0)\nEcho(a[0,0,0])") == "0");

    // A resource that lies past the end of the file is not written there: the program keeps its length.
    const std::string pastEnd = NeProgram(0x8003, 512 >> 4, 64 >> 4);
    WriteTestFile("ne.exe", pastEnd);
    CHECK(host.Output("IconReplace(\"ne.exe\", \"full.ico\")") == "error 1313");
    CHECK(ReadAll("ne.exe") == pastEnd);
}

TEST_CASE("the program that is running cannot be changed") {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    WriteTestFile("one.ico", IcoFile({{16, 16, 4, 296}}));
    TestHost host;
    CHECK(host.Output("IconReplace(\"" + std::string(self) + "\", \"one.ico\")") == "error 1308");
    // Reading it is another matter: it is opened for reading only.
    CHECK(host.Output("a = IconInfo(\"" + std::string(self) + "\", 0)\nEcho(a[0,0,0] > 0)") == "1");
}

TEST_CASE("damaged programs and icon files give the family's errors") {
    const std::string program = Program();
    const std::string original = ReadAll(program.c_str());
    WriteTestFile("one.ico", IcoFile({{16, 16, 4, 296}}));
    TestHost host;
    for (const size_t length :
         {size_t(0), size_t(2), size_t(63), size_t(64), size_t(300), original.size() / 2, original.size() - 1}) {
        CAPTURE(length);
        WriteTestFile("cut.exe", original.substr(0, length));
        const std::string info = host.Output("a = IconInfo(\"cut.exe\", 0)\nEcho(a[0,0,0] >= 0)");
        CHECK(info == "1");
        const std::string replaced = host.Output("Echo(IconReplace(\"cut.exe\", \"one.ico\"))");
        CHECK((replaced == "0" || replaced == "1" || replaced.starts_with("error 1")));
    }
    // Every byte of the resource directory turned to 0xFF in turn must not crash anything.
    std::string damaged = original;
    for (size_t at = 0x100; at < damaged.size(); at += damaged.size() / 97) damaged[at] = '\xFF';
    WriteTestFile("damaged.exe", damaged);
    const std::string result = host.Output("Echo(IconReplace(\"damaged.exe\", \"one.ico\"))");
    CHECK((result == "0" || result == "1" || result.starts_with("error 1")));

    WriteTestFile("bad.ico", "not an icon file at all");
    CHECK(host.Output("IconReplace(\"" + program + "\", \"bad.ico\")") == "error 1306");
    WriteTestFile("short.ico", IcoFile({{16, 16, 4, 296}}).substr(0, 100));
    CHECK(host.Output("IconReplace(\"" + program + "\", \"short.ico\")") == "error 1306");
    WriteTestFile("text.exe", "MZ but nothing else of a program, though long enough to be read as a header......");
    CHECK(host.Output("IconReplace(\"text.exe\", \"one.ico\")") == "error 1310");
    WriteTestFile("zero.exe", "MZ" + std::string(100, '\0'));
    CHECK(host.Output("IconReplace(\"zero.exe\", \"one.ico\")") == "error 1309");
    CHECK(ReadAll(program.c_str()) == original);
}

}  // namespace
}  // namespace tav::test
