// The trace: a log of the statements run, their results and errors, the calls of functions and scripts and the
// end of the job, written to the trace file or to the debugger output. It never raises an error of its own.
#include "base/file_io.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "base/system_info.h"
#include "builtins/system/code_signing.h"
#include "builtins/system/process_control.h"
#include "builtins/system/time_builtins.h"
#include "engine/settings.h"
#include "engine/user_functions.h"
#include "host/debugger.h"
#include "host/internal_info.h"
#include "host/trace_file.h"

namespace tav {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr size_t kLongestStatement = 2042;
constexpr size_t kLongestHostText = 39;
constexpr size_t kLongestFileName = MAX_PATH;
constexpr uint8_t kCachedGoto = 0x9F;
constexpr uint8_t kCachedGosub = 0x9E;
constexpr size_t kCachedJumpSize = 5;

enum Request : int32_t {
    kReportState = -1,
    kOff = 0,
    kFull = 1,
    kErrorDump = 2,
    kWrite = 3,
    kWriteMarked = 4,
    kFullAfresh = 10,
    kResumeInCallback = 22,
    kName = 100,
    kNameAfresh = 101,
    kOptionDumpOnError = 102,
    kOptionDumpLookups = 103,
    kOptionNoTimes = 104,
    kReset = 200,
    kForcedWrite = 203,
    kForcedWriteMarked = 204,
    kForcedFunctions = 205,
    kForcedVariables = 206,
    kForcedStructures = 207,
    kForcedHeader = 208,
    kForcedInternalInfo = 277,
};

std::string OnItsLine(std::string_view text) { return std::string(kCrLf).append(text).append(kCrLf); }

const char* ErrorModeName(ErrorMode mode) {
    switch (mode) {
        case ErrorMode::Cancel: return "@CANCEL";
        case ErrorMode::Notify: return "@NOTIFY";
        case ErrorMode::Off: return "@OFF";
        default: return "???";
    }
}

std::string HostText(Context& ctx) {
    ScopedCell answer(ctx);
    Restore pending(ctx.error.number, Error::None);
    if (!CallHost(ctx, kHostVersionRow, kNoHostTexts, answer) || ctx.Failed() || !answer.Has(VF_STRING)) return {};
    return std::string(Truncate(TextOf(ctx, answer), kLongestHostText));
}

std::string HostFile(const Context& ctx) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(ctx.host.module, path, sizeof path);
    return path;
}

std::string PlatformLine() {
    OSVERSIONINFOA version{sizeof version};
    GetVersionExA(&version);
    const char* family = version.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT"
                         : version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "9x"
                                                                              : "??";
    std::string line = Format("Windows platform: %s, version: %lu.%lu, build: %lu", family, version.dwMajorVersion,
                              version.dwMinorVersion, version.dwBuildNumber & 0xFFFF);
    const std::string_view pack = TrimLeft(std::string_view(version.szCSDVersion));
    if (!pack.empty()) line.append(" (").append(pack).append(")");
    return line;
}

bool PerfCountersDisabled() {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\PerfProc\\Performance", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return false;
    }
    const bool read = RegQueryValueExA(key, "Disable Performance Counters", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_DWORD && value == 1;
}

// ' level="..." uiAccess="..."' as the host's manifest has them, when it asks for an execution level.
std::optional<std::string> ManifestSettings(CStr hostFile) {
    const auto text = GetManifestResource(hostFile);
    if (!text) return std::nullopt;
    const std::string_view manifest(*text);
    const size_t at = manifest.find("requestedExecutionLevel");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view element = manifest.substr(at, manifest.find('>', at) - at);
    std::string settings;
    for (const std::string_view name : {"level", "uiAccess"}) {
        size_t start = element.find(std::string(name) + "=");
        if (start == std::string_view::npos) continue;
        start += name.size() + 1;
        const char quote = start < element.size() ? element[start] : '"';
        const size_t end = element.find(quote, start + 1);
        if (end == std::string_view::npos) continue;
        settings.append(" ").append(name).append("=").append(element.substr(start, end - start + 1));
    }
    return settings;
}

