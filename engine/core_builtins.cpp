// The built-ins that ask about a value, set an option of the interpreter itself, or ask about the system and the
// session: small enough to need no family of their own.
#include "base/handles.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/error_handling.h"
#include "engine/message_pump.h"
#include "engine/tokenizer.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

bool Abs(Call& call) {
    const uint32_t bits = call.Int(1);
    return call.Return(call.Int(1) < 0 ? 0 - bits : bits);
}

bool Int(Call& call) { return call.Return(call.Int(1)); }

// Turning the value into text comes first, so a VARIANT is judged by its text.
template <auto Convert>
bool ReadsAs(Call& call) {
    ValueCell& value = call.Arg(1);
    const bool converts = ConvertToString(call.ctx, value) && Convert(call.ctx, value);
    call.ctx.ClearError();
    return call.Return(converts);
}

bool ConvertToWholeNumber(Context& ctx, Value& value) { return ConvertToInt(ctx, value, false); }

bool Char2Num(Call& call) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(call.Str(1).c_str());
    return call.Return(IsLeadByte(static_cast<char>(bytes[0])) ? bytes[0] << 8 | bytes[1] : bytes[0]);
}

bool Num2Char(Call& call) {
    const char bytes[] = {static_cast<char>(call.Int(1) >> 8), static_cast<char>(call.Int(1)), 0};
    return call.Return(CStr(IsLeadByte(bytes[0]) ? bytes : bytes + 1));
}

bool StrByteCount(Call& call) {
    enum Request { kAsItCame = -1, kAnsi = 0, kUtf16 = 1 };
    const int32_t request = call.Int(2);
    if (request < kAsItCame || request > kUtf16) return call.Fail(Error::InvalidRequest);
    if (request == kUtf16 || (request == kAsItCame && call.anyWide)) {
        return RequireWide(call.ctx, call.Arg(1)) && call.Return(call.Wide(1).size() * sizeof(wchar_t));
    }
    return RequireString(call.ctx, call.Arg(1)) && call.Return(call.Str(1).size());
}

bool DropWildBuiltin(Call& call) { return call.Return(DropWild(call.ctx, call.Str(1))); }

bool Decimals(Call& call) {
    const int32_t wanted = call.Int(1) < kDecimalsScientific ? kDecimalsDefault : std::min(call.Int(1), kMaxDecimals);
    return call.Return(std::exchange(call.ctx.options.decimals, wanted));
}

bool SetErrorMode(Call& call) {
    const int32_t wanted = call.Int(1);
    const ErrorMode mode = wanted == 0 ? ErrorMode::Off : wanted == 1 ? ErrorMode::Cancel : ErrorMode::Notify;
    const ErrorMode previous = std::exchange(call.ctx.options.errorMode, mode);
    if (call.ctx.debug.IsTracing()) TraceStatement(call.ctx, TraceEvent::ErrorModeChanged);
    return call.Return(previous);
}

bool Exclusive(Call& call) { return call.Return(std::exchange(call.ctx.options.quickPump, call.Int(1) != 0)); }

bool Sounds(Call& call) { return call.Return(std::exchange(call.ctx.options.soundsOn, call.Int(1) != 0)); }

bool Debug(Call& call) {
    DebugState& debug = call.ctx.debug;
    if (call.Has(2)) debug.debugVarText = Truncate(call.Str(2), 255);
    return call.Return(std::exchange(debug.debugMode, std::clamp(call.Int(1), -1, 1)));
}

bool DebugData(Call& call) {
    if (call.ctx.options.errorLogMode) {
        MessageBoxOrLog(call.ctx, nullptr, call.Str(2), call.Str(1), MB_SETFOREGROUND);
        return true;
    }
    const std::string label = LoadMyString(Msg::DebugDataLabel);
    for (const CStr piece : {CStr(label), call.Str(1), CStr(" "), call.Str(2), CStr("\r\n")})
        OutputDebugStringA(piece.c_str());
    return true;
}

bool LastError(Call& call) {
    const int32_t number = std::exchange(call.ctx.error.lastError, 0);
    const int32_t detail = std::exchange(call.ctx.error.detail, 0);
    return call.Return(IsExtenderError(number) || IsReported(static_cast<Error>(number)) ? detail : number);
}

