#include "console/script_host.h"

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/error_location.h"

namespace tav {
namespace {

constexpr char kHostName[] = "tavrun";
constexpr int kBoxTextSize = 2050;

std::map<HGLOBAL, ScriptHost*> g_hosts;  // the callback learns only the context's handle

template <class Function>
bool Bind(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

// The number of a labelled error whose caption carries none that can be read.
constexpr int32_t kUnnumberedError = 999;

// How the interpreter tells, as the last error, that a script ended after an error that it had already shown.
constexpr int32_t kErrorReported = 9013;

// The boxes that a built-in shows itself before it ends the script as an error already reported, and the number
// that the interpreter then keeps for it.
constexpr struct {
    std::string_view caption;
    int32_t number;
} kReportingBoxes[] = {{"PlayMedia Error", 997}};

// "N:  text", "User-Defined Error:  N: text" or "TAV Extender Error:  N: text"
// What a logged box's caption tells of the error: its number and text, and whether the box showed a text of the
// script's own (a user-defined or extender error) rather than the offending line.
struct Caption {
    ScriptError error;
    bool ownText = false;
};

// A failed Execute line shows the message alone, with no number.
constexpr std::string_view kExecuteLabel = "EXECUTE::";
constexpr std::string_view kUserErrorLabel = "User-Defined Error:  ";
constexpr std::string_view kExtenderErrorLabel = "TAV Extender Error:  ";

std::optional<Caption> ParseCaption(std::string_view caption) {
    if (caption.starts_with(kExecuteLabel)) {
        return Caption{ScriptError{kUnnumberedError, std::string(caption.substr(kExecuteLabel.size()))}};
    }
    bool labelled = false;
    for (const std::string_view label : {kUserErrorLabel, kExtenderErrorLabel}) {
        if (!labelled && caption.starts_with(label)) {
            caption.remove_prefix(label.size());
            labelled = true;
        }
    }
    const size_t digits = std::min(caption.find_first_not_of("0123456789"), caption.size());
    if (digits == 0 || digits > 9 || !caption.substr(digits).starts_with(':')) {
        return labelled ? std::optional(Caption{ScriptError{kUnnumberedError, std::string(caption)}, true})
                        : std::nullopt;
    }
    const size_t text = std::min(caption.find_first_not_of(' ', digits + 1), caption.size());
    return Caption{ScriptError{std::stoi(std::string(caption.substr(0, digits))), std::string(caption.substr(text))},
                   labelled};
}

// A box of a built-in's own, after which the interpreter ended the script with `lastError`: its text is the error's.
std::optional<Caption> ReportedInBox(const std::string& caption, const std::string& text, int32_t lastError) {
    if (lastError != kErrorReported) return std::nullopt;
    for (const auto& [known, number] : kReportingBoxes) {
        if (caption == known) return Caption{ScriptError{number, text}, true};
    }
    return std::nullopt;
}

// The box that the error log holds before its last one. An entry is "date  time  title", a blank line, the caption
// and a blank line, then the text; the last one must be `last`, or the log is not the run's alone.
std::optional<ScriptHost::Box> BoxBeforeLast(const std::string& log, const ScriptHost::Box& last) {
    constexpr std::string_view kEntryEnd = "\r\n\r\n<HR>\r\n\r\n";
    std::vector<ScriptHost::Box> boxes;
    for (std::string_view rest = log;;) {
        const size_t end = rest.find(kEntryEnd);
        if (end == std::string_view::npos) break;
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end + kEntryEnd.size());
        const size_t head = entry.find("\r\n\r\n");
        if (head == std::string_view::npos) return std::nullopt;
        entry.remove_prefix(head + 4);
        const size_t caption = std::min(entry.find("\r\n\r\n"), entry.size());
        boxes.push_back(
            {std::string(entry.substr(0, caption)), std::string(entry.substr(std::min(caption + 4, entry.size())))});
    }
    if (boxes.size() < 2 || boxes.back() != last) return std::nullopt;
    return boxes[boxes.size() - 2];
}

// A file of its own in the temporary folder; empty when none could be made.
std::string NewTemporaryFile() {
    char folder[MAX_PATH];
    char path[MAX_PATH] = "";
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH || !GetTempFileNameA(folder, "tav", 0, path)) return {};
    return path;
}

}  // namespace

