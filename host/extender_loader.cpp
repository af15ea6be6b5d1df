// AddExtender and the ways out of an extender: IntControl 99 and the end of the context.
#include "base/paths.h"
#include "engine/builtin.h"
#include "engine/tokenizer.h"
#include "host/extender_call.h"
#include "host/internal_info.h"

namespace tav {
namespace {

constexpr UINT kLoadErrorStyle = MB_SETFOREGROUND | MB_ICONEXCLAMATION;
constexpr int32_t kQueryBufferSize = 2049;
constexpr int32_t kInitTextSize = 256;
constexpr int32_t kWideLevelOffset = 100000;
constexpr int32_t kOldestThirdVersion = 20033;
constexpr UINT kLatticeNameResource = 1000;

template <class Function>
Function* Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Shows why LoadLibrary failed and answers the error; a file that is simply not there gets no box.
bool ReportLoadFailure(Context& ctx, CStr file, DWORD windowsError) {
    Msg text;
    switch (windowsError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_DLL_NOT_FOUND:
            // The extender is there, so something that it needs is not.
            if (FileExists(Widen(file, ctx.options.codePage)) == Presence::Absent) {
                return ctx.Fail(Error::ExtenderNotFound);
            }
            text = Msg::ExtenderDependencyMissing;
            break;
        case ERROR_GEN_FAILURE: text = Msg::ExtenderDeviceFailure; break;
        case ERROR_PROC_NOT_FOUND: text = Msg::ExtenderProcedureMissing; break;
        case ERROR_BAD_EXE_FORMAT: text = Msg::ExtenderBadFormat; break;
        case ERROR_DLL_INIT_FAILED: text = Msg::ExtenderInitFailed; break;
        default: text = Msg::WindowsErrorCode;
    }
    std::string shown = LoadMyString(text);
    if (text == Msg::WindowsErrorCode) shown = Format("%s %ld", shown.c_str(), static_cast<long>(windowsError));
    MessageBoxOrLog(ctx, ctx.host.window, shown, LoadMyString(Msg::ExtenderLoadError), kLoadErrorStyle);
    return ctx.Fail(Error::ExtenderLoadFailed);
}

struct Negotiated {
    int32_t version = 0;
    int32_t level = kLevelStrings;
};

Negotiated Negotiate(HMODULE module) {
    int32_t offered[] = {1, 2, 3, 4, 5};
    if (auto* wide = Entry<ExtenderQuery>(module, "_TAVExtenderQueryW@12")) {
        std::vector<wchar_t> text(kQueryBufferSize);
        const int32_t version = wide(kQueryVersion, text.data(), kQueryBufferSize);
        return {version, wide(kQueryLevel, offered, std::size(offered)) + kWideLevelOffset};
    }
    if (auto* narrow = Entry<ExtenderQuery>(module, "_TAVExtenderQuery@12")) {
        std::vector<char> text(kQueryBufferSize);
        const int32_t version = narrow(kQueryVersion, text.data(), kQueryBufferSize);
        return {version, narrow(kQueryLevel, offered, std::size(offered))};
    }
    return {};
}

// The leading number of the file's version text, 0 when it has none.
int32_t FileVersionNumber(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return 0;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return 0;
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        return 0;
    }
    const std::string key =
        Format("\\StringFileInfo\\%04x%04x\\FileVersion", translation->language, translation->codePage);
    char* text = nullptr;
    if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return 0;
    return StringToLong(CStr(text));
}

// Extenders of the oldest kinds, which could not work with this interpreter.
bool IsOutdated(HMODULE module, int32_t level) {
    const std::string path = ModuleFileName<char>(module);
    if (level == kLevelStrings) {
        char text[64] = "";
        LoadStringA(module, kLatticeNameResource, text, sizeof text);
        if (EqualsNoCase(CStr(text), "TAV Lattice Extender")) return true;
    }
    const std::string_view base = SplitPath<char>(path).name;
    if (EqualsNoCase(base, "tavext1") || EqualsNoCase(base, "tavext2")) return true;
    return EqualsNoCase(base, "tavext3") && FileVersionNumber(path) < kOldestThirdVersion;
}

// Selector -1. False, after the extender's own box, when it refuses to run.
bool Initialize(Context& ctx, ExtenderSlot& slot, FARPROC entry) {
    ServiceBlock services(ctx, nullptr);
    auto* call = reinterpret_cast<ExtenderEntry*>(reinterpret_cast<void*>(entry));
    std::string text;
    int32_t answer;
    if (slot.level == kLevelWide) {
        wchar_t wide[kInitTextSize] = L"";
        answer = call(ctx.host.window, ctx.host.module, kInterfaceMagic, kSelectInitialize, nullptr, &services,
                      &slot.word, reinterpret_cast<ExtenderValue*>(wide), kInitTextSize, nullptr);
        wide[kInitTextSize - 1] = 0;
        text = Narrow(CWStr(wide), ctx.options.codePage);
    } else {
        char narrow[kInitTextSize] = "";
        answer = call(ctx.host.window, ctx.host.module, kInterfaceMagic, kSelectInitialize, nullptr, &services,
                      &slot.word, reinterpret_cast<ExtenderValue*>(narrow), kInitTextSize, nullptr);
        narrow[kInitTextSize - 1] = 0;
        text = narrow;
    }
    if (answer >= 0) return true;
    if (!text.empty()) {
        MessageBoxOrLog(ctx, GetFocus(), text, LoadMyString(Msg::ExtenderLoadError), kLoadErrorStyle);
    }
    return false;
}

// One description, as a row of the table without its slot; nothing when the list has ended.
std::optional<KeywordRow> Describe(Context& ctx, ExtenderSlot& slot, FARPROC entry, int32_t index, int32_t& answer) {
    KeywordRow row{};
    if (slot.level == kLevelStrings) {
        StringsLevelRow given{};
        uint32_t words[2] = {1003, 1003};
        auto* call = reinterpret_cast<StringsEntry*>(reinterpret_cast<void*>(entry));
        answer = call(ctx.host.window, ctx.host.module, kInterfaceMagic, kStringsDescribe, nullptr, nullptr, &slot.word,
                      reinterpret_cast<const char*>(&given), IntToPointer<const char*>(index),
                      reinterpret_cast<const char*>(&words[0]), reinterpret_cast<const char*>(&words[1]), "");
        row = {static_cast<uint32_t>(given.code),
               static_cast<uint32_t>(given.kind),
               0x11111,
               given.required,
               given.optional,
               given.ignored,
               given.nameLength};
        memcpy(row.name, given.name, sizeof row.name);
    } else if (slot.level == kLevelWide) {
        WideLevelRow given{};
        ServiceBlock services(ctx, nullptr);
        auto* call = reinterpret_cast<ExtenderEntry*>(reinterpret_cast<void*>(entry));
        answer = call(ctx.host.window, ctx.host.module, kInterfaceMagic, kSelectDescribe, nullptr, &services,
                      &slot.word, reinterpret_cast<ExtenderValue*>(&given), index, nullptr);
        row = {given.code, given.kind, given.argTypes, given.required, given.optional, given.reserved};
        const std::wstring_view wide(given.name, std::min<size_t>(given.nameLength, std::size(given.name) - 1));
        const std::string name(Truncate(Narrow(wide, ctx.options.codePage), VARNAMESIZE));
        memcpy(row.name, name.data(), name.size());
        row.nameLength = static_cast<uint16_t>(name.size());
    } else {
        ServiceBlock services(ctx, nullptr);
        auto* call = reinterpret_cast<ExtenderEntry*>(reinterpret_cast<void*>(entry));
        answer = call(ctx.host.window, ctx.host.module, kInterfaceMagic, kSelectDescribe, nullptr, &services,
                      &slot.word, reinterpret_cast<ExtenderValue*>(&row), index, nullptr);
    }
    if (answer != 1) return std::nullopt;
    return row;
}

bool AddExtender(Call& call) {
    Context& ctx = call.ctx;
    ExtenderState& state = *ctx.extenders;
    const CStr file = call.Str(1);
    if (state.count >= kMaxExtenders) return call.Fail(Error::TooManyExtenders);
    if (ctx.extenderFunctions.size() >= kMaxExtenderFunctions) return call.Fail(Error::ExtenderTableFull);

    Library module;
    {
        const QuietSystemErrors quiet(SEM_NOOPENFILEERRORBOX);
        module = Library(LoadLibraryA(file.c_str()));
    }
    if (!module) return ReportLoadFailure(ctx, file, GetLastError());
    TraceExtenderLoaded(ctx, ModuleFileName<char>(module.get()));

    const Negotiated negotiated = Negotiate(module.get());
    if (negotiated.version < call.Int(2)) return call.Fail(Error::ExtenderVersionTooLow);
    if (IsOutdated(module.get(), negotiated.level)) return call.Fail(Error::ExtenderOutdated);
    const char* entryName = EntryName(negotiated.level);
    if (!entryName) return call.Fail(Error::ExtenderLevelUnsupported);
    const FARPROC entry = GetProcAddress(module.get(), entryName);
    if (!entry) return call.Fail(Error::NotAnExtender);

    // A module that is loaded already keeps its slot; the reference just taken goes again.
    const auto same = std::ranges::find(state.slots, module.get(), &ExtenderSlot::module);
    if (same != state.slots.end()) return call.Return(1);
    const auto free = std::ranges::find(state.slots, nullptr, &ExtenderSlot::module);
    if (free == state.slots.end()) return call.Fail(Error::TooManyExtenders);
    ExtenderSlot& slot = *free;
    slot = {.level = negotiated.level};
    if (slot.level != kLevelStrings && !Initialize(ctx, slot, entry)) {
        slot = {};
        return call.Fail(Error::ExtenderRefusedToLoad);
    }
    slot.module = module.release();
    ++state.count;

    const int32_t base = static_cast<int32_t>(free - state.slots.begin() + 1) * kSlotCodeStep;
    int32_t answer = 0;
    for (int32_t index = 0; ctx.extenderFunctions.size() < kMaxExtenderFunctions; ++index) {
        auto row = Describe(ctx, slot, entry, index, answer);
        if (!row) break;
        row->code = base + row->code % kSlotCodeStep;
        ctx.extenderFunctions.push_back(*row);
    }
    ForgetResolvedNames();
    if (answer == -1) return call.Fail(Error::ExtenderRefusedToLoad);
    if (answer == 1) return call.Fail(Error::ExtenderTableFull);
    return call.Return(1);
}

void FreeSlot(ExtenderState& state, ExtenderSlot& slot) {
    FreeLibrary(slot.module);
    slot = {};
    --state.count;
}

}  // namespace

