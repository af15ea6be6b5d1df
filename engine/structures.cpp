#include "engine/structures.h"

#include "engine/variables.h"

namespace tav {

StructFrame* PushStructure(Context& ctx, StructKind kind, uint8_t skip, Error tooDeep) {
    StructureStack& stack = ctx.structures;
    if (stack.depth == kMaxStructures) {
        ctx.Fail(tooDeep);
        return nullptr;
    }
    StructFrame& frame = stack.frames[stack.depth++];
    frame.kind = kind;
    frame.skip = skip;
    frame.savedInLoop = stack.inLoop;
    frame.location = ctx.Location();
    return &frame;
}

void PopStructuresTo(Context& ctx, int32_t depth) {
    StructureStack& stack = ctx.structures;
    while (stack.depth > depth) {
        if (stack.frames[--stack.depth].kind == StructKind::ForEach) DropTempVar(ctx, stack.depth);
    }
}

void DropTempVar(Context& ctx, int32_t index) {
    ForEachSlot& slot = ctx.structures.forEachSlots[index];
    VarFrame& frame = ctx.frames.all[slot.tempFrame];
    const uint16_t row = std::exchange(slot.tempRow, 0);
    slot.collectionText.clear();
    FreeValue(ctx, slot.object);
    if (row != 0 && row < frame.rowsInUse && frame.rows[row].Has(VF_TEMP)) FreeRow(ctx, frame, row);
}

}  // namespace tav
