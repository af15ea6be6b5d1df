// The box for a runtime error, its traceback, the support page it offers, and the log that stands in for every box
// in error-log mode.
#pragma once

#include "engine/upcalls.h"

namespace tav {

struct ErrorBoxState {
    // What the log was last given, for the host to read
    std::string lastText;
    std::string lastCaption;

    // The box being shown
    std::string errorText;  // "NUMBER:  message"
    std::string detail;     // the offending line, or a message
    bool browserFound = false;
    std::string lineNumber;  // as the box showed it, for the traceback
    std::string lineFile;
};

// Shows an error whose text is ready, in the box that lets the user go on unless it is `fatal`. True when the user
// has chosen to continue.
bool ShowErrorBox(Context& ctx, CStr errorText, CStr detail, bool fatal, HWND owner = nullptr);

// The program of a registered open command: a quoted one up to its closing quote, without the quotes, else the
// command up to its first blank.
std::string BrowserProgram(std::string_view command);

// The program of the command that opens a web address (see BrowserProgram). An empty command means: leave it to the
// shell. Nothing when no browser is registered.
std::optional<std::string> GetDefaultBrowser();

// True when the page has been opened.
bool OpenWebPage(Context& ctx, const std::string& browser, const std::string& address);

// The dialog procedure of both error boxes; exported, as the interpreter's other window procedures are.
extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tav