bool Yields(Call& call) {
    for (int32_t i = 0; i < call.Int(1) && !call.ctx.run.abortFlag; ++i) PumpMessages(call.ctx);
    return call.Return(1);
}

bool TickCount(Call& call) { return call.Return(GetTickCount()); }

bool DllLastError(Call& call) { return call.Return(call.ctx.error.dllLastError); }

bool DosVersion(Call& call) { return call.Return(call.Int(1) ? g_system.major : g_system.minor); }

bool WinConfig(Call& call) { return call.Return(45); }

bool RunExit(Call& call) { return call.Fail(Error::RunExitUnsupported); }

// ---- The system

enum PlatformCode : int32_t { kPlatformOther = 0, kPlatformWin32s = 3, kPlatformNt = 4, kPlatform9x = 5 };

PlatformCode PlatformOf(DWORD platformId) {
    switch (platformId) {
        case VER_PLATFORM_WIN32_WINDOWS: return kPlatform9x;
        case VER_PLATFORM_WIN32_NT: return kPlatformNt;
        case VER_PLATFORM_WIN32s: return kPlatformWin32s;
        default: return kPlatformOther;
    }
}

// The record is asked for anew each time: a compatibility setting may change what it says.
template <class Record>
std::optional<Record> AskVersion() {
    Record version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return std::nullopt;
    return version;
}

int32_t GetPlatformCode() {
    const auto version = AskVersion<OSVERSIONINFOA>();
    return version ? PlatformOf(version->dwPlatformId) : kPlatformOther;
}

// Levels 6 to 9: the service pack's major and minor number, the suite mask and the product type.
bool GetVersionField(Call& call, int32_t level) {
    const auto version = AskVersion<OSVERSIONINFOEXA>();
    if (!version) return call.Return(std::string_view());
    switch (level) {
        case 6: return call.Return(version->wServicePackMajor);
        case 7: return call.Return(version->wServicePackMinor);
        case 8: return call.Return(version->wSuiteMask);
        default: return call.Return(version->wProductType);
    }
}

bool GetReleaseId(Call& call) {
    char value[kLineSize] = "";
    if (g_system.osWin10OrLater) {
        RegistryKey key;
        DWORD size = sizeof value - 1;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                          key.out()) != ERROR_SUCCESS ||
            RegQueryValueExA(key.get(), "ReleaseId", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS) {
            value[0] = 0;
        }
    }
    return call.Return(CStr(value));
}

bool WinVersion(Call& call) {
    const int32_t level = call.Int(1);
    if (level >= 6 && level <= 9) return GetVersionField(call, level);
    if (level == 11) return GetReleaseId(call);
    if (level < 0 || level > 11) return call.Fail(Error::WinVersionBadLevel);
    const auto version = AskVersion<OSVERSIONINFOA>();
    const OSVERSIONINFOA known = version.value_or(OSVERSIONINFOA{});
    const int32_t platform = PlatformOf(known.dwPlatformId);
    switch (level) {
        case 0: return call.Return(known.dwMinorVersion);
        case 1: return call.Return(known.dwMajorVersion);
        case 2: return call.Return(platform == kPlatform9x ? LOWORD(known.dwBuildNumber) : known.dwBuildNumber);
        case 3: return call.Return(TrimLeft(CStr(known.szCSDVersion)));
        case 4: return call.Return(platform);
        case 5:
            return call.Return(Format("%d-%d-%d", platform, static_cast<int>(known.dwMajorVersion),
                                      static_cast<int>(known.dwMinorVersion)));
        default: return call.Return(g_system.osWow64 ? 2 : 1);
    }
}

int32_t DisplayColours() {
    const DeviceContext display(CreateICA("DISPLAY", nullptr, nullptr, nullptr));
    const int colours = GetDeviceCaps(display.get(), NUMCOLORS);
    if (colours <= 16 && colours != -1) return colours;
    const int bits = GetDeviceCaps(display.get(), BITSPIXEL);
    if (bits >= 31) return INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(GetDeviceCaps(display.get(), PLANES)) << std::max(bits, 0));
}

