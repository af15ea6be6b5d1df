// Callbacks whose function goes away, and the keyword-lookup dump that the tokenizer writes while it is asked for.
#include "tests/support/test_host.h"

#include "engine/user_functions.h"
#include "host/dll_call.h"

#include <filesystem>
#include <sstream>

namespace tav::test {
namespace {

constexpr char kDefinitions[] =
    "#DefineFunction First(a, b)\n   return 1\n#EndFunction\n"
    "#DefineFunction Second(a, b)\n   return a + b\n#EndFunction\n"
    "cb = DllCallbackCreate(\"Second\", \"long\", \"long long\")\n";
constexpr char kCall[] = "Echo(DllCall(\"dll_fixture.dll\", long:\"CallStdcall\", callback:cb, long:3, long:4))";

TEST_CASE("a callback follows its function when an earlier one is removed, and goes with its own") {
    TestHost host;
    Context& ctx = host.context();
    CHECK(host.Output(kDefinitions) == "");
    CHECK(host.Output(kCall) == "8");
    CHECK(DropUserFunction(ctx, "first"));
    CHECK(host.Output(kCall) == "8");
    CHECK(DropUserFunction(ctx, "second"));
    CHECK(!ctx.Failed());
    CHECK(host.Output(kCall) == "error 1839");
}

TEST_CASE("all callbacks are freed at once") {
    TestHost host;
    Context& ctx = host.context();
    CHECK(host.Output(kDefinitions) == "");
    CHECK(host.Output("cb2 = DllCallbackCreate(\"First\", \"long\", \"long long\")") == "");
    CHECK(FreeAllDllCallbacks(ctx) == 2);
    CHECK(host.Output(kCall) == "error 1839");
    CHECK(FreeAllDllCallbacks(ctx) == 0);
}

TEST_CASE("the keyword lookup dump") {
    TestHost host;
    Context& ctx = host.context();
    const std::string path = (std::filesystem::current_path() / "lookup_dump.txt").string();
    std::filesystem::remove(path);
    ctx.debug.traceFileName = path;
    ctx.debug.traceMode = TraceMode::Full;
    ctx.debug.traceOptions = DebugState::kDumpLookups;
    host.Output("x = 1");
    ctx.debug.traceMode = TraceMode::Off;
    ctx.debug.traceOptions = 0;
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    // The statement's own trace opens the file with the header; its lookups follow, before its result line.
    const std::string equals(30, '=');
    CHECK(text.find(equals + "\r\n\r\n------- Begin keyword lookup debug dump -------\r\n"
                             "QuickLook structure is okay.\r\n"
                             "VARNAMESIZE:          30\r\nPARENTSTART:          1000\r\nUDFSTART:             4000\r\n"
                             "ADDONSTART:           10000\r\nNKEYTOKENS:           786\r\n"
                             "lpBDS->nNextExtEntry: 0\r\n") != std::string::npos);
    CHECK(text.find("-------- End keyword lookup debug dump --------\r\n") != std::string::npos);
}

}  // namespace
}  // namespace tav::test
