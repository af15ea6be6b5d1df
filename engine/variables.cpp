/*
 * Keeps script variables as rows of per-frame tables. Names are folded to a stored form by
 * FoldName, found by FindRow, added by AddRow and released by FreeRow; rows never move, so a row
 * number stays good while its variable exists. StoreVar is the way in for the SetVar family, and
 * it works on the current frame. Frame 0 is the table that BindMainTable receives, while
 * NewVarFrame and FreeVarFrame hand out and take back the others.
 */
#include "engine/variables.h"

#include "engine/conversions.h"
#include "engine/settings.h"
#include "engine/tokenizer.h"

namespace tav {
namespace {

constexpr size_t kFoldRestart = 5;
constexpr size_t kLongestSubscriptText = 40;

bool HasName(const VarEntry& row, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (row.name[i] != name[i]) return false;
    }
    // Reads the place after the name, so the name may have at most VARNAMESIZE characters; FindRow
    // sees to that. A row with flags 0 is free, whatever its name holds.
    return row.name[name.size()] == 0 && row.flags != 0;
}

// Only the host's table is large enough to need hints.
uint16_t& HintFor(Context& ctx, std::string_view name) {
    uint32_t hash = 0;
    for (const char c : name) hash = (hash + static_cast<uint8_t>(c)) * 0x9E3779B1;
    // Hints depend on the name alone and are shared by all frames, so one may be stale or belong
    // to another table. FindRow checks it before use.
    return ctx.frames.rowHints[(hash >> 16) % ctx.frames.rowHints.size()];
}

void InitRow(VarEntry& row, std::string_view name) {
    InitValue(row, -1);
    // VF_UNSET marks a row that exists without a value. That lets find_var tell an uninitialized
    // variable from an undefined one.
    row.flags = VF_UNSET;
    row.name[name.copy(row.name, VARNAMESIZE)] = 0;
    row.declaredGlobal = 0;
}

void StartFrame(Context& ctx, VarFrame& frame) {
    frame.live = true;
    // A new serial for each start makes pointer texts of the slot's previous use invalid.
    frame.serial = ctx.frames.nextSerial++;
    frame.tick = GetTickCount();
    frame.lastAssignedRow = -1;
    // Row 0 is a nameless filler. Searches start at 1, and 0 can mean "no hint".
    frame.rowsInUse = 1;
    InitRow(frame.rows[0], "");
}

template <class Char>
std::optional<Text<Char>> PlainText(Context& ctx, const Value& value) {
    // A failed conversion must not leave an error behind; the caller just gets no text.
    Restore pending(ctx.error.number);
    // The integer of an object handle is its text, whatever the object would answer.
    if (value.Has(VF_INT) && !value.Has(kTextForms)) return ToWidth<Char>(LongToString(value.integer));
    return ValueText<Char>(ctx, value);
}

template <class Char>
std::optional<Text<Char>> VariableText(Context& ctx, std::string_view name) {
    const size_t bracket = FindChar(name, '[');
    const VarEntry* variable = FindVariable(ctx, name.substr(0, bracket));
    if (!variable) return std::nullopt;
    // Without an array the subscript is ignored: "x[1]" gives the text of x.
    if (!variable->Has(VF_ARRAY)) return PlainText<Char>(ctx, *variable);
    if (bracket == kNotFound) return ToWidth<Char>(std::string_view("<array>"));

    const std::string_view rest = name.substr(bracket + 1);
    // For "a[2,3]" this is "2,3". A missing bracket takes the rest, up to 40 characters.
    const std::string_view subscripts = rest.substr(0, std::min(rest.find(']'), kLongestSubscriptText));
    const ArrayBlock* array = variable->block;
    const Value* element = array && !array->IsMap() ? LookupArrayElement(*array, subscripts) : nullptr;
    if (!element) return std::nullopt;
    // An element shows its text or its number; any other cell, a VARIANT among them, shows nothing.
    if (!element->Has(kTextForms | VF_INT | VF_FLOAT)) return Text<Char>();
    return PlainText<Char>(ctx, *element).value_or(Text<Char>());
}

}  // namespace

std::string FoldName(std::string_view name) {
    std::string folded(std::min(name.size(), VARNAMESIZE), 0);
    for (size_t i = 0, place = 0; i < name.size(); ++i) {
        const bool kept = i == 0 && static_cast<uint8_t>(name[0]) >= 0x80;
        folded[place] += kept ? name[i] : ToLower(name[i]);
        // A long name wraps into its own tail: characters 31 to 55 are added to places 5 to 29,
        // counted from 0, and character 56 starts at place 5 again. 'a' and 'b' on one place give
        // 97 + 98 = 195.
        if (++place == VARNAMESIZE) place = kFoldRestart;
    }
    // A sum can wrap to 0, which ends the stored name there, as it would in the row.
    folded.resize(strlen(folded.c_str()));
    return folded;
}