const char* ElevationName(int32_t level) {
    constexpr const char* kNames[] = {"Unsupported Platform", "Standard User or Disabled", "Elevated",
                                      "Admin Not Elevated"};
    return level >= 0 && level < 4 ? kNames[level] : "<Unknown>";
}

void WriteTraceHeader(Context& ctx, const TraceWriter& trace) {
    std::string time;
    {
        Restore mode(ctx.options.errorMode);
        Restore pending(ctx.error.number);
        time = TimeDate(ctx, false, ctx.options.fourDigitYears);
    }
    const std::string equals(30, '=');
    std::string host = ctx.host.appName;
    if (const std::string text = HostText(ctx); !text.empty()) host.append(" ").append(text);
    std::string header = std::string(kCrLf) + equals + kCrLf + time + kCrLf + host + kCrLf + "TAV DLL " +
                         LoadMyString(Msg::Version) + kCrLf;
    if (!ctx.run.fileName.empty()) header.append(ctx.run.fileName).append(kCrLf);
    header.append(PlatformLine()).append(kCrLf);
    header.append("ErrorMode: ").append(ErrorModeName(ctx.options.errorMode)).append(kCrLf);
    if (PerfCountersDisabled()) {
        header.append(
            "Performance counters are disabled (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
            "PerfProc\\Performance[Disable Performance Counters])");
        header.append(kCrLf);
    }
    const std::string file = HostFile(ctx);
    header.append("Valid Code Signature: ").append(VerifyCodeSignature(ctx, file) ? "Yes" : "No").append(kCrLf);
    if (const auto manifest = ManifestSettings(file)) {
        header.append("UAC Manifest Settings:").append(*manifest).append(kCrLf);
    }
    header.append("UAC Elevation Level: ").append(ElevationName(UacElevationLevel())).append(kCrLf);
    header.append(equals).append(kCrLf);
    trace.Write(header);
}

// Mode 3 writes the text on a line of its own, mode 4 between two rows of "$".
void TraceWriteText(Context& ctx, int32_t mode, std::string_view text, bool force) {
    const auto trace = OpenTrace(ctx.debug, force);
    if (!trace) return;
    const std::string dollars = mode == kWriteMarked ? std::string(80, '$') : std::string();
    trace->Write(OnItsLine(dollars + std::string(text) + dollars));
}

void TraceOpenHeader(Context& ctx, bool force) {
    if (const auto trace = OpenTrace(ctx.debug, force)) WriteTraceHeader(ctx, *trace);
}

// The cached jumps of a prepared line, written out again.
std::string ReadableStatement(std::string_view text) {
    std::string line(Truncate(text, kLongestStatement));
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<uint8_t>(line[i]);
        if (byte == kCachedGoto || byte == kCachedGosub) {
            line.replace(i, std::min(kCachedJumpSize, line.size() - i), byte == kCachedGoto ? "goto " : "gosub");
            i += kCachedJumpSize - 1;
        }
    }
    return line;
}

int32_t FunctionIndex(const Context& ctx) {
    const UserFunction* current = ctx.functions.current;
    return current ? current->index : -1;
}

