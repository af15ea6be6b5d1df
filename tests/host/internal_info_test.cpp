// The internal-information queries, the structure-stack listing and the dumps, as IntControl and the trace use them.
#include "tests/support/test_host.h"

#include "base/paths.h"
#include "host/internal_info.h"

#include <filesystem>
#include <sstream>

namespace tav::test {
namespace {

std::string Query(Context& ctx, int32_t query, bool formatted, int32_t* answer = nullptr) {
    ScopedCell result(ctx);
    const int32_t number = InternalInfoQuery(ctx, result, query, nullptr, formatted);
    if (answer) *answer = number;
    return std::string(TextOf(ctx, result));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST_CASE("counting queries give their count and, formatted, their line") {
    TestHost host;
    Context& ctx = host.context();
    int32_t before = 0, count = 0;
    Query(ctx, 10, false, &before);
    CHECK(host.Output("a = 1\nb = \"x\"") == "");
    CHECK(Query(ctx, 10, true, &count) == Format("Number of variables assigned: %d\r\n", before + 2));
    CHECK(Query(ctx, 10, false, &count).empty());
    CHECK(count == before + 2);
    int32_t free = 0;
    Query(ctx, 11, false, &free);
    CHECK(free == ctx.frames.current->capacity - count);
    Query(ctx, 71, false, &count);
    CHECK(count == 101);
    Query(ctx, 61, false, &count);
    CHECK(count == -1);
    CHECK(Query(ctx, 51, true, &count) == "Number of extender function slots available: 751\r\n");
    Query(ctx, 91, false, &count);
    CHECK(count == 512);
    Query(ctx, 31, false, &count);
    CHECK(count == 128);
    Query(ctx, 0, false, &count);
    CHECK(count > 0);

    CHECK(host.Output("h = FileOpen(\"info_test.txt\", \"WRITE\")\nbuffer = BinaryAlloc(4)") == "");
    CHECK(Query(ctx, 20, true, &count) == "Number of files open: 1\r\n");
    CHECK(Query(ctx, 21, true, &count) == "Number of file slots available: 127\r\n");
    Query(ctx, 30, false, &count);
    CHECK(count == 1);
    CHECK(host.Output("FileClose(h)") == "");
    std::filesystem::remove("info_test.txt");
}

TEST_CASE("lists: items between tabs, or under their title") {
    TestHost host;
    CHECK(host.Output("alpha = 1\nbeta = 2\n#DefineFunction f()\n#EndFunction") == "");
    Context& ctx = host.context();
    int32_t answer = 0;
    CHECK(Query(ctx, 12, false, &answer).ends_with("\talpha\tbeta"));
    CHECK(answer == 1);
    CHECK(Query(ctx, 12, true).ends_with("\r\nalpha\r\nbeta\r\n"));
    CHECK(Query(ctx, 12, true).starts_with("List of variables assigned:\r\n\r\n"));
    CHECK(Query(ctx, 103, false) == "f");
    CHECK(Query(ctx, 42, true) == "List of extenders loaded:\r\n");
    CHECK(Query(ctx, 42, false).empty());

    // Every keyword row, its fields apart by the byte 0xFF.
    const std::string rows = Query(ctx, 100, false);
    CHECK(std::ranges::count(rows, '\t') == 783);
    const KeywordRow& first = KeywordTable()[0];
    std::ostringstream expected;
    expected << first.code << '\xFF' << first.kind << '\xFF' << std::uppercase << std::hex << std::setfill('0')
             << std::setw(16) << first.argTypes << '\xFF' << (first.required | first.optional << 8) << '\xFF'
             << std::dec << first.nameLength << '\xFF' << "!";
    CHECK(rows.substr(0, rows.find('\t')) == expected.str());
}

TEST_CASE("an unknown query") {
    TestHost host;
    Context& ctx = host.context();
    int32_t answer = 0;
    Query(ctx, 13, true, &answer);
    CHECK(answer == -999);
    CHECK(!ctx.Failed());
    Query(ctx, 13, false, &answer);
    CHECK(answer == 0);
    CHECK(ctx.error.number == Error::BadInfoQuery);
    ctx.ClearError();
}

TEST_CASE("the structure stack as a listing") {
    TestHost host;
    std::string formatted, plain;
    int32_t depth = 0;
    bool queried = false;
    host.AddFunction("probe", 0, 0, 0, [&](const HostCall&) {
        Context& ctx = host.context();
        ScopedCell listing(ctx);
        depth = BuildStackListing(ctx, listing, true, true);
        formatted = TextOf(ctx, listing);
        BuildStackListing(ctx, listing, false, false);
        plain = TextOf(ctx, listing);
        queried = Query(ctx, 72, false) == plain &&
                  Query(ctx, 72, true) == "List of structure stack info:\r\n\r\n" + formatted + "\r\n";
        return 0;
    });
    CHECK(host.Output("if 1\n   while 1\n      probe()\n      break\n   endwhile\nendif") == "");
    CHECK(depth == 2);
    CHECK(queried);
    CHECK(formatted ==
          "  1 if                  1 if 1                             test.tav\r\n"
          "  2 while               2 while 1                          test.tav");
    CHECK(plain.starts_with("1\tif\t1\tif 1\t"));
    CHECK(plain.find("\n2\twhile\t2\twhile 1\t") != std::string::npos);
    CHECK(plain.find('\r') == std::string::npos);
}

TEST_CASE("dumps go to the trace file only while tracing, unless forced") {
    TestHost host;
    CHECK(host.Output("a = 5\nb = \"text\"") == "");
    Context& ctx = host.context();
    const std::string path = (std::filesystem::current_path() / "dump_test.txt").string();
    std::filesystem::remove(path);
    ctx.debug.traceFileName = path;

    DumpFunctionTable(ctx, false);
    CHECK(!std::filesystem::exists(path));

    DumpFunctionTable(ctx, true);
    std::string text = ReadFile(path);
    CHECK(text.starts_with("\r\n---------- Begin function table dump ----------\r\n"));
    CHECK(text.ends_with("----------- End function table dump -----------\r\n\r\n\r\n" + std::string(60, '*') +
                         "\r\n\r\n"));
    CHECK(std::ranges::count(text, '\n') == 1 + 1 + 784 + 1 + 4);
    CHECK(text.find("------------------ Extenders") == std::string::npos);
    std::filesystem::remove(path);

    ctx.debug.traceMode = TraceMode::Full;
    DumpVariableTable(ctx, false);
    text = ReadFile(path);
    CHECK(text.find("\r\na              5\r\n") != std::string::npos);
    CHECK(text.find("\r\nb              text\r\n") != std::string::npos);
    std::filesystem::remove(path);

    DumpInternalInfo(ctx, "nonsense", nullptr, false);
    DumpInternalInfo(ctx, "9999", nullptr, false);
    DumpInternalInfo(ctx, "71", nullptr, false);
    CHECK(ReadFile(path) ==
          "\r\n---------- Begin internal info dump -----------\r\nInvalid param: nonsense\r\n"
          "----------- End internal info dump ------------\r\n"
          "\r\n---------- Begin internal info dump -----------\r\nInvalid param: 9999\r\n"
          "----------- End internal info dump ------------\r\n"
          "\r\n---------- Begin internal info dump -----------\r\n"
          "Current structure slots remaining: 101\r\n"
          "----------- End internal info dump ------------\r\n");
    std::filesystem::remove(path);

    DumpStructureStack(ctx, false);
    CHECK(ReadFile(path) ==
          "\r\n---------- Begin structure stack dump ----------\r\n\r\n"
          "-------- End structure stack dump --------\r\n");
    std::filesystem::remove(path);

    DumpInternalInfo(ctx, "", nullptr, false);
    text = ReadFile(path);
    CHECK(std::ranges::count(text, '\n') == 1 + 1 + 19 + 1);
    CHECK(text.find("Number of DDE conversations available: 10\r\n") != std::string::npos);
    std::filesystem::remove(path);
    ctx.debug.traceMode = TraceMode::Off;
}

TEST_CASE("a loaded extender is noted in the trace with its file version") {
    TestHost host;
    Context& ctx = host.context();
    const std::string path = (std::filesystem::current_path() / "extender_trace.txt").string();
    std::filesystem::remove(path);
    ctx.debug.traceFileName = path;
    const std::string folder = std::filesystem::path(ModuleFileName<char>(nullptr)).parent_path().string() + "\\";
    TraceExtenderLoaded(ctx, folder + "tavzip.dll");
    CHECK(!std::filesystem::exists(path));
    ctx.debug.traceMode = TraceMode::Full;
    TraceExtenderLoaded(ctx, folder + "tavzip.dll");
    TraceExtenderLoaded(ctx, folder + "sample_extender.dll");
    ctx.debug.traceMode = TraceMode::Off;
    CHECK(ReadFile(path) == "\r\n----- Extender loaded: " + folder + "tavzip.dll (file version: 4,4,0,12)\r\n" +
                                "\r\n----- Extender loaded: " + folder +
                                "sample_extender.dll (file version: ?\?\?)\r\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tav::test
