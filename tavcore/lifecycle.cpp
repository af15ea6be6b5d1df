// DoDaDllInit: the life of a context, from the version check to its shutdown.
#include "base/library_unload.h"
#include "base/paths.h"
#include "base/random.h"
#include "engine/boxes.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"
#include "engine/runner.h"
#include "engine/settings.h"
#include "engine/system_info.h"
#include "engine/user_functions.h"
#include "engine/variables.h"
#include "host/dll_call.h"
#include "host/extender_call.h"
#include "tavcore/window_classes.h"

namespace tav {

#define TABLE(name, reach) extern const BuiltinTable name;
#include "tavcore/builtin_tables.def"
#undef TABLE

namespace {

constexpr size_t kLongestHostName = 19;

// Requests are served one at a time; a request that pumps messages may meet another on the same thread.
class InitLock : Pinned {
public:
    InitLock() { EnterCriticalSection(&Section()); }
    ~InitLock() { LeaveCriticalSection(&Section()); }

private:
    static CRITICAL_SECTION& Section() {
        static CRITICAL_SECTION section;
        [[maybe_unused]] static const bool ready = (InitializeCriticalSection(&section), true);
        return section;
    }
};

int32_t CheckVersion(intptr_t version) {
    if ((version & 0xFF00) == kInterfaceVersion) return kContextBlockSize;
    MessageBoxA(GetFocus(), "Version Interface Incompatible", "DLL mismatch", MB_SETFOREGROUND);
    return 0;
}

void InitializeProcess() {
    LearnSystem();
    BuildScrambleTable();
#define TABLE(name, reach) RegisterBuiltins(name, Reach::reach);
#include "tavcore/builtin_tables.def"
#undef TABLE
}

void SetInitialOptions(Options& options) {
    options.soundsOn = ReadSettingsRegInt("MAIN", "Sounds", 0) != 0;
    options.prettyDialogs = ReadSettingsRegInt("MAIN", "PrettyDialogs", 1) != 0;
    options.displayGuiFont = g_system.osNewShell;
    options.foregroundMethodOther = g_system.osWin2000OrLater ? 5 : g_system.osWin98OrMe ? 3 : 0;
    options.foregroundMethodOwn = g_system.osWin2000OrLater ? 4 : g_system.osWin98OrMe ? 3 : 0;
    options.supportPageAddress = LoadMyString(Msg::SupportPageAddress);
    options.supportPage = !options.supportPageAddress.empty();
}

int32_t Initialize(HGLOBAL state, HMODULE hostModule, CStr hostName) {
    const GlobalLocked<void> block(state);
    if (!block || GlobalSize(state) < sizeof(Context)) return 0;
    SeedRandomFromClock();
    static bool processReady = false;
    if (!std::exchange(processReady, true)) InitializeProcess();

    // A context that is initialised again gives up what it holds; one that is running cannot be.
    auto* previous = static_cast<Context*>(block.get());
    if (previous->signature == Context::kAlive) {
        if (previous->run.current) return 0;
        previous->~InterpreterContext();
    }
    // Every word starts at 0, also those that no constructor sets.
    SecureZeroMemory(block.get(), sizeof(Context));
    Context& ctx = *new (block.get()) Context;
    ctx.host.stateHandle = state;
    ctx.host.module = hostModule;
    ctx.host.appName = Truncate(hostName, kLongestHostName);
    ctx.host.waitCursor = LoadCursor(nullptr, IDC_WAIT);
    ctx.host.currentCursor = ctx.host.arrowCursor = LoadCursor(nullptr, IDC_ARROW);
    SetInitialOptions(ctx.options);
    PumpMessagesQuick(ctx);
    if (!RegisterWindowClasses()) return 0;
    PumpMessagesQuick(ctx);
    BindSystemFunctions(*ctx.system);
    return sizeof(VarEntry);
}

bool BindVariables(Context& ctx, HWND window, HGLOBAL table, uint16_t rows) {
    if (ctx.run.current) return false;
    SetHostWindow(ctx, window);
    ctx.options.decimals = kDecimalsDefault;
    PopStructuresTo(ctx, 0);
    if (!BindMainTable(ctx, table, rows)) return false;
    ctx.host.defaultWindowBottom = MeasureDefaultWindowBottom(ctx.host.stateHandle);
    PumpMessagesQuick(ctx);
    return true;
}

bool BindHeap(Context& ctx, void* base, uint32_t size, HostHeapRecord* record) {
    if (ctx.run.current || !ctx.heap.VHeapInit(base, size, record && record->present ? record : nullptr)) return false;
    PumpMessagesQuick(ctx);
    RememberDriveDirectory();
    return true;
}

// Texts stay where they are: the heap and the table are the host's, and it may still read them.
void ReleaseVariables(Context& ctx) {
    PopStructuresTo(ctx, 0);
    FreeValue(ctx, ctx.debug.lastValue);
    for (VarEntry& row : ctx.frames.all[0].Rows()) {
        if (row.Has(VF_ARRAY | VF_VARIANT)) FreeValue(ctx, row);
    }
}

// Each part's state frees itself; what matters here is the order. The extenders are told first, while everything
// that a script may have handed them is still there.
void ShutDown(Context& ctx) {
    if (ctx.dllCalls.get()) ctx.dllCalls->FreeLoads();
    if (ctx.extenders.get()) ctx.extenders->SendUnloads();
    ReleaseVariables(ctx);
    ctx.registry.reset();
    ctx.dllCalls.reset();
    ctx.dllStructs.reset();
    ctx.restartManager.reset();
    ctx.extenders.reset();
    ctx.files.reset();
    ctx.pipes.reset();
    ctx.binary.reset();
    DropAllUserFunctions(ctx);
    AllowUserInput(ctx, true);
    for (int i = 0; i < 4; ++i) PumpMessages(ctx);
    ctx.dotNet.reset();
    ctx.com.reset();
    PumpMessages(ctx);
    ctx.dde.reset();
    ctx.system.reset();
    ctx.hashing.reset();
    DlgPointForget(ctx);
}

bool ShutDown(HGLOBAL state, const uint32_t* usageCounters, HostCallback* callback) {
    const LockedContext ctx(state);
    if (!ctx || ctx->run.current) return false;
    ctx->host.callback = callback;
    ShutDown(*ctx);
    Context* block = &*ctx;
    block->~InterpreterContext();
    SecureZeroMemory(block, sizeof(Context));
    if (usageCounters && usageCounters[0] == 0 && usageCounters[1] == 0) UnregisterWindowClasses();
    return true;
}

}  // namespace

int32_t __stdcall DoDaDllInit(HWND window, HGLOBAL state, intptr_t value, int32_t request, intptr_t pointerOrCount,
                              const char* text1, const void* text2) {
    return Guarded(0, [&]() -> int32_t {
        const InitLock lock;
        switch (static_cast<int16_t>(request)) {
            case kInitVersion: return CheckVersion(value);
            case kInitContext: return Initialize(state, IntToPointer<HMODULE>(pointerOrCount), text1);
            case kInitVariables: {
                const LockedContext ctx(state);
                return ctx && BindVariables(*ctx, window, IntToPointer<HGLOBAL>(value), pointerOrCount);
            }
            case kInitHeap: {
                const LockedContext ctx(state);
                auto* record = static_cast<HostHeapRecord*>(const_cast<void*>(text2));
                return ctx && BindHeap(*ctx, IntToPointer<void*>(value), pointerOrCount, record);
            }
            case kInitShutDown:
                return ShutDown(state, IntToPointer<const uint32_t*>(pointerOrCount),
                                reinterpret_cast<HostCallback*>(const_cast<void*>(text2)));
            default: return 0;
        }
    });
}

}  // namespace tav

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved) {
    tav::ReleaseRuntimeOnUnload(reason, reserved);
    return TRUE;
}
