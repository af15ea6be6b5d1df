// PlayMedia, PlayMidi and SoundVolume drive the multimedia devices; SnapShot copies the screen or a window to the
// clipboard; WinHelp opens help files.
#include "builtins/system/media.h"

#include <mmsystem.h>

#include "base/handles.h"
#include "base/paths.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// Plays media through MCI command strings, reads and sets the speaker volume, puts a picture of
// the screen on the clipboard and opens help. PlayMedia and PlayMidi both go through SendMci,
// which clears ctx.media->done, sends one command and, if that command asks for NOTIFY and
// succeeds, pumps messages until MyMMNotifyProc sets the flag or the script is aborted. The window
// procedure reaches the context through the state handle passed at window creation. SoundVolume,
// SnapShot and WinHelp do not use that flag.
constexpr size_t kMciTextSize = 2050;
constexpr char kMediaClass[] = "tm8wcmmn";
// Lets the separate open, play and close commands of PlayMidi name the same device.
constexpr char kMidiAlias[] = "m2v7k4t9x";

// NOTIFY as a word after the command's first word.
bool AsksForNotification(const char* command) {
    // The search starts at the first blank, so NOTIFY as the command's own first word does not
    // count. It is case-sensitive, which is why SendMci passes the upper-cased text.
    const char* at = strchr(command, ' ');
    if (!at) return false;
    for (; *at; at = CharNextA(at)) {
        if (strncmp(at, "NOTIFY", 6) == 0 && (at[6] == ' ' || at[6] == 0)) return true;
    }
    return false;
}

// Sends the command; the MCI return text, or null when an error ends the script (or no window could be made).
std::optional<std::string> SendMci(Context& ctx, std::string_view command) {
    // Cleared before the command goes out, so that an early notification still ends the wait and
    // one left from an earlier command does not.
    ctx.media->done = false;
    std::string upper(command.substr(0, kMciTextSize - 1));
    CharUpperA(upper.data());
    HWND window = nullptr;
    // A window is made just for commands with NOTIFY. Without one, MCI has nobody to notify and
    // SendMci returns without waiting.
    if (AsksForNotification(upper.c_str())) {
        window = CreateWindowExA(0, kMediaClass, "", WS_CHILD, 0, 0, 0, 0, ctx.host.window, nullptr, OwnModule(),
                                 ctx.host.stateHandle);
        if (!window) {
            ctx.Fail(Error::MediaWindowFailed);
            return std::nullopt;
        }
    }
    // Covers the early returns below too, so the notification window does not outlive its command.
    const ScopeExit destroy([&] {
        if (window) DestroyWindow(window);
    });
    char answer[kMciTextSize] = {};
    const MCIERROR error = mciSendStringA(upper.c_str(), answer, sizeof answer, window);
    // With error mode Off an MCI error is passed over: the caller gets whatever the answer buffer
    // holds, and no wait starts, as a failed command sends no notification.
    if (error && ctx.options.errorMode != ErrorMode::Off) {
        ctx.error.lastError = static_cast<int32_t>(Error::Reported);
        ctx.error.detail = 998;
        char text[kMciTextSize] = {};
        if (!mciGetErrorStringA(error, text, sizeof text)) {
            ctx.Fail(Error::SoundFileNotFound);
            return std::nullopt;
        }
        PlayEventSound(ctx, "SystemHand");
        ForceForeground(ctx, ctx.host.mainWindow, false);
        const bool notify = ctx.options.errorMode == ErrorMode::Notify;
        const int choice = MessageBoxOrLog(ctx, ctx.host.window, text, "PlayMedia Error",
                                           MB_SETFOREGROUND | (notify ? MB_OKCANCEL : MB_OK));
        // In Notify mode, OK lets the script go on with the error kept in ctx.error.lastError.
        // Cancel fails the call, and so does the message in the other modes.
        if (!(notify && choice == IDOK)) {
            ctx.Fail(Error::Reported);
            ctx.error.detail = 997;
            return std::nullopt;
        }
    } else if (!error && window) {
        while (!ctx.media->done && !ctx.run.abortFlag) PumpMessages(ctx);
    }
    return std::string(answer, strnlen(answer, sizeof answer));
}

