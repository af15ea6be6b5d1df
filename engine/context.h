// The state of one interpreter. It is built inside the block that the host allocates, and is made of one small
// struct for each owner. The folders above the engine hang their state on it through Attached, so that this header
// need not know them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/options.h"
#include "engine/script.h"
#include "engine/string_heap.h"
#include "engine/structures.h"
#include "engine/value.h"

namespace tav {

struct UserFunction;

inline constexpr int32_t kContextBlockSize = 66900;
inline constexpr int kMaxFrames = 101;

// State that is made on first use, from the context if its constructor takes one. Its destructor is its shutdown.
template <class State>
class Attached : Pinned {
public:
    explicit Attached(Context* ctx) : ctx_(*ctx) {}
    ~Attached() { reset(); }

    State& operator*() {
        if (!state_) {
            if constexpr (!std::is_aggregate_v<State> && std::is_constructible_v<State, Context&>) {
                state_ = new State(ctx_);
            } else {
                state_ = new State();
            }
            destroy_ = [](State* state) { delete state; };
        }
        return *state_;
    }
    State* operator->() { return &**this; }
    // Null while it has not been used.
    State* get() const { return state_; }
    void reset() {
        if (state_) destroy_(std::exchange(state_, nullptr));
    }

private:
    Context& ctx_;
    State* state_ = nullptr;
    void (*destroy_)(State*) = nullptr;
};

struct HostBinding {
    HGLOBAL stateHandle = nullptr;
    HMODULE module = nullptr;
    std::string appName;
    HWND window = nullptr;      // owner of every box
    HWND mainWindow = nullptr;  // its parent, or the window itself
    HostCallback* callback = nullptr;
    const KeywordRow* functions = nullptr;
    uint32_t options = 0;  // HostOption bits
    bool servesDialogs = false;
    std::string title;                     // shown on the runtime error box
    std::string secondText;                // the host's, kept beside the title
    HANDLE runAsToken = nullptr;           // for the programs that the script starts, owned from its installation
    uint32_t runAsOptions = 0;             // RunAsOption bits
    HWINSTA savedWindowStation = nullptr;  // the process's, given back when the token goes
    intptr_t ownerWord = 0;                // taken and released by a host or an extender
    int32_t defaultWindowBottom = 0;
    HCURSOR arrowCursor = nullptr;
    HCURSOR waitCursor = nullptr;
    HCURSOR currentCursor = nullptr;
};

// A variable table. Frame 0 is the host's; the others keep their table from one call to the next.
struct VarFrame {
    VarEntry* rows = nullptr;
    uint16_t rowsInUse = 0;
    uint16_t capacity = 0;
    uint16_t number = 0;
    int16_t lastAssignedRow = -1;
    bool live = false;
    HGLOBAL table = nullptr;
    uint32_t serial = 0;  // with the tick, tells one life of the frame from the next
    uint32_t tick = 0;
    GlobalBlock ownTable;

    std::span<VarEntry> Rows() const { return {rows, rowsInUse}; }
};

struct Frames : Pinned {
    std::array<VarFrame, kMaxFrames> all;
    VarFrame* current = &all[0];
    uint32_t nextSerial = 0;
    std::array<uint16_t, 8192> rowHints{};  // by the hash of a name; always checked against the row
};

struct VarRef {
    uint16_t frame = kNoVariable;
    uint16_t row = kNoVariable;

    bool operator==(const VarRef&) const = default;
};

// The tokenizer's place. Copy it to look ahead, and assign it to go back.
struct TokenCursor {
    Line* line = nullptr;
    const char* prog = nullptr;  // just behind the current token; may be moved within the line
    Token* current = nullptr;
};

enum class Outcome { Returned = -1, Stopped = 0, GoOn = 1 };

// One script, called file or function body while it runs.
struct Run : Pinned {
    Script& script;
    Run* outer;
    uint32_t cursor = 0;      // where the next line begins; changing it moves execution
    uint32_t lineOffset = 0;  // of the current line
    VarRef assignTarget;
    std::vector<std::unique_ptr<Line>> continuations;  // the further lines of the statement's multiline strings

