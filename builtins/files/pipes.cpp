// Named pipes for a script as server or client, exchanging messages. Waits run on the script's thread with messages
// pumped, and end when the script is aborted. Failures are answers, not errors: "*ERROR*" or "*TIMER*", with the
// Windows code kept for PipeInfo.
#include "base/handles.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {

struct PipeState {
    DWORD lastError = 0;
};

namespace {

constexpr std::string_view kErrorAnswer = "*ERROR*";
constexpr std::string_view kTimerAnswer = "*TIMER*";
constexpr DWORD kRetryPause = 250;
constexpr DWORD kPollPause = 50;
constexpr int32_t kLongestWaitSeconds = 86400;

// Seconds as a script gives them: -1 waits for ever, anything below counts as 0, and 24 hours is the most.
class Deadline {
public:
    explicit Deadline(int32_t seconds)
        : start_(GetTickCount()),
          forever_(seconds == -1),
          limit_(seconds < 0 ? 0 : std::min(seconds, kLongestWaitSeconds) * 1000u) {}

    bool Passed() const { return !forever_ && GetTickCount() - start_ >= limit_; }
    DWORD Remaining() const {
        if (forever_) return INFINITE;
        const DWORD spent = GetTickCount() - start_;
        return spent >= limit_ ? 0 : limit_ - spent;
    }

private:
    DWORD start_;
    bool forever_;
    DWORD limit_;
};

// One overlapped operation with its own manual-reset event. An operation still running when it goes is cancelled,
// and waited for, before the buffer and the record are let go.
class Overlapped : Pinned {
public:
    explicit Overlapped(HANDLE file) : file_(file), event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        record_.hEvent = event_.get();
    }
    ~Overlapped() { Cancel(); }

    OVERLAPPED* get() { return &record_; }
    void Started() { pending_ = true; }
    bool pending() const { return pending_; }

    // Waits at most `milliseconds`, waking for window messages. True when the operation has ended.
    bool Wait(DWORD milliseconds) {
        return MsgWaitForMultipleObjects(1, &record_.hEvent, FALSE, milliseconds, QS_ALLINPUT) == WAIT_OBJECT_0;
    }
    // How an operation ended: its byte count, and GetLastError for the failure.
    enum class End { Done, MoreData, Failed };
    End Result(DWORD& count) {
        pending_ = false;
        if (GetOverlappedResult(file_, &record_, &count, TRUE)) return End::Done;
        return GetLastError() == ERROR_MORE_DATA ? End::MoreData : End::Failed;
    }
    // Stops the operation; it may have ended meanwhile.
    End Cancel(DWORD* count = nullptr) {
        if (!pending_) return End::Failed;
        CancelIo(file_);
        DWORD ignored;
        return Result(count ? *count : ignored);
    }

private:
    HANDLE file_;
    KernelHandle event_;
    OVERLAPPED record_{};
    bool pending_ = false;
};

bool IsGone(DWORD code) {
    return code == ERROR_INVALID_HANDLE || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED ||
           code == ERROR_PIPE_LISTENING;
}

// Keeps the code for PipeInfo and records it; gives the answer.
bool Answer(Call& call, std::string_view answer, DWORD code, std::string_view operation) {
    call.ctx.pipes->lastError = code;
    if (code != 0) ReportApiError(call.ctx, code, operation, false);
    return call.Return(answer);
}

HANDLE PipeArgument(const Call& call) { return call.HandleAt<HANDLE>(1); }

