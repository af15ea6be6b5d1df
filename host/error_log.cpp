// Every box of the interpreter goes through MessageBoxOrLog. In error-log mode it shows none: the text and caption
// are kept for the error box's last text and appended, time-stamped, to the log file, and the answer is Cancel.
#include "base/file_io.h"
#include "engine/boxes.h"
#include "host/error_box.h"

namespace tav {
namespace {

void AppendToLog(Context& ctx, std::string_view text, std::string_view caption) {
    const File log = File::OpenToAppend(ctx.options.errorLogFile);
    if (!log) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char title[kLineSize] = "";
    GetWindowTextA(ctx.host.mainWindow, title, sizeof title);
    std::string entry = Format("%02d/%02d/%02d  %02d:%02d:%02d  %s\r\n\r\n", now.wMonth, now.wDay, now.wYear % 100,
                               now.wHour, now.wMinute, now.wSecond, title);
    if (!caption.empty()) entry.append(caption) += "\r\n";
    entry += "\r\n";
    if (!text.empty()) entry.append(text) += "\r\n";
    log.WriteWhole(entry + "\r\n<HR>\r\n\r\n");
}

}  // namespace

int MessageBoxOrLog(Context& ctx, HWND owner, CStr text, CStr caption, UINT style) {
    if (!ctx.options.errorLogMode) {
        ForceForeground(ctx, ctx.host.mainWindow);
        const UserInputAllowed input(ctx);
        return UiMessageBox(ctx, owner, text, caption, style);
    }
    if (!text.empty()) ctx.errorBox->lastText = Truncate(text, kLineSize - 1);
    if (!caption.empty()) ctx.errorBox->lastCaption = Truncate(caption, kLineSize - 1);
    if (!ctx.options.errorLogFile.empty()) AppendToLog(ctx, text, caption);
    return IDCANCEL;
}

}  // namespace tav