void WriteStatement(Context& ctx, const TraceWriter& trace, TraceEvent event, int32_t argument) {
    DebugState& debug = ctx.debug;
    DebuggerState& state = *ctx.debugger;
    const bool noTimes = debug.traceOptions & DebugState::kNoTimes;
    const DWORD elapsed = GetTickCount() - state.traceStartTick;
    const UserFunction* function = ctx.functions.current;
    std::string out;
    if (event != TraceEvent::CallOrReturn && function && FunctionIndex(ctx) != state.traceLastUdf) {
        const std::string name(function->Name());
        const std::string inUdf = LoadMyString(Msg::InUdf);
        out += kCrLf;
        out += noTimes
                   ? Format("--- %s (%s) ---", inUdf.c_str(), name.c_str())
                   : Format("--- (%lu) %s (%s) ---", static_cast<unsigned long>(elapsed), inUdf.c_str(), name.c_str());
        out += OnItsLine(TimeDate(ctx, false, ctx.options.fourDigitYears));
        state.traceLastUdf = FunctionIndex(ctx);
    }
    if (!debug.traceStatementText.empty()) {
        const bool call = debug.kind == StatementKind::FunctionCall || debug.kind == StatementKind::ScriptCall;
        if (call && !debug.condition) {
            out += kCrLf;
        } else {
            out += OnItsLine(ReadableStatement(debug.traceStatementText));
            if (!noTimes) out += Format("(%lu) ", static_cast<unsigned long>(elapsed));
        }
        out += StatementResultText(ctx, true) + kCrLf;
        const int32_t word = debug.lastStatementError;
        const bool suppressedUdfError = word == Number(Error::FunctionReported);
        if (const std::string error = StatementErrorText(ctx, true); !error.empty() && !suppressedUdfError) {
            out += OnItsLine(error);
        }
    }
    const bool end = event == TraceEvent::NormalEnd || event == TraceEvent::ErrorEnd || event == TraceEvent::ControlEnd;
    if (end && !function) {
        if (argument & 1) out += OnItsLine("********** Warning: Structure level not 0 **********");
        const bool normal =
            event == TraceEvent::NormalEnd || (event == TraceEvent::ControlEnd &&
                                               debug.lastStatementError == DebugState::kTerminal + Number(Error::Exit));
        if (normal) out += OnItsLine("--- " + LoadMyString(Msg::NormalTermination) + " ---");
        out += OnItsLine(";;;" + LoadMyString(Msg::EndOfJob) + ";;;");
    } else if (end) {
        const std::string name(function->Name());
        out += OnItsLine(Format("--- %s (%s) ---", LoadMyString(Msg::LeavingUdf).c_str(), name.c_str()));
    }
    trace.Write(out);
}

}  // namespace

void TraceStatement(Context& ctx, TraceEvent event, int32_t argument) {
    DebugState& debug = ctx.debug;
    if (debug.traceMode == TraceMode::Off || debug.traceFileName.empty()) return;
    const TraceWriter trace(debug.traceFileName);
    if (!trace) return;
    DebuggerState& state = *ctx.debugger;
    if (state.traceStartTick == 0) {
        state.traceStartTick = std::max<DWORD>(GetTickCount(), 1);
        const std::string banner =
            LoadMyString(event == TraceEvent::ErrorDumpStart ? Msg::ErrorDumpInitialized : Msg::DebugInitialized);
        trace.Write(kCrLf + std::string(60, '*') + kCrLf + kCrLf + banner + kCrLf);
        WriteTraceHeader(ctx, trace);
        if (event != TraceEvent::ErrorDumpStart) debug.traceStatementText = banner;
        return;
    }
    switch (event) {
        case TraceEvent::ErrorModeChanged:
            trace.Write(OnItsLine(Format("********** ErrorMode: %s **********", ErrorModeName(ctx.options.errorMode))));
            return;
        case TraceEvent::Note: trace.Write(OnItsLine(LoadMyString(MessageId(static_cast<uint32_t>(argument))))); return;
        default: WriteStatement(ctx, trace, event, argument);
    }
}

void TraceRunEnd(Context& ctx) {
    DebugState& debug = ctx.debug;
    const Error error = ctx.error.number;
    Restore word(debug.lastStatementError, debug.lastStatementError + DebugState::kTerminal);
    // An exit or a cancel is no error: the error dump is for the statement that failed.
    const bool failed = error != Error::None && (!IsControlCode(error) || IsReported(error));
    const bool errorDump =
        failed && (debug.traceMode == TraceMode::ErrorDump ||
                   (debug.traceMode == TraceMode::Full && (debug.traceOptions & DebugState::kDumpOnError)));
    if (errorDump) {
        debug.traceStatementText = ctx.CurrentLine();
        TraceStatement(ctx, TraceEvent::ErrorDumpStart);
        TraceStatement(ctx, TraceEvent::ErrorEnd);
        if (error != Error::FunctionReported) DumpVariableTable(ctx, false);
    } else if (debug.traceMode == TraceMode::Full) {
        if (error == Error::None) {
            TraceStatement(ctx, TraceEvent::NormalEnd);
        } else if (IsControlCode(error) && !IsReported(error)) {
            TraceStatement(ctx, TraceEvent::ControlEnd);
        } else {
            TraceStatement(ctx, TraceEvent::ErrorEnd);
            if (error != Error::FunctionReported) {
                DumpStructureStack(ctx, false);
                DumpSettingsFile(ctx);
            }
        }
    }
    if (error == Error::UninitializedVariable) DumpFunctionTable(ctx, false);
}