std::optional<CoreExports> CoreExports::Load() {
    const HMODULE module = LoadLibraryW(L"tavcore.dll");
    CoreExports core;
    const bool complete = module && Bind(module, "DoDaDllInit", core.init) &&
                          Bind(module, "ProcessDaBatBuffer", core.run) && Bind(module, "DLLServices", core.services);
    return complete ? std::optional(core) : std::nullopt;
}

int32_t HostCall::Return(int32_t integer) const {
    const ExtenderValue value{.integer = integer, .flags = VF_INT};
    return answer(0, kInterfaceMagic, &services, &value);
}

int32_t HostCall::Return(const std::string& text, int32_t code) const {
    const ExtenderValue value{.flags = VF_STRING, .text = text.c_str()};
    return answer(code, kInterfaceMagic, &services, &value);
}

ScriptHost::ScriptHost(const CoreExports& core, HostLimits limits) : core_(core) {
    try {
        Start(limits);
    } catch (...) {
        Stop();
        throw;
    }
    // The interpreter calls these two by their number; no script can write their names.
    AddFunction("?exit", 0, 0, 0, [](const HostCall&) { return 0; });
    AddFunction("?version", 0, 0, 0, [](const HostCall& call) { return call.Return(kHostVersion); });
    Service(kServiceSetTitle, (std::string(kHostName) + ' ' + kHostVersion).c_str(), "");
    // Every logged box also goes to a file of the host's own, so that the box of an error that a later box has
    // replaced can still be read. A log file that the host's user or the script names instead takes its place.
    logFile_ = NewTemporaryFile();
    Service(kServiceErrorLog, logFile_.c_str(), nullptr, 1);
    Service(kServiceChangeOptions, nullptr, nullptr, kWantErrors, true);
    SetParameters({});
}

ScriptHost::~ScriptHost() {
    Stop();
    if (!logFile_.empty()) DeleteFileA(logFile_.c_str());
}

void ScriptHost::Start(HostLimits limits) {
    // Says which step failed, and the system's reason where it gave one.
    const auto require = [](auto result, const char* step) {
        if (!result) {
            const DWORD reason = GetLastError();
            std::string text = std::string("the interpreter does not start: ") + step;
            if (reason) text += " (system error " + std::to_string(reason) + ")";
            throw std::runtime_error(text);
        }
        return result;
    };
    const auto init = [&](InitRequest request, auto value, auto pointerOrCount, const void* text2 = nullptr) {
        SetLastError(0);
        const std::string step = "tavcore refused start-up request " + std::to_string(int(request));
        return require(
            core_.init(window_, state_, intptr_t(value), request, intptr_t(pointerOrCount), kHostName, text2),
            step.c_str());
    };
    const HMODULE module = GetModuleHandleW(nullptr);
    // Never shown. The interpreter's boxes need an owner.
    window_ = require(
        CreateWindowExA(0, "STATIC", kHostName, WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr, module, nullptr),
        "its window could not be made");
    state_ = require(GlobalAlloc(GHND, init(kInitVersion, kInterfaceVersion, 0)), "no memory for its state");
    g_hosts[state_] = this;
    variables_ =
        require(GlobalAlloc(GHND, init(kInitContext, 0, module) * limits.variableRows), "no memory for its variables");
    init(kInitVariables, variables_, limits.variableRows);

    for (uint32_t size = limits.heapReserve; !heap_.base && size >= limits.heapStart; size /= 2) {
        heap_.base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    }
    require(heap_.base && VirtualAlloc(heap_.base, limits.heapStart, MEM_COMMIT, PAGE_READWRITE),
            "no memory for its string heap");
    heap_.present = limits.heapReserve > limits.heapStart;
    heap_.committed = limits.heapStart;
    init(kInitHeap, heap_.base, limits.heapStart, &heap_);
}

