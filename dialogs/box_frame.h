// What the standard boxes share around their dialog templates: the frame before and after the window, placement,
// fonts and the layout of a resized box. A box keeps its request on the caller's stack and hands it to its dialog
// procedure, which keeps the pointer in DWLP_USER; a box opened from inside another one therefore has its own.
#pragma once

#include "base/win32.h"

#include "dialogs/box_ids.h"
#include "engine/boxes.h"
#include "engine/context.h"

namespace tav {

// Titles, prompts and default lines are cut to this many characters.
inline constexpr size_t kLongestBoxLine = 2049;

// Ids of the controls in the templates of the standard boxes.
enum BoxControl : int { kBoxPrompt = BOX_PROMPT, kBoxEdit = BOX_EDIT, kBoxList = BOX_LIST };

// What every box does after its window has closed: a short wait that lets the owner repaint, the messages that
// came meanwhile, and the script's cursor again.
void AfterResourceBox(Context& ctx);

// Moves the box to where IntControl 63 asked, in thousandths of the screen, and forgets the request either way.
void PlaceAtNextBoxRect(Context& ctx, HWND box);

void SetControlFont(HWND box, std::initializer_list<int> ids, HGDIOBJ font);

// Gives the box a system menu, the minimise and maximise buttons and the host's icon, as IntControl 49 asks.
void AddWindowButtons(Context& ctx, HWND box);

// Centres OK and Cancel as a pair across the client width, keeping their sizes and distance, with their tops at `top`.
void CentreButtonPair(HWND box, int clientWidth, int top);

int ControlHeight(HWND box, int id);

// The box's request, kept from the one that WM_INITDIALOG brings; null for a host that showed the template without
// one.
template <class Request>
Request* BoxRequest(HWND box, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(box, DWLP_USER, lParam);
    return reinterpret_cast<Request*>(GetWindowLongPtrW(box, DWLP_USER));
}

// A host that shows one of the templates itself gets the template as it stands, closed by either button.
INT_PTR UnattendedBox(HWND box, UINT message, WPARAM wParam);

}  // namespace tav
