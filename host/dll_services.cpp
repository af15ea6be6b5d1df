// DLLServices: how a host or an extender reaches a context. A request never raises a script error: the pending error
// is put back afterwards, and an error inside a request only makes its result 0. One row for each request.
#include <zlib.h>

#include "builtins/data/binary_buffer.h"
#include "builtins/files/open_files.h"
#include "builtins/system/menu_commands.h"
#include "builtins/system/run_as_user.h"
#include "builtins/system/run_data_file.h"
#include "builtins/system/window_control.h"
#include "builtins/system/window_placement.h"
#include "engine/array_block.h"
#include "engine/boxes.h"
#include "engine/conversions.h"
#include "engine/encoded_script.h"
#include "engine/hash_map.h"
#include "engine/keywords.h"
#include "engine/script_call.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "host/error_box.h"
#include "host/internal_info.h"

namespace tav {
namespace {

constexpr size_t kLongestSupportPage = 255;
constexpr size_t kLongestHostText = 2049;
constexpr char kServicesCaption[] = "DllServices Error";
constexpr char kArrayRefused[] = "Cannot reassign an array type";
constexpr char kVariantRefused[] = "Cannot reassign a variant type";
constexpr char kUnset[] = "---";
constexpr char kComplex[] = "<complex data type>";
constexpr char kTooLarge[] = "<Value too large>";
constexpr char kEncodedMark = 3;

struct Request {
    Context& ctx;
    const void* s1;
    const void* s2;
    int32_t n;
    intptr_t data;
    Error& pending;  // put back when the request is done