bool PlayMedia(Call& call) {
    const auto answer = SendMci(call.ctx, call.Str(1));
    return answer && call.Return(*answer);
}

bool PlayMidi(Call& call) {
    Context& ctx = call.ctx;
    const auto found = LocateFile<char>(call.Str(1));
    if (!found) return call.Fail(Error::SoundFileNotFound);
    char shortPath[MAX_PATH];
    // GetShortPathNameA gives 0 on failure and the size it needs when the buffer is too small; in
    // both cases the long path is used.
    const DWORD length = GetShortPathNameA(found->c_str(), shortPath, sizeof shortPath);
    // Quoted when it has blanks, so that its words are not taken for MCI's: a volume without short names gives the
    // long path back.
    std::string path = length && length < sizeof shortPath ? std::string(shortPath, length) : *found;
    if (path.find(' ') != std::string::npos) path = '"' + path + '"';
    // A nonzero second argument plays from the path without waiting, so the script runs on beside
    // the music. Otherwise the file is opened under the alias, played to its end and closed.
    if (call.Int(2) != 0) {
        SendMci(ctx, "play sequencer!" + path);
    } else if (SendMci(ctx, Format("open sequencer!%s alias %s", path.c_str(), kMidiAlias)) && !ctx.Failed()) {
        SendMci(ctx, Format("play %s notify", kMidiAlias));
        // The device is closed whatever the play did, and its error stays the one to report.
        const Error played = ctx.error.number;
        // After this, an error found behind the close is the close's own. It stands if the play
        // went well; otherwise the play's error replaces it.
        ctx.ClearError();
        SendMci(ctx, Format("close %s", kMidiAlias));
        if (played != Error::None) ctx.Fail(played);
    }
    return !ctx.Failed() && call.Return(1);
}

// ---- SoundVolume

class Mixer {
public:
    ~Mixer() {
        if (mixer_) mixerClose(mixer_);
    }
    HMIXER* out() { return &mixer_; }
    HMIXEROBJ object() const { return reinterpret_cast<HMIXEROBJ>(mixer_); }

private:
    HMIXER mixer_ = nullptr;
};

