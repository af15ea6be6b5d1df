/*
 * Turns a variable into a text and back. The text names the frame, not just the variable, and
 * carries the frame's table, serial and tick, so it stops matching once the frame's slot is
 * started anew. Parsing checks the frame, and resolving then looks the name up in that frame
 * instead of the current one.
 */
#include "engine/var_pointer.h"

#include "engine/variables.h"

namespace tav {
namespace {

// Behind the prefix: the frame in 4 hexadecimal digits; its table, serial and tick in 8 each; the name.
constexpr size_t kNameStart = kVarPointerPrefix.size() + 4 + 3 * 8;

}  // namespace

std::string FormatVarPointer(const VarFrame& frame, std::string_view storedName) {
    return Format("%s%04X%08X%08X%08X", kVarPointerPrefix.data(), frame.number, PointerToInt(frame.table), frame.serial,
                  frame.tick)
        .append(storedName);
}

std::optional<VarPointer> ParseVarPointer(Context& ctx, std::string_view text) {
    // The prefix has 9 characters, so the name starts at 37 and a valid text has 38 to 67.
    if (text.size() <= kNameStart || text.size() > kNameStart + VARNAMESIZE || !text.starts_with(kVarPointerPrefix)) {
        ctx.Fail(Error::NotAPointer);
        return std::nullopt;
    }
    text.remove_prefix(kVarPointerPrefix.size());
    const auto field = [&](size_t digits) {
        const uint32_t value = ParseRadix(text.substr(0, digits), 16);
        text.remove_prefix(digits);
        return value;
    };
    const uint32_t number = field(4);
    VarFrame* frame = number < kMaxFrames ? &ctx.frames.all[number] : nullptr;
    // Each call of `field` consumes its digits, so the comparisons must stay in the order in which
    // FormatVarPointer writes them.
    if (!frame || !frame->live || IntToPointer<HGLOBAL>(field(8)) != frame->table || field(8) != frame->serial ||
        field(8) != frame->tick) {
        ctx.Fail(Error::InvalidPointer);
        return std::nullopt;
    }
    return VarPointer{frame, FoldName(text)};
}

std::optional<VarRef> ResolveVarPointer(Context& ctx, std::string_view text, Error missing) {
    const auto pointer = ParseVarPointer(ctx, text);
    if (!pointer) return std::nullopt;
    const uint16_t row = FindRow(ctx, *pointer->frame, pointer->name);
    if (row != kNoVariable) return VarRef{pointer->frame->number, row};
    ctx.Fail(missing);
    return std::nullopt;
}

bool IsArrayViaPointer(Context& ctx, std::string_view text) {
    // Puts the earlier error number back on return, whatever the lookup reports.
    Restore pending(ctx.error.number);
    const auto variable = ResolveVarPointer(ctx, text, Error::NotAPointer);
    return variable && RowOf(ctx, *variable).Has(VF_ARRAY) && RowOf(ctx, *variable).block;
}

}  // namespace tav
