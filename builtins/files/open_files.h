// The files that a script has open with FileOpen: 128 slots on the context. The script holds the Windows handle,
// and a slot is free while its file is. Shutting the context down closes what is still open.
#pragma once

#include <array>

#include "base/file_io.h"
#include "engine/context.h"

namespace tav {

enum class TextEncoding : uint32_t { Ansi = 0, Utf16Le = 1, Utf16Be = 2 };

struct OpenFileSlot {
    enum Mode : uint32_t { kRead = 0x01, kEndSeen = 0x02, kWrite = 0x04, kEndReported = 0x08, kWritten = 0x10 };

    File file;
    uint32_t mode = 0;
    TextEncoding encoding = TextEncoding::Ansi;
    bool wideResult = false;  // lines are returned as wide strings
    bool foundMark = false;   // APPEND found the file beginning with a byte-order mark
    // Bytes read at a time (in whole code units), and the longest line in characters, exclusive; 0 reads one
    // character a call.
    size_t bufferSize = 0;
    // Text read but not yet returned, in the file's own width.
    std::string pendingNarrow;
    std::wstring pendingWide;
    size_t pendingAt = 0;
};

inline constexpr size_t kOpenFileSlots = 128;

// Which time of a file the time functions read and set.
enum class TimeField : int32_t { LastWrite = 0, Creation = 1, LastWriteToo = 2, LastAccess = 3 };

struct FileState {
    std::array<OpenFileSlot, kOpenFileSlots> slots;
    TimeField timeSelector = TimeField::LastWrite;  // FileTimeSetEx changes it for the length of its call
};

}  // namespace tav
