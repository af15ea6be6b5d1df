// What every box of the interpreter has in common, in whichever folder it lives.
#pragma once

#include "base/win32.h"  // before the other Windows headers

#include <commdlg.h>

#include "engine/context.h"

namespace tav {

// Every modal window of the interpreter passes through these forwarders, which hand the system's answers back
// unchanged. They are the one place to watch or steer the interpreter's user interface from.
template <class Char>
int UiMessageBox(Context&, HWND owner, CText<Char> text, CText<Char> caption, UINT style) {
    return TAV_AW(MessageBox)(owner, text.c_str(), caption.c_str(), style);
}

template <class Char>
INT_PTR UiDialogBoxParam(Context&, HINSTANCE instance, const Char* name, HWND owner, DLGPROC procedure,
                         LPARAM parameter) {
    return TAV_AW(DialogBoxParam)(instance, name, owner, procedure, parameter);
}

// From a template among the interpreter's own resources.
template <class Char>
INT_PTR UiDialogBoxParam(Context& ctx, const Char* name, HWND owner, DLGPROC procedure, const void* parameter) {
    return UiDialogBoxParam<Char>(ctx, OwnModule(), name, owner, procedure, reinterpret_cast<LPARAM>(parameter));
}

// The colour and font boxes are narrow in both widths.
inline BOOL UiChooseColorA(Context&, CHOOSECOLORA* choice) { return ChooseColorA(choice); }
inline BOOL UiChooseFontA(Context&, CHOOSEFONTA* choice) { return ChooseFontA(choice); }

template <class Char>
BOOL UiGetOpenFileName(Context&, TAV_AW_TYPE(OPENFILENAME) * request) {
    return TAV_AW(GetOpenFileName)(request);
}

template <class Char>
BOOL UiGetSaveFileName(Context&, TAV_AW_TYPE(OPENFILENAME) * request) {
    return TAV_AW(GetSaveFileName)(request);
}

// Asked before a dialog window is made and before a host or extender function runs (phase 0), and after it when
// phase 0 answered non-zero. Nothing needs to be kept modal around them here, so the answer is always 0.
inline int32_t ComModalGuard(Context&, int32_t /*phase*/) { return 0; }

// Whether the dialogs of the 4.0 and 5.0 formats are refused.
inline bool IsModernDialogOnly(const Context& ctx) { return ctx.options.modernDialogsOnly; }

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
