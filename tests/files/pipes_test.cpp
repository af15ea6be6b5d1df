// A script talking through a named pipe to a peer on a thread of the test.
#include <functional>

#include "base/handles.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// The other end of the pipe, on a thread of its own (the system's threads: this runtime has no std::thread).
class Peer : Pinned {
public:
    // The thread may run the body before this constructor returns, so body_ is filled first. It
    // also keeps the address of this object, which therefore must not move.
    explicit Peer(std::function<void()> body) : body_(std::move(body)) {
        thread_ = KernelHandle(CreateThread(nullptr, 0, Run, this, 0, nullptr));
    }
    // The body uses variables of the test by reference, so the thread must have ended before they
    // go out of scope.
    ~Peer() { join(); }
    // Waits without limit, and does nothing on a second call because the handle is already gone.
    // Values the body writes may be read after it.
    void join() {
        if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<Peer*>(self)->body_();
        return 0;
    }
    std::function<void()> body_;
    KernelHandle thread_;
};

HANDLE OpenClient(const char* name) {
    for (int tries = 0; tries < 500; ++tries) {
        // Fails as long as the server has not created the pipe yet, hence up to 500 tries with 20
        // milliseconds between them, about 10 seconds.
        HANDLE pipe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            // A client's end starts in byte mode, where two messages could arrive as one read.
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
            return pipe;
        }
        Sleep(20);
    }
    return nullptr;
}

void Send(HANDLE pipe, std::string_view message) {
    DWORD written;
    WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
}

std::string Receive(HANDLE pipe) {
    char buffer[512];
    DWORD count = 0;
    // A message longer than the buffer also ends here, since ReadFile then reports that more data
    // is waiting.
    if (!ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)) return "failed";
    return std::string(buffer, count);
}

TEST_CASE("a script serves a pipe: each message whole, however long, then the reply") {
    std::string reply;
    Peer client([&] {
        const KernelHandle pipe(OpenClient("\\\\.\\pipe\\tav-served"));
        if (!pipe) return;
        // The three messages may all be queued before the script reads. They must still arrive one
        // by one, not as "abc".
        Send(pipe.get(), "hello world");
        Send(pipe.get(), "a");
        Send(pipe.get(), "bc");
        reply = Receive(pipe.get());
    });
    TestHost host;
    const std::string output = host.Output(
        "p = PipeServerCreate(\"\\\\.\\pipe\\tav-served\", 20)\n"
        "Echo(IsInt(p))\n"
        "Echo(PipeServerRead(p, 20))\n"
        "Echo(PipeServerRead(p, 20))\n"
        "Echo(PipeServerRead(p, 20))\n"
        "Echo(PipeServerRead(p, 0))\n"
        "Echo(PipeInfo(0, 0))\n"
        "Echo(PipeServerWrite(p, \"got it\"))\n"
        "Echo(PipeServerClose(p, 20))\n");
    client.join();
    // The fourth read finds no message and has no time to wait, which counts as a timeout and
    // leaves the error code at 0.
    CHECK(output == "1|hello world|a|bc|*TIMER*|0|1|1");
    CHECK(reply == "got it");
}

TEST_CASE("a script as client: a reply, a silence and a server that has gone") {
    const char* name = "\\\\.\\pipe\\tav-client";
    const KernelHandle closeNow(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Peer server([&] {
        const KernelHandle pipe(CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                                 512, 512, 1000, nullptr));
        // The client may connect between the creation and this call. ConnectNamedPipe then returns
        // false although the connection stands.
        if (!pipe || (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)) return;
        Send(pipe.get(), "pong:" + Receive(pipe.get()));
        // Takes the second message and answers nothing, so the script's wait of one second runs
        // out.
        Receive(pipe.get());
        // Keeps the pipe open until the test has seen the timeout; closing it earlier would look
        // like a lost server instead of a silent one.
        WaitForSingleObject(closeNow.get(), 20000);
    });
    TestHost host;
    CHECK(host.Output("c = PipeClientOpen(\"\\\\.\\pipe\\tav-client\", 20)\n"
                      "Echo(PipeClientSendRecvData(c, \"ping\", 20))\n"
                      "Echo(PipeClientSendRecvData(c, \"silence\", 1))\n"
                      "Echo(PipeInfo(0, 0))") == "pong:ping|*TIMER*|0");
    SetEvent(closeNow.get());
    server.join();
    // The variable c still holds the client from the first script. The server's end is closed by
    // now, so the exchange fails with 232, ERROR_NO_DATA.
    CHECK(host.Output("Echo(PipeClientSendRecvData(c, \"late\", 5))\n"
                      "Echo(PipeInfo(0, 0))\n"
                      "Echo(PipeClientClose(c))") == "*ERROR*|232|1");
}

Context* g_aborted = nullptr;

void CALLBACK AbortScript(HWND, UINT, UINT_PTR, DWORD) { g_aborted->run.abortFlag = true; }

TEST_CASE("a wait for a client ends when the script is aborted, and the pipe is closed") {
    TestHost host;
    g_aborted = &host.context();
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, AbortScript);
    const DWORD start = GetTickCount();
    // Nobody connects, so only the timer's flag after 300 milliseconds can end this before the 60
    // seconds are over.
    host.Output("p = PipeServerCreate(\"\\\\.\\pipe\\tav-aborted\", 60)");
    KillTimer(nullptr, timer);
    CHECK(GetTickCount() - start < 20000);
    // Opening the name must fail, which shows that no instance of the pipe was left waiting for a
    // client.
    CHECK(CreateFileA("\\\\.\\pipe\\tav-aborted", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
          INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace tav::test