    Run(Script& script, Run* outer) : script(script), outer(outer) {}
};

struct RunState {
    // Bits of dialogCallState
    static constexpr uint32_t kDialogProcedureRunning = 1;
    static constexpr uint32_t kPumpSuspended = 2;

    Run* current = nullptr;
    std::string fileName;
    int32_t callDepth = 0;       // of Call
    bool decodedScript = false;  // the next text to be prepared came from an encoded file
    const char* stackFloor = nullptr;

    bool abortFlag = false;
    bool reportAbort = false;
    bool abortBox = true;
    bool pumpDue = false;  // the statement has reached outside the interpreter
    DWORD lastPumpTick = 0;
    uint32_t dialogCallState = 0;
    ScriptLocation dialogLocation;     // the statement that opened the current dialog
    HFONT legacyDialogFont = nullptr;  // what the dialogs of the older template forms show their texts in

    bool statementLevel = false;    // the expression being read may be an assignment
    bool objectViaPointer = false;  // a '*' stood before the object expression being read

    // How the last run ended
    Error lastRunError = Error::None;
    Outcome lastOutcome = Outcome::Stopped;
    int32_t lastOffset = -1;
};

struct UserFunctionTable {
    std::vector<std::shared_ptr<UserFunction>> all;  // code UDFSTART + i is entry i
    std::unordered_map<std::string, UserFunction*> byName;
    bool hasOddNames = false;  // some name is not a plain word
    UserFunction* current = nullptr;
    int32_t callDepth = 0;
};

enum class HandlerMode : int32_t { JumpAlways = -1, Off = 0, Goto = 1, Gosub = 2, Function = 3 };

struct Handler {
    HandlerMode mode;
    std::string function;
};

// A function or a called file starts with these afresh, and its caller gets its own back.
struct Handlers {
    Handler cancel{HandlerMode::JumpAlways};
    Handler error{HandlerMode::Off};
};

// The detail of an error that has no number of its own.
inline constexpr int32_t kNoDetail = 999;

struct ErrorState {
    Error number = Error::None;  // pending
    int32_t detail = 0;          // the real number behind an extender's, a user's or an already reported error
    int32_t lastError = 0;
    int32_t dllLastError = 0;  // Windows' last-error value after the latest DLL call
    bool goOn = false;         // the user has chosen to continue after the error
    std::string keptText;      // of an extender's or a user's error
    std::string additionalInfo;
    Handlers handlers;
};

// What the statement that has just run was, for the debugger and the trace.
enum class StatementKind : int32_t {
    Value,
    SingleLine,
    Skipped,
    While,
    BlockEnd,
    Switch,
    Break,
    Continue,
    For,
    GosubOrReturn,
    IfBlock,
    Else,
    Case,
    FunctionCall,
    ScriptCall,
    ElseIf,
};

enum class TraceMode : int32_t { Off = 0, Full = 1, ErrorDump = 2 };
enum class HandlerGosub { None, Cancel, Error };

struct DebugState {
    enum TraceOptions : uint32_t { kNoTimes = 1, kDumpOnError = 2, kDumpLookups = 4 };
    // Added to lastStatementError while the error that ends the script is reported.
    static constexpr int32_t kTerminal = 10000;

    int32_t debugMode = 0;  // 1: a box before each statement that runs; -1: before skipped ones too
    TraceMode traceMode = TraceMode::Off;
    TraceMode traceSavedMode = TraceMode::Off;  // of the caller
    uint32_t traceOptions = 0;
    std::string traceFileName;
    std::string traceStatementText;  // the statement whose trace lines are still to be written
    std::string debugVarText;

    StatementKind kind = StatementKind::Value;
    bool condition = false;
    bool skipping = false;
    HandlerGosub handlerGosub = HandlerGosub::None;

    // Kept only while IsWatching.
    std::string lastStatementText;
    Value lastValue{};
    int32_t lastStatementError = 0;

