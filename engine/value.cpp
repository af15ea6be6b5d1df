/*
 * Implements the ownership rule of script values: making texts, copying, moving and freeing. Each
 * operation that can fail builds the new content first and touches the target last, so a failure
 * leaves the target whole and a value may serve as its own source. CopyValue and ReadValue share
 * Duplicate and differ only in how a VARIANT is taken over. StoreValue chooses between a move and
 * a copy for assignments.
 */
#include "engine/value.h"

#include "engine/array_block.h"
#include "engine/context.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

template <class Char>
uint32_t NewHeapText(Context& ctx, TextView<Char> text) {
    // The length is widened to 64 bits before the terminator is added, so the size cannot wrap
    // round to a small one.
    const uint32_t offset = VMalloc(ctx, (uint64_t{text.size()} + 1) * sizeof(Char));
    if (offset) ctx.heap.At<Char>(offset)[text.copy(ctx.heap.At<Char>(offset), text.size())] = 0;
    return offset;
}

template <class Char>
bool AdoptText(Context& ctx, Value& value, uint32_t offset) {
    if (!offset) return false;
    // Frees the old content only now that the new text exists; the text just copied may have been
    // part of it.
    SetInt(ctx, value, 0);
    value.flags = kIsWide<Char> ? VF_WIDE : VF_STRING;
    (kIsWide<Char> ? value.wide : value.text) = offset;
    return true;
}

using VariantCopier = bool(Context&, const Value&, Value&);

bool Duplicate(Context& ctx, const Value& source, Value& target, VariantCopier* copyVariant) {
    ScopedCell copy(ctx, source.integer);
    copy.real = source.real;
    // Owning flags are left out and come back one by one as each part is copied. If a later part
    // fails, the ScopedCell frees exactly what its flags name.
    copy.flags = source.flags & ~(kOwningForms | VF_OBJECT | VF_TEMP);
    if (source.Has(VF_ARRAY)) {
        copy.block = ArrayRef(source.block).release();
        copy.flags |= VF_ARRAY;
    } else if (source.Has(VF_STRING)) {
        if (!(copy.text = NewHeapText<char>(ctx, TextOf<char>(ctx, source)))) return false;
        copy.flags |= VF_STRING;
    }
    if (source.Has(VF_WIDE)) {
        if (!(copy.wide = NewHeapText<wchar_t>(ctx, TextOf<wchar_t>(ctx, source)))) return false;
        copy.flags |= VF_WIDE;
    }
    if (source.Has(VF_VARIANT)) {
        if (!copyVariant(ctx, source, copy)) return false;
        copy.flags |= source.flags & (VF_VARIANT | VF_OBJECT);
    }
    MoveValue(ctx, copy, target);
    return true;
}

}  // namespace

void ReleaseForms(Context& ctx, Value& value) {
    // Releasing an object can run script code, which must not find the value half freed.
    Value held = value;
    InitValue(value);
    if (held.Has(VF_ARRAY)) {
        // `text` and `block` share storage, so only one of them may be released, and the array
        // flag decides.
        ReleaseMyArray(held.block);
    } else if (held.Has(VF_STRING)) {
        VFree(ctx, held.text);
    }
    if (held.Has(VF_WIDE)) VFree(ctx, held.wide);
    if (held.Has(VF_VARIANT)) ComVariantClear(held);
}

bool SetText(Context& ctx, Value& value, std::string_view text) {
    return AdoptText<char>(ctx, value, NewHeapText(ctx, text));
}

bool SetText(Context& ctx, Value& value, std::wstring_view text) {
    return AdoptText<wchar_t>(ctx, value, NewHeapText(ctx, text));
}

template <class Char>
Char* AllocateText(Context& ctx, Value& value, uint64_t length) {
    // The cap keeps the sum from wrapping: the largest 64-bit length plus 1 would be 0.
    const uint32_t offset = VMalloc(ctx, (std::min<uint64_t>(length, UINT32_MAX) + 1) * sizeof(Char));
    if (!AdoptText<Char>(ctx, value, offset)) return nullptr;
    ctx.heap.At<Char>(offset)[length] = 0;
    return ctx.heap.At<Char>(offset);
}

template <class Char>
CText<Char> TextOf(const Context& ctx, const Value& value) {
    // Offset 0 means no text, so it gives an empty result even when the flag is set.
    const uint32_t offset = kIsWide<Char> ? value.wide : value.text;
    return value.Has(kIsWide<Char> ? VF_WIDE : VF_STRING) && offset ? ctx.heap.At<Char>(offset) : nullptr;
}

template char* AllocateText(Context&, Value&, uint64_t);
template wchar_t* AllocateText(Context&, Value&, uint64_t);
template CStr TextOf(const Context&, const Value&);
template CWStr TextOf(const Context&, const Value&);

bool CopyValue(Context& ctx, const Value& source, Value& target) {
    return Duplicate(ctx, source, target, ComVariantCopy);
}

bool ReadValue(Context& ctx, const Value& source, Value& target) {
    return Duplicate(ctx, source, target, ComVariantShare);
}

bool StoreValue(Context& ctx, ValueCell& source, Value& target) {
    // A variable assigned to itself keeps its holder, and with it its event handlers.
    if (source.Has(VF_OBJECT) && source.varIndex != kNoVariable && !ComVariantEqual(source, target)) {
        return CopyValue(ctx, source, target);
    }
    // Only the Value part moves, so a variable row keeps its name. The source becomes the integer
    // 0, and freeing it later does nothing.
    MoveValue(ctx, source, target);
    return true;
}

}  // namespace tav