namespace {

// The text as the name of the trace file: a full path, unless it names the debugger output. Nothing when it is
// too long to name the file that was meant.
std::optional<std::string> TraceFileName(std::string_view text) {
    std::string name = text == kDebugDataName ? std::string(text) : ExpandFullPath<char>(text);
    if (name.size() >= kLongestFileName) return std::nullopt;
    return name;
}

bool TakeName(Call& call, DebugState& debug, std::string_view text) {
    const auto name = TraceFileName(text);
    if (!name) return call.Fail(Error::TraceFileNameMissing);
    debug.traceFileName = *name;
    return true;
}

void DeleteTraceFile(const DebugState& debug) {
    if (debug.traceFileName != kDebugDataName) DeleteFileA(debug.traceFileName.c_str());
}

void SetOption(DebugState& debug, uint32_t option, CStr text) {
    debug.traceOptions = StringToLong(text) != 0 ? debug.traceOptions | option : debug.traceOptions & ~option;
}

bool DebugTrace(Call& call) {
    Context& ctx = call.ctx;
    DebugState& debug = ctx.debug;
    const bool wasOn = debug.traceMode != TraceMode::Off;
    const CStr text = call.Str(2);
    switch (call.Int(1)) {
        case kReportState: break;
        case kOff: debug.traceMode = TraceMode::Off; break;
        case kFull:
        case kFullAfresh:
            if (text.empty() && debug.traceFileName.empty()) return call.Fail(Error::TraceFileNameMissing);
            if (!text.empty() && !TakeName(call, debug, text)) return false;
            debug.traceMode = TraceMode::Full;
            if (call.Int(1) == kFullAfresh) DeleteTraceFile(debug);
            break;
        case kErrorDump:
            if (!text.empty() && !TakeName(call, debug, text)) return false;
            debug.traceMode = TraceMode::ErrorDump;
            break;
        case kWrite:
        case kWriteMarked: TraceWriteText(ctx, call.Int(1), text, false); break;
        case kResumeInCallback:
            if ((ctx.functions.current || ctx.run.callDepth > 0) && debug.traceMode == TraceMode::Off) {
                debug.traceMode = debug.traceSavedMode;
            }
            break;
        case kName:
        case kNameAfresh:
            if (text.empty()) return call.Fail(Error::TraceFileNameMissing);
            if (!TakeName(call, debug, text)) return false;
            if (call.Int(1) == kNameAfresh) DeleteTraceFile(debug);
            break;
        case kOptionDumpOnError: SetOption(debug, DebugState::kDumpOnError, text); break;
        case kOptionDumpLookups: SetOption(debug, DebugState::kDumpLookups, text); break;
        case kOptionNoTimes: SetOption(debug, DebugState::kNoTimes, text); break;
        case kReset:
            if (!text.empty() && !TraceFileName(text)) return call.Fail(Error::TraceFileNameMissing);
            debug.traceMode = TraceMode::Off;
            debug.traceOptions = 0;
            debug.traceFileName = text.empty() ? std::string() : *TraceFileName(text);
            break;
        case kForcedWrite: TraceWriteText(ctx, kWrite, text, true); break;
        case kForcedWriteMarked: TraceWriteText(ctx, kWriteMarked, text, true); break;
        case kForcedFunctions: DumpFunctionTable(ctx, true); break;
        case kForcedVariables: DumpVariableTable(ctx, true); break;
        case kForcedStructures: DumpStructureStack(ctx, true); break;
        case kForcedHeader: TraceOpenHeader(ctx, true); break;
        case kForcedInternalInfo: {
            ScopedCell object(ctx, StringToLong(call.Str(3)));
            DumpInternalInfo(ctx, text, &object, true);
            break;
        }
        default: return call.Fail(Error::InvalidRequest);
    }
    return call.Return(wasOn ? 1 : 0);
}

}  // namespace

extern const BuiltinTable kTraceBuiltins = {
    {Keyword::DebugTrace, DebugTrace},
};

}  // namespace tav