bool SoundVolume(Call& call) {
    const int32_t level = call.Int(1);
    // -1 asks for the volume without changing it, 0 to 100 sets it. Both give back the volume
    // found before the call.
    if (level < -1 || level > 100) return call.Fail(Error::VolumeBadLevel);
    Mixer mixer;
    if (mixerOpen(mixer.out(), 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
        return call.Fail(Error::MixerOpenFailed);
    }
    MIXERLINEA line{sizeof line};
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (mixerGetLineInfoA(mixer.object(), &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
        return call.Fail(Error::MixerLineInfoFailed);
    }
    MIXERCONTROLA control{sizeof control};
    MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID};
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    if (mixerGetLineControlsA(mixer.object(), &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) {
        return call.Fail(Error::MixerControlsFailed);
    }
    MIXERCONTROLDETAILS_UNSIGNED value{};
    // One channel is declared, so the mixer treats the control as uniform: a single value stands
    // for left and right together.
    MIXERCONTROLDETAILS details{sizeof details, control.dwControlID, 1};
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    if (mixerGetControlDetailsA(mixer.object(), &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) {
        return call.Fail(Error::MixerGetFailed);
    }
    const int32_t old = VolumePercent(value.dwValue);
    if (level == -1) return call.Return(old);
    // 25 percent becomes 16384 (16383.75 + 0.5, cut), which VolumePercent turns back into 25.
    value.dwValue = VolumeValue(level);
    if (mixerSetControlDetails(mixer.object(), &details, MIXER_SETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) {
        return call.Fail(Error::MixerSetFailed);
    }
    return call.Return(old);
}

// ---- SnapShot

HPALETTE CreateSnapshotPalette(HDC screen) {
    // The static colours sit half at the start and half at the end of the palette. With 256
    // entries and 20 static colours, entries 0 to 9 and 246 to 255 get no flag; the others get
    // PC_NOCOLLAPSE, so that they take free slots of their own instead of being merged with equal
    // colours.
    const int statics = GetSystemPaletteUse(screen) == SYSPAL_STATIC ? GetDeviceCaps(screen, NUMCOLORS) : 2;
    int size = GetDeviceCaps(screen, SIZEPALETTE);
    if (size == 0) size = 20;
    // LOGPALETTE already contains one entry, so the block has room for one more than is used. The
    // vector zeroes it, which leaves black where the system supplies no colours.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + size * sizeof(PALETTEENTRY));
    LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(size);
    GetSystemPaletteEntries(screen, 0, size, palette->palPalEntry);
    for (int i = 0; i < size; ++i) {
        palette->palPalEntry[i].peFlags = i < statics / 2 || i >= size - statics / 2 ? 0 : PC_NOCOLLAPSE;
    }
    return CreatePalette(palette);
}

// Request 0 is the primary screen, 5 the whole virtual screen. 1 and 2 are the client area and the
// frame of the foreground window's topmost parent, 3 and 4 the same for the foreground window
// itself. Without a foreground window the primary screen is taken.
RECT SnapshotRectangle(uint32_t request) {
    const bool several = GetSystemMetrics(SM_CMONITORS) >= 2;
    if (request == 5) {
        const RECT all{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        // Four zeros mean that the system does not know these metrics; the primary screen is used
        // then.
        if (all.left || all.top || all.right || all.bottom) return all;
        request = 0;
    }
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (request == 0) return area;
    HWND window = GetForegroundWindow();
    if (window && request <= 2) {
        // GetParent also gives the owner of a popup, so a dialog leads to the window that owns it.
        for (HWND parent; (parent = GetParent(window)) != nullptr;) window = parent;
    }
    if (window) {
        if (request == 1 || request == 3) {
            GetClientRect(window, &area);
            POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
            ClientToScreen(window, &corners[0]);
            ClientToScreen(window, &corners[1]);
            area = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        } else {
            GetWindowRect(window, &area);
        }
    }
    const LONG minX = several ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
    const LONG minY = several ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
    const LONG maxX = GetSystemMetrics(several ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
    const LONG maxY = GetSystemMetrics(several ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
    area.left = std::clamp(area.left, minX, maxX);
    area.right = std::clamp(area.right, minX, maxX);
    area.top = std::clamp(area.top, minY, maxY);
    area.bottom = std::clamp(area.bottom, minY, maxY);
    return area;
}

bool SnapShot(Call& call) {
    constexpr int kAttempts = 30;
    // As unsigned, a negative request becomes a huge number, so the one comparison rejects it too.
    const uint32_t request = static_cast<uint32_t>(call.Int(1));
    if (request > 5) return call.Fail(Error::SnapShotBadRequest);
    const RECT area = SnapshotRectangle(request);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    const ScopeExit release([&] {
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    });
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right - area.left, area.bottom - area.top);
    if (!bitmap) return call.Fail(Error::SnapShotNoMemory);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HPALETTE palette = CreateSnapshotPalette(screen);
    if (!palette) {
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        return call.Fail(Error::SnapShotPaletteFailed);
    }
    HPALETTE oldPalette = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
    BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top, SRCCOPY);
    SelectPalette(screen, oldPalette, FALSE);
    // The clipboard cannot take a bitmap that is still selected into a DC.
    SelectObject(memory, oldBitmap);

    bool opened = false;
    // Another program may hold the clipboard, so up to 30 tries are made, with messages pumped in
    // between. An abort ends them early and is reported like a busy clipboard.
    for (int attempt = 0; attempt < kAttempts && !call.ctx.run.abortFlag; ++attempt) {
        if ((opened = OpenClipboard(call.ctx.host.mainWindow))) break;
        WaitPumping(call.ctx, 1000);
    }
    if (!opened) {
        DeleteObject(bitmap);
        DeleteObject(palette);
        return call.Fail(Error::SnapShotClipboardBusy);
    }
    EmptyClipboard();
    // Once the clipboard has taken them, the bitmap and the palette belong to the system and must
    // not be deleted here.
    SetClipboardData(CF_BITMAP, bitmap);
    SetClipboardData(CF_PALETTE, palette);
    CloseClipboard();
    return call.Return(1);
}

// ---- WinHelp

bool WinHelp(Call& call) {
    constexpr size_t kHtmlArgumentSize = 1281;
    const CStr file = call.Str(1), command = call.Str(2), topic = call.Str(3);
    if (lstrcmpiA(command.c_str(), "HTML") == 0) {
        // File "guide.chm" with topic "intro.htm" gives "guide.chm::/intro.htm", cut to 1280
        // characters.
        std::string argument(Truncate(file, kHtmlArgumentSize - 1));
        if (!topic.empty())
            argument = std::string(Truncate(argument + "::/" + std::string(topic), kHtmlArgumentSize - 1));
        const auto answer = reinterpret_cast<intptr_t>(
            ShellExecuteA(call.ctx.host.window, nullptr, "HH.EXE", argument.c_str(), nullptr, SW_SHOW));
        // ShellExecute reports success with a value above 32. A failure shows in the returned
        // value, not as a script error.
        return call.Return(answer > 32);
    }
    struct Row {
        const char* name;
        UINT command;
        bool withTopic;
    };
    static constexpr Row kCommands[] = {
        {"CONTENTS", HELP_CONTENTS, false}, {"KEY", HELP_KEY, true},    {"PARTIALKEY", HELP_PARTIALKEY, true},
        {"COMMAND", HELP_COMMAND, true},    {"QUIT", HELP_QUIT, false}, {"HELPONHELP", HELP_HELPONHELP, false},
        {"CONTEXT", HELP_CONTEXT, false},
    };
    for (const Row& row : kCommands) {
        if (lstrcmpiA(command.c_str(), row.name) != 0) continue;
        // The meaning of the last parameter depends on the command: a number read from the topic
        // for CONTEXT, a pointer to the topic string, or 0. CONTEXT is tested first, so its
        // withTopic is not consulted.
        const ULONG_PTR data = row.command == HELP_CONTEXT ? static_cast<ULONG_PTR>(StringToLong(topic))
                               : row.withTopic             ? reinterpret_cast<ULONG_PTR>(topic.c_str())
                                                           : 0;
        return call.Return(WinHelpA(call.ctx.host.mainWindow, file.c_str(), row.command, data) != FALSE);
    }
    return call.Fail(Error::WinHelpBadCommand);
}

}  // namespace

extern "C" LRESULT CALLBACK MyMMNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // lpCreateParams is the ctx.host.stateHandle that SendMci gave to CreateWindowExA. The
            // window class has to reserve extra bytes for it at offset 0.
            SetWindowLongPtrA(window, 0,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
            return 0;
        // wParam is not looked at, so a play that was aborted or failed ends the wait just like
        // one that finished.
        case MM_MCINOTIFY:
            if (const auto state = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, 0))) {
                if (LockedContext ctx(state); ctx) ctx->media->done = true;
            }
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

extern const BuiltinTable kMediaBuiltins = {
    {Keyword::PlayMedia, PlayMedia},     {Keyword::PlayMidi, PlayMidi}, {Keyword::SnapShot, SnapShot},
    {Keyword::SoundVolume, SoundVolume}, {Keyword::WinHelp, WinHelp},
};

}  // namespace tav
