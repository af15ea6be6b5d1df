// The stack of open structures: blocks, loops, gosubs and calls. The top one decides whether a line runs.
#pragma once

#include <array>
#include <span>

#include "engine/hash_map.h"
#include "engine/script.h"

namespace tav {

inline constexpr int kMaxStructures = 100;

// Below 1000 a kind is the code of the opening word.
enum class StructKind : uint16_t {
    Switch = Number(Keyword::Switch),
    While = Number(Keyword::While),
    For = Number(Keyword::For),
    ForEach = Number(Keyword::ForEach),
    Call = Number(Keyword::Call),
    If = 10001,
    Else = 10002,
    Gosub = 29000,
    Function = 29500,
};

// Any bit makes the lines up to the structure's end pass over.
enum SkipState : uint8_t {
    kExecuting = 0,
    kSearching = 1,  // the condition was false, or no case has matched yet
    kSkipToEnd = 2,  // a branch has run, or the enclosing structure is skipping
    kContinuing = 4,
    kBreaking = 8,
};

enum class IfResult : int8_t { None = -1, False = 0, True = 1 };

enum class CallType : int32_t { Expression = 0, DialogCallback = 1, ErrorHandler = 2, ComEvent = 3, DllCallback = 4 };

struct StructFrame {
    StructKind kind;
    uint8_t skip;
    bool savedInLoop;
    ScriptLocation location;  // of the opening statement
    uint32_t position;        // where a loop's next pass, or the line behind a gosub, begins
    int32_t switchValue;
    IfResult savedIfResult;  // of a gosub
    CallType callType;
    uint16_t loopRow;  // of a `for`, with the name to know it by
    char loopName[VARNAMESIZE + 1];
};

// Where a `foreach` is in its collection.
struct ForEachSlot {
    CHashMap::Cursor cursor;  // its position is also that in an array or a COM array
    uint64_t creationStamp = 0;
    uint16_t tempFrame = 0;  // the variable that holds the value of a collection expression; row 0 is none
    uint16_t tempRow = 0;
    std::string collectionText;
    Value object{};  // the COM collection being walked, to rewind it when the loop is left early
};

struct StructureStack {
    int32_t depth = 0;
    bool inLoop = false;
    bool inExecute = false;
    IfResult ifResult = IfResult::None;
    Keyword singleLineWord = Keyword::None;  // `then` or `else`, while the rest of its line is read
    std::array<StructFrame, kMaxStructures> frames;
    std::array<ForEachSlot, kMaxStructures> forEachSlots;  // by the depth of the frame

    StructFrame* Top() { return depth > 0 ? &frames[depth - 1] : nullptr; }
    bool TopIs(StructKind kind) const { return depth > 0 && frames[depth - 1].kind == kind; }
    bool IsSkipping() const { return depth > 0 && frames[depth - 1].skip != kExecuting; }
    std::span<StructFrame> Open() { return std::span(frames).first(depth); }
};

// Opens a structure at the current statement. Null with `tooDeep` when the stack is full.
StructFrame* PushStructure(Context& ctx, StructKind kind, uint8_t skip, Error tooDeep = Error::NestingTooComplex);

// Closes every structure above `depth`, with whatever a `foreach` among them holds.
void PopStructuresTo(Context& ctx, int32_t depth);

// Frees what is held for the `foreach` at that depth.
void DropTempVar(Context& ctx, int32_t index);

}  // namespace tav
