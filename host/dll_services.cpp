// DLLServices: how a host or an extender reaches a context. A request never raises a script error.
#include "builtins/system/run_data_file.h"
#include "engine/encoded_script.h"
#include "engine/keywords.h"
#include "engine/script_call.h"
#include "host/error_box.h"

namespace tav {
namespace {

constexpr size_t kLongestSupportAddress = 255;

struct Request {
    Context& ctx;
    const void* s1;
    const void* s2;
    int32_t n;
    intptr_t data;
    Error& pending;  // put back when the request is done

    CStr Text1() const { return static_cast<const char*>(s1); }
    CStr Text2() const { return static_cast<const char*>(s2); }
    char* Buffer1() const { return static_cast<char*>(const_cast<void*>(s1)); }
    char* Buffer2() const { return static_cast<char*>(const_cast<void*>(s2)); }
};

int32_t SetTitle(const Request& r) {
    r.ctx.host.title = Truncate(r.Text1(), 2 * kLineSize - 1);
    return 1;
}

int32_t LastError(const Request& r) {
    return r.ctx.run.lastRunError == Error::Exit ? Number(Error::Exit) : r.ctx.error.lastError;
}

int32_t ErrorOffset(const Request& r) { return r.ctx.run.current ? r.ctx.Location().offset : r.ctx.run.lastOffset; }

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

int32_t ErrorLog(const Request& r) {
    Options& options = r.ctx.options;
    if (!r.Text1().empty()) options.errorLogFile = Truncate(r.Text1(), MAX_PATH);
    return r.n == 0 || r.n == 1 ? std::exchange(options.errorLogMode, r.n) : options.errorLogMode;
}

int32_t SupportPage(const Request& r) {
    Options& options = r.ctx.options;
    if (!r.Text1().empty()) options.supportPageAddress = Truncate(r.Text1(), kLongestSupportAddress);
    const int32_t old = options.supportPage;
    if (r.n == 0 || r.n == 1) options.supportPage = r.n;
    return old;
}

int32_t LastBox(const Request& r) {
    const auto copy = [&](char* buffer, const std::string& text) {
        return !text.empty() && xstrncpy(buffer, text, std::max(r.n, 0)) > 0;
    };
    const bool text = copy(r.Buffer1(), r.ctx.errorBox->lastText);
    return copy(r.Buffer2(), r.ctx.errorBox->lastCaption) || text;
}

int32_t TakeOverDialogs(const Request& r) { return std::exchange(r.ctx.host.servesDialogs, r.n != 0); }

int32_t EnableBuiltins(const Request& r) {
    if (r.Text1().empty() || r.Text2().empty()) return 0;
    return EnableKeywords(r.Text1(), r.Text2()[0], r.n != 0);
}

int32_t ScriptFileName(const Request& r) {
    r.ctx.run.fileName = Truncate(r.Text1(), MAX_PATH);
    return 1;
}

int32_t ChangeOptions(const Request& r) {
    uint32_t& options = r.ctx.host.options;
    return std::exchange(options, r.data ? options | r.n : options & ~r.n);
}

int32_t RunDataFileRequest(const Request& r) { return RunDataFile(r.ctx, r.n, r.Text1(), r.data != 0, false); }

int32_t Serve(int32_t code, const Request& r) {
    switch (code) {
        case kServiceSetTitle: return SetTitle(r);
        case kServiceLastError: return LastError(r);
        case kServiceLastOutcome: return static_cast<int32_t>(r.ctx.run.lastOutcome);
        case kServiceErrorOffset: return ErrorOffset(r);
        case kServiceTakeOverDialogs: return TakeOverDialogs(r);
        case kServiceDecodeScript: return DecodeScript(r);
        case kServiceSetParameters: return SetParameters(r);
        case kServiceSetError: return SetError(r);
        case kServiceErrorLog: return ErrorLog(r);
        case kServiceEnableBuiltins: return EnableBuiltins(r);
        case kServiceLastBox: return LastBox(r);
        case kServiceSupportPage: return SupportPage(r);
        case kServiceScriptFileName: return ScriptFileName(r);
        case kServiceChangeOptions: return ChangeOptions(r);
        case kServiceRunDataFile: return RunDataFileRequest(r);
        default: return 0;
    }
}

}  // namespace

int32_t __cdecl DLLServices(HGLOBAL state, int32_t request, const void* s1, const void* s2, int32_t n, intptr_t data) {
    return Guarded(0, [&] {
        const LockedContext ctx(state);
        if (!ctx || !ctx->frames.all[0].live) return 0;
        Error pending = std::exchange(ctx->error.number, Error::None);
        ScopeExit putBack([&] { ctx->error.number = pending; });
        const int32_t result = Serve(LOWORD(request), {*ctx, s1, s2, n, data, pending});
        return ctx->Failed() ? 0 : result;
    });
}

}  // namespace tav
