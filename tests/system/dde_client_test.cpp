// The DDE client against a small server in this very process, and against the shell's own "PROGMAN".
#include "engine/upcalls.h"
#include "tests/support/test_host.h"

#include <map>

#include "builtins/system/dde_client.h"

namespace tav::test {
namespace {

// A server "TAVTEST" with the topics "data...", one conversation each (Wine's library keeps one per topic): it keeps
// what is poked, answers requests for what it keeps, refuses the item "refused" and the command "refuse", and records
// every command it takes.
struct TestServer {
    static inline DWORD instance = 0;
    static inline std::string commands;
    static inline std::map<std::string, std::string> items;
    HSZ service = nullptr;

    static std::string Name(HSZ string) {
        char text[256] = "";
        DdeQueryStringA(instance, string, text, sizeof text, CP_WINANSI);
        return text;
    }
    static std::string Data(HDDEDATA data) {
        DWORD size = 0;
        const BYTE* bytes = DdeAccessData(data, &size);
        std::string text(reinterpret_cast<const char*>(bytes), size);
        DdeUnaccessData(data);
        return text;
    }

    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ topic, HSZ item, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR) {
        switch (type) {
            case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(Name(topic).starts_with("data"));
            case XTYP_EXECUTE: {
                const std::string command = Data(data);
                if (command.starts_with("refuse")) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
                commands += "[" + command + "]";  // with the NUL that came along
                return reinterpret_cast<HDDEDATA>(DDE_FACK);
            }
            case XTYP_POKE: {
                const std::string text = Data(data);
                items[Name(item)] = text.substr(0, text.find('\0'));
                return reinterpret_cast<HDDEDATA>(DDE_FACK);
            }
            case XTYP_REQUEST: {
                const auto found = items.find(Name(item));
                if (found == items.end()) return nullptr;
                return DdeCreateDataHandle(instance, (BYTE*)found->second.c_str(), DWORD(found->second.size() + 1), 0,
                                           item, CF_TEXT, 0);
            }
            default: return nullptr;
        }
    }

