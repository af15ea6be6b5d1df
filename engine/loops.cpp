#include "engine/loops.h"

#include "engine/evaluator.h"
#include "engine/operators.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

// ---- for

bool EvalBound(Context& ctx, ValueCell& bound) {
    return get_token(ctx) && EvalLogical(ctx, bound) &&
           (ConvertToNumber(ctx, bound) || ctx.Fail(Error::ForNeedsNumbers));
}

void StoreNumber(Context& ctx, const Value& number, Value& target) {
    number.Has(VF_INT) ? SetInt(ctx, target, number.integer) : SetFloat(ctx, target, number.real);
}

// Null when the variable has been dropped, even if its row is in use again.
VarEntry* LoopVariable(Context& ctx, const StructFrame& loop) {
    const VarFrame& frame = *ctx.frames.current;
    if (loop.loopRow == 0 || loop.loopRow >= frame.rowsInUse) return nullptr;
    VarEntry& row = frame.rows[loop.loopRow];
    const char* name = loop.loopName;
    for (const char* own = row.name; *own == *name; ++own, ++name) {
        if (!*name) return &row;
    }
    return nullptr;
}

bool TestBounds(Context& ctx, StructFrame& loop, bool advance, ValueCell& counter) {
    ctx.debug.kind = StatementKind::For;
    ScopedCell end(ctx);
    ScopedCell step(ctx, 1);
    if (!EvalBound(ctx, end)) return false;
    const VarEntry* before = LoopVariable(ctx, loop);
    if (!before || !ReadValue(ctx, *before, counter) || !ConvertToNumber(ctx, counter)) {
        return ctx.FailUnlessFailed(Error::ForNeedsNumbers);
    }
    if ((ctx.token().code == Keyword::By && !EvalBound(ctx, step)) || !ExpectEnd(ctx)) return false;
    if (advance) {
        VarEntry* variable = LoopVariable(ctx, loop);
        if (!variable) return ctx.Fail(Error::ForNeedsNumbers);
        if (!ApplyBinaryOp(ctx, Keyword::Plus, counter, step)) return false;
        StoreNumber(ctx, counter, *variable);
    }
    const bool goesOn = NumberOf(step) >= 0 ? NumberOf(end) >= NumberOf(counter) : NumberOf(end) <= NumberOf(counter);
    loop.skip = loop.skip != kExecuting ? kSkipToEnd : goesOn ? kExecuting : kSearching;
    ctx.debug.condition = goesOn;
    return true;
}

// ---- foreach

// A changed pointer makes "*p.Items" another collection.
std::string CollectionText(Context& ctx) {
    const char* at = SkipBlanks(ctx.tokens.prog);
    std::string text = at;
    if (*at != '*') return text;
    const char* name = at = SkipBlanks(at + 1);
    while (IsNameCharacter(*at)) ++at;
    const VarEntry* pointer = FindVariable(ctx, {name, at});
    return pointer ? text.append(TextOf(ctx, *pointer)) : text;
}

void StartWalk(ForEachSlot& slot, const Value& collection) {
    const bool own = collection.Has(VF_ARRAY);
    slot.cursor = {own ? CHashMap::kStart : 0};
    slot.creationStamp = own && collection.block ? collection.block->creationStamp : 0;
}

Value* HeldCollection(Context& ctx, const ForEachSlot& slot) {
    const VarFrame& frame = ctx.frames.all[slot.tempFrame];
    const bool held = slot.tempRow != 0 && slot.tempRow < frame.rowsInUse && frame.rows[slot.tempRow].Has(VF_TEMP);
    return held ? &frame.rows[slot.tempRow] : nullptr;
}

