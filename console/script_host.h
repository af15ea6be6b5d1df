// A host for the interpreter, and the model for anyone who writes one. It needs nothing but the public header.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/error_location.h"
#include "tav/host_interface.h"

namespace tav {

inline constexpr char kHostVersion[] = "1.0.0";

// The exports that a host cannot do without.
struct CoreExports {
    decltype(&DoDaDllInit) init;
    decltype(&ProcessDaBatBuffer) run;
    DllServicesFunction* services;

    // From the tavcore.dll beside the program.
    static std::optional<CoreExports> Load();
};

struct ScriptError {
    int32_t number = 0;
    std::string text;
    std::string line;  // the offending one
    std::string file;
    std::optional<int32_t> lineNumber;  // only when it is certain
};

// One call of a host function or one event.
struct HostCall {
    ExtenderServices& services;
    const ExtenderValue* arguments;
    int32_t count;
    ResultCallback* answer;

    // A function returns what one of these returns, or 0 for the result 0. A negative code makes the text an error.
    int32_t Return(int32_t integer) const;
    int32_t Return(const std::string& text, int32_t code = 0) const;
};

using HostFunction = std::function<int32_t(const HostCall&)>;

struct HostLimits {
    uint16_t variableRows = 8000;
    uint32_t heapStart = 256 * 1024;
    uint32_t heapReserve = 768 * 1024 * 1024;  // halved until the address space has room for it
};

// One interpreter context. Its errors go to the caller instead of into boxes, until ShowBoxes is called.
class ScriptHost {
public:
    // Throws std::runtime_error when the interpreter does not start.
    explicit ScriptHost(const CoreExports& core, HostLimits limits = {});
    ScriptHost(const ScriptHost&) = delete;
    ~ScriptHost();

    // `name` is lower case. Not while a script runs.
    void AddFunction(const std::string& name, uint64_t argTypes, uint8_t required, uint8_t optional,
                     HostFunction function, KeywordKind kind = KW_FUNCTION);
    void OnEvent(std::function<int32_t(HostEvent, const HostCall&)> listener) { listener_ = std::move(listener); }
    void ShowBoxes();
    void SetParameters(const std::vector<std::wstring>& parameters);

    // Runs a script file's bytes: ANSI, UTF-16 or encoded. Nothing when the script ended well.
    std::optional<ScriptError> Run(std::string bytes, const std::string& fileName);

    int32_t Service(ServiceRequest request, const void* s1 = nullptr, const void* s2 = nullptr, int32_t n = 0,
                    intptr_t data = 0) const {
        return core_.services(state_, request, s1, s2, n, data);
    }

    struct Box {
        std::string caption;
        std::string text;
        bool operator==(const Box&) const = default;
    };
    // The last one that went to the error log.
    Box LastBox() const;

    // The line of the main script file that runs now, when the script stands at its top level; for a report made
    // while the script runs, as after a crash.
    std::optional<SourceLine> TopLevelLine() const;

    // The host's own error log, removed with the host; empty when it writes none.
    const std::string& logFile() const { return logFile_; }

    HGLOBAL state() const { return state_; }
    HWND window() const { return window_; }

private:
    struct RunningScript {
        std::string bytes;
        std::string file;
    };
    struct ErrorEvent {
        std::string file;
        uint32_t offset = 0;
        std::string text;
    };

    static ExtenderEntry Callback;
    void Start(HostLimits limits);
    void Stop();
    bool Execute(const std::string& bytes);
    int32_t Dispatch(int32_t selector, const HostCall& call);
    // `before` is the box that was logged before the last one, when that is known.
    std::optional<ScriptError> Outcome(bool ran, const std::string& bytes, const std::string& fileName,
                                       const std::optional<Box>& before) const;

    CoreExports core_;
    HWND window_ = nullptr;
    HGLOBAL state_ = nullptr;
    HGLOBAL variables_ = nullptr;
    HostHeapRecord heap_{};
    std::vector<KeywordRow> rows_{1};  // with the empty row that ends the table
    std::vector<HostFunction> functions_;
    std::function<int32_t(HostEvent, const HostCall&)> listener_;
    ErrorEvent lastErrorEvent_;
    std::optional<RunningScript> running_;
    std::string logFile_;
};

// Conversions between the ANSI code page, or another, and UTF-16.
std::wstring ToUtf16(const std::string& text, UINT codePage = CP_ACP);
std::string FromUtf16(const std::wstring& text, UINT codePage = CP_ACP);

std::optional<std::string> ReadWholeFile(const std::wstring& path);

}  // namespace tav
