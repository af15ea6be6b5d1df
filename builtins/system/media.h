// Multimedia devices: the notification window whose procedure ends the waits of PlayMedia.
#pragma once

#include "engine/context.h"

namespace tav {

struct MediaState {
    bool done = false;  // a notification has arrived since the last command
};

// The speakers' volume in percent and the mixer's value for it, on a fixed scale of 0 to 65,535.
inline int32_t VolumePercent(uint32_t value) { return static_cast<int32_t>((value + 0.5) / 655.35); }
inline uint32_t VolumeValue(int32_t percent) { return static_cast<uint32_t>(percent * 655.35 + 0.5); }

// The window procedure of the class "tm8wcmmn". Window long 0 holds the context's block.
extern "C" LRESULT CALLBACK MyMMNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tav