bool PipeServerCreate(Call& call) {
    Context& ctx = call.ctx;
    const Deadline deadline(call.Int(2));
    const GlobalBlock block(GlobalAlloc(GPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    if (!block) return call.Fail(Error::NoMemory);
    // Open to every user, and inherited by children: the programs that talk to a script expect it.
    auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(block.get());
    InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, TRUE};
    KernelHandle pipe(CreateNamedPipeA(call.Str(1).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 100, 512, 512, 1000,
                                       &security));
    if (!pipe) return Answer(call, kErrorAnswer, GetLastError(), "PipeServerCreate: CreateNamedPipe");

    Overlapped connect(pipe.get());
    DWORD code = 0;
    for (;;) {
        if (!connect.pending()) {
            if (ConnectNamedPipe(pipe.get(), connect.get())) break;
            code = GetLastError();
            if (code == ERROR_PIPE_CONNECTED) break;
            if (code == ERROR_IO_PENDING) connect.Started();
        }
        if (connect.pending() && connect.Wait(deadline.Remaining())) {
            DWORD ignored;
            if (connect.Result(ignored) == Overlapped::End::Done) break;
            code = GetLastError();
        }
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
        if (deadline.Passed()) {
            if (connect.Cancel() == Overlapped::End::Done) break;
            return Answer(call, kTimerAnswer, code == ERROR_IO_PENDING ? WAIT_TIMEOUT : code,
                          "PipeServerCreate: ConnectNamedPipe");
        }
    }
    return call.Return(PointerToInt(pipe.release()));
}

// Reads what is left of the message whose first byte has been read; nothing with the code in GetLastError.
std::optional<std::string> ReadRestOfMessage(Context& ctx, HANDLE pipe, char first) {
    DWORD left = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left)) return std::nullopt;
    std::string text(first ? 1 : 0, first);
    if (left == 0) return text;
    std::string rest(left, '\0');
    Overlapped read(pipe);
    DWORD count = 0;
    if (!ReadFile(pipe, rest.data(), left, nullptr, read.get()) && GetLastError() != ERROR_IO_PENDING &&
        GetLastError() != ERROR_MORE_DATA) {
        return std::nullopt;
    }
    read.Started();
    while (!read.Wait(INFINITE)) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return std::nullopt;
    }
    if (read.Result(count) == Overlapped::End::Failed) return std::nullopt;
    return text.append(rest, 0, count);
}

bool PipeServerRead(Call& call) {
    Context& ctx = call.ctx;
    HANDLE pipe = PipeArgument(call);
    const Deadline deadline(call.Int(2));
    const auto fail = [&](DWORD code) {
        return Answer(call, IsGone(code) ? kErrorAnswer : kTimerAnswer, code, "PipeServerRead: ReadFile (1)");
    };
    // The first byte tells that a message has come; the rest is read in one piece behind it.
    char first = 0;
    Overlapped read(pipe);
    DWORD count = 0;
    auto end = Overlapped::End::Failed;
    for (;;) {
        if (!read.pending()) {
            const bool done = ReadFile(pipe, &first, 1, nullptr, read.get());
            const DWORD code = GetLastError();
            if (done || code == ERROR_MORE_DATA) {
                read.Started();
                end = read.Result(count);
                break;
            }
            if (code == ERROR_HANDLE_EOF) {
                count = 0, end = Overlapped::End::Done;
                break;
            }
            if (code == ERROR_IO_PENDING) {
                read.Started();
            } else if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_INVALID_USER_BUFFER) {
                WaitPumping(ctx, kRetryPause);
            } else {
                return fail(code);
            }
        }
        if (read.pending() && read.Wait(deadline.Remaining())) {
            end = read.Result(count);
            if (end == Overlapped::End::Failed) return fail(GetLastError());
            break;
        }
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
        if (deadline.Passed()) {
            // A message that arrived while the read was being cancelled is delivered all the same. A read that
            // timed out without data leaves no error code.
            end = read.Cancel(&count);
            if (end == Overlapped::End::Failed) return Answer(call, kTimerAnswer, 0, "PipeServerRead: ReadFile (1)");
            break;
        }
    }
    if (end == Overlapped::End::Done) return call.Return(std::string_view(&first, count == 1 && first ? 1 : 0));
    const auto message = ReadRestOfMessage(ctx, pipe, first);
    if (ctx.run.abortFlag) return true;
    if (!message) return Answer(call, kErrorAnswer, GetLastError(), "PipeServerRead: ReadFile (2)");
    return call.Return(std::string_view(*message));
}

