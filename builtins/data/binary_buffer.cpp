// Allocating and releasing binary buffers, and what a script may ask about one.
#include "builtins/data/binary_buffer.h"

#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {

namespace {

void Release(BinarySlot& slot) {
    if (slot.data) GlobalUnlock(slot.block);
    GlobalFree(slot.block);
    slot = BinarySlot{};
}

}  // namespace

BinaryState::~BinaryState() {
    for (BinarySlot& slot : slots) {
        if (slot.InUse()) Release(slot);
    }
}

int BinaryHandleToSlot(Context& ctx, int32_t handle) {
    const int64_t index = int64_t{handle} - kBinaryHandleBase;
    if (index < 0 || index >= kBinarySlots || !ctx.binary->slots[index].InUse()) {
        ctx.Fail(Error::BinaryBadHandle);
        return -1;
    }
    return static_cast<int>(index);
}

BinarySlot* FindBuffer(Context& ctx, int32_t handle) {
    const int index = BinaryHandleToSlot(ctx, handle);
    return index < 0 ? nullptr : &ctx.binary->slots[index];
}

int32_t BinaryAlloc(Context& ctx, int32_t size) {
    auto& slots = ctx.binary->slots;
    const auto free = std::ranges::find_if(slots, [](const BinarySlot& slot) { return !slot.InUse(); });
    if (free == slots.end()) return ctx.Fail(Error::TooManyBinaryBuffers);
    if (size < 0) return ctx.Fail(Error::BinaryAllocFailed);
    // A movable block of 0 bytes cannot be locked, so an empty buffer gets one byte that it never shows.
    BinarySlot slot;
    slot.block = GlobalAlloc(GHND, size ? size : 1);
    if (!slot.block) return ctx.Fail(Error::BinaryAllocFailed);
    slot.data = static_cast<uint8_t*>(GlobalLock(slot.block));
    if (!slot.data) {
        Release(slot);
        return ctx.Fail(Error::BinaryAllocFailed);
    }
    slot.size = size;
    *free = slot;
    return BinaryHandle(static_cast<int>(free - slots.begin()));
}

bool BinaryFree(Context& ctx, int32_t handle) {
    if (DllStructOwnsBuffer(ctx, handle)) return true;
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot) return false;
    Release(*slot);
    return true;
}

namespace {

bool BinaryAlloc(Call& call) {
    const int32_t handle = BinaryAlloc(call.ctx, call.Int(1));
    if (!handle) return false;
    call.Return(handle);
    call.result.flags |= VF_BINARY_HANDLE;
    return true;
}

bool BinaryFree(Call& call) { return BinaryFree(call.ctx, call.Int(1)) && call.Return(0); }

enum class InfoRequest : int32_t { IsValid = -1, Size = 0, Address = 1, EndOfData = 2 };

bool BinaryBufInfo(Call& call) {
    const auto request = static_cast<InfoRequest>(call.Int(2));
    const Value& value = call.Arg(1);
    if (!IsBinaryHandleValue(value)) {
        return request == InfoRequest::IsValid ? call.Return(0) : call.Fail(Error::BinaryBadHandle);
    }
    const BinarySlot* slot = FindBuffer(call.ctx, value.integer);
    if (!slot) {
        if (request != InfoRequest::IsValid) return false;
        call.ctx.ClearError();
        return call.Return(0);
    }
    switch (request) {
        case InfoRequest::IsValid: return call.Return(1);
        case InfoRequest::Size: return call.Return(slot->size);
        case InfoRequest::Address: return call.Return(PointerToInt(slot->data));
        case InfoRequest::EndOfData: return call.Return(slot->endOfData);
    }
    return call.Fail(Error::InvalidRequest);
}

bool BinaryEodGetSet(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const int32_t previous = slot->endOfData;
    if (call.keyword == Keyword::BinaryEodSet) {
        const int32_t end = call.Int(2);
        if (end > slot->size) return call.Fail(Error::BinaryEodBeyondEnd);
        if (end < 0) return call.Fail(Error::BinaryBadOffset);
        slot->endOfData = end;
    }
    return call.Return(previous);
}

// The hundreds of the type are the direction, the rest the data type.
bool BinaryOleType(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const auto type = static_cast<uint32_t>(call.Int(2));
    if (type == 0) {
        slot->oleType = 0;
        return call.Return(1);
    }
    if (type > 399) return call.Fail(Error::OleTypeInvalid);
    const uint32_t direction = type / 100;
    const uint32_t dataType = type % 100;
    if (direction == 0) return call.Fail(Error::OleTypeWithoutDirection);
    if (dataType == 0) return call.Fail(Error::OleTypeWithoutDataType);
    if (dataType > 11) return call.Fail(Error::OleTypeInvalid);
    slot->oleType = static_cast<int32_t>(dataType);
    slot->oleDirection = static_cast<int32_t>(direction);
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kBinaryBufferBuiltins = {
    {Keyword::BinaryAlloc, BinaryAlloc},      {Keyword::BinaryFree, BinaryFree},
    {Keyword::BinaryBufInfo, BinaryBufInfo},  {Keyword::BinaryEodGet, BinaryEodGetSet},
    {Keyword::BinaryEodSet, BinaryEodGetSet}, {Keyword::BinaryOleType, BinaryOleType},
};

}  // namespace tav
