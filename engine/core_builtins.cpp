// The built-ins that ask about a value, set an option of the interpreter itself, or act on the session: small
// enough to need no family of their own.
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

bool RunExit(Call& call) { return call.Fail(Error::RunExitUnsupported); }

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
    {Keyword::Yields, Yields},
};

extern const BuiltinTable kSessionBuiltins = {
    {Keyword::Dialog, DialogBuiltin},
    {Keyword::EndSession, EndSession},
    {Keyword::IconArrange, IconArrange},
};

}  // namespace tav