bool SendUnload(Context& ctx, ExtenderSlot& slot) {
    const FARPROC entry = GetProcAddress(slot.module, EntryName(slot.level));
    if (!entry) {
        MessageBoxOrLog(ctx, GetFocus(), LoadMyString(Msg::ExtenderUnloadEntryMissing),
                        LoadMyString(Msg::InternalError), MB_SETFOREGROUND);
        return false;
    }
    HWND owner = IsWindow(ctx.host.window) ? ctx.host.window : GetFocus();
    if (slot.level == kLevelStrings) {
        auto* call = reinterpret_cast<StringsEntry*>(reinterpret_cast<void*>(entry));
        call(owner, ctx.host.module, kInterfaceMagic, kStringsUnload, nullptr, nullptr, &slot.word, "", "", "", "", "");
    } else {
        ServiceBlock services(ctx, nullptr);
        auto* call = reinterpret_cast<ExtenderEntry*>(reinterpret_cast<void*>(entry));
        call(owner, ctx.host.module, kInterfaceMagic, kSelectUnload, nullptr, &services, &slot.word, nullptr, 0,
             nullptr);
    }
    return true;
}

bool UnloadExtender(Context& ctx, CStr file) {
    ExtenderState& state = *ctx.extenders;
    const std::string_view wanted = FileNameOf(file);
    const auto found = std::ranges::find_if(state.slots, [&](const ExtenderSlot& slot) {
        return slot.module && EqualsNoCase(FileNameOf(ModuleFileName<char>(slot.module)), wanted);
    });
    // An extender whose function is running, here through a pumped message, stays.
    if (found == state.slots.end() || found->activeCalls > 0 || !SendUnload(ctx, *found)) return false;
    FreeSlot(state, *found);

    const uint32_t first = static_cast<uint32_t>(found - state.slots.begin() + 1) * kSlotCodeStep;
    std::erase_if(ctx.extenderFunctions,
                  [&](const KeywordRow& row) { return row.code >= first && row.code < first + kSlotCodeStep; });
    ForgetResolvedNames();
    return true;
}

std::vector<std::string> LoadedExtenderPaths(Context& ctx) {
    std::vector<std::string> paths;
    if (!ctx.extenders.get()) return paths;
    for (const ExtenderSlot& slot : ctx.extenders->slots) {
        if (slot.module) paths.push_back(ModuleFileName<char>(slot.module));
    }
    return paths;
}

void ExtenderState::SendUnloads() {
    if (std::exchange(unloadsSent, true)) return;
    for (ExtenderSlot& slot : slots) {
        if (count == 0) break;
        if (slot.module && !SendUnload(ctx, slot)) break;
    }
}

ExtenderState::~ExtenderState() {
    SendUnloads();
    for (ExtenderSlot& slot : slots) {
        if (slot.module) FreeSlot(*this, slot);
    }
    ctx.extenderFunctions.clear();
}

extern const BuiltinTable kExtenderBuiltins = {
    {Keyword::AddExtender, AddExtender},
};

}  // namespace tav
