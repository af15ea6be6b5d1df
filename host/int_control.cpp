// IntControl: options of the context, each answered with its value before the call, and a grab-bag of internal
// services. One row for each request; a request that no row serves goes to the host's function "intcontrol".
#include "host/int_control.h"

#include <ctime>

#include "base/file_io.h"
#include "base/random.h"
#include "base/safe_write.h"
#include "builtins/data/binary_buffer.h"
#include "builtins/files/open_files.h"
#include "builtins/system/process_control.h"
#include "builtins/system/window_control.h"
#include "builtins/system/window_lists.h"
#include "engine/boxes.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/keywords.h"
#include "engine/message_pump.h"
#include "engine/script_call.h"
#include "engine/tokenizer.h"
#include "engine/user_functions.h"
#include "engine/variables.h"
#include "host/dll_call.h"
#include "host/dll_struct.h"
#include "host/extender_call.h"
#include "host/internal_info.h"
#include "host/user_error.h"

namespace tav {
namespace {

constexpr size_t kNumberDigits = 19;
constexpr size_t kLongestHandlerName = 31;
constexpr size_t kLongestTerminationText = 256;
constexpr size_t kLongestSupportPage = 255;
constexpr int32_t kAboutMarker[] = {'1', '2', '3', '4'};

std::string Digit(bool flag) { return flag ? "1" : "0"; }

// Sets a flag to p1 != 0 and answers its old value.
template <auto Field>
bool FlagOption(IntRequest& r) {
    bool& flag = r.ctx.options.*Field;
    r.answer = Digit(std::exchange(flag, r.n[1] != 0));
    return true;
}

// Sets a number when p1 lies in [Low, High] and answers its old value.
template <auto Field, int32_t Low, int32_t High>
bool RangeOption(IntRequest& r) {
    auto& field = r.ctx.options.*Field;
    r.answer = LongToString(static_cast<int32_t>(field));
    if (r.n[1] >= Low && r.n[1] <= High) field = static_cast<std::remove_reference_t<decltype(field)>>(r.n[1]);
    return true;
}

template <auto Field>
bool BoolRangeOption(IntRequest& r) {
    bool& flag = r.ctx.options.*Field;
    r.answer = Digit(flag);
    if (r.n[1] == 0 || r.n[1] == 1) flag = r.n[1] != 0;
    return true;
}

bool TwoBoxes(IntRequest& r) {
    MyMessageBox<char>(r.ctx, r.ctx.host.window, r.p[2], r.p[1], MB_SETFOREGROUND);
    MyMessageBox<char>(r.ctx, r.ctx.host.window, r.p[4], r.p[3], MB_SETFOREGROUND);
    return true;
}

bool HostExit(IntRequest& r) {
    ScopedCell ignored(r.ctx);
    CallHost(r.ctx, kHostExitRow, kNoHostTexts, ignored);
    return r.ctx.Fail(Error::HostExit);
}

bool Termination(IntRequest& r) {
    Options& options = r.ctx.options;
    r.answer = LongToString(std::exchange(options.termination, r.n[1]));
    if ((r.n[1] & 3) == 2 && !r.p[2].empty() && r.p[2] != "0") {
        options.terminationText = Truncate(r.p[2], kLongestTerminationText);
    }
    return true;
}

bool WriteHeap(IntRequest& r) {
    FileReplacement file(r.p[2], 0);
    if (!file.Open()) return r.ctx.Fail(Error::FunctionFailed);
    if (!file.file().Write(r.ctx.heap.base(), r.ctx.heap.committed()) || !file.Commit()) {
        return r.ctx.Fail(Error::FunctionFailed);
    }
    return true;
}

bool AboutBox(IntRequest& r) {
    const std::string text = LoadMyString(Msg::VersionLabel) + ' ' + LoadMyString(Msg::Version);
    MyMessageBox<char>(r.ctx, r.ctx.host.window, text, CStr(LoadMyString(Msg::AboutCaption)), MB_SETFOREGROUND);
    return true;
}

// Runs the text in a binary buffer as a script that shares the caller's variables, and answers its result. An
// encoded text is decoded first. An error inside has been shown there.
bool RunBuffer(IntRequest& r) {
    Context& ctx = r.ctx;
    const BinarySlot* buffer = FindBuffer(ctx, r.n[2]);
    if (!buffer) return false;
    std::string bytes(reinterpret_cast<const char*>(buffer->data), buffer->endOfData);
    SetInt(ctx, *r.result, 0);
    r.answered = true;
    return RunAsCall(ctx, "", [&] { return RunScriptBytes(ctx, *r.result, std::move(bytes), ""); });
}

bool Thirteen(IntRequest& r) {
    enum Subrequest : int32_t { kWriteHeap = 6666, kRunBuffer = 7777, kNewConsole = 8888 };
    bool about = true;
    for (int i = 1; i <= 4; ++i) about = about && !r.p[i].empty() && r.p[i][0] == kAboutMarker[i - 1];
    if (about) return AboutBox(r);
    switch (r.n[1]) {
        case kWriteHeap: return WriteHeap(r);
        case kRunBuffer: return RunBuffer(r);
        case kNewConsole: r.ctx.options.newConsoleOption = r.n[2] != 0; return true;
        default: break;
    }
    // Slot 0 changes what the tokenizer shows, so names are looked up again.
    if (r.n[1] >= 0 && r.n[1] < static_cast<int32_t>(r.ctx.options.debugValues.size())) {
        r.ctx.options.debugValues[r.n[1]] = r.n[2];
        if (r.n[1] == 0) ForgetResolvedNames();
    }
    return true;
}

bool BufferAddress(IntRequest& r) {
    const int64_t index = int64_t{r.n[1]} - kBinaryHandleBase;
    const bool known = index >= 0 && index < kBinarySlots && r.ctx.binary->slots[index].InUse();
    r.answer = LongToString(known ? PointerToInt(r.ctx.binary->slots[index].data) : 0);
    return true;
}

bool MainWindow(IntRequest& r) {
    r.answer = LongToString(PointerToInt(r.ctx.host.mainWindow));
    return true;
}

HWND WindowOf(int32_t number) { return IntToPointer<HWND>(number); }

bool IsBroadcast(int32_t window) { return window == -1 || window == 0xFFFF; }

bool Post(IntRequest& r) {
    HWND window = WindowOf(r.n[1]);
    if (IsBroadcast(r.n[1])) {
        window = HWND_BROADCAST;
    } else if (!IsWindow(window)) {
        return true;
    }
    const BOOL posted = PostMessageA(window, r.n[2], LOWORD(r.n[3]), r.n[4]);
    if (posted) WaitPumping(r.ctx, r.ctx.options.windowActionPause);
    r.answer = LongToString(posted);
    return true;
}

bool Parent(IntRequest& r) {
    HWND window = WindowOf(r.n[1]);
    r.answer = LongToString(IsWindow(window) ? PointerToInt(GetParent(window)) : 0);
    return true;
}

bool ReadLanguageAgain(IntRequest&) {
    ForgetLanguageFile();
    LoadMyString(MessageId(0));
    return true;
}

bool BoxFont(IntRequest& r) {
    BoxListFont& font = r.ctx.options.boxListFont;
    r.answer = LongToString(static_cast<int32_t>(font));
    font = r.n[1] == 2 && g_system.osNewShell ? BoxListFont::Gui
           : r.n[1] != 0                      ? BoxListFont::Fixed
                                              : BoxListFont::Template;
    return true;
}

bool Delimiter(IntRequest& r) {
    Options& options = r.ctx.options;
    if (r.p[1].size() > 1) return r.ctx.Fail(Error::BadFileListDelimiter);
    r.answer = std::string(1, options.fileListDelimiter);
    if (r.p[1].size() == 1) {
        options.fileListDelimiter = r.p[1][0];
        options.fileListDelimiterW = Widen(r.p[1], options.codePage).c_str()[0];
    }
    return true;
}

bool Peek(IntRequest& r) {
    static constexpr std::pair<std::string_view, size_t> kWidths[] = {
        {"BYTE", 1}, {"WORD", 2}, {"LONG", 4}, {"LONG64", 8}, {"LONG_PTR", 4}};
    const auto width = std::ranges::find_if(kWidths, [&](const auto& row) { return EqualsNoCase(r.p[2], row.first); });
    if (width == std::end(kWidths)) return r.ctx.Fail(Error::PeekBadDataType);
    void* address = IntToPointer<void*>(r.n[1]);
    const size_t size = width->second;
    const bool wide64 = width->first == "LONG64";
    if (r.n[3] == 0) {
        if (ProbeRead(address, size)) return r.ctx.Fail(Error::PeekUnreadable);
        int64_t value = 0;
        switch (size) {
            case 1: value = *static_cast<const int8_t*>(address); break;
            case 2: value = *static_cast<const uint16_t*>(address); break;
            case 4: value = *static_cast<const int32_t*>(address); break;
            default: memcpy(&value, address, sizeof value);
        }
        r.answer = wide64 ? Int64ToString(value) : LongToString(static_cast<int32_t>(value));
        return true;
    }
    if (r.n[3] != 1) return r.ctx.Fail(Error::PeekBadOperation);
    if (ProbeWrite(address, size)) return r.ctx.Fail(Error::PokeUnwritable);
    const uint64_t value = wide64 ? DecimalToUInt64(Truncate(r.p[4], 30)) : static_cast<uint32_t>(r.n[4]);
    memcpy(address, &value, size);
    return true;
}

bool ErrorTextRequest(IntRequest& r) {
    if (r.n[2] == 1) {
        const DWORD number = r.n[1] == -1 ? GetLastError() : static_cast<DWORD>(r.n[1]);
        char* text = nullptr;
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, number, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        r.answer = text ? text : "";
        LocalFree(text);
    } else {
        r.answer = r.n[1] == -1 ? r.ctx.error.keptText : LoadMyString(MessageId(static_cast<uint32_t>(r.n[1])));
    }
    return true;
}

bool Delays(IntRequest& r) {
    Options& options = r.ctx.options;
    r.answer = LongToString(options.keyDelay);
    if (r.n[1] >= 0) options.keyDelay = r.n[1];
    if (r.n[2] >= 0) options.mouseClickDelay = r.n[2];
    return true;
}

bool ErrorLog(IntRequest& r) {
    Options& options = r.ctx.options;
    r.answer = Digit(options.errorLogMode);
    if (r.n[1] == 0 || r.n[1] == 1) options.errorLogMode = r.n[1];
    if (!r.p[2].empty()) options.errorLogFile = Truncate(r.p[2], MAX_PATH);
    return true;
}

template <auto Field>
bool ShareMode(IntRequest& r) {
    int32_t& mode = r.ctx.options.*Field;
    if (r.n[1] > 3) return r.ctx.Fail(Error::BadShareMode);
    r.answer = LongToString(mode);
    if (r.n[1] >= 0) mode = r.n[1];
    return true;
}

bool ClassName(IntRequest& r) {
    char name[256] = "";
    if (IsWindow(WindowOf(r.n[1]))) GetClassNameA(WindowOf(r.n[1]), name, sizeof name);
    r.answer = name;
    return true;
}

bool DialogOption(IntRequest& r) {
    Options& options = r.ctx.options;
    r.answer = LongToString(options.boxOptions);
    if (r.n[1] >= 0) options.boxOptions = r.n[1];
    options.dialogCloseValue = r.n[2];
    return true;
}

bool SupportPage(IntRequest& r) {
    Options& options = r.ctx.options;
    r.answer = Digit(options.supportPage);
    if (r.n[1] == 0 || r.n[1] == 1) options.supportPage = r.n[1];
    if (!r.p[2].empty() && r.p[2] != "0") options.supportPageAddress = Truncate(r.p[2], kLongestSupportPage);
    return true;
}

bool CreationFlags(IntRequest& r) {
    r.answer = LongToString(std::exchange(r.ctx.options.processCreationFlags, r.n[1]));
    return true;
}

bool DisplayFont(IntRequest& r) {
    bool& flag = r.ctx.options.displayGuiFont;
    r.answer = Digit(flag);
    if ((r.n[1] == 0 || r.n[1] == 1) && g_system.osNewShell) flag = r.n[1];
    return true;
}

bool LineEnds(IntRequest& r) {
    LineEnd& lineEnd = r.ctx.options.lineEnd;
    r.answer = LongToString(static_cast<int32_t>(lineEnd));
    if (r.n[1] >= 0 && r.n[1] <= static_cast<int32_t>(LineEnd::Tab)) lineEnd = static_cast<LineEnd>(r.n[1]);
    return true;
}

bool OwnForeground(IntRequest& r) {
    int32_t& method = r.ctx.options.foregroundMethodOwn;
    r.answer = LongToString(method);
    if ((r.n[1] >= 0 && r.n[1] <= 5) || r.n[1] == -2) method = r.n[1];
    return true;
}

bool NextBox(IntRequest& r) {
    r.ctx.options.nextBoxRect = {r.n[1], r.n[2], r.n[3], r.n[4]};
    return true;
}

bool ExitCode(IntRequest& r) {
    r.answer = LongToString(r.ctx.options.lastExitCode);
    return true;
}

bool ReadBuffer(IntRequest& r) {
    int32_t& option = r.ctx.options.readBufferOption;
    r.answer = LongToString(option);
    if (r.n[1] >= 0 || r.n[1] == -2) option = r.n[1];
    return true;
}

bool WindowDelays(IntRequest& r) {
    int32_t& delay = r.n[2] == 1 ? r.ctx.options.windowActionPause : r.ctx.options.windowWaitDelay;
    r.answer = LongToString(delay);
    if (r.n[1] >= 0) delay = r.n[1];
    return true;
}

bool Dumps(IntRequest& r) {
    DebugState& debug = r.ctx.debug;
    switch (r.n[1]) {
        case 1: DumpFunctionTable(r.ctx, false); return true;
        case 2:
            if (r.n[2] == 0) debug.traceOptions &= ~DebugState::kDumpLookups;
            if (r.n[2] == 1) debug.traceOptions |= DebugState::kDumpLookups;
            return true;
        case 3: DumpVariableTable(r.ctx, false); return true;
        default: r.answer = "0"; return true;
    }
}

template <Handler Handlers::*Which>
bool SetHandler(IntRequest& r) {
    Handler& handler = r.ctx.error.handlers.*Which;
    r.answer = LongToString(static_cast<int32_t>(handler.mode));
    if (r.n[1] >= 0 && r.n[1] <= 3) {
        handler.mode = static_cast<HandlerMode>(r.n[1]);
        handler.function = Lowercase(Truncate(r.p[3], kLongestHandlerName));
    }
    if (r.n[2] == 1) r.ctx.error.additionalInfo.clear();
    return true;
}

bool InputIdleWait(IntRequest& r) {
    int32_t& wait = r.ctx.options.inputIdleWaitMs;
    r.answer = LongToString(wait);
    if (r.n[1] >= 0) wait = r.n[1];
    return true;
}

bool DialogPosition(IntRequest& r) {
    const POINT& at = r.ctx.options.lastDialogPosition;
    r.answer = LongToString(r.n[1] == 1 ? at.x : r.n[1] == 2 ? at.y : -1);
    return true;
}

// The answer is the text that the query leaves, else its number.
bool InfoQuery(IntRequest& r) {
    Context& ctx = r.ctx;
    if (r.n[1] < 0) return ctx.Fail(Error::BadInfoQuery);
    ScopedCell value(ctx);
    ScopedCell object(ctx);
    const bool withObject = !r.p[2].empty() && SetText(ctx, object, r.p[2]);
    const int32_t number = InternalInfoQuery(ctx, value, r.n[1], withObject ? &object : nullptr, false);
    if (ctx.Failed()) return false;
    r.answer = value.Has(VF_STRING) ? std::string(TextOf(ctx, value)) : LongToString(number);
    return true;
}

bool UserError(IntRequest& r) { return RaiseUserError(r.ctx, r.n[1], r.n[2], r.p[3]); }

bool DropFunctions(IntRequest& r) {
    Context& ctx = r.ctx;
    const bool callbackRunning = ActiveDllCallbacks(ctx) > 0;
    if (r.n[1] == 1) {
        if (callbackRunning) return ctx.Fail(Error::FunctionsRunning);
        r.answer = Digit(DropUserFunction(ctx, r.p[2]));
        return !ctx.Failed();
    }
    if (ctx.functions.callDepth > 0 || callbackRunning) return ctx.Fail(Error::FunctionsRunning);
    r.answer = LongToString(DropAllUserFunctions(ctx));
    FreeAllDllCallbacks(ctx);
    return true;
}

bool FreeCallbacks(IntRequest& r) {
    if (ActiveDllCallbacks(r.ctx) > 0) return r.ctx.Fail(Error::CallbacksRunning);
    r.answer = LongToString(FreeAllDllCallbacks(r.ctx));
    return true;
}

bool FreeStructures(IntRequest& r) {
    r.answer = LongToString(FreeAllDllStructs(r.ctx));
    return true;
}

bool StructureFacts(IntRequest& r) {
    int32_t value;
    switch (r.n[2]) {
        case 1: value = DllStructSize(r.ctx, r.n[1]); break;
        case 2: value = DllStructAddress(r.ctx, r.n[1]); break;
        default: return r.ctx.Fail(Error::InvalidRequest);
    }
    if (r.ctx.Failed()) return false;
    r.answer = LongToString(value);
    return true;
}

bool WaitForKeysUp(IntRequest& r) {
    const auto anyDown = [] {
        for (int key = 1; key < 256; ++key) {
            if (GetAsyncKeyState(key) & 0x8000) return true;
        }
        return false;
    };
    while (!r.ctx.run.abortFlag && anyDown()) WaitPumping(r.ctx, 250);
    return true;
}

bool Seed(IntRequest& r) {
    if (r.n[1] >= 0) {
        SeedRandom(r.n[1]);
    } else if (r.n[1] == -1) {
        uint32_t seed;
        do {
            seed = static_cast<uint32_t>(time(nullptr)) % std::max<DWORD>(GetTickCount(), 1);
        } while (seed == 1 && GetTickCount() > 1);
        SeedRandom(seed);
    }
    return true;
}

bool Obsolete(IntRequest& r) { return r.ctx.Fail(Error::IntControlObsolete); }

bool ExecuteMode(IntRequest& r) {
    ExecuteBox& mode = r.ctx.options.executeBox;
    r.answer = LongToString(static_cast<int32_t>(mode));
    if (r.n[1] >= 0 && r.n[1] <= 2) mode = static_cast<ExecuteBox>(r.n[1]);
    return true;
}

bool KeysBy(IntRequest& r) {
    if (r.n[1] == 0 || r.n[1] == 1) r.ctx.options.useSendInput = r.n[1] == 1;
    return true;
}

// A variable that is not there, or has no value, is the empty text.
bool VariableText(IntRequest& r) {
    r.answer = GetVarText(r.ctx, r.p[1]).value_or("");
    return true;
}

bool LargestHeapBlock(IntRequest& r) {
    const char fill = r.p[1].empty() ? ' ' : r.p[1][0];
    uint32_t low = 1, high = 65535, size = 32768, best = 0;
    while (low <= high) {
        const uint32_t offset = VMalloc(r.ctx, size);
        if (offset) {
            memset(r.ctx.heap.base() + offset, fill, size);
            VFree(r.ctx, offset);
            best = size;
            low = size + 1;
        } else {
            high = size - 1;
        }
        size = low + (high - low) / 2;
    }
    r.ctx.ClearError();
    r.answer = LongToString(best);
    return true;
}

bool Unload(IntRequest& r) {
    r.answer = Digit(UnloadExtender(r.ctx, r.p[1]));
    return true;
}

bool MapSize(IntRequest& r) {
    r.answer = LongToString(std::exchange(r.ctx.options.mapBucketCount, std::clamp<int32_t>(r.n[1], 32, 0x40000)));
    return true;
}

// Runs a built-in with the texts and numbers given; the integer it answers.
std::optional<int32_t> RunBuiltin(Context& ctx, Keyword keyword, CStr name, std::initializer_list<CStr> texts,
                                  std::initializer_list<int32_t> numbers) {
    ScopedCell result(ctx);
    Call call(ctx, keyword, FindKeyword(name)->argTypes, result);
    for (const CStr text : texts) {
        if (!SetText(ctx, call.AddArgument(), text)) return std::nullopt;
    }
    for (const int32_t number : numbers) SetInt(ctx, call.AddArgument(), number);
    if (!CallBuiltin(call)) return std::nullopt;
    return result.Has(VF_INT) ? result.integer : 0;
}

// With the name format 0; an error it raises is dropped.
bool ComputerName(IntRequest& r) {
    const auto result = RunBuiltin(r.ctx, Keyword::ComputerNameSet, "computernameset", {r.p[1]}, {0});
    r.ctx.ClearError();
    r.answer = LongToString(result.value_or(0));
    return true;
}

// p3 and p4 are the position and the flags.
bool IconReplacement(IntRequest& r) {
    const auto replaced = RunBuiltin(r.ctx, Keyword::IconReplace, "iconreplace", {r.p[1], r.p[2]}, {r.n[3], r.n[4]});
    if (!replaced) return false;
    r.answer = LongToString(*replaced);
    return true;
}

bool IsOpenFile(IntRequest& r) {
    const auto& slots = r.ctx.files->slots;
    const bool open = r.n[1] != 0 && std::ranges::any_of(slots, [&](const OpenFileSlot& slot) {
                          return slot.file && slot.file.get() == IntToPointer<HANDLE>(r.n[1]);
                      });
    r.answer = open ? r.p[1] : "0";
    return true;
}

bool WindowHandle(IntRequest& r) {
    r.answer = LongToString(PointerToInt(WindowByTitle(r.ctx, r.p[1])));
    return true;
}

bool SendText(IntRequest& r) {
    const int32_t answer = SendMessageByText(r.ctx, r.p[1], r.n[2], r.n[3], r.p[4]);
    r.answer = LongToString(answer);
    return !r.ctx.Failed();
}

bool ChildClasses(IntRequest& r) {
    r.answer = ChildClassMarks(r.ctx, r.p[1], {r.p[2], r.p[3], r.p[4]});
    return !r.ctx.Failed();
}

bool ExplorerWindows(IntRequest& r) {
    r.answer = ExplorerWindowIds(r.ctx, r.n[1]);
    return !r.ctx.Failed();
}

bool WaitReady(IntRequest& r) {
    r.answer = LongToString(WaitWindowReady(r.ctx, r.p[1], r.n[2]));
    return !r.ctx.Failed();
}

bool OnTop(IntRequest& r) {
    r.answer = LongToString(WindowOnTop(r.ctx, r.p[1], r.n[2], false));
    return !r.ctx.Failed();
}

bool Desktops(IntRequest& r) {
    if (!g_system.osNtFamily) {
        r.answer.clear();
    } else if (r.p[1].empty()) {
        r.answer = DesktopNames(r.ctx);
    } else {
        r.answer = DesktopWindowIds(r.ctx, r.p[1]).value_or("");
    }
    return !r.ctx.Failed();
}

// Closes the window or ends the program that p1 names. Closing the script's own window ends the script.
bool EndProgram(IntRequest& r, int32_t nameType, int32_t flags) {
    const int32_t result = TerminateApp<char>(r.ctx, r.p[1], nameType, flags);
    if (r.ctx.Failed()) return false;
    r.answer = LongToString(result);
    return true;
}

bool CloseProgram(IntRequest& r) { return EndProgram(r, 0, 0); }
bool KillProgram(IntRequest& r) { return EndProgram(r, 1, 0); }
bool EndProgramAs(IntRequest& r) { return EndProgram(r, r.n[2] + 2, r.n[3]); }

bool Nothing(IntRequest&) { return true; }

constexpr IntRequestRow kRequests[] = {
    {1, TwoBoxes},
    {4, FlagOption<&Options::fileListNeedsFile>},
    {5, FlagOption<&Options::showHiddenFiles>},
    {7, FlagOption<&Options::echoLines>},
    {8, HostExit},
    {12, Termination},
    {13, Thirteen},
    {20, MainWindow},
    {21, WindowHandle},
    {22, SendText},
    {23, Post},
    {24, Parent},
    {25, ChildClasses},
    {26, ReadLanguageAgain},
    {28, BoxFont},
    {29, Delimiter},
    {30, MoveAtRestart},
    {31, ExplorerWindows},
    {32, Peek},
    {33, FlagOption<&Options::itemBoxMultiSelect>},
    {34, ErrorTextRequest},
    {35, Delays},
    {36, WaitReady},
    {37, IconReplacement},
    {38, ErrorLog},
    {39, ShareMode<&Options::readShareMode>},
    {40, ShareMode<&Options::writeShareMode>},
    {41, BoolRangeOption<&Options::fourDigitYears>},
    {42, BufferAddress},
    {43, BoolRangeOption<&Options::waitForIdleKeys>},
    {44, ClassName},
    {45, BoolRangeOption<&Options::consoleKeyMode>},
    {46, RangeOption<&Options::windowRetryCount, 0, INT32_MAX>},
    {47, CloseProgram},
    {48, KillProgram},
    {49, DialogOption},
    {50, SupportPage},
    {51, CreationFlags},
    {52, DisplayFont},
    {53, LineEnds},
    {54, OnTop},
    {56, EndProgramAs},
    {57, ScreenSaverRunning},
    {58, SetTime},
    {59, BroadcastIniChange},
    {60, BroadcastDeviceChange},
    {61, RangeOption<&Options::foregroundMethodOther, 0, 5>},
    {62, OwnForeground},
    {63, NextBox},
    {64, ExitCode},
    {65, ReadBuffer},
    {66, LogOff},
    {67, Restart},
    {68, ShutDown},
    {69, PowerState},
    {70, WindowDelays},
    {71, Dumps},
    {72, SetHandler<&Handlers::cancel>},
    {73, SetHandler<&Handlers::error>},
    {74, InputIdleWait},
    {75, DialogPosition},
    {76, ComputerName},
    {77, InfoQuery},
    {78, DropFunctions},
    {79, UserError},
    {80, WaitForKeysUp},
    {81, Seed},
    {82, Seed},
    {83, Obsolete},
    {84, Desktops},
    {85, RangeOption<&Options::storedValue, 0, 2>},
    {87, ExecuteMode},
    {88, KeysBy},
    {89, VariableText},
    {90, LargestHeapBlock},
    {91, RangeOption<&Options::fileMatchMode, 0, 2>},
    {92, Wow64Redirection},
    {93, CodeSigning},
    {94, IsOpenFile},
    {96, FreeCallbacks},
    {97, FreeStructures},
    {98, StructureFacts},
    {99, Unload},
    {100, MapSize},
    {101, Nothing},
};
static_assert(std::ranges::is_sorted(kRequests, {}, &IntRequestRow::number));

// The host's function "intcontrol" gets the request in decimal and the four texts.
bool PassToHost(Call& call) {
    Context& ctx = call.ctx;
    const auto row = FindHostFunction(ctx, "intcontrol");
    if (!row) {
        SetText(ctx, call.result, "");
        return call.Fail(Error::IntControlBadRequest);
    }
    const std::string request = LongToString(call.Int(1));
    const HostTexts texts = {request.c_str(), call.Str(2).c_str(), call.Str(3).c_str(), call.Str(4).c_str(),
                             call.Str(5).c_str()};
    return CallHost(ctx, *row, texts, call.result);
}

bool IntControl(Call& call) {
    Context& ctx = call.ctx;
    const int32_t number = call.Int(1);
    const auto row = std::ranges::lower_bound(kRequests, number, {}, &IntRequestRow::number);
    if (row == std::end(kRequests) || row->number != number) return PassToHost(call);
    IntRequest request{ctx, number};
    request.result = &call.result;
    for (int i = 1; i <= 4; ++i) {
        request.p[i] = call.Str(i + 1);
        request.n[i] = StringToLong(Truncate(request.p[i], kNumberDigits));
    }
    if (!row->handler(request)) return false;
    return request.answered || call.Return(request.answer);
}

}  // namespace

extern const BuiltinTable kIntControlBuiltins = {
    {Keyword::IntControl, IntControl},
};

}  // namespace tav
