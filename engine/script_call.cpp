#include "engine/script_call.h"

#include "base/file_io.h"
#include "base/paths.h"
#include "engine/builtin.h"
#include "engine/encoded_script.h"
#include "engine/message_pump.h"
#include "engine/nested_run.h"
#include "engine/runner.h"
#include "engine/script_text.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr std::string_view kParameterPrefix = "param";

std::string ParameterName(int32_t number) { return std::string(kParameterPrefix) + LongToString(number); }

void DropOldParameters(Context& ctx) {
    const VarEntry* count = FindVariable(ctx, ParameterName(0));
    const int32_t last = count && count->Has(VF_INT) ? count->integer : 0;
    const VarFrame& frame = *ctx.frames.current;
    for (uint16_t row = 1; last > 0 && row < frame.rowsInUse; ++row) {
        const std::string_view name = frame.rows[row].name;
        const int32_t number =
            name.starts_with(kParameterPrefix) ? StringToLong(name.substr(kParameterPrefix.size())) : 0;
        if (number >= 1 && number <= last && name == ParameterName(number)) DropVariable(ctx, {frame.number, row});
    }
}

// Takes one parameter from the front of the text.
template <class Char>
Text<Char> TakeParameter(TextView<Char>& text) {
    Text<Char> parameter;
    Char quote = 0;
    while (!text.empty() && (quote || !IsBlank(text[0]))) {
        const Char c = text[0];
        if (quote ? c == quote : IsQuote(c)) {
            text.remove_prefix(1);
            if (!quote || !text.starts_with(quote)) {
                quote = quote ? 0 : c;
                continue;
            }
        }
        const size_t size = CharSize(text, 0);
        parameter += text.substr(0, size);
        text.remove_prefix(size);
    }
    return parameter;
}

Outcome RunScriptFile(Context& ctx, ValueCell& result, const std::string& path) {
    File file = File::OpenToRead(path);
    if (!file) {
        ShowRuntimeError(ctx, path, Error::ScriptOpenFailed, Severity::Severe);
        return Outcome::Stopped;
    }
    auto bytes = file.ReadAll();
    file.Close();
    if (bytes) return RunScriptBytes(ctx, result, std::move(*bytes), path);
    ShowLoadError(ctx, Msg::ScriptReadFailed);
    return Outcome::Stopped;
}

void Forget(std::string& text) { SecureZeroMemory(text.data(), text.size()); }

std::unique_ptr<Script> LoadScript(Context& ctx, std::string bytes, const std::string& path) try {
    const bool secret = IsEncodedScript(bytes);
    ScopeExit forgetBytes([&] {
        if (secret) Forget(bytes);
    });
    if (secret) {
        // Decoding marks the host's next script as secret; this one is not the host's.
        const bool hostScriptDecoded = ctx.run.decodedScript;
        if (!DecodeEncodedScript(ctx, bytes)) return nullptr;
        ctx.run.decodedScript = hostScriptDecoded;
    }
    auto text = UnicodeScriptToAnsi(bytes);
    if (!text) {
        ShowLoadError(ctx, Msg::ScriptConversionFailed);
        return nullptr;
    }
    ScopeExit forgetText([&] {
        if (secret) Forget(*text);
    });
    if (path.empty()) {
        NormalizeLineEnds(*text);
    } else if (!PrepareScriptText(ctx, *text, path, DirectoryOf(path))) {
        return nullptr;
    }
    return std::make_unique<Script>(*text, secret);
} catch (const std::exception& failure) {
    ShowLoadFailure(ctx, failure, Msg::ScriptAllocFailed, path);
    return nullptr;
}

void NotifyCall(Context& ctx, const std::string& path, int32_t depth, int32_t flag) {
    if (path.empty() || !(ctx.host.options & kWantCalls)) return;
    NotifyHost(ctx, kEventCall, {path.c_str(), NumberSlot(depth), NumberSlot(flag), "", ""});
}

template <class Char>
bool CallScript(Call& call) {
    Context& ctx = call.ctx;
    ParseData<Char>(ctx, call.Text<Char>(2));
    if (ctx.Failed()) return false;
    const auto path = LocateFile<char>(call.Str(1));
    if (!path) return call.Fail(Error::CallScriptNotFound);
    return RunAsCall(ctx, *path, [&] { return RunScriptFile(ctx, call.result, *path); });
}

template <class Char>
bool ParseDataBuiltin(Call& call) {
    return call.Return(ParseData<Char>(call.ctx, call.Text<Char>(1)));
}

}  // namespace

bool RunAsCall(Context& ctx, const std::string& path, const std::function<Outcome()>& script) {
    NestedRun nested(ctx, StructKind::Call);
    if (!nested) return false;
    const int32_t depth = ++ctx.run.callDepth;
    if (!path.empty()) nested.EnterFile(path);
    NotifyCall(ctx, path, depth, 1);
    nested.Begin();
    const Outcome outcome = Guarded(Outcome::Stopped, script);
    ctx.run.callDepth = depth - 1;
    const bool interrupted = ctx.error.number == Error::Cancel || (ctx.run.abortFlag && !ctx.Failed());
    nested.End(outcome == Outcome::Stopped && !interrupted ? Error::Reported : Error::None);
    nested.LeaveFile();
    NotifyCall(ctx, path, depth, nested.ExitFlag());
    nested.ReportStep(false);
    return !ctx.Failed();
}

Outcome RunScriptBytes(Context& ctx, ValueCell& result, std::string bytes, const std::string& path) {
    const auto script = LoadScript(ctx, std::move(bytes), path);
    return script ? RunScriptBuffer(ctx, result, *script) : Outcome::Stopped;
}

template <class Char>
int32_t ParseData(Context& ctx, TextView<Char> text) {
    DropOldParameters(ctx);
    int32_t count = 0;
    if (!SetVar(ctx, ParameterName(0), 0)) return 0;
    while (!(text = TrimLeft(text)).empty() && SetVar(ctx, ParameterName(count + 1), TakeParameter(text))) ++count;
    SetVar(ctx, ParameterName(0), count);
    return count;
}

template int32_t ParseData(Context&, std::string_view);
template int32_t ParseData(Context&, std::wstring_view);

extern const BuiltinTable kScriptCallBuiltins = {
    {Keyword::Call, TAV_TWINS(CallScript)},
    {Keyword::ParseData, TAV_TWINS(ParseDataBuiltin)},
};

}  // namespace tav