    bool IsWatching() const { return debugMode != 0 || traceMode != TraceMode::Off; }
    bool IsTracing() const { return traceMode == TraceMode::Full && !traceFileName.empty(); }
};

// The names that ButtonNames gave to the buttons of the next box of each width.
struct ButtonNames {
    std::optional<std::array<std::string, 2>> narrow;
    std::optional<std::array<std::wstring, 2>> wide;
};

class CDotNet;
struct BinaryState;
struct BoxState;
struct ComState;
struct DdeState;
struct DebuggerState;
struct DialogState;
struct DllCallState;
struct DllStructState;
struct EnvironmentState;
struct ErrorBoxState;
struct ExtenderState;
struct FileState;
struct HashState;
struct InputState;
struct LaunchState;
struct MediaState;
struct MenuState;
struct PipeState;
struct RegistryState;
struct RestartManagerState;
struct ServiceState;
struct SystemBindings;
struct WindowState;

struct InterpreterContext : Pinned {
    static constexpr uint32_t kAlive = 0x43564154;

    bool Failed() const { return error.number != Error::None; }
    // Always false, so that a function can `return ctx.Fail(...)`.
    bool Fail(Error number) {
        error.number = number;
        return false;
    }
    bool FailUnlessFailed(Error number) { return Failed() ? false : Fail(number); }
    void ClearError() { error.number = Error::None; }

    const Token& token() const { return *tokens.current; }
    // The statement being run; no script outside a run.
    ScriptLocation Location() const {
        return run.current ? ScriptLocation{&run.current->script, run.current->lineOffset} : ScriptLocation{};
    }
    // Its text after substitution; empty outside a run.
    CStr CurrentLine() const { return tokens.line ? CStr(tokens.line->text) : CStr(); }

    uint32_t signature = kAlive;
    ErrorState error;
    TokenCursor tokens;
    RunState run;
    DebugState debug;
    StringHeap heap;
    HostBinding host;
    Options options;
    ButtonNames buttonNames;
    UserFunctionTable functions;
    std::vector<KeywordRow> extenderFunctions;  // code ADDONSTART + i is row i
    StructureStack structures;
    Frames frames;

    Attached<SystemBindings> system{this};  // bound by each request 1
    Attached<BinaryState> binary{this};
    Attached<HashState> hashing{this};
    Attached<FileState> files{this};
    Attached<PipeState> pipes{this};
    Attached<RestartManagerState> restartManager{this};
    Attached<WindowState> windows{this};
    Attached<InputState> input{this};
    Attached<DdeState> dde{this};
    Attached<LaunchState> launch{this};
    Attached<RegistryState> registry{this};
    Attached<EnvironmentState> environment{this};
    Attached<MediaState> media{this};
    Attached<BoxState> boxes{this};
    Attached<ComState> com{this};
    Attached<CDotNet> dotNet{this};  // goes before COM does
    Attached<ServiceState> services{this};
    Attached<ExtenderState> extenders{this};
    Attached<DllCallState> dllCalls{this};
    Attached<DllStructState> dllStructs{this};
    Attached<MenuState> menus{this};
    Attached<DebuggerState> debugger{this};
    Attached<ErrorBoxState> errorBox{this};
    Attached<DialogState> dialogs{this};
};
static_assert(sizeof(InterpreterContext) <= kContextBlockSize && alignof(InterpreterContext) <= 8);

// How every entry point reaches its context: keeps the block and the host's variable table locked. Empty when the
// handle names no living context.
class LockedContext : Pinned {
public:
    explicit LockedContext(HGLOBAL state);
    ~LockedContext();

    explicit operator bool() const { return ctx_ != nullptr; }
    Context& operator*() const { return *ctx_; }
    Context* operator->() const { return ctx_; }

private:
    GlobalLocked<Context> block_;
    Context* ctx_ = nullptr;
    HGLOBAL table_ = nullptr;
};

// No exception may leave an export, a window procedure, a COM method or a thunk: their bodies run inside this.
template <class Result, class Body>
Result Guarded(Result onFailure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

// Recursion is bounded by the stack that is left. False, with an error, when little is.
inline bool CheckStack(Context& ctx) {
    const char here = 0;
    return &here > ctx.run.stackFloor || ctx.Fail(Error::NestingTooComplex);
}

}  // namespace tav