void ScriptHost::Stop() {
    if (state_) {
        const uint32_t otherUsers[2] = {g_hosts.size() - 1, 0};
        core_.init(window_, state_, 0, kInitShutDown, intptr_t(otherUsers), nullptr, reinterpret_cast<void*>(Callback));
        g_hosts.erase(state_);
        GlobalFree(state_);
    }
    if (variables_) GlobalFree(variables_);
    if (heap_.base) VirtualFree(heap_.base, 0, MEM_RELEASE);
    if (window_) DestroyWindow(window_);
}

void ScriptHost::AddFunction(const std::string& name, uint64_t argTypes, uint8_t required, uint8_t optional,
                             HostFunction function, KeywordKind kind) {
    KeywordRow row{PARENTSTART + functions_.size(), kind, argTypes, required, optional};
    row.nameLength = name.copy(row.name, sizeof row.name - 1);
    rows_.insert(rows_.end() - 1, row);
    functions_.push_back(std::move(function));
}

void ScriptHost::ShowBoxes() { Service(kServiceErrorLog, "", nullptr, 0); }

void ScriptHost::SetParameters(const std::vector<std::wstring>& parameters) {
    std::wstring line;
    for (const std::wstring& parameter : parameters) {
        line += L" \"";
        for (const wchar_t c : parameter) line.append(c == '"' ? 2 : 1, c);
        line += '"';
    }
    // Narrow where that loses nothing, since most scripts expect it.
    const std::string narrow = FromUtf16(line);
    Service(kServiceSetParameters, ToUtf16(narrow) == line ? narrow.c_str() : nullptr, line.c_str());
}

std::optional<ScriptError> ScriptHost::Run(std::string bytes, const std::string& fileName) {
    const Box earlier = LastBox();
    lastErrorEvent_ = {};
    Service(kServiceScriptFileName, fileName.c_str());
    const bool encoded = !bytes.empty() && bytes[0] >= 1 && bytes[0] <= 3;
    running_ = RunningScript{bytes, fileName};
    if (!logFile_.empty()) DeleteFileA(logFile_.c_str());  // the run's boxes alone
    const bool ran =
        (!encoded || Service(kServiceDecodeScript, bytes.data(), nullptr, 0, bytes.size())) && Execute(bytes);
    running_.reset();
    if (ran && Service(kServiceLastOutcome) != 0) return std::nullopt;
    // `exit` and Terminate stop a script too, but log nothing.
    if (ran && LastBox() == earlier && lastErrorEvent_.text != earlier.caption) return std::nullopt;
    const auto log = logFile_.empty() ? std::nullopt : ReadWholeFile(ToUtf16(logFile_));
    return Outcome(ran, bytes, fileName, log ? BoxBeforeLast(*log, LastBox()) : std::nullopt);
}

bool ScriptHost::Execute(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GHND, bytes.size() + 3);  // terminated as UTF-16 too, at an odd length
    if (!block) return false;
    bytes.copy(static_cast<char*>(GlobalLock(block)), bytes.size());
    GlobalUnlock(block);
    const bool ran = core_.run(window_, state_, block, Callback, rows_.data());
    GlobalFree(block);
    return ran;
}

std::optional<ScriptError> ScriptHost::Outcome(bool ran, const std::string& bytes, const std::string& fileName,
                                               const std::optional<Box>& before) const {
    const Box box = LastBox();
    const int32_t lastError = Service(kServiceLastError);
    std::optional<Caption> caption = ParseCaption(box.caption);
    if (!caption && ran) caption = ReportedInBox(box.caption, box.text, lastError);
    // A failed Execute line whose statement had shown its error in a box already names no error of its own: the
    // error is that box's, at the Execute line. The box must be the statement's own: one that the error event has
    // announced, a script's own error (which has no event), or a built-in's own error box.
    if (caption && caption->error.text.empty() && box.caption == kExecuteLabel && before) {
        std::optional<Caption> shown = ReportedInBox(before->caption, before->text, lastError);
        if (!shown && (lastErrorEvent_.text == before->caption || before->caption.starts_with(kUserErrorLabel)))
            shown = ParseCaption(before->caption);
        if (shown) caption = Caption{shown->error, false};
    }
    if (!caption)
        return ran ? std::nullopt : std::optional(ScriptError{0, "the script could not be started", "", fileName});
    std::optional<ScriptError> error = caption->error;
    if (!caption->ownText) error->line = box.text;
    error->file = fileName;
    if (!ran) return error;

    // The event also comes for errors that the script survives, and not at all for some others.
    const bool announced = lastErrorEvent_.text == box.caption;
    const std::string& file = announced ? lastErrorEvent_.file : fileName;
    const auto text = file == fileName ? bytes : ReadWholeFile(ToUtf16(file));
    error->file = file;
    const uint32_t offset = announced ? lastErrorEvent_.offset : Service(kServiceErrorOffset);
    const auto place = text ? LocateOffset(*text, file, file != fileName, offset) : std::nullopt;
    if (place && (announced || caption->ownText || IsSameLine(place->text, box.text))) {
        error->file = place->file;
        error->lineNumber = place->number;
        if (caption->ownText) error->line = place->text;
    }
    return error;
}