bool WinMetrics(Call& call) {
    enum Request : int32_t {
        kWow64 = -7,
        kDialogUnitX = -6,
        kDialogUnitY = -5,
        kPlatform = -4,
        kAlwaysOne = -3,
        kAlwaysTwo = -2,
        kColours = -1,
        kShowSounds = 70,
    };
    switch (const int32_t request = call.Int(1)) {
        case kWow64: return call.Return(g_system.osWow64 ? 2 : 0);
        case kDialogUnitX: return call.Return(LOWORD(GetDialogBaseUnits()) / 4.0);
        case kDialogUnitY: return call.Return(HIWORD(GetDialogBaseUnits()) / 8.0);
        case kPlatform: return call.Return(GetPlatformCode());
        case kAlwaysOne: return call.Return(1);
        case kAlwaysTwo: return call.Return(2);
        case kColours: return call.Return(DisplayColours());
        case kShowSounds: {
            BOOL on = FALSE;
            return call.Return(SystemParametersInfoA(SPI_GETSHOWSOUNDS, 0, &on, 0) ? on : 0);
        }
        default:
            if (request < kWow64) return call.Fail(Error::WinMetricsBadCode);
            return call.Return(GetSystemMetrics(LOWORD(request)));
    }
}

// ---- The session and the desktop

bool EndSession(Call& call) {
    constexpr DWORD kPlannedApplicationShutdown = 0x80040001;
    const BOOL done = ExitWindowsEx(EWX_LOGOFF, kPlannedApplicationShutdown);
    if (done) {
        RunState& run = call.ctx.run;
        run.abortFlag = run.reportAbort = true;
        run.abortBox = false;
    }
    return call.Return(done);
}

bool IconArrange(Call&) {
    ArrangeIconicWindows(GetDesktopWindow());
    return true;
}

// A host may show the script's dialogs itself.
bool DialogBuiltin(Call& call) {
    Context& ctx = call.ctx;
    if (ctx.host.servesDialogs) {
        if (const auto row = FindHostFunction(ctx, "dialog")) {
            return CallHost(ctx, *row, {call.Str(1).c_str(), "", "", "", ""}, call.result);
        }
        ForceForeground(ctx, ctx.host.mainWindow);
        MessageBoxOrLog(ctx, ctx.host.window, LoadMyString(Msg::HostDialogMissing), LoadMyString(Msg::InternalError),
                        MB_SETFOREGROUND);
        return true;
    }
    const bool guiFont = g_system.osNewShell && ctx.options.displayGuiFont;
    ctx.run.legacyDialogFont = guiFont ? static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)) : nullptr;
    // Callbacks of the dialog run where the dialog was opened.
    const Restore location(ctx.run.dialogLocation, ctx.Location());
    ScopedCell noOption(ctx);
    noOption.flags = 0;  // tells an omitted option from a 0
    return call.Return(Dialog(ctx, call.Str(1), call.Has(2) ? call.Arg(2) : noOption));
}

}  // namespace

extern const BuiltinTable kCoreBuiltins = {
    {Keyword::Abs, Abs},
    {Keyword::Char2Num, Char2Num},
    {Keyword::Debug, Debug},
    {Keyword::DebugData, DebugData},
    {Keyword::Decimals, Decimals},
    {Keyword::DllLastError, DllLastError},
    {Keyword::DosVersion, DosVersion},
    {Keyword::DropWild, DropWildBuiltin},
    {Keyword::ErrorMode, SetErrorMode},
    {Keyword::Exclusive, Exclusive},
    {Keyword::GetTickCount, TickCount},
    {Keyword::Int, Int},
    {Keyword::IsFloat, ReadsAs<ConvertToFloat>},
    {Keyword::IsInt, ReadsAs<ConvertToWholeNumber>},
    {Keyword::IsNumber, ReadsAs<ConvertToFloat>},
    {Keyword::LastError, LastError},
    {Keyword::Num2Char, Num2Char},
    {Keyword::RunExit, RunExit},
    {Keyword::Sounds, Sounds},
    {Keyword::StrByteCount, StrByteCount},
    {Keyword::WinConfig, WinConfig},
    {Keyword::WinMetrics, WinMetrics},
    {Keyword::WinVersion, WinVersion},
    {Keyword::Yields, Yields},
};

extern const BuiltinTable kSessionBuiltins = {
    {Keyword::Dialog, DialogBuiltin},
    {Keyword::EndSession, EndSession},
    {Keyword::IconArrange, IconArrange},
};

}  // namespace tav
