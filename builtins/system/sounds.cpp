// Sounds: the built-in PlayWaveForm, which is also how every box of the interpreter plays its event sound.
#include <mmsystem.h>

#include "base/paths.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// Plays the event sounds of the boxes: asynchronous, and silent for a name that is neither event nor file.
constexpr int32_t kQuietMode = 99;
constexpr UINT kPlayFlagsAllowed = SND_ASYNC | SND_NODEFAULT | SND_LOOP | SND_NOSTOP;

bool IsSystemEvent(CStr name) {
    const std::string key = Format("AppEvents\\Schemes\\Apps\\.Default\\%s\\.Current", name.c_str());
    char value[MAX_PATH];
    LONG size = sizeof value;
    return RegQueryValueA(HKEY_CURRENT_USER, key.c_str(), value, &size) == ERROR_SUCCESS;
}

int32_t PlayWaveForm(Context& ctx, CStr name, int32_t mode) {
    if (ctx.options.errorLogMode) return 0;
    const bool quiet = mode == kQuietMode;
    const Error pending = ctx.error.number;
    UINT flags = quiet ? SND_ASYNC | SND_NODEFAULT : mode & kPlayFlagsAllowed;
    if (flags & SND_LOOP) flags |= SND_ASYNC;

    std::string sound(name);
    if (!sound.empty()) {
        if (IsSystemEvent(name)) {
            sound = Truncate(sound, MAX_PATH - 1);
        } else if (const auto path = LocateFile<char>(name)) {
            sound = *path;
        } else if (quiet) {
            ctx.error.number = pending;
            return 1;
        } else {
            sound = "SystemDefault";
        }
    }
    sndPlaySoundA(sound.c_str(), flags);
    if (quiet) ctx.error.number = pending;
    return !ctx.Failed();
}

bool PlayWaveFormBuiltin(Call& call) { return call.Return(PlayWaveForm(call.ctx, call.Str(1), call.Int(2))); }

}  // namespace

void PlayEventSound(Context& ctx, CStr event) {
    if (ctx.options.soundsOn) PlayWaveForm(ctx, event, kQuietMode);
}

extern const BuiltinTable kSoundBuiltins = {
    {Keyword::PlayWaveForm, PlayWaveFormBuiltin},
};

}  // namespace tav
