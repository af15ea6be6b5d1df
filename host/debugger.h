// The single-step debugger and the trace: what they remember of a context, and the texts both show for the
// statement that has just run. The engine reaches them through its upcalls; the box exists only while it asks.
#pragma once

#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {

struct DebuggerState {
    DWORD traceStartTick = 0;   // of the first trace output; 0 while the banner and header are still to come
    int32_t traceLastUdf = -1;  // the function whose "In UDF" line was written last
    RECT boxRect{};             // where the user left the box
    bool boxRectValid = false;
    bool boxShown = false;      // the context's first box has been shown
    std::string nextStatement;  // for the box being shown
};

// "UNDEFINED", "INT", "STRING/UNICODE" and so on.
std::string ValueTypeText(const Value& value);

// The value of the last statement: "<array>", or its text, quoted when it had a text form already.
std::string DebugValueText(Context& ctx, const Value& value);

// The line that tells what the statement just run did. The trace's form names types and callees.
std::string StatementResultText(Context& ctx, bool traceForm);

// The error line of the statement just run; empty when it had none. The trace adds the error's text.
std::string StatementErrorText(Context& ctx, bool withText);

// The dialog procedure of the box DEBUG; exported, as the interpreter's other window procedures are.
extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tav
