// ProcessDaBatBuffer: runs the script in a host's memory block.
#include "engine/runner.h"
#include "engine/script_text.h"
#include "engine/tokenizer.h"

namespace tav {
namespace {

// Nothing when the block cannot be read or its UTF-16 text cannot be converted.
std::optional<std::string> ReadBlock(HGLOBAL block) {
    const GlobalLocked bytes(block);
    return bytes ? UnicodeScriptToAnsi({bytes.get(), GlobalSize(block)}) : std::nullopt;
}

// Leaves the host's block scrambled. True when it now holds the prepared text; a fixed block cannot grow for that.
bool WriteBack(HGLOBAL block, const std::string& text) {
    const bool moveable = GlobalLocked(block).get() != block;
    const bool fits = GlobalSize(block) > text.size() ||
                      (moveable && GlobalReAlloc(block, text.size() + 1, GMEM_MOVEABLE | GMEM_ZEROINIT) == block);
    const GlobalLocked bytes(block);
    if (!bytes) return false;
    if (fits) memcpy(bytes.get(), text.c_str(), text.size() + 1);
    ScrambleScript(bytes.get(), GlobalSize(block));
    return fits;
}

bool RunHostScript(Context& ctx, HWND window, HGLOBAL block, HostCallback* callback, const KeywordRow* functions) {
    SetHostWindow(ctx, window);
    // How the last run ended is this run's from now on, also when it cannot start.
    ctx.run.lastRunError = Error::None;
    auto text = ReadBlock(block);
    const bool secret = std::exchange(ctx.run.decodedScript, false);
    if (!text || !PrepareScriptText(ctx, *text, ctx.run.fileName, "")) return false;
    const auto script = WriteBack(block, *text) ? std::make_unique<Script>(block, text->size(), secret)
                                                : std::make_unique<Script>(*text, secret);
    SecureZeroMemory(text->data(), text->size());
    text.reset();
    if (!script->IsReadable() || !ctx.frames.all[0].live || !ctx.heap.base()) return false;

    ctx.host.callback = callback;
    ctx.host.functions = functions;
    ForgetResolvedNames();
    RunTopLevel(ctx, *script);
    return true;
}

}  // namespace

int32_t __stdcall ProcessDaBatBuffer(HWND window, HGLOBAL state, HGLOBAL script, HostCallback* callback,
                                     const KeywordRow* functions) {
    return Guarded(false, [&] {
        const LockedContext ctx(state);
        return ctx && RunHostScript(*ctx, window, script, callback, functions);
    });
}

}  // namespace tav