uint16_t FindRow(Context& ctx, const VarFrame& frame, std::string_view storedName) {
    if (storedName.empty() || storedName.size() > VARNAMESIZE) return kNoVariable;
    uint16_t unused = 0;
    // Small tables are searched directly; their hint goes to a local that is thrown away.
    uint16_t& hint = frame.rowsInUse > 16 ? HintFor(ctx, storedName) : unused;
    if (hint != 0 && hint < frame.rowsInUse && HasName(frame.rows[hint], storedName)) return hint;
    for (uint16_t row = 1; row < frame.rowsInUse; ++row) {
        if (HasName(frame.rows[row], storedName)) return hint = row;
    }
    return kNoVariable;
}

uint16_t AddRow(Context& ctx, VarFrame& frame, std::string_view storedName) {
    // Looks for a hole left by FreeRow, from the end down, before the table grows.
    int row = frame.rowsInUse - 1;
    while (row > 0 && frame.rows[row].flags != 0) --row;
    if (row <= 0) {
        // The last row stays unused: with a capacity of 100 the highest row given out is 98.
        if (frame.rowsInUse + 1 >= frame.capacity) {
            ctx.Fail(Error::OutOfVariableMemory);
            return kNoVariable;
        }
        row = frame.rowsInUse++;
    }
    // Initializes without freeing, because a row never used before may hold anything.
    InitRow(frame.rows[row], storedName);
    return row;
}

void FreeRow(Context& ctx, VarFrame& frame, uint16_t row) {
    VarEntry& entry = frame.rows[row];
    ClearValue(ctx, entry);
    entry.name[0] = 0;
    entry.declaredGlobal = 0;
    // Only the last row shortens the table. A hole further down stays for AddRow, as moving rows
    // would break the row numbers held elsewhere.
    if (row + 1 == frame.rowsInUse) --frame.rowsInUse;
}

VarEntry* OriginOf(Context& ctx, const ValueCell& cell) {
    if (!cell.IsFromVariable() || cell.varFrame >= kMaxFrames) return nullptr;
    const VarFrame& frame = ctx.frames.all[cell.varFrame];
    const bool exists = frame.live && cell.varIndex < frame.rowsInUse && frame.rows[cell.varIndex].flags != 0;
    return exists ? &frame.rows[cell.varIndex] : nullptr;
}

uint16_t find_var_index(Context& ctx, std::string_view name) {
    // A name that is too long is not found here, whereas FindVariable folds it.
    return name.size() > VARNAMESIZE ? kNoVariable : FindRow(ctx, *ctx.frames.current, FoldName(name));
}

uint16_t find_var(Context& ctx, std::string_view name, bool report) {
    const uint16_t row = find_var_index(ctx, name);
    if (row != kNoVariable && ctx.frames.current->rows[row].Has(kValueForms)) return row;
    ctx.Fail(row == kNoVariable ? Error::UndefinedVariable : Error::UninitializedVariable);
    if (row != kNoVariable && report) ReportUninitialized(ctx, name);
    return kNoVariable;
}

bool ReportUninitialized(Context& ctx, std::string_view name) {
    // In code that is being skipped the error is raised without the settings entry and the error
    // text.
    if (!ctx.structures.IsSkipping()) {
        const std::string text(name);
        WriteSettingsIni("Error Reporting", LongToString(Number(Error::UninitializedVariable)), text.c_str());
        AppendErrorInfo(ctx, LoadMyString(Msg::UninitializedVariableLabel) + "\n\n    " + text);
    }
    return ctx.Fail(Error::UninitializedVariable);
}

VarEntry* FindVariable(Context& ctx, std::string_view name) {
    const VarFrame& frame = *ctx.frames.current;
    const uint16_t row = FindRow(ctx, frame, FoldName(name));
    return row != kNoVariable && frame.rows[row].Has(kValueForms) ? &frame.rows[row] : nullptr;
}

std::optional<std::string> GetVarText(Context& ctx, std::string_view name) { return VariableText<char>(ctx, name); }

std::optional<std::wstring> GetVarTextW(Context& ctx, std::string_view name) {
    return VariableText<wchar_t>(ctx, name);
}

// Expects a folded name. When the store fails, a row added here stays behind as VF_UNSET.
bool StoreVar(Context& ctx, std::string_view storedName, ValueCell& cell) {
    VarFrame& frame = *ctx.frames.current;
    uint16_t row = FindRow(ctx, frame, storedName);
    if (row == kNoVariable) row = AddRow(ctx, frame, storedName);
    if (row == kNoVariable) return false;
    frame.rows[row].declaredGlobal = 0;
    return StoreValue(ctx, cell, frame.rows[row]);
}