std::optional<SourceLine> ScriptHost::TopLevelLine() const {
    if (!running_) return std::nullopt;
    // Within a structure, a function or a called script the offset may be one of another text.
    if (const HGLOBAL listing = reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(Service(kServiceStackListing)))) {
        const char* text = static_cast<const char*>(GlobalLock(listing));
        const bool nested = text && *text;
        GlobalUnlock(listing);
        GlobalFree(listing);
        if (nested) return std::nullopt;
    }
    return LocateOffset(running_->bytes, running_->file, false, Service(kServiceErrorOffset));
}

ScriptHost::Box ScriptHost::LastBox() const {
    char text[kBoxTextSize] = "";
    char caption[kBoxTextSize] = "";
    Service(kServiceLastBox, text, caption, kBoxTextSize);
    return {caption, text};
}

namespace {

int32_t AnswerInternalError(ResultCallback* answer, ExtenderServices* services, const char* what) noexcept {
    try {
        const std::string text = "1425: tavrun: " + std::string(what);
        ExtenderValue value{};
        value.flags = VF_STRING;
        value.text = text.c_str();
        return answer ? answer(kAnswerSevereError, 0, services, &value) : kAnswerSevereError;
    } catch (...) {
        return kAnswerSevereError;
    }
}

}  // namespace

int32_t __stdcall ScriptHost::Callback(HWND, HINSTANCE, uint32_t, int32_t selector, ResultCallback* answer,
                                       ExtenderServices* services, uint32_t*, ExtenderValue* arguments, int32_t count,
                                       ExtenderValue*) try {
    return g_hosts.at(services->state)->Dispatch(selector, {*services, arguments, count, answer});
} catch (const std::bad_alloc&) {
    return kAnswerOutOfMemory;
} catch (const std::length_error&) {
    return kAnswerOutOfMemory;
} catch (const std::exception& failure) {
    // A slip of the host's own, not a want of memory: the script stops with what it was.
    return AnswerInternalError(answer, services, failure.what());
} catch (...) {
    // Nothing may unwind into the interpreter, which called us.
    return AnswerInternalError(answer, services, "unknown exception");
}

int32_t ScriptHost::Dispatch(int32_t selector, const HostCall& call) {
    if (selector >= 0) return static_cast<size_t>(selector) < functions_.size() ? functions_[selector](call) : 0;
    if (selector == kEventError) {
        lastErrorEvent_ = {call.arguments[0].text, reinterpret_cast<uintptr_t>(call.arguments[1].text),
                           call.arguments[2].text};
    }
    return listener_ ? listener_(static_cast<HostEvent>(selector), call) : 0;
}

std::wstring ToUtf16(const std::string& text, UINT codePage) {
    std::wstring wide(text.size(), 0);
    wide.resize(MultiByteToWideChar(codePage, 0, text.data(), text.size(), wide.data(), wide.size()));
    return wide;
}

std::string FromUtf16(const std::wstring& text, UINT codePage) {
    std::string narrow(text.size() * 3, 0);
    narrow.resize(
        WideCharToMultiByte(codePage, 0, text.data(), text.size(), narrow.data(), narrow.size(), nullptr, nullptr));
    return narrow;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[8192];
    while (const size_t count = fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, count);
    const bool failed = ferror(file);
    fclose(file);
    return failed ? std::nullopt : std::optional(bytes);
}

}  // namespace tav