    CStr Text1() const { return static_cast<const char*>(s1); }
    CStr Text2() const { return static_cast<const char*>(s2); }
    CStr DataText() const { return IntToPointer<const char*>(data); }
    char* Buffer1() const { return static_cast<char*>(const_cast<void*>(s1)); }
    char* Buffer2() const { return static_cast<char*>(const_cast<void*>(s2)); }
    char* DataBuffer() const { return IntToPointer<char*>(data); }
};

using ServiceHandler = int32_t (*)(const Request& r);

struct ServiceRow {
    int32_t code;
    ServiceHandler handler;
};

// A flag that n sets only when it is 0 or 1; answers the old value.
int32_t ZeroOrOne(bool& flag, int32_t n) {
    const bool old = flag;
    if (n == 0 || n == 1) flag = n;
    return old;
}

int32_t SetTitle(const Request& r) {
    r.ctx.host.title = Truncate(r.Text1(), 2 * kLineSize - 1);
    r.ctx.host.secondText = Truncate(r.Text2(), kLongestHostText);
    return 1;
}

// The buffer of a handle, without an error: the answers say what went wrong.
BinarySlot* BufferOf(Context& ctx, int32_t handle) {
    const int64_t index = int64_t{handle} - kBinaryHandleBase;
    if (index < 0 || index >= kBinarySlots) return nullptr;
    BinarySlot& slot = ctx.binary->slots[index];
    return slot.InUse() ? &slot : nullptr;
}

// The handle that the variable holds, 0 when it holds none.
int32_t GetBufferVariable(Context& ctx, CStr name) {
    const VarEntry* variable = name.empty() ? nullptr : FindVariable(ctx, name);
    return variable && IsBinaryHandleValue(*variable) ? variable->integer : 0;
}

// Fills the start of the buffer: 1 when everything fitted, 0 when it was cut, -1 when refused.
int32_t CopyIntoBuffer(Context& ctx, const void* bytes, int32_t count, int32_t handle) {
    BinarySlot* buffer = BufferOf(ctx, handle);
    if (!buffer || !buffer->data || count < 0) return -1;
    if (!bytes || count == 0) {
        buffer->endOfData = 0;
        return -1;
    }
    const int32_t copied = std::min(count, buffer->size);
    memcpy(buffer->data, bytes, copied);
    buffer->endOfData = copied;
    return copied == count;
}

int32_t SetVariable(const Request& r) {
    if (const int32_t handle = GetBufferVariable(r.ctx, r.Text1())) {
        return CopyIntoBuffer(r.ctx, r.s2, static_cast<int32_t>(r.data), handle);
    }
    return SetVar(r.ctx, r.Text1(), r.Text2());
}

int32_t GetVariable(const Request& r) {
    const auto text = GetVarText(r.ctx, r.Text1());
    if (!text) return r.ctx.Fail(Error::UninitializedVariable);
    if (r.s2 && r.n > 0) xstrncpy(r.Buffer2(), *text, r.n);
    return 1;
}

int32_t SetOptions(const Request& r) { return std::exchange(r.ctx.host.options, r.n); }

int32_t LastError(const Request& r) {
    return r.ctx.run.lastRunError == Error::Exit ? Number(Error::Exit) : r.ctx.error.lastError;
}

int32_t LastOutcome(const Request& r) { return static_cast<int32_t>(r.ctx.run.lastOutcome); }

// Counted from the start of the script's text, also inside a function body, as the error event counts it.
int32_t ErrorOffset(const Request& r) {
    const auto [script, offset] = r.ctx.Location();
    return script ? static_cast<int32_t>(script->bodyStart() + offset) : r.ctx.run.lastOffset;
}

int32_t Stop(const Request& r) {
    RunState& run = r.ctx.run;
    run.abortFlag = run.reportAbort = true;
    run.abortBox = r.n != 0;
    return 1;
}

int32_t TakeOverDialogs(const Request& r) { return std::exchange(r.ctx.host.servesDialogs, r.n != 0); }

int32_t DecodeScript(const Request& r) {
    return r.s1 && r.data >= 0 && DecodeEncodedScript(r.ctx, {r.Buffer1(), static_cast<size_t>(r.data)});
}

int32_t SetParameters(const Request& r) {
    if (r.s1) return ParseData<char>(r.ctx, r.Text1());
    return r.s2 ? ParseData<wchar_t>(r.ctx, static_cast<const wchar_t*>(r.s2)) : 0;
}

int32_t SetError(const Request& r) {
    r.pending = static_cast<Error>(r.n);
    return 1;
}

int32_t TerminationOptions(const Request& r) { return r.ctx.options.termination; }

// Kept in the settings of the host, under its own name.
int32_t SaveWindowPosition(const Request& r) {
    const auto position = WindowPosition<char>(r.ctx, {}, IntToPointer<HWND>(r.n));
    if (!position) return 0;
    const std::string& host = r.ctx.host.appName;
    WriteSettingsRegString("MAIN", r.Text1(), position->c_str(), host.empty() ? CStr(kSettingsFileName) : CStr(host));
    return 1;
}

int32_t RestoreWindowPosition(const Request& r) {
    HWND window = IntToPointer<HWND>(r.n);
    if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_SHOWNORMAL);
    std::array<int32_t, 4> corners{};
    for (int field = 0; field < 4; ++field) {
        corners[field] = StringToLong(ExtractItem(r.Text1(), ',', field + 1));
    }
    return PlaceWindow<char>(r.ctx, corners[0], corners[1], corners[2], corners[3], {}, window);
}

int32_t ActivateByTitle(const Request& r) { return ActivateWindow(r.ctx, r.Text1()); }

int32_t ShowHiddenFiles(const Request& r) { return ZeroOrOne(r.ctx.options.showHiddenFiles, r.n); }

// The encoded text form 3: a mark, then every byte with its halves exchanged. Decoding undoes it.
int32_t EncodeScript(const Request& r) {
    char* text = r.Buffer1();
    if (!text || !*text) return 0;
    if (*text != ' ') UiMessageBox(r.ctx, r.ctx.host.window, CStr("Err: 9945"), CStr("IntErr"), MB_SETFOREGROUND);
    *text = kEncodedMark;
    for (char* at = text + 1; *at; ++at) {
        const auto byte = static_cast<uint8_t>(*at);
        *at = static_cast<char>(byte << 4 | byte >> 4);
    }
    return 1;
}

int32_t FileListDelimiter(const Request& r) { return static_cast<uint8_t>(r.ctx.options.fileListDelimiter); }

int32_t ErrorLog(const Request& r) {
    Options& options = r.ctx.options;
    if (!r.Text1().empty()) options.errorLogFile = Truncate(r.Text1(), MAX_PATH);
    return ZeroOrOne(options.errorLogMode, r.n);
}

int32_t EnableBuiltins(const Request& r) {
    if (r.Text1().empty() || r.Text2().empty()) return 0;
    return EnableKeywords(r.Text1(), r.Text2()[0], r.n != 0);
}

int32_t LastBox(const Request& r) {
    const auto copy = [&](char* buffer, const std::string& text) {
        return !text.empty() && xstrncpy(buffer, text, std::max(r.n, 0)) > 0;
    };
    const bool text = copy(r.Buffer1(), r.ctx.errorBox->lastText);
    return copy(r.Buffer2(), r.ctx.errorBox->lastCaption) || text;
}

int32_t VariableRows(const Request& r) {
    const VarFrame& frame = *r.ctx.frames.current;
    if (r.n == 1) return frame.rowsInUse;
    if (r.n != 2) return 0;
    const uint16_t row = LOWORD(r.data);
    return row < frame.capacity ? PointerToInt(&frame.rows[row]) : 0;
}

int32_t SupportPage(const Request& r) {
    Options& options = r.ctx.options;
    if (!r.Text1().empty()) options.supportPageAddress = Truncate(r.Text1(), kLongestSupportPage);
    return ZeroOrOne(options.supportPage, r.n);
}

int32_t FillBuffer(const Request& r) {
    return CopyIntoBuffer(r.ctx, r.s1, PointerToInt(r.s2), static_cast<int32_t>(r.data));
}

int32_t Nothing(const Request&) { return 1; }

int32_t UserToken(const Request& r) {
    const HANDLE old = r.ctx.host.runAsToken;
    SetRunAsUser(r.ctx, IntToPointer<HANDLE>(r.data), static_cast<uint32_t>(r.n));
    return PointerToInt(old);
}

// A host writes the levels of the path with backslashes between them; 0 is no item.
int32_t FindMenuItem(const Request& r) {
    const int32_t id = FindMenuItemId(r.ctx, r.Text1(), IntToPointer<HMENU>(static_cast<int32_t>(r.data)),
                                      MenuPathBackslash::SeparatesLevels);
    return id == -1 ? 0 : id;
}

// `data` is the text of the program's parameters. A host may also pass a small number there, as a mere flag: the
// lowest 64 KB of the address space are never mapped, so no text lies there. Either way a `data` that is not 0
// makes a name without extension a program.
int32_t RunDataFileRequest(const Request& r) {
    constexpr intptr_t kLowestText = 0x10000;
    std::string command(r.Text1());
    if (!command.empty() && static_cast<uintptr_t>(r.data) >= kLowestText) {
        if (const CStr parameters = r.DataText(); !parameters.empty()) (command += ' ') += parameters;
    }
    return RunDataFile(r.ctx, r.n, command.c_str(), r.data != 0, false);
}

int32_t Uncompress(const Request&);

int32_t AbortFlag(const Request& r) { return r.ctx.run.abortFlag; }

int32_t IncludeOptions(const Request& r) {
    int32_t& includes = r.ctx.options.includes;
    const int32_t old = includes;
    if (r.n <= 3) includes = r.n;
    return old;
}

int32_t ScriptFileName(const Request& r) {
    r.ctx.run.fileName = Truncate(r.Text1(), MAX_PATH);
    return 1;
}

int32_t HeapAddress(const Request& r) { return r.data ? PointerToInt(r.ctx.heap.base() + r.data) : 0; }

int32_t HeapCopy(const Request& r) {
    Value copy{};
    return SetText(r.ctx, copy, r.Text1()) ? static_cast<int32_t>(copy.text) : 0;
}

// The buffer named by the variable s1, else by the handle in s2.
BinarySlot* NamedBuffer(const Request& r) {
    const int32_t handle = GetBufferVariable(r.ctx, r.Text1());
    return BufferOf(r.ctx, handle ? handle : PointerToInt(r.s2));
}

int32_t BufferInfo(const Request& r) {
    const BinarySlot* buffer = NamedBuffer(r);
    if (!buffer) return 0;
    switch (r.n) {
        case 1: return PointerToInt(buffer->block);
        case 2: return buffer->size;
        case 3: return buffer->endOfData;
        default: return 0;
    }
}

int32_t BufferPoke(const Request& r) {
    BinarySlot* buffer = NamedBuffer(r);
    if (!buffer) return 0;
    if (r.n != -1) {
        const int32_t handle = kBinaryHandleBase + static_cast<int32_t>(buffer - r.ctx.binary->slots.data());
        BinaryPeekPokeIncr(r.ctx, handle, true, static_cast<int32_t>(r.data), r.n, false, 1);
        return buffer->endOfData;
    }
    if (r.data < 0) return r.ctx.Fail(Error::BinaryBadOffset);
    if (r.data > buffer->size) return r.ctx.Fail(Error::BinaryEodBeyondEnd);
    return buffer->endOfData = static_cast<int32_t>(r.data);
}

int32_t AppendInfo(const Request& r) {
    AppendErrorInfo(r.ctx, r.Text1());
    return 1;
}

int32_t HostWindow(const Request& r) { return PointerToInt(r.ctx.host.window); }

int32_t TerminationText(const Request& r) {
    const std::string& text = r.ctx.options.terminationText;
    if (text.empty() || !r.s1 || r.n <= 0) return 0;
    xstrncpy(r.Buffer1(), text, r.n);
    return 1;
}

// The element or the map entry that the text names, with the variable's block.
Value* FindElement(const Request& r, CStr subscripts) {
    const VarEntry* variable = FindVariable(r.ctx, r.Text1());
    if (!variable || !variable->Has(VF_ARRAY) || !variable->block) return nullptr;
    const ArrayBlock& block = *variable->block;
    if (block.dimensionCount == 0 || (!block.IsMap() && !block.cells)) return nullptr;
    Value* element = LookupArrayElement(block, subscripts);
    return element && !ProbeRead(element, sizeof *element) ? element : nullptr;
}

// A value as the host reads it.
std::string Rendered(Context& ctx, const Value& value) {
    if (!value.Has(kValueForms)) return kUnset;
    if (value.Has(VF_VARIANT)) {
        ScopedCell copy(ctx);
        if (!CopyValue(ctx, value, copy) || !ComVariantToType(ctx, VF_STRING, copy) || !copy.Has(VF_STRING)) {
            ctx.ClearError();
            return kComplex;
        }
        return std::string(TextOf(ctx, copy));
    }
    if (value.Has(VF_STRING)) return std::string(TextOf(ctx, value));
    if (value.Has(VF_WIDE)) return Narrow(TextOf<wchar_t>(ctx, value), ctx.options.codePage);
    if (value.Has(VF_INT)) return LongToString(value.integer);
    if (value.Has(VF_FLOAT)) return FloatToString(ctx, value.real).value_or("");
    return "Error - unknown type";
}

int32_t GetElement(const Request& r) {
    const Value* element = FindElement(r, r.Text2());
    if (!element) return 0;
    const std::string text = Rendered(r.ctx, *element);
    if (r.data && r.n > 0) xstrncpy(r.DataBuffer(), text, r.n);
    return static_cast<int32_t>(text.size() + 1);
}

// Refuses a value that cannot be replaced by a text, with the box that says so.
bool Replaceable(const Request& r, const Value& value, bool arrays = true) {
    const char* refusal = value.Has(VF_ARRAY) && arrays ? kArrayRefused
                          : value.Has(VF_VARIANT)       ? kVariantRefused
                                                        : nullptr;
    if (!refusal) return true;
    UiMessageBox(r.ctx, r.ctx.host.window, CStr(refusal), CStr(kServicesCaption), MB_SETFOREGROUND);
    return false;
}

int32_t SetElement(const Request& r) {
    Value* element = FindElement(r, r.Text2());
    if (!element || !Replaceable(r, *element)) return 0;
    const CStr text = r.DataText();
    if (!SetText(r.ctx, *element, text)) SetInt(r.ctx, *element, 0);
    return static_cast<int32_t>(text.size() + 1);
}

int32_t VariantInfo(const Request& r) {
    enum : int32_t { kDone = 1, kNotFound, kNotVariant, kNoBuffer, kNotConvertible, kBadRequest };
    if (r.Text1().empty()) return kDone;
    const VarEntry* variable = FindVariable(r.ctx, r.Text1());
    if (!variable) return kNotFound;
    if (!variable->Has(VF_VARIANT)) return kNotVariant;
    if (!r.s2 || r.data <= 0) return kNoBuffer;
    const size_t size = static_cast<size_t>(r.data);
    if (r.n == 1) {
        const std::string text = Rendered(r.ctx, *variable);
        if (text == kComplex) return kNotConvertible;
        xstrncpy(r.Buffer2(), text, size);
        return kDone;
    }
    if (r.n != 2) return kBadRequest;
    xstrncpy(r.Buffer2(), ComVariantTypeName(variable->variant.vt), size);
    return kDone;
}

// A block of the host's own, which it frees.
int32_t StackListing(const Request& r) {
    ScopedCell listing(r.ctx);
    BuildStackListing(r.ctx, listing, true, true);
    const CStr text = TextOf(r.ctx, listing);
    GlobalBlock block(GlobalAlloc(GHND, text.size() + 1));
    const GlobalLocked<char> bytes(block.get());
    if (!bytes) return 0;
    memcpy(bytes.get(), text.c_str(), text.size());
    return PointerToInt(block.release());
}

int32_t OwnerWord(const Request& r) {
    intptr_t& owner = r.ctx.host.ownerWord;
    if (r.n != 0) {
        if (owner != 0 && owner != r.data) return 0;
        owner = r.data;
        return 1;
    }
    if (owner != r.data) return 0;
    owner = 0;
    return 1;
}

int32_t IsOpenFile(const Request& r) {
    const bool open = r.n != 0 && std::ranges::any_of(r.ctx.files->slots, [&](const OpenFileSlot& slot) {
                          return slot.file && slot.file.get() == IntToPointer<HANDLE>(r.n);
                      });
    return open ? r.n : 0;
}

int32_t DialogState(const Request& r) { return static_cast<int32_t>(r.ctx.run.dialogCallState); }

CHashMap* MapOf(const Request& r) {
    const VarEntry* variable = FindVariable(r.ctx, r.Text1());
    if (!variable || !variable->Has(VF_ARRAY) || !variable->block || !variable->block->IsMap()) return nullptr;
    return variable->block->map;
}

// Writes the key and the value, each terminated; a part that does not fit says so in its place.
int32_t NextMapEntry(const Request& r) {
    CHashMap* map = MapOf(r);
    auto* position = static_cast<int32_t*>(const_cast<void*>(r.s2));
    if (!map || !position) return 0;
    CHashMap::Cursor cursor = map->CursorAt(*position);
    const CHashMap::Entry* entry = map->NextEntry(cursor);
    *position = entry ? cursor.position : CHashMap::kEnd;
    char* buffer = r.DataBuffer();
    const size_t size = r.n > 0 ? static_cast<size_t>(r.n) : 0;
    if (buffer && size > 0) *buffer = 0;
    if (!entry) return 0;
    const std::string value = Rendered(r.ctx, entry->value);
    if (buffer && size > 0) {
        std::string written;
        for (const std::string_view part : {std::string_view(entry->key), std::string_view(value)}) {
            const std::string_view shown = written.size() + part.size() < size ? part : kTooLarge;
            (written += shown) += '\0';
        }
        if (written.size() <= size) {
            memcpy(buffer, written.data(), written.size());
        } else {
            memset(buffer, 0, size);
        }
    }
    return static_cast<int32_t>(entry->key.size() + value.size() + 2);
}

int32_t SetMapEntry(const Request& r) {
    CHashMap* map = MapOf(r);
    if (!map) return 0;
    Value* value = map->FindOrAdd(r.Text2());
    if (!value || !Replaceable(r, *value, false)) return 0;
    const CStr text = r.DataText();
    if (!SetText(r.ctx, *value, text)) return 0;
    return static_cast<int32_t>(text.size() + r.Text2().size() + 2);
}

int32_t RemoveMapEntry(const Request& r) {
    CHashMap* map = MapOf(r);
    return map && map->RemoveKey(r.Text2());
}

int32_t NewConsole(const Request& r) { return std::exchange(r.ctx.options.newConsoleOption, r.n != 0); }

int32_t ChangeOptions(const Request& r) {
    uint32_t& options = r.ctx.host.options;
    return std::exchange(options, r.data ? options | r.n : options & ~r.n);
}

int32_t Uncompress(const Request& r) {
    return UncompressBuffer(static_cast<uint8_t*>(const_cast<void*>(r.s1)), r.n, static_cast<int32_t>(r.data));
}

// Codes that are not listed answer 0.
constexpr ServiceRow kServices[] = {
    {kServiceSetTitle, SetTitle},
    {kServiceSetVariable, SetVariable},
    {kServiceGetVariable, GetVariable},
    {kServiceSetOptions, SetOptions},
    {kServiceLastError, LastError},
    {kServiceLastOutcome, LastOutcome},
    {kServiceErrorOffset, ErrorOffset},
    {kServiceStop, Stop},
    {kServiceTakeOverDialogs, TakeOverDialogs},
    {kServiceDecodeScript, DecodeScript},
    {kServiceSetParameters, SetParameters},
    {kServiceSetError, SetError},
    {kServiceTerminationOptions, TerminationOptions},
    {kServiceFindMenuItem, FindMenuItem},
    {kServiceRunDataFile, RunDataFileRequest},
    {kServiceSaveWindowPosition, SaveWindowPosition},
    {kServiceRestoreWindowPosition, RestoreWindowPosition},
    {kServiceActivateWindow, ActivateByTitle},
    {kServiceShowHiddenFiles, ShowHiddenFiles},
    {kServiceEncodeScript, EncodeScript},
    {kServiceFileListDelimiter, FileListDelimiter},
    {kServiceErrorLog, ErrorLog},
    {kServiceEnableBuiltins, EnableBuiltins},
    {kServiceLastBox, LastBox},
    {kServiceFillBuffer, FillBuffer},
    {kServiceVariableRows, VariableRows},
    {kServiceSupportPage, SupportPage},
    {kServiceNothing, Nothing},
    {kServiceUserToken, UserToken},
    {kServiceUncompress, Uncompress},
    {kServiceAbortFlag, AbortFlag},
    {kServiceIncludeOptions, IncludeOptions},
    {kServiceScriptFileName, ScriptFileName},
    {kServiceHeapAddress, HeapAddress},
    {kServiceHeapCopy, HeapCopy},
    {kServiceBufferInfo, BufferInfo},
    {kServiceBufferPoke, BufferPoke},
    {kServiceGetElement, GetElement},
    {kServiceSetElement, SetElement},
    {kServiceAppendErrorInfo, AppendInfo},
    {kServiceHostWindow, HostWindow},
    {kServiceTerminationText, TerminationText},
    {kServiceVariantInfo, VariantInfo},
    {kServiceOwnerWord, OwnerWord},
    {kServiceStackListing, StackListing},
    {kServiceIsOpenFile, IsOpenFile},
    {kServiceDialogState, DialogState},
    {kServiceNextMapEntry, NextMapEntry},
    {kServiceSetMapEntry, SetMapEntry},
    {kServiceRemoveMapEntry, RemoveMapEntry},
    {kServiceNewConsole, NewConsole},
    {kServiceChangeOptions, ChangeOptions},
};
static_assert(std::ranges::is_sorted(kServices, {}, &ServiceRow::code));

}  // namespace

