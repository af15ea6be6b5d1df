// Reading a dialog template: the variables whose names begin with the template's name, the fields of a control
// definition, and the conversion of dialog units. The readers fill the records of records.h and keep nothing else;
// nothing of the template is read again once the dialog runs.
#pragma once

#include <optional>

#include "dialogs/records.h"

namespace tav {

inline constexpr size_t kMaxTemplateName = 19;
inline constexpr int kMaxControls = 500;
inline constexpr int kMissingInt = -9999;

// ---- The template's variables, named by the current template name and a suffix

std::string& CurrentTemplateName(Context& ctx);
std::optional<std::string> GetDialogVar(Context& ctx, std::string_view suffix);
std::optional<std::wstring> GetDialogVarW(Context& ctx, std::string_view suffix);
// kMissingInt when the variable is missing.
int32_t GetDialogVarInt(Context& ctx, std::string_view suffix);

// ---- Errors

// Writes LastError under "Dialog Template" and adds the detail to the additional information. The caller sets the
// error number itself.
void DialogError(Context& ctx, Error error, std::string_view name = {}, std::string_view text = {});
void DialogErrorW(Context& ctx, Error error, std::string_view name, std::wstring_view text);
// Records and sets the error; always false.
bool DialogFail(Context& ctx, Error error, std::string_view name = {}, std::string_view text = {});

// ---- Fields

// One field of a definition from `at` on; false at the end of the line. `tabs` keeps tabs (the items of a list),
// `quotes` lets a doubled quote stand for one.
bool NextDialogField(std::string& field, bool tabs, bool quotes, std::string_view line, size_t& at);
ControlKind ControlKindByName(std::string_view name, int32_t format);
bool ParseStyleConstants(std::string_view text, uint32_t& bits);
std::optional<COLORREF> ParseDialogColor(std::string_view text);
// A font made from "face|size|style|family" for the dialog's units; empty for bad text.
GdiObject<HFONT> ParseDialogFont(const DialogRecord& dialog, std::string_view text);
// Null when the file is not found or is no bitmap.
GdiObject<HBITMAP> LoadDialogPicture(Context& ctx, std::string_view name);
// Pictures are loaded only where they can be drawn.
bool PicturesAvailable(Context& ctx);

uint32_t HashNameNoCase(std::string_view name);

// ---- Units

int32_t GetScreenDpi();
// Any of the four may be null.
void ScaleDialogUnits(const DialogRecord& dialog, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// ---- The reader

std::unique_ptr<DialogRecord> ReadDialogHeader(Context& ctx, int32_t format);
bool ReadDialogControls(Context& ctx, DialogRecord& dialog);

// The control that a live request names: by number in 6.1, by name in 6.2. Null with an error.
ControlRecord* FindDialogControl(Context& ctx, DialogRecord& dialog, const Value& control, int& index,
                                 int argumentNumber = 2);

}  // namespace tav