bool PipeServerWrite(Call& call) {
    Context& ctx = call.ctx;
    HANDLE pipe = PipeArgument(call);
    const CStr text = call.Str(2);
    Overlapped write(pipe);
    DWORD count = 0;
    if (!WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), nullptr, write.get()) &&
        GetLastError() != ERROR_IO_PENDING) {
        return Answer(call, kErrorAnswer, GetLastError(), "PipeServerWrite: WriteFile");
    }
    write.Started();
    while (!write.Wait(INFINITE)) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
    }
    if (write.Result(count) != Overlapped::End::Done || count != text.size())
        return Answer(call, kErrorAnswer, GetLastError(), "PipeServerWrite: WriteFile");
    return call.Return(1);
}

bool PipeServerClose(Call& call) {
    Context& ctx = call.ctx;
    HANDLE pipe = PipeArgument(call);
    const Deadline deadline(call.Int(2));
    DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    for (;;) {
        const bool connected = ConnectNamedPipe(pipe, nullptr);
        const DWORD code = GetLastError();
        if (connected || IsGone(code) || code == ERROR_NO_DATA || code == ERROR_IO_PENDING) {
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            return call.Return(1);
        }
        PumpMessages(ctx);
        WaitPumping(ctx, std::min(kRetryPause, deadline.Remaining()));
        if (ctx.run.abortFlag) return true;
        if (deadline.Passed()) {
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            return Answer(call, kTimerAnswer, code, "PipeServerClose: ConnectNamedPipe");
        }
    }
}

bool PipeClientOpen(Call& call) {
    Context& ctx = call.ctx;
    const Deadline deadline(call.Int(2));
    for (;;) {
        HANDLE pipe =
            CreateFileA(call.Str(1).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
            return call.Return(PointerToInt(pipe));
        }
        const DWORD code = GetLastError();
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
        if (deadline.Passed()) return Answer(call, kTimerAnswer, code, "PipeClientOpen: CreateFile");
        WaitPumping(ctx, std::min(kPollPause, deadline.Remaining()));
    }
}

bool PipeClientSendRecvData(Call& call) {
    Context& ctx = call.ctx;
    HANDLE pipe = PipeArgument(call);
    const CStr text = call.Str(2);
    const Deadline deadline(call.Int(3));
    DWORD written = 0;
    if (!WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
        return Answer(call, kErrorAnswer, GetLastError(), "PipeClientSendRecvData: WriteFile");
    DWORD available = 0, code = 0;
    for (;;) {
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            code = 0;
            if (available > 0) break;
        } else {
            code = GetLastError();
            if (IsGone(code)) break;
        }
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
        if (deadline.Passed()) break;
        WaitPumping(ctx, std::min(kPollPause, deadline.Remaining()));
    }
    if (available == 0) {
        const bool error = code != 0 && IsGone(code);
        return Answer(call, error ? kErrorAnswer : kTimerAnswer, code, "PipeClientSendRecvData: PeekNamedPipe");
    }
    std::string reply(available, '\0');
    DWORD count = 0;
    if (!ReadFile(pipe, reply.data(), available, &count, nullptr) && GetLastError() != ERROR_MORE_DATA)
        return Answer(call, kErrorAnswer, GetLastError(), "PipeClientSendRecvData: ReadFile");
    reply.resize(count);
    return call.Return(std::string_view(reply));
}

bool PipeClientClose(Call& call) {
    CloseHandle(PipeArgument(call));
    return call.Return(1);
}

bool PipeInfo(Call& call) {
    if (call.Int(1) != 0) return call.Fail(Error::InvalidRequest);
    return call.Return(call.ctx.pipes->lastError);
}

}  // namespace

extern const BuiltinTable kPipeBuiltins = {
    {Keyword::PipeClientClose, PipeClientClose},
    {Keyword::PipeClientOpen, PipeClientOpen},
    {Keyword::PipeClientSendRecvData, PipeClientSendRecvData},
    {Keyword::PipeInfo, PipeInfo},
    {Keyword::PipeServerClose, PipeServerClose},
    {Keyword::PipeServerCreate, PipeServerCreate},
    {Keyword::PipeServerRead, PipeServerRead},
    {Keyword::PipeServerWrite, PipeServerWrite},
};

}  // namespace tav
