// Binary buffers passed to COM members: as a string, a byte array or a number by reference, by the OLE type and
// direction that BinaryOleType gave the buffer, and what the callee left written back into it.
#include "builtins/data/binary_buffer.h"
#include "com/safearray.h"
#include "com/variant_text.h"

namespace tav {
namespace {

enum OleType : int32_t { kNone = 0, kText = 1, kTextByRef = 2, kBytes = 3, kFirstNumber = 4, kLastNumber = 11 };
enum Direction : int32_t { kIn = 1, kOut = 2 };

// The by-reference numbers of OLE types 4 to 11, with their widths.
struct NumberType {
    VARTYPE type;
    int32_t width;
};
constexpr NumberType kNumberTypes[] = {
    {VT_I1, 1}, {VT_I2, 2}, {VT_I4, 4}, {VT_UI1, 1}, {VT_UI2, 2}, {VT_UI4, 4}, {VT_R4, 4}, {VT_R8, 8},
};
constexpr const NumberType& NumberOf(int32_t oleType) { return kNumberTypes[oleType - kFirstNumber]; }

// The buffer holds at least n bytes afterwards; a buffer that must grow is replaced by a zeroed one and loses its
// content. False with 1126.
bool EnsureBinarySize(Context& ctx, BinarySlot& slot, int64_t n) {
    if (slot.size >= n) return true;
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(n));
    auto* data = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!data) {
        if (block) GlobalFree(block);
        return ctx.Fail(Error::BinaryAllocFailed);
    }
    GlobalUnlock(slot.block);
    GlobalFree(slot.block);
    slot.block = block;
    slot.data = data;
    slot.size = static_cast<int32_t>(n);
    slot.endOfData = 0;
    return true;
}

}  // namespace

bool CResultVar::BinaryToVariant(VARTYPE type) {
    BinarySlot* slot = FindBuffer(ctx, value.integer);
    if (!slot) return false;
    int32_t oleType = slot->oleType;
    int32_t direction = slot->oleDirection;
    const bool bytesAsked = type == (VT_ARRAY | VT_UI1) || type == (VT_ARRAY | VT_I1);
    if (oleType == kNone && bytesAsked) {
        oleType = kBytes;
        direction = kIn;
    }
    if (oleType == kNone) return ctx.Fail(Error::OleTypeNotSet);
    if (oleType > kLastNumber) return ctx.Fail(Error::OleTypeUnsupported);

    VARIANT made;
    VariantInit(&made);
    if (oleType == kText || oleType == kTextByRef) {
        BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(slot->size));
        if (!text) return ctx.Fail(Error::ComNoMemory);
        std::fill_n(text, slot->size, L'\0');
        if (direction & kIn) {
            std::string_view bytes(reinterpret_cast<const char*>(slot->data), static_cast<size_t>(slot->endOfData));
            bytes = bytes.substr(0, bytes.find('\0'));
            const auto wide = TryWiden(bytes, ctx.options.codePage);
            if (!wide) {
                SysFreeString(text);
                return ctx.Fail(Error::ComNoMemory);
            }
            std::copy_n(wide->data(), std::min<size_t>(wide->size(), slot->size), text);
        }
        made.vt = VT_BSTR;
        made.bstrVal = text;
    } else if (oleType == kBytes) {
        const auto length = static_cast<size_t>(slot->endOfData);
        const std::span<const uint8_t> bytes(slot->data, direction & kIn ? length : 0);
        if (!MakeByteVector(ctx, type == (VT_ARRAY | VT_I1) ? VT_I1 : VT_UI1, length, bytes, made)) return false;
    } else {
        const NumberType& number = NumberOf(oleType);
        if (slot->size < number.width) return ctx.Fail(Error::OleBufferTooSmall);
        made.vt = number.type;
        memcpy(&made.lVal, slot->data, static_cast<size_t>(number.width));
        slot->endOfData = number.width;
    }
    // The value stays the buffer's handle and carries the VARIANT beside it.
    value.variant = made;
    value.flags = VF_INT | VF_BINARY_HANDLE | VF_VARIANT;
    if (oleType == kText || oleType == kBytes) return true;
    const uint32_t flags = value.flags;
    if (!MakeByRef(made.vt | VT_BYREF)) {
        VariantClear(&value.variant);
        value.flags = VF_INT | VF_BINARY_HANDLE;
        return false;
    }
    value.flags = flags;
    return true;
}

bool CResultVar::BinaryWriteBack() {
    if (!IsBinaryHandleValue(value) || !value.Has(VF_VARIANT)) return true;
    BinarySlot* slot = FindBuffer(ctx, value.integer);
    if (!slot) return false;
    if (!(slot->oleDirection & kOut)) return true;
    VARIANT& v = value.variant;
    const auto done = [&] {
        ClearValueVariant(value);
        value.flags &= ~VF_VARIANT;
        return true;
    };
    switch (slot->oleType) {
        case kText:
        case kTextByRef: {
            if (v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR) {
                ZeroBytes(slot->data, static_cast<size_t>(slot->size));
                return done();
            }
            if ((v.vt & ~VT_BYREF) != VT_BSTR) {
                done();
                return ctx.Fail(Error::ComTypeMismatch);
            }
            const BSTR text = (v.vt & VT_BYREF) ? (v.pbstrVal ? *v.pbstrVal : nullptr) : v.bstrVal;
            if (!text) return done();
            const auto narrow = TryNarrow(BstrView(text), ctx.options.codePage);
            if (!narrow) return ctx.Fail(Error::ComNoMemory);
            if (!EnsureBinarySize(ctx, *slot, std::max<int64_t>(narrow->size(), 1))) return false;
            ZeroBytes(slot->data, static_cast<size_t>(slot->size));
            CopyBytes(slot->data, narrow->data(), narrow->size());
            slot->endOfData = static_cast<int32_t>(narrow->size());
            return done();
        }
        case kBytes: return VariantToBinary();
        default: {
            if (slot->oleType < kFirstNumber || slot->oleType > kLastNumber) return done();
            const NumberType& number = NumberOf(slot->oleType);
            if (!(v.vt & VT_BYREF) || !v.byref) return done();
            if (!EnsureBinarySize(ctx, *slot, number.width)) return false;
            CopyBytes(slot->data, v.byref, static_cast<size_t>(number.width));
            slot->endOfData = number.width;
            return done();
        }
    }
}

bool CResultVar::VariantToBinary() {
    BinarySlot* slot = FindBuffer(ctx, value.integer);
    if (!slot) return false;
    VARIANT& v = value.variant;
    const VARTYPE base = v.vt & ~VT_BYREF;
    if (base != (VT_ARRAY | VT_UI1) && base != (VT_ARRAY | VT_I1)) return ctx.Fail(Error::ComTypeMismatch);
    SAFEARRAY* array = SafeArrayOf(v);
    SafeArrayShape shape;
    if (!ReadShape(ctx, array, shape)) return false;
    if (array && shape.total > 0) {
        if (!EnsureBinarySize(ctx, *slot, shape.total)) return false;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) return ctx.Fail(Error::SafeArrayDataFailed);
        ZeroBytes(slot->data, shape.total);
        CopyBytes(slot->data, data, shape.total);
        SafeArrayUnaccessData(array);
        slot->endOfData = static_cast<int32_t>(shape.total);
    } else {
        if (!EnsureBinarySize(ctx, *slot, 1)) return false;
        slot->data[0] = 0;
        slot->endOfData = 0;
    }
    FreeTextForms(ctx, value);
    ClearValueVariant(value);
    value.flags = VF_INT | VF_BINARY_HANDLE;
    return true;
}

}  // namespace tav
