// The parser, the variables, the heap and the messages, as hosts and extenders reach them.
#include "engine/evaluator.h"
#include "engine/variables.h"

namespace tav {
namespace {

bool HasLine(const Context* ctx) { return ctx && ctx->tokens.current; }

}  // namespace

int32_t __stdcall get_token(InterpreterContext* ctx) {
    return Guarded(TC_END, [&] { return HasLine(ctx) && get_token(*ctx) ? ctx->token().type : TC_END; });
}

int32_t __stdcall get_string_token(InterpreterContext* ctx) {
    return Guarded(TC_END, [&] { return HasLine(ctx) && get_string_token(*ctx) ? ctx->token().type : TC_END; });
}

void __stdcall putback(InterpreterContext* ctx) {
    if (HasLine(ctx)) putback(*ctx);
}

int32_t __stdcall ProcessSubExpression(InterpreterContext* ctx, ValueCell* result, int32_t assignmentAllowed,
                                       int32_t pointerMode, HGLOBAL) {
    return Guarded(false, [&] {
        if (!HasLine(ctx) || !result) return false;
        InitValue(*result);
        // The caller may have done anything since it read the token, so a variable's row is found again.
        if (ctx->token().type == TC_VARIABLE) {
            putback(*ctx);
            if (!get_token(*ctx)) return false;
        }
        return assignmentAllowed ? ProcessAssignment(*ctx, *result, pointerMode, true)
                                 : ProcessSubExpression(*ctx, *result);
    });
}

int32_t __stdcall find_var(InterpreterContext* ctx, const char* name, int32_t report) {
    return Guarded(kNoVariable, [&] { return find_var(*ctx, CStr(name), report); });
}

uint32_t __stdcall VMalloc(InterpreterContext* ctx, uint32_t size) { return ctx->heap.Allocate(size); }

void __stdcall VFree(InterpreterContext* ctx, uint32_t offset) {
    Guarded(false, [&] {
        VFree(*ctx, offset);
        return true;
    });
}

// The caller names the module whose string table is read; none is the program's own, as for LoadString.
int32_t __stdcall LoadMyString(InterpreterContext*, HMODULE module, uint32_t number, char* buffer, int32_t size) {
    const HMODULE table = module ? module : GetModuleHandleW(nullptr);
    return Guarded(0u, [&] { return xstrncpy(buffer, LoadMyString(MessageId(number), table), std::max(size, 0)); });
}

int32_t __stdcall CreateMyArray(InterpreterContext* ctx, ValueCell* result, int32_t d1, int32_t d2, int32_t d3,
                                int32_t d4, int32_t d5, int32_t flags, int32_t count) {
    return Guarded(-1, [&] {
        Dimensions sizes = {d1, d2, d3, d4, d5};
        std::fill(sizes.begin() + std::clamp(count, 0, kMaxDimensions), sizes.end(), 0);
        ArrayRef array = CreateMyArray(*ctx, sizes, flags & ArrayBlock::kGrowable);
        if (!array) return -1;
        // The caller's record may be no more than an ExtenderValue.
        result->flags = VF_ARRAY;
        result->block = array.release();
        return result->block->dimensionCount > 0 ? 1 : 0;
    });
}

}  // namespace tav