// The value of an expression is kept in a variable of its own, so that it is evaluated only once.
Value* HoldCollection(Context& ctx, ForEachSlot& slot, ValueCell& value) {
    VarFrame& frame = *ctx.frames.current;
    const void* identity = value.Has(VF_ARRAY) ? static_cast<void*>(value.block) : value.variant.byref;
    const uint16_t row =
        AddRow(ctx, frame, Format("@tempcolvar%x", value.Has(kOwningForms) ? PointerToInt(identity) : 0));
    if (row == kNoVariable) return nullptr;
    const bool stored = StoreValue(ctx, value, frame.rows[row]);
    frame.rows[row].flags |= VF_TEMP;
    slot.tempFrame = frame.number;
    slot.tempRow = row;
    return stored ? &frame.rows[row] : nullptr;
}

// The cursor stands behind the word "in".
Value* FindCollection(Context& ctx, int32_t index, bool isNew) {
    ForEachSlot& slot = ctx.structures.forEachSlots[index];
    if (Value* held = HeldCollection(ctx, slot); held && EqualsNoCase(slot.collectionText, CollectionText(ctx)))
        return held;
    DropTempVar(ctx, index);

    const TokenCursor start = ctx.tokens;
    if (!get_token(ctx)) return nullptr;
    ScopedCell value(ctx);
    Value* collection = nullptr;
    if (const char next = PeekCharacter(ctx); ctx.token().type == TC_VARIABLE && (next == 0 || next == ';')) {
        collection = &RowOf(ctx, TokenVariable(ctx));  // not read: that would copy a COM array on every pass
    }
    if (!collection || !collection->Has(kValueForms)) {
        if (!EvalLogical(ctx, value) || !ExpectEnd(ctx)) return nullptr;
        collection = OriginOf(ctx, value);
    }
    if (collection) {
        const bool other = collection->Has(VF_ARRAY)
                               ? !collection->block || collection->block->creationStamp != slot.creationStamp
                               : slot.creationStamp != 0;
        if (isNew || other) StartWalk(slot, *collection);
    } else if ((collection = HoldCollection(ctx, slot, value))) {
        Restore end(ctx.tokens, start);
        slot.collectionText = CollectionText(ctx);
        StartWalk(slot, *collection);
    }
    if (collection && collection->Has(VF_OBJECT)) ReadValue(ctx, *collection, slot.object);
    return collection;
}

// False at the end, or with an error.
bool ObjectForEachNext(Context& ctx, Value& collection, ForEachSlot& slot, ValueCell& element) {
    int32_t& position = slot.cursor.position;
    if (collection.Has(VF_OBJECT) || collection.IsSafeArray())
        return ComNextElement(ctx, collection, position, element);
    if (!collection.Has(VF_ARRAY)) return ctx.Fail(Error::NotEnumerable);
    if (!collection.block) return ctx.Fail(Error::ArrayAccess);
    const ArrayBlock& block = *collection.block;
    if (block.IsMap()) {
        const CHashMap::Entry* entry = block.map->NextEntry(slot.cursor);
        return entry && SetText(ctx, element, entry->key);
    }
    const uint32_t index = position == CHashMap::kStart ? 0 : position;
    if (position == CHashMap::kEnd || index >= block.cellCount) return false;
    position = index + 1 < block.cellCount ? index + 1 : CHashMap::kEnd;
    if (!CopyValue(ctx, block.cells[index], element)) return false;
    if (element.flags == 0) element.flags = VF_UNSET;
    return true;
}

bool FetchElement(Context& ctx, const std::string& variable, bool isNew, ValueCell& result) {
    const int32_t index = ctx.structures.depth - 1;
    Value* collection = FindCollection(ctx, index, isNew);
    if (!collection || !ObjectForEachNext(ctx, *collection, ctx.structures.forEachSlots[index], result)) return false;
    result.ForgetOrigin();
    VarFrame& frame = *ctx.frames.current;
    const uint16_t row = FindRow(ctx, frame, variable);
    if (row == kNoVariable) return ctx.Fail(Error::UndefinedVariable);
    return ctx.debug.IsWatching() ? CopyValue(ctx, result, frame.rows[row]) : StoreValue(ctx, result, frame.rows[row]);
}

}  // namespace

