// What every box of the interpreter has in common, in whichever folder it lives.
#pragma once

#include "engine/context.h"

namespace tav {

// Modal windows pass through these forwarders, which give the system's answers unchanged.
template <class Char>
int UiMessageBox(Context&, HWND owner, CText<Char> text, CText<Char> caption, UINT style) {
    return TAV_AW(MessageBox)(owner, text.c_str(), caption.c_str(), style);
}

// From a template among the interpreter's own resources.
template <class Char>
INT_PTR UiDialogBoxParam(Context&, const Char* name, HWND owner, DLGPROC procedure, const void* parameter) {
    return TAV_AW(DialogBoxParam)(OwnModule(), name, owner, procedure, reinterpret_cast<LPARAM>(parameter));
}

// A message box whose text is cut to a length that Windows can show.
template <class Char>
int MyMessageBox(Context& ctx, HWND owner, TextView<Char> text, CText<Char> caption, UINT style);

// Names the buttons IDOK and IDCANCEL as ButtonNames asked, for this one box, or else by the default texts.
template <class Char>
void ApplyButtonNames(Context& ctx, HWND box);

// On the screen, without repainting.
void CenterWindow(HWND window);

// How a window procedure finds its context: the process keeps 100 pairs of an owner window and a context.
// False when the window has no owner or the table is full.
bool DlgPointRegister(HWND window, Context& ctx);
// Null when the window's owner has none; unless `quiet`, a box says so.
Context* DlgPointLookup(HWND window, bool quiet = false);
void DlgPointForget(const Context& ctx);

}  // namespace tav
