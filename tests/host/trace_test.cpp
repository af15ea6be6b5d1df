// The trace file as a script writes it: what follows the header, line for line, with the elapsed times off.
#include "tests/support/test_host.h"

#include <fstream>
#include <sstream>

namespace tav::test {
namespace {

std::string ReadFile(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

const std::string kEquals = std::string(30, '=') + "\r\n";
const std::string kEndOfJob = "\r\n;;;END OF JOB;;;\r\n";

// Runs the script after the lines that start a trace without times into "t.txt"; what the trace holds after the
// header. The header itself goes to `header`.
std::string TraceOf(const std::string& script, std::string* header = nullptr) {
    DeleteFileA("t.txt");
    TestHost host;
    host.Output("DebugTrace(104, \"1\")\nDebugTrace(1, \"t.txt\")\n" + script);
    const std::string trace = ReadFile("t.txt");
    const size_t first = trace.find(kEquals);
    const size_t second = first == std::string::npos ? first : trace.find(kEquals, first + kEquals.size());
    if (second == std::string::npos) return "no header: " + trace;
    if (header) *header = trace.substr(0, second + kEquals.size());
    return trace.substr(second + kEquals.size());
}

TEST_CASE("each statement is written with its result before the next one runs") {
    CHECK(TraceOf("x = 5\ny = \"a\"\nDebugTrace(0)\nz = 1\n") ==
          "\r\nx = 5\r\nVALUE INT => 5\r\n"
          "\r\ny = \"a\"\r\nVALUE STRING => \"a\"\r\n");
}

TEST_CASE("the banner and the header open the trace once") {
    std::string header;
    TraceOf("x = 1\n", &header);
    CHECK(header.starts_with("\r\n" + std::string(60, '*') + "\r\n\r\n*** Debug Initialized ***\r\n\r\n" + kEquals));
    CHECK(header.find("\r\nTAV DLL 1.0.0\r\n") != std::string::npos);
    CHECK(header.find("\r\nWindows platform: NT, version: 6.1, build: ") != std::string::npos);
    CHECK(header.find("\r\nErrorMode: @CANCEL\r\n") != std::string::npos);
    CHECK(header.find("\r\nValid Code Signature: No\r\n") != std::string::npos);
    CHECK(header.find("\r\nUAC Elevation Level: ") != std::string::npos);
    CHECK(header.find("test.tav\r\n") != std::string::npos);
}

TEST_CASE("the header names the host, and its version as the host gives it") {
    std::string header;
    TraceOf("x = 1\n", &header);
    const size_t time = header.find(kEquals, 2) + kEquals.size();
    const size_t host = header.find("\r\n", time) + 2;
    CHECK(header.substr(host, header.find("\r\n", host) - host) == std::string("tavrun ") + kHostVersion);
}

TEST_CASE("a jump that the script keeps ready is written as it was written") {
    const std::string trace = TraceOf("n = 0\n:top\nn = n + 1\nif n < 3 then goto top\nDebugTrace(0)\n");
    CHECK(trace.find('\x9F') == std::string::npos);
    size_t count = 0;
    for (size_t at = 0; (at = trace.find("\r\nif n < 3 then goto top\r\n", at)) != std::string::npos; ++at) ++count;
    CHECK(count == 3);
}

TEST_CASE("the end of the job, normal or not") {
    CHECK(TraceOf("x = 1\n") == "\r\nx = 1\r\nVALUE INT => 1\r\n\r\n--- Normal termination ---\r\n" + kEndOfJob);
    CHECK(TraceOf("if 1\nx = 1\n") ==
          "\r\nif 1\r\nIF DO==>TRUE\r\n\r\nx = 1\r\nVALUE INT => 1\r\n"
          "\r\n********** Warning: Structure level not 0 **********\r\n"
          "\r\n--- Normal termination ---\r\n" +
              kEndOfJob);
    CHECK(TraceOf("x = 1\nexit\n") ==
          "\r\nx = 1\r\nVALUE INT => 1\r\n\r\nexit\r\nVALUE INT => 0\r\n\r\n--- Normal termination ---\r\n" +
              kEndOfJob);

    const std::string failed = TraceOf("x = 1\ngoto nowhere\n");
    CHECK(failed.starts_with("\r\nx = 1\r\nVALUE INT => 1\r\n\r\ngoto nowhere\r\n"));
    CHECK(failed.find("\r\nTERMINAL TAV ERROR=>3033 (" + LoadMyString(Error::LabelNotFound) + ")\r\n") !=
          std::string::npos);
    // An error that ends the script adds the structure stack, empty at the top level, and the settings file.
    CHECK(failed.find(kEndOfJob + "\r\n---------- Begin structure stack dump ----------\r\n"
                                  "\r\n-------- End structure stack dump --------\r\n"
                                  "\r\n---------- Begin TMCONFIG.INI dump ----------\r\n") != std::string::npos);
    CHECK(failed.ends_with("\r\n----------- End TMCONFIG.INI dump -----------\r\n\r\n"));
}

TEST_CASE("results of the statement kinds") {
    CHECK(TraceOf("if 0 then x = 1\nDebugTrace(0)\n") == "\r\nif 0 then x = 1\r\n==>FALSE=> (skipped)\r\n");
    CHECK(TraceOf("a = 0\nif a == 1\nx = 1\nelse\ny = 2\nendif\nDebugTrace(0)\n") ==
          "\r\na = 0\r\nVALUE INT => 0\r\n\r\nif a == 1\r\nELSE DO==>TRUE\r\n\r\ny = 2\r\nVALUE INT => 2\r\n"
          "\r\nendif\r\nEND OPERATOR\r\n");
}

TEST_CASE("a function's own statements appear once tracing resumes inside it") {
    const std::string trace =
        TraceOf("#DefineFunction f(a)\nDebugTrace(22)\nb = a + 1\nreturn b\n#EndFunction\ny = f(2)\nz = 0\n");
    const size_t inUdf = trace.find("\r\n--- In UDF (f) ---\r\n");
    CHECK(trace.starts_with("\r\ny = f(2)\r\nCALLING UDF (f)\r\n"));
    REQUIRE(inUdf != std::string::npos);
    const size_t body = trace.find("\r\n\r\nb = a + 1\r\nVALUE INT => 3\r\n", inUdf);
    CHECK(body != std::string::npos);
    CHECK(trace.substr(body + 31) ==
          "\r\nreturn b\r\nRETURN VALUE INT => 3\r\n\r\n--- Leaving UDF (f) ---\r\n"
          "\r\nRETURNING FROM UDF (f)\r\n"
          "\r\ny = f(2)\r\nVALUE INT => 3\r\n\r\nz = 0\r\nVALUE INT => 0\r\n\r\n--- Normal termination ---\r\n" +
              kEndOfJob);
}

TEST_CASE("the error mode's changes and written texts") {
    CHECK(TraceOf("x = 1\nErrorMode(@off)\nDebugTrace(3, \"note\")\nDebugTrace(4, \"mark\")\nDebugTrace(0)\n") ==
          "\r\nx = 1\r\nVALUE INT => 1\r\n\r\n********** ErrorMode: @OFF **********\r\n"
          "\r\nErrorMode(@off)\r\nVALUE INT => 1\r\n\r\nnote\r\n"
          "\r\nDebugTrace(3, \"note\")\r\nVALUE INT => 1\r\n\r\n" +
              std::string(80, '$') + "mark" + std::string(80, '$') +
              "\r\n"
              "\r\nDebugTrace(4, \"mark\")\r\nVALUE INT => 1\r\n");
}

TEST_CASE("the error dump writes only the statement that ended the script") {
    DeleteFileA("t4.txt");
    TestHost host;
    host.Output("DebugTrace(104, \"1\")\nDebugTrace(2, \"t4.txt\")\nx = 1\ngoto nowhere\n");
    const std::string trace = ReadFile("t4.txt");
    CHECK(
        trace.starts_with("\r\n" + std::string(60, '*') + "\r\n\r\n*** Error Dump Initialized ***\r\n\r\n" + kEquals));
    const size_t body = trace.rfind(kEquals);
    REQUIRE(body != std::string::npos);
    const std::string rest = trace.substr(body + kEquals.size());
    CHECK(rest.starts_with("\r\ngoto nowhere\r\n"));
    CHECK(rest.find("x = 1") == std::string::npos);
    CHECK(rest.find("\r\nTERMINAL TAV ERROR=>3033 (Label not found)\r\n") != std::string::npos);
    CHECK(rest.ends_with(kEndOfJob));

    // A script that ends well writes nothing in this mode, nor one that stops with exit or Terminate.
    for (const char* end : {"", "exit\n", "Terminate(1, \"\", \"\")\n"}) {
        DeleteFileA("t4.txt");
        host.Output("DebugTrace(2, \"t4.txt\")\nx = 1\n" + std::string(end));
        CHECK(GetFileAttributesA("t4.txt") == INVALID_FILE_ATTRIBUTES);
    }
}

TEST_CASE("a full trace that dumps on errors ends an exit as the normal end") {
    CHECK(TraceOf("DebugTrace(102, \"1\")\nexit\n") ==
          "\r\nDebugTrace(102, \"1\")\r\nVALUE INT => 1\r\n\r\nexit\r\nVALUE INT => 0\r\n"
          "\r\n--- Normal termination ---\r\n" +
              kEndOfJob);
}

TEST_CASE("forced writing needs only a name") {
    DeleteFileA("t2.txt");
    TestHost host;
    host.Output("DebugTrace(100, \"t2.txt\")\nDebugTrace(203, \"forced\")\nDebugTrace(3, \"not written\")\n");
    CHECK(ReadFile("t2.txt") == "\r\nforced\r\n");
    host.Output("DebugTrace(200, \"\")\nDebugTrace(203, \"nowhere\")\n");
    CHECK(ReadFile("t2.txt") == "\r\nforced\r\n");
    host.Output("DebugTrace(101, \"t2.txt\")\n");
    CHECK(GetFileAttributesA("t2.txt") == INVALID_FILE_ATTRIBUTES);

    // Every request that names the file makes the name a full path.
    char full[MAX_PATH] = "";
    GetFullPathNameA("t5.txt", sizeof full, full, nullptr);
    for (const char* request : {"1", "2", "100", "200"}) {
        host.Output(std::string("DebugTrace(") + request + ", \"t5.txt\")\nDebugTrace(0)\n");
        CHECK(host.context().debug.traceFileName == full);
    }
}

std::string* g_debugOutput = nullptr;

LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && g_debugOutput && record.NumberParameters >= 2) {
        g_debugOutput->append(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_CASE("the debugger output takes the place of a file") {
    std::string output;
    g_debugOutput = &output;
    const PVOID handler = AddVectoredExceptionHandler(1, CatchDebugOutput);
    {
        TestHost host;
        host.Output("DebugTrace(104, \"1\")\nDebugTrace(1, \"*DEBUGDATA*\")\nx = 1\ny = 2\nDebugTrace(0)\n");
    }
    RemoveVectoredExceptionHandler(handler);
    g_debugOutput = nullptr;
    CHECK(GetFileAttributesA("*DEBUGDATA*") == INVALID_FILE_ATTRIBUTES);
    CHECK(output.starts_with("\r\n" + std::string(60, '*')));
    CHECK(output.ends_with("\r\nx = 1\r\nVALUE INT => 1\r\n\r\ny = 2\r\nVALUE INT => 2\r\n"));
}

TEST_CASE("elapsed times stand before each result unless turned off") {
    DeleteFileA("t3.txt");
    TestHost host;
    host.Output("DebugTrace(1, \"t3.txt\")\nx = 5\nDebugTrace(0)\n");
    const std::string trace = ReadFile("t3.txt");
    const size_t at = trace.find("\r\nx = 5\r\n(");
    REQUIRE(at != std::string::npos);
    CHECK(trace.find(") VALUE INT => 5\r\n", at) != std::string::npos);
}

}  // namespace
}  // namespace tav::test