int32_t __cdecl DLLServices(HGLOBAL state, int32_t request, const void* s1, const void* s2, int32_t n, intptr_t data) {
    return Guarded(0, [&] {
        const LockedContext ctx(state);
        if (!ctx || !ctx->frames.all[0].live) return 0;
        const int32_t code = LOWORD(request);
        const auto row = std::ranges::lower_bound(kServices, code, {}, &ServiceRow::code);
        if (row == std::end(kServices) || row->code != code) return 0;
        Error pending = std::exchange(ctx->error.number, Error::None);
        ScopeExit putBack([&] { ctx->error.number = pending; });
        const int32_t result = row->handler({*ctx, s1, s2, n, data, pending});
        return ctx->Failed() ? 0 : result;
    });
}

int32_t __stdcall UncompressBuffer(uint8_t* buffer, int32_t length, int32_t capacity) {
    return Guarded(-1, [&] {
        if (!buffer || !*buffer || length <= 0 || capacity <= 0) return -1;
        GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, capacity));
        const GlobalLocked<Bytef> inflated(block.get());
        if (!inflated) return -1;
        uLongf size = static_cast<uLongf>(capacity);
        if (uncompress(inflated.get(), &size, buffer, static_cast<uLong>(length)) != Z_OK) return -1;
        memcpy(buffer, inflated.get(), size);
        buffer[size] = 0;
        return static_cast<int32_t>(size);
    });
}

}  // namespace tav
