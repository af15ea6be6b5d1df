#include "host/extender_services.h"

#include "builtins/data/binary_buffer.h"
#include "engine/array_block.h"
#include "engine/conversions.h"
#include "engine/upcalls.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {
namespace {

enum Op : int32_t { kGetAnsi = 1, kSet = 2, kDelete = 3, kGetWide = 4, kGetAsStored = 5 };

constexpr size_t kLongestName = 67;
constexpr size_t kShortestPointer = 38;
constexpr uint32_t kRecordSize = sizeof(ExtenderValue);

bool IsGet(int32_t op) { return op == kGetAnsi || op == kGetWide || op == kGetAsStored; }

// The context for the length of one service call. The pending error is put back afterwards, so that a service never
// raises a script error.
class ServiceScope : Pinned {
public:
    explicit ServiceScope(HGLOBAL state) : locked_(state) {
        if (locked_) pending_ = std::exchange(locked_->error.number, Error::None);
    }
    ~ServiceScope() {
        if (locked_) locked_->error.number = pending_;
    }

    explicit operator bool() const { return static_cast<bool>(locked_); }
    Context& ctx() const { return *locked_; }

private:
    LockedContext locked_;
    Error pending_ = Error::None;
};

enum class GetOutcome { Done, NoVariant, HeapFull };

// Fills the record from a variable or element. A text of the other width is added to the value itself when asked
// for.
GetOutcome GetValue(Context& ctx, Value& value, ExtenderValue& record, int32_t op) {
    if (op == kGetAnsi && value.Has(VF_WIDE) && !ConvertToString(ctx, value)) return GetOutcome::HeapFull;
    if (op == kGetWide && value.Has(VF_STRING) && !ConvertToWide(ctx, value)) return GetOutcome::HeapFull;
    record = {value.variant, value.real, value.integer, value.flags & ~kTextForms};
    if (value.Has(VF_VARIANT)) {
        Value copy{};
        if (!ComVariantCopy(ctx, value, copy)) return GetOutcome::NoVariant;
        copy.flags = value.flags & (VF_VARIANT | VF_OBJECT);
        if (copy.Has(VF_OBJECT) && !ComObjectHandleToVariant(ctx, copy)) {
            ComVariantClear(copy);
            return GetOutcome::NoVariant;
        }
        record.variant = copy.variant;
        record.flags &= ~VF_OBJECT;
    }
    const bool wide = value.Has(VF_WIDE) && (op == kGetWide || (op == kGetAsStored) || !value.Has(VF_STRING));
    if (value.Has(VF_ARRAY)) {
        record.block = value.block;
    } else if (wide) {
        record.wideText = TextOf<wchar_t>(ctx, value).c_str();
        record.flags |= VF_WIDE;
    } else if (value.Has(VF_STRING)) {
        record.text = TextOf(ctx, value).c_str();
        record.flags |= VF_STRING;
    }
    return GetOutcome::Done;
}

enum class SetOutcome { Done, ArrayRefused, VariantRefused, HeapFull, TextInHeap };

// A value of its own, made from the record. An array's reference passes to it.
SetOutcome ValueFromRecord(Context& ctx, const ExtenderValue& record, Value& value, bool arrays) {
    const uint32_t flags = record.flags;
    const bool text = flags & (VF_STRING | VF_WIDE) && !(flags & (VF_ARRAY | VF_VARIANT));
    if (text && record.text && ctx.heap.Contains(record.text)) return SetOutcome::TextInHeap;
    if ((flags & VF_ARRAY) && !arrays) return SetOutcome::ArrayRefused;
    if (flags & VF_OBJECT) return SetOutcome::VariantRefused;
    InitValue(value, record.integer);
    value.real = record.real;
    value.flags = flags & (VF_INT | VF_FLOAT | VF_FILE_HANDLE | VF_BINARY_HANDLE);
    if (flags & VF_ARRAY) {
        value.block = record.block;
        value.flags = record.block ? VF_ARRAY : VF_INT;
    } else if (flags & VF_VARIANT) {
        Value given{};
        given.variant = record.variant;
        given.flags = VF_VARIANT;
        if (!ComVariantCopy(ctx, given, value)) return SetOutcome::VariantRefused;
        value.flags |= VF_VARIANT;
    } else if (flags & VF_WIDE) {
        Value form{};
        if (!SetText(ctx, form, CWStr(record.wideText))) return SetOutcome::HeapFull;
        value.wide = form.wide;
        value.flags |= VF_WIDE;
    } else if (flags & VF_STRING) {
        Value form{};
        if (!SetText(ctx, form, CStr(record.text))) return SetOutcome::HeapFull;
        value.text = form.text;
        value.flags |= VF_STRING;
    }
    if (!(value.flags & kValueForms)) value.flags |= VF_INT;
    return SetOutcome::Done;
}

// Replaces what the target held; its name, if it is a row, stays.
void Replace(Context& ctx, Value& target, const Value& value) {
    FreeValue(ctx, target);
    target = value;
}

int32_t VariableService(Context& ctx, std::string_view name, ExtenderValue* record, uint32_t size, int32_t op) {
    enum : int32_t {
        kNoName = 2,
        kNameTooLong,
        kNoRecord,
        kNotFound = 7,
        kNoVariant,
        kTableFull,
        kRefused,
        kHeapFull,
        kBadOp,
        kBadPointer,
        kTextInHeap = 16
    };
    if (name.empty()) return kNoName;
    if (name.size() > kLongestName) return kNameTooLong;
    if (IsGet(op) || op == kSet) {
        if (!record || size < kRecordSize) return kNoRecord;
    } else if (op != kDelete) {
        return kBadOp;
    }
    std::string stored = FoldName(Lowercase(name));
    VarFrame* frame = ctx.frames.current;
    if (name.size() >= kShortestPointer && StartsWithNoCase(name, kVarPointerPrefix)) {
        auto pointer = ParseVarPointer(ctx, name);
        if (!pointer) return kBadPointer;
        frame = pointer->frame;
        stored = std::move(pointer->name);
    }
    const auto onFrame = SwitchVarFrame(ctx, *frame);
    uint16_t row = FindRow(ctx, *frame, stored);
    const bool found = row != kNoVariable && frame->rows[row].flags != 0;

    if (IsGet(op)) {
        if (!found) return kNotFound;
        switch (GetValue(ctx, frame->rows[row], *record, op)) {
            case GetOutcome::Done: return 0;
            case GetOutcome::NoVariant: return kNoVariant;
            case GetOutcome::HeapFull: return kHeapFull;
        }
    }
    if (op == kDelete) {
        if (found) FreeRow(ctx, *frame, row);
        return 0;
    }
    Value value{};
    switch (ValueFromRecord(ctx, *record, value, true)) {
        case SetOutcome::Done: break;
        case SetOutcome::ArrayRefused:
        case SetOutcome::VariantRefused: FreeValue(ctx, value); return kRefused;
        case SetOutcome::HeapFull: FreeValue(ctx, value); return kHeapFull;
        case SetOutcome::TextInHeap: return kTextInHeap;
    }
    if (!found && row == kNoVariable) row = AddRow(ctx, *frame, stored);
    if (row == kNoVariable) {
        // The array stays the extender's.
        if (value.Has(VF_ARRAY)) value.flags = VF_INT;
        FreeValue(ctx, value);
        return kTableFull;
    }
    Replace(ctx, frame->rows[row], value);
    return 0;
}

// What the variable services answer when the state cannot be locked.
constexpr int32_t kVariableLockFailed = 5;

int32_t __cdecl ExtSvcVariable(HGLOBAL state, const char* name, ExtenderValue* record, uint32_t size, int32_t op) {
    return Guarded(kVariableLockFailed, [&] {
        const ServiceScope scope(state);
        return scope ? VariableService(scope.ctx(), CStr(name), record, size, op) : kVariableLockFailed;
    });
}

int32_t __cdecl ExtSvcVariableW(HGLOBAL state, const wchar_t* name, ExtenderValue* record, uint32_t size, int32_t op) {
    return Guarded(kVariableLockFailed, [&] {
        const ServiceScope scope(state);
        if (!scope) return kVariableLockFailed;
        const std::string narrow = Narrow(CWStr(name), scope.ctx().options.codePage);
        return VariableService(scope.ctx(), Truncate(narrow, VARNAMESIZE), record, size, op);
    });
}

// The array that a record holds, or the code of what is wrong with it.
struct Held {
    ArrayBlock* array = nullptr;
    int32_t problem = 0;
};

Held ArrayOf(const ExtenderValue* record, uint32_t size, bool needsCells) {
    if (!record || size < kRecordSize) return {nullptr, 2};
    if (!(record->flags & VF_ARRAY)) return {nullptr, 3};
    ArrayBlock* array = record->block;
    if (!array || (needsCells && array->dimensionCount == 0)) return {nullptr, 4};
    if (needsCells && (array->IsMap() || !array->cells)) return {nullptr, 5};
    return {array, 0};
}

int32_t __cdecl ExtSvcArrayElement(HGLOBAL state, const ExtenderValue* arrayRecord, int32_t s1, int32_t s2, int32_t s3,
                                   int32_t s4, int32_t s5, ExtenderValue* record, uint32_t size, int32_t op) {
    enum : int32_t {
        kNoValue = 6,
        kLockFailed,
        kBeyond,
        kNoCell,
        kNoAccess,
        kNoVariant = 12,
        kArrayRefused,
        kRefused,
        kHeapFull,
        kBadOp,
        kTextInHeap
    };
    return Guarded(int32_t{kLockFailed}, [&]() -> int32_t {
        const ServiceScope scope(state);
        if (!scope) return kLockFailed;
        Context& ctx = scope.ctx();
        // The one size given is that of a record: below it, the array record counts as missing, whatever the op.
        const Held held = ArrayOf(arrayRecord, size, true);
        if (held.problem) return held.problem;
        if (op < kGetAnsi || op > kGetAsStored) return kBadOp;
        if (op != kDelete && !record) return kNoValue;
        Value* cell = ArrayCell(*held.array, {s1, s2, s3, s4, s5});
        if (!cell) return kBeyond;
        if (op == kDelete ? ProbeRead(cell, sizeof *cell) : ProbeWrite(cell, sizeof *cell)) return kNoAccess;
        if (IsGet(op)) {
            switch (GetValue(ctx, *cell, *record, op)) {
                case GetOutcome::Done: return 0;
                case GetOutcome::NoVariant: return kNoVariant;
                case GetOutcome::HeapFull: return kHeapFull;
            }
        }
        if (op == kDelete) {
            ClearValue(ctx, *cell);
            return 0;
        }
        Value value{};
        switch (ValueFromRecord(ctx, *record, value, false)) {
            case SetOutcome::Done: Replace(ctx, *cell, value); return 0;
            case SetOutcome::ArrayRefused: return kArrayRefused;
            case SetOutcome::VariantRefused: FreeValue(ctx, value); return kRefused;
            case SetOutcome::HeapFull: FreeValue(ctx, value); return kHeapFull;
            case SetOutcome::TextInHeap: return kTextInHeap;
        }
        return kBadOp;
    });
}

#pragma pack(push, 4)
struct ArrayInfoRecord {
    int32_t dims[kMaxDimensions];
    uint8_t dimensionCount;
    uint8_t flags;
    uint16_t reserved;
    uint32_t cellCount;
    uint32_t cellBytes;
};
#pragma pack(pop)
static_assert(sizeof(ArrayInfoRecord) == 32 && offsetof(ArrayInfoRecord, cellCount) == 24);

int32_t CreateErrorCode(Error error) {
    switch (error) {
        case Error::ArrayBadDimension: return 8;
        case Error::ArrayZeroDimension: return 9;
        case Error::ArrayTooLarge: return 10;
        case Error::ArrayNoMemory: return 11;
        default: return 1;
    }
}

int32_t ArrayService(Context& ctx, ExtenderValue* record, uint32_t size, void* other, uint32_t otherSize, int32_t op) {
    enum : int32_t {
        kNoRecord = 2,
        kNotArray,
        kNoBlock,
        kMap,
        kNoOther = 7,
        kBadType = 12,
        kEmpty,
        kAccess,
        kHeapFull,
        kBadOp
    };
    if (!record || size < kRecordSize) return kNoRecord;
    switch (op) {
        case 1: {
            const Held held = ArrayOf(record, size, false);
            if (held.problem) return held.problem;
            if (!other || otherSize < sizeof(ArrayInfoRecord)) return kNoOther;
            const ArrayBlock& array = *held.array;
            ArrayInfoRecord info{};
            std::ranges::copy(array.dims, info.dims);
            info.dimensionCount = array.dimensionCount;
            info.flags = array.flags;
            info.cellCount = array.cellCount;
            info.cellBytes = array.IsMap() ? 0 : array.cellCount * sizeof(Value);
            memcpy(other, &info, sizeof info);
            return 0;
        }
        case 2: {
            constexpr uint32_t kSizesBytes = sizeof(int32_t) * kMaxDimensions;
            if (!other || otherSize < kSizesBytes) return kNoOther;
            Dimensions sizes;
            memcpy(sizes.data(), other, kSizesBytes);
            ArrayRef array = CreateMyArray(ctx, sizes);
            if (!array) return CreateErrorCode(ctx.error.number);
            *record = {.flags = VF_ARRAY, .block = array.release()};
            return 0;
        }
        case 3: {
            const Held held = ArrayOf(record, size, false);
            if (held.problem) return held.problem;
            if (held.array->IsMap()) return kMap;
            if (!other || otherSize < kRecordSize) return kNoOther;
            if (held.array->dimensionCount == 0) return kEmpty;
            Value value{};
            switch (ValueFromRecord(ctx, *static_cast<const ExtenderValue*>(other), value, false)) {
                case SetOutcome::Done: break;
                case SetOutcome::HeapFull: FreeValue(ctx, value); return kHeapFull;
                default: FreeValue(ctx, value); return kBadType;
            }
            ScopeExit freeValue([&] { FreeValue(ctx, value); });
            for (Value& cell : held.array->Cells()) {
                if (ProbeWrite(&cell, sizeof cell)) return kAccess;
                if (!CopyValue(ctx, value, cell)) return ctx.error.number == Error::OutOfStringMemory ? kHeapFull : 1;
            }
            return 0;
        }
        case 4: {
            const Held held = ArrayOf(record, size, false);
            if (held.problem) return held.problem;
            ReleaseMyArray(held.array);
            if (record->flags & VF_VARIANT) {
                Value variant{};
                variant.variant = record->variant;
                ComVariantClear(variant);
            }
            record->flags = 0;
            return 0;
        }
        default: return kBadOp;
    }
}

int32_t __cdecl ExtSvcArray(HGLOBAL state, ExtenderValue* record, uint32_t size, void* other, uint32_t otherSize,
                            int32_t op) {
    constexpr int32_t kLockFailed = 5;
    return Guarded(kLockFailed, [&] {
        const ServiceScope scope(state);
        return scope ? ArrayService(scope.ctx(), record, size, other, otherSize, op) : kLockFailed;
    });
}

int32_t __cdecl ExtSvcMoreErrorInfo(HGLOBAL state, const char* text) {
    constexpr int32_t kLockFailed = 2;
    return Guarded(kLockFailed, [&] {
        const ServiceScope scope(state);
        if (!scope) return kLockFailed;
        if (text && *text) AppendErrorInfo(scope.ctx(), CStr(text));
        return 0;
    });
}

// The binary buffers as an extender sees them: handles in, and negative codes for what is wrong.
int32_t BinaryBufferService(Context& ctx, int32_t handle, int32_t bytes, int32_t op) {
    enum : int32_t {
        kAllocate = 1,
        kFree,
        kAddress,
        kEndOfData,
        kSize,
        kSetEndOfData,
        kBadHandle = -2,
        kNoSlot = -5,
        kNoMemory = -6,
        kBeyondSize = -7,
        kBadOp = -8
    };
    if (op == kAllocate) {
        const int32_t made = BinaryAlloc(ctx, bytes);
        if (made) return made;
        return ctx.error.number == Error::TooManyBinaryBuffers ? kNoSlot : kNoMemory;
    }
    const int64_t index = int64_t{handle} - kBinaryHandleBase;
    if (index < 0 || index >= kBinarySlots) return kBadHandle;
    BinarySlot& slot = ctx.binary->slots[index];
    switch (op) {
        case kFree:
            // BinaryFree leaves a buffer that a DLL structure holds; a free slot has nothing to release.
            if (slot.InUse()) BinaryFree(ctx, handle);
            return 0;
        case kAddress: return PointerToInt(slot.data);
        case kEndOfData: return slot.endOfData;
        case kSize: return slot.size;
        case kSetEndOfData:
            if (bytes < 0 || bytes > slot.size) return kBeyondSize;
            return std::exchange(slot.endOfData, bytes);
        default: return kBadOp;
    }
}

int32_t __cdecl ExtSvcBinaryBuffer(HGLOBAL state, int32_t handle, int32_t bytes, int32_t op) {
    constexpr int32_t kLockFailed = -3;
    return Guarded(kLockFailed, [&] {
        const ServiceScope scope(state);
        return scope ? BinaryBufferService(scope.ctx(), handle, bytes, op) : kLockFailed;
    });
}

// Gives every text cell of the array the form of the other width too.
template <class Char>
int32_t __cdecl ExtSvcArrayTexts(HGLOBAL state, ExtenderValue* record, uint32_t size) {
    enum : int32_t { kNoAccess = 1, kMapOrLockFailed = 5 };
    return Guarded(int32_t{kMapOrLockFailed}, [&]() -> int32_t {
        const ServiceScope scope(state);
        if (!scope) return kMapOrLockFailed;
        // An array without dimensions has no text to give another form.
        const Held held = ArrayOf(record, size, false);
        if (held.problem) return held.problem;
        if (held.array->IsMap()) return kMapOrLockFailed;
        if (held.array->cellCount == 0) return 0;
        Context& ctx = scope.ctx();
        const std::span<Value> cells = held.array->Cells();
        if (!cells.data() || ProbeWrite(cells.data(), cells.size_bytes())) return kNoAccess;
        for (Value& cell : cells) {
            if (!cell.Has(kTextForms) || cell.Has(VF_ARRAY | VF_VARIANT)) continue;
            kIsWide<Char> ? ConvertToWide(ctx, cell) : ConvertToString(ctx, cell);
        }
        return 0;
    });
}

int32_t __cdecl ExtSvcArraySwap(HGLOBAL state, ExtenderValue* record, uint32_t size, int32_t s1, int32_t s2, int32_t s3,
                                int32_t s4, int32_t s5, int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5) {
    enum : int32_t { kLockFailed = 6, kNoCell, kNoAccess };
    return Guarded(int32_t{kLockFailed}, [&]() -> int32_t {
        const ServiceScope scope(state);
        if (!scope) return kLockFailed;
        const Held held = ArrayOf(record, size, true);
        if (held.problem) return held.problem;
        Value* one = ArrayCell(*held.array, {s1, s2, s3, s4, s5});
        Value* other = ArrayCell(*held.array, {t1, t2, t3, t4, t5});
        if (!one || !other) return kNoCell;
        if (ProbeWrite(one, sizeof *one) || ProbeWrite(other, sizeof *other)) return kNoAccess;
        std::swap(*one, *other);
        return 0;
    });
}

}  // namespace

void AttachServices(ExtenderServices& block) {
    block.variable = ExtSvcVariable;
    block.arrayElement = ExtSvcArrayElement;
    block.array = ExtSvcArray;
    block.moreErrorInfo = ExtSvcMoreErrorInfo;
    block.binaryBuffer = ExtSvcBinaryBuffer;
    block.variableW = ExtSvcVariableW;
    block.arrayToAnsi = ExtSvcArrayTexts<char>;
    block.arrayToWide = ExtSvcArrayTexts<wchar_t>;
    block.arraySwap = ExtSvcArraySwap;
}

}  // namespace tav
