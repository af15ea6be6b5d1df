// What a script or its host can tune, with the initial values. The number beside a field is its IntControl request.
#pragma once

#include <array>
#include <string>

#include "base/number_text.h"

namespace tav {

enum class ErrorMode : int32_t { Off = 0, Cancel = 1, Notify = 2 };
enum class LineEnd : int32_t { None = 0, CrLf = 1, Lf = 2, Cr = 3, Tab = 4 };
enum class ExecuteBox : int32_t { OkCancel = 0, Ok = 1, None = 2 };
// The font of the boxes' lists and edit fields: the template's, the fixed-pitch system font, the default GUI font.
enum class BoxListFont : int32_t { Template = 0, Fixed = 1, Gui = 2 };

constexpr std::string_view LineEndText(LineEnd lineEnd) {
    constexpr std::string_view kTexts[] = {"", "\r\n", "\n", "\r", "\t"};
    return kTexts[static_cast<int>(lineEnd)];
}

struct Options {
    enum IncludeBits : int32_t { kExpandIncludes = 1, kCallIncludes = 2 };
    enum TerminationBits : int32_t { kNoTerminationBox = 4, kIgnoreBreak = 8 };
    // The exit code while no program that was waited for has ended since the last launch.
    static constexpr int32_t kNoExitCode = 99999;

    // The language
    ErrorMode errorMode = ErrorMode::Cancel;
    int32_t decimals = kDecimalsDefault;
    UINT codePage = CP_ACP;
    int32_t includes = kExpandIncludes | kCallIncludes;
    bool quickPump = false;                        // Exclusive
    bool echoLines = false;                        // 7
    int32_t termination = 0;                       // 12
    std::string terminationText;                   // 12
    std::array<int32_t, 11> debugValues{};         // 13
    bool errorLogMode = false;                     // 38
    std::string errorLogFile;                      // 38
    bool supportPage = false;                      // 50
    std::string supportPageAddress;                // 50
    int32_t storedValue = 0;                       // 85
    ExecuteBox executeBox = ExecuteBox::OkCancel;  // 87
    int32_t mapBucketCount = 64;                   // 100

    // Files
    bool showHiddenFiles = false;             // 5
    char fileListDelimiter = '\t';            // 29
    wchar_t fileListDelimiterW = '\t';        // 29
    int32_t readShareMode = FILE_SHARE_READ;  // 39
    int32_t writeShareMode = 0;               // 40
    bool fourDigitYears = true;               // 41
    LineEnd lineEnd = LineEnd::CrLf;          // 53
    int32_t readBufferOption = -2;            // 65
    int32_t fileMatchMode = 0;                // 91

    // Windows, keys and programs
    bool soundsOn = false;
    int32_t ddeTimeout = 3000;                             // milliseconds; DDETimeout
    int32_t keyDelay = 25;                                 // 35
    int32_t mouseClickDelay = 0;                           // 35
    bool waitForIdleKeys = true;                           // 43
    bool consoleKeyMode = true;                            // 45
    int32_t windowRetryCount = 9;                          // 46
    int32_t processCreationFlags = NORMAL_PRIORITY_CLASS;  // 51
    int32_t foregroundMethodOther = 0;                     // 61
    int32_t foregroundMethodOwn = 0;                       // 62
    int32_t lastExitCode = kNoExitCode;                    // 64
    int32_t windowWaitDelay = 500;                         // 70
    int32_t windowActionPause = 100;                       // 70
    int32_t inputIdleWaitMs = 10000;                       // 74
    bool useSendInput = false;                             // 88
    bool newConsoleOption = false;                         // 13 with 8888; also lets #DefineCommand calls run

    // Dialogs and boxes
    bool prettyDialogs = true;
    bool modernDialogsOnly = false;
    bool fileListNeedsFile = true;                    // 4
    BoxListFont boxListFont = BoxListFont::Template;  // 28
    bool itemBoxMultiSelect = true;                   // 33
    int32_t boxOptions = 0;                           // 49
    int32_t dialogCloseValue = 1;                     // 49
    bool displayGuiFont = false;                      // 52
    RECT nextBoxRect{};                               // 63
    POINT lastDialogPosition{-1, -1};                 // 75
};

}  // namespace tav
