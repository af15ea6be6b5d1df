// The counted loop and the loop over a collection. The current token is the statement's word.
#pragma once

#include "engine/context.h"

namespace tav {

bool ExecuteFor(Context& ctx, ValueCell& result);
// `next` comes back to this part of a `for` line, whose bounds are evaluated anew on each pass.
bool ExecuteTo(Context& ctx, ValueCell& result);
bool ExecuteForEach(Context& ctx, ValueCell& result);

// A `break` has left the `foreach` on top of the stack.
void ObjectForEachReset(Context& ctx);

// Closes the loop or switch on top of the stack.
void CloseLoop(Context& ctx);

// Opens a loop or a switch: `break` and `continue` are allowed inside.
inline StructFrame* PushLoop(Context& ctx, StructKind kind, uint8_t skip) {
    StructFrame* frame = PushStructure(ctx, kind, skip);
    if (frame) {
        frame->loopRow = 0;
        ctx.structures.inLoop = true;
    }
    return frame;
}

}  // namespace tav