bool ExecuteFor(Context& ctx, ValueCell& result) {
    if (ctx.structures.IsSkipping()) return PushLoop(ctx, StructKind::For, kSkipToEnd);
    if (!get_token(ctx)) return false;
    if (ctx.token().type != TC_VARIABLE) return ctx.Fail(Error::ForSyntax);
    const VarRef variable = TokenVariable(ctx);
    Restore target(ctx.run.current->assignTarget, variable);
    if (!get_token(ctx)) return false;
    if (ctx.token().code != Keyword::Assign) return ctx.Fail(Error::ForSyntax);
    if (!EvalBound(ctx, result)) return false;
    StoreNumber(ctx, result, RowOf(ctx, variable));

    const auto bounds =
        ctx.token().code == Keyword::To ? ctx.tokens.line->SourceOffset(ctx.token().start) : std::nullopt;
    if (!bounds) return ctx.Fail(Error::ForSyntax);
    StructFrame* loop = PushLoop(ctx, StructKind::For, kExecuting);
    if (!loop) return false;
    loop->position = *bounds;
    loop->loopRow = variable.row;
    memcpy(loop->loopName, RowOf(ctx, variable).name, sizeof loop->loopName);
    if (TestBounds(ctx, *loop, false, result)) return true;
    CloseLoop(ctx);
    return false;
}

bool ExecuteTo(Context& ctx, ValueCell& result) {
    if (!ctx.structures.TopIs(StructKind::For)) return ctx.Fail(Error::ToWithoutFor);
    return TestBounds(ctx, *ctx.structures.Top(), true, result);
}

bool ExecuteForEach(Context& ctx, ValueCell& result) {
    StructureStack& stack = ctx.structures;
    const uint32_t lineOffset = ctx.run.current->lineOffset;
    const bool isNew = !stack.TopIs(StructKind::ForEach) || stack.Top()->location.offset != lineOffset;
    if (isNew && stack.IsSkipping()) return PushLoop(ctx, StructKind::ForEach, kSkipToEnd);

    if (!get_token(ctx)) return false;
    const Token& variable = ctx.token();
    if (variable.type != TC_VARIABLE)
        return ctx.Fail(variable.type == TC_END ? Error::MissingItem : Error::ForEachSyntax);
    if (!ScanToken(ctx, NameMode::Probe)) return false;
    const char next = PeekCharacter(ctx);
    if (!EqualsNoCase(ctx.token().text, "in") || next == 0 || next == ';') return ctx.Fail(Error::ForEachSyntax);

    StructFrame* loop = isNew ? PushLoop(ctx, StructKind::ForEach, kExecuting) : stack.Top();
    if (!loop) return false;
    loop->position = lineOffset;
    const bool fetched = FetchElement(ctx, variable.text, isNew, result);
    ctx.debug.kind = StatementKind::For;
    ctx.debug.condition = fetched;
    if (fetched) return true;
    DropTempVar(ctx, loop - stack.frames.data());
    // A script that goes on behind an error passes over the body too. One that jumps to a label must not skip there.
    const HandlerMode mode =
        (ctx.error.number == Error::Cancel ? ctx.error.handlers.cancel : ctx.error.handlers.error).mode;
    const bool jumps = ctx.Failed() && (mode == HandlerMode::Goto || mode == HandlerMode::JumpAlways);
    if (!jumps) loop->skip = kSearching;
    return !ctx.Failed();
}

void ObjectForEachReset(Context& ctx) {
    Value& object = ctx.structures.forEachSlots[ctx.structures.depth - 1].object;
    if (object.Has(VF_OBJECT)) ComRewind(ctx, object);
}

void CloseLoop(Context& ctx) {
    StructureStack& stack = ctx.structures;
    if (stack.depth == 0) return;
    stack.inLoop = stack.Top()->savedInLoop;
    PopStructuresTo(ctx, stack.depth - 1);
}

}  // namespace tav
