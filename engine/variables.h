// Variables: rows of the current frame's table. Hosts read and write the rows, so a variable lives nowhere else.
// Row 0 of every table is reserved, and a table of N rows holds at most N - 1.
#pragma once

#include "engine/context.h"

namespace tav {

// The stored form of a name: lower case, with whatever exceeds 30 characters added onto the earlier ones.
std::string FoldName(std::string_view name);

// The row with this stored name, whether it has a value or not; kNoVariable when there is none.
uint16_t FindRow(Context& ctx, const VarFrame& frame, std::string_view storedName);
// A new row without a value; kNoVariable, with an error, when the table is full.
uint16_t AddRow(Context& ctx, VarFrame& frame, std::string_view storedName);
void FreeRow(Context& ctx, VarFrame& frame, uint16_t row);

inline VarEntry& RowOf(Context& ctx, VarRef variable) { return ctx.frames.all[variable.frame].rows[variable.row]; }

// The variable that the cell was read from; null when there is none, or no longer.
VarEntry* OriginOf(Context& ctx, const ValueCell& cell);

// In the current frame. The name is lower-cased but not folded.
uint16_t find_var_index(Context& ctx, std::string_view name);
// Only a variable that has a value; otherwise kNoVariable with an error.
uint16_t find_var(Context& ctx, std::string_view name, bool report);
// Fails with UninitializedVariable, and records the name for the error box and in the settings file.
bool ReportUninitialized(Context& ctx, std::string_view name);

// In the current frame, by a name of any length and case. Null, and no error, when it is missing or has no value.
VarEntry* FindVariable(Context& ctx, std::string_view name);

// The text of a variable or, with "name[1,2]", of an element. Never leaves an error.
std::optional<std::string> GetVarText(Context& ctx, std::string_view name);
// The same as wide text, converted with the code page.
std::optional<std::wstring> GetVarTextW(Context& ctx, std::string_view name);

// Create or replace a variable of the current frame. A failure changes nothing.
bool SetVar(Context& ctx, std::string_view name, int32_t integer);
bool SetVar(Context& ctx, std::string_view name, std::string_view text);
bool SetVar(Context& ctx, std::string_view name, std::wstring_view text);
bool SetVar(Context& ctx, std::string_view name, ArrayRef array);
bool SetVarValue(Context& ctx, std::string_view name, const Value& value);
// Uses the cell up, as StoreValue does.
bool StoreVar(Context& ctx, std::string_view storedName, ValueCell& cell);

// Whether a statement that is still running assigns to the variable.
bool IsAssignTarget(const Context& ctx, VarRef variable);
// Frees the row unless IsAssignTarget; tells whether it did.
bool DropVariable(Context& ctx, VarRef variable);
// Drops the variables that match "prefix*"; gives their count.
int32_t DropWild(Context& ctx, std::string_view pattern);

// Starts frame 0 afresh on the host's table.
bool BindMainTable(Context& ctx, HGLOBAL table, uint16_t capacity);
// Null when every frame is taken or memory is short.
VarFrame* NewVarFrame(Context& ctx);
void FreeVarFrame(Context& ctx, VarFrame& frame);

// Makes another frame the current one for a scope.
inline Restore<VarFrame*> SwitchVarFrame(Context& ctx, VarFrame& frame) { return {ctx.frames.current, &frame}; }

}  // namespace tav