    TestServer() {
        commands.clear();
        items = {{"value", "forty-two"}};
        instance = 0;
        REQUIRE(DdeInitializeA(&instance, Callback, APPCLASS_STANDARD, 0) == DMLERR_NO_ERROR);
        service = DdeCreateStringHandleA(instance, "TAVTEST", CP_WINANSI);
        REQUIRE(DdeNameService(instance, service, nullptr, DNS_REGISTER));
    }
    ~TestServer() {
        DdeNameService(instance, service, nullptr, DNS_UNREGISTER);
        DdeFreeStringHandle(instance, service);
        DdeUninitialize(instance);
    }
};

TEST_CASE("a conversation executes, pokes and requests") {
    TestServer server;
    TestHost host;
    CHECK(host.Output(R"(c = DDEInitiate("TAVTEST", "data")
Echo(c)
Echo(DDEExecute(c, "first") : DDEExecute(c, "") : DDEExecute(c, "refuse"))
Echo(DDERequest(c, "value"))
Echo(DDERequest(c, "refused"))
Echo(DDEPoke(c, "colour", "blue green"))
Echo(DDERequest(c, "colour"))
Echo(DDETerminate(c))
Echo(DDEInitiate("TAVTEST", "no topic") : DDEInitiate("NOSUCHSERVER", "data"))
Echo(LastError()))") == "1|110|forty-two|***NACK***|1|blue green|1|00|0");
    // The empty command went as one NUL byte.
    CHECK(TestServer::commands == std::string("[first\0][\0]", 11));
}

// These errors are severe: each ends its script.
TEST_CASE("channel numbers: the lowest free slot, at most ten, and their checks") {
    TestServer server;
    TestHost host;
    CHECK(host.Output("for i = 1 to 10\n   c = DDEInitiate(\"TAVTEST\", \"data%i%\")\nnext\nEcho(c)") == "10");
    CHECK(host.Output("Echo(DDETerminate(4))\nEcho(DDEInitiate(\"TAVTEST\", \"data4\"))") == "1|4");
    CHECK(host.Output("Echo(DDETerminate(2))") == "1");
    CHECK(OpenDdeCount(host.context()) == 9);
    CHECK(host.Output("Echo(DDEInitiate(\"TAVTEST\", \"data2\"))") == "2");
    CHECK(host.Output("Echo(DDEInitiate(\"TAVTEST\", \"data11\"))") == "error 3138");
    CHECK(host.Output("Echo(DDETerminate(4))\nEcho(DDETerminate(4))") == "1|error 1144");
    CHECK(host.Output("Echo(DDETerminate(4))") == "error 1144");
    for (const char* call :
         {"DDEExecute(0, \"x\")", "DDEExecute(11, \"x\")", "DDETerminate(0)", "DDERequest(-1, \"a\")"}) {
        CHECK(host.Output(call) == "error 3152");
    }
    for (const char* call : {"DDEExecute(4, \"x\")", "DDERequest(4, \"value\")", "DDEPoke(4, \"a\", \"b\")"}) {
        CHECK(host.Output(call) == "error 3139");
    }
}

// The library holds names of at most 255 characters. A failed topic gives back the service's handle too.
TEST_CASE("names too long for a string handle") {
    TestServer server;
    TestHost host;
    CHECK(host.Output("DDEInitiate(StrFill('s', 300), 'data')") == "error 3140");
    CHECK(host.Output("DDEInitiate('TAVTEST', StrFill('t', 300))") == "error 3140");
    CHECK(OpenDdeCount(host.context()) == 0);
    CHECK(!host.context().dde->slots[0].service);
    CHECK(host.Output("c = DDEInitiate('TAVTEST', 'data')\nEcho(c)\nDDEPoke(c, StrFill('i', 300), 'x')") ==
          "1|error 3154");
    CHECK(host.Output("DDERequest(1, StrFill('i', 300))") == "error 3154");
    CHECK(host.Output("Echo(DDERequest(1, 'value'))") == "forty-two");
}

TEST_CASE("the time-out is kept per context without a check") {
    TestHost host;
    CHECK(host.Output("Echo(DDETimeout(5000))\nEcho(DDETimeout(-1))\nEcho(DDETimeout(3000))") == "3000|5000|-1");
}

// Wine's library does not pass on a disconnect by a server in the same thread, so the notification is handed to
// the callback as the library would hand it.
TEST_CASE("a server's disconnect frees the slot, and the end of the context closes the rest") {
    TestServer server;
    TestHost host;
    CHECK(host.Output(R"(Echo(DDEInitiate("TAVTEST", "data1") : DDEInitiate("TAVTEST", "data2")))") == "12");
    DdeState& dde = *host.context().dde;
    const HCONV first = dde.slots[0].conversation;
    CHECK(ClientCallback(XTYP_DISCONNECT, 0, nullptr, nullptr, nullptr, nullptr, 0, 0) == nullptr);
    CHECK(dde.slots[0].conversation == first);
    CHECK(ClientCallback(XTYP_DISCONNECT, 0, first, nullptr, nullptr, nullptr, 0, 0) == nullptr);
    CHECK(!dde.slots[0].conversation);
    CHECK(!dde.slots[0].service);
    CHECK(!dde.slots[0].topic);
    CHECK(host.Output("Echo(DDEExecute(1, \"x\"))") == "error 3139");
    CHECK(host.Output("Echo(DDEExecute(2, \"y\"))") == "1");
    CHECK(host.Output(R"(Echo(DDEInitiate("TAVTEST", "data3")))") == "1");
    host.context().dde.reset();
    CHECK(TestServer::commands.starts_with("[y"));  // nothing went on the freed channel
    CHECK(host.Output(R"(Echo(DDEInitiate("TAVTEST", "data1")))") == "1");
}

TEST_CASE("with the asynchronous time-out a request gives no data") {
    TestServer server;
    TestHost host;
    CHECK(host.Output(R"(c = DDEInitiate("TAVTEST", "data")
DDETimeout(-1)
Echo(DDERequest(c, "value")))") == "***NACK***");
}

TEST_CASE("the completion of an asynchronous transaction shows a box") {
    TestServer server;
    TestHost host;
    CHECK(host.Output(R"(Echo(DDEInitiate("TAVTEST", "data")))") == "1");
    const HCONV conversation = host.context().dde->slots[0].conversation;
    CHECK(ClientCallback(XTYP_XACT_COMPLETE, CF_TEXT, conversation, nullptr, nullptr, nullptr, 0, 0) == nullptr);
    const auto box = host.LastBox();
    CHECK(box.caption == "DEBUG");
    CHECK(box.text == "XTYP_XACT_COMPLETE we shoudnt be here");
}

TEST_CASE("the shell answers as PROGMAN") {
    TestHost host;
    CHECK(host.Output(R"(c = DDEInitiate("PROGMAN", "PROGMAN")
Echo(c)
Echo(DDETerminate(c)))") == "1|1");
}

}  // namespace
}  // namespace tav::test
