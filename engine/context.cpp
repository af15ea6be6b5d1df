/*
 * Locks an interpreter's state for use: ctx_ is set only after the signature and the lock of the
 * main variable table have passed, and the destructor unlocks that table.
 */
#include "engine/context.h"

namespace tav {
namespace {

// Enough for a built-in, and for the error box, at the deepest level that is allowed.
constexpr size_t kStackReserve = 160 * 1024;

const char* StackFloorOfThisThread() {
    MEMORY_BASIC_INFORMATION stack{};
    VirtualQuery(&stack, &stack, sizeof stack);
    const auto* bottom = static_cast<const char*>(stack.AllocationBase);
    const auto* top = static_cast<const char*>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase);
    // A stack of 64 KB reserves half, 32 KB, as the full 160 KB would lie beyond its top.
    return bottom + std::min<size_t>(kStackReserve, (top - bottom) / 2);
}

}  // namespace

LockedContext::LockedContext(HGLOBAL state) : block_(state) {
    Context* ctx = block_.get();
    if (!ctx || ctx->signature != Context::kAlive) return;
    if (VarFrame& main = ctx->frames.all[0]; main.table) {
        main.rows = static_cast<VarEntry*>(GlobalLock(main.table));
        if (!main.rows) return;
        table_ = main.table;
    }
    // Not measured again while run.current is set.
    if (!ctx->run.current) ctx->run.stackFloor = StackFloorOfThisThread();
    ctx_ = ctx;
}

LockedContext::~LockedContext() {
    if (table_) GlobalUnlock(table_);
}

}  // namespace tav