bool SetVar(Context& ctx, std::string_view name, int32_t integer) {
    ScopedCell cell(ctx, integer);
    return StoreVar(ctx, FoldName(name), cell);
}

bool SetVar(Context& ctx, std::string_view name, std::string_view text) {
    ScopedCell cell(ctx);
    return SetText(ctx, cell, text) && StoreVar(ctx, FoldName(name), cell);
}

bool SetVar(Context& ctx, std::string_view name, std::wstring_view text) {
    ScopedCell cell(ctx);
    return SetText(ctx, cell, text) && StoreVar(ctx, FoldName(name), cell);
}

bool SetVar(Context& ctx, std::string_view name, ArrayRef array) {
    ScopedCell cell(ctx);
    SetArray(ctx, cell, std::move(array));
    return StoreVar(ctx, FoldName(name), cell);
}

bool SetVarValue(Context& ctx, std::string_view name, const Value& value) {
    ScopedCell cell(ctx);
    if (!ReadValue(ctx, value, cell)) return false;
    cell.varIndex = kArrayElement;  // it came from elsewhere, so an object gets a holder of its own
    // Flags of 0 would mark the row as free: the variable would vanish, and AddRow could give its
    // row away.
    if (cell.flags == 0) cell.flags = VF_UNSET;
    return StoreVar(ctx, FoldName(name), cell);
}

// Walks outward through all nested runs, since an outer assignment may still be waiting for its
// value.
bool IsAssignTarget(const Context& ctx, VarRef variable) {
    for (const Run* run = ctx.run.current; run; run = run->outer) {
        if (run->assignTarget == variable) return true;
    }
    return false;
}

bool DropVariable(Context& ctx, VarRef variable) {
    if (IsAssignTarget(ctx, variable)) return false;
    FreeRow(ctx, ctx.frames.all[variable.frame], variable.row);
    return true;
}

int32_t DropWild(Context& ctx, std::string_view pattern) {
    // Room for a full name and the star. A longer pattern is cut and counts only if the cut leaves
    // a star at the end.
    pattern = pattern.substr(0, VARNAMESIZE + 1);
    if (!pattern.ends_with('*')) return 0;
    pattern.remove_suffix(1);
    const VarFrame& frame = *ctx.frames.current;
    int32_t dropped = 0;
    for (uint16_t row = 1; row < frame.rowsInUse; ++row) {
        const VarEntry& entry = frame.rows[row];
        // Dropping the last row lowers rowsInUse during the loop, which is why it is read afresh
        // each time. Assignment targets are refused and add 0.
        if (entry.flags != 0 && StartsWithNoCase(entry.name, pattern))
            dropped += DropVariable(ctx, {frame.number, row});
    }
    return dropped;
}

bool BindMainTable(Context& ctx, HGLOBAL table, uint16_t capacity) {
    const GlobalLocked<VarEntry> rows(table);
    if (!rows || capacity == 0 || GlobalSize(table) < capacity * sizeof(VarEntry)) return false;
    VarFrame& main = ctx.frames.all[0];
    main.table = table;
    main.rows = rows.get();
    // Keeps row numbers below kArrayElement and kNoVariable, which have meanings of their own.
    main.capacity = std::min(capacity, kArrayElement);
    StartFrame(ctx, main);
    ForgetResolvedNames();
    return true;
}

VarFrame* NewVarFrame(Context& ctx) {
    auto& all = ctx.frames.all;
    // Slot 0 is the main table and is never handed out.
    const auto frame = std::find_if(all.begin() + 1, all.end(), [](const VarFrame& other) { return !other.live; });
    if (frame == all.end()) return nullptr;
    // A freed frame keeps its table for the next call; a new one is made only when the capacity
    // differs from the main table's. The old table is replaced only after the allocation has
    // succeeded.
    if (const uint16_t capacity = all[0].capacity; frame->capacity != capacity) {
        GlobalBlock table(GlobalAlloc(GPTR, capacity * sizeof(VarEntry)));
        if (!table) return nullptr;
        frame->number = frame - all.begin();
        frame->capacity = capacity;
        frame->table = table.get();
        frame->rows = static_cast<VarEntry*>(table.get());
        frame->ownTable = std::move(table);
    }
    StartFrame(ctx, *frame);
    return &*frame;
}

void FreeVarFrame(Context& ctx, VarFrame& frame) {
    while (frame.rowsInUse > 0) FreeRow(ctx, frame, frame.rowsInUse - 1);
    // Comes last: releasing an object can run script code, and a call made there must not be given
    // this frame while its rows are being freed.
    frame.live = false;
}

}  // namespace tav
