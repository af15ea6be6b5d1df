// Walking COM collections and SAFEARRAYs: the steps of `foreach` over them, and ObjectCollectionOpen, Next and
// Close. A collection's enumerator lives in its object record from the first step on, so that copies of the record
// share the position, and it is rewound when the walk reaches its end. A SAFEARRAY's position is the number of the
// next element, counted from 0 in storage order.
#include "com/com_errors.h"
#include "com/object_record.h"
#include "com/safearray.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr LCID kUserLocale = 0x0400;

// The enumerator that the object's _NewEnum member gives.
HRESULT BuildEnumerator(IDispatch* dispatch, ComPtr<IEnumVARIANT>& enumerator) {
    DISPPARAMS none{};
    ScopedVariant answer;
    const HRESULT result = dispatch->Invoke(DISPID_NEWENUM, IID_NULL, kUserLocale,
                                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
    if (FAILED(result)) return result;
    if ((answer.vt != VT_UNKNOWN && answer.vt != VT_DISPATCH) || !answer.punkVal) return E_NOINTERFACE;
    return answer.punkVal->QueryInterface(IID_IEnumVARIANT, enumerator.put_void());
}

// The next element of an object's collection; the record keeps the enumerator. False at the end (rewound, no
// error) or with 1690.
bool NextOfObject(Context& ctx, CComObjectAg* record, CResultVar& element) {
    if (!record || !record->HasDispatch()) return ctx.Fail(Error::NotEnumerable);
    if (!record->enumerator && FAILED(BuildEnumerator(record->Dispatch(), record->enumerator))) {
        record->enumerator.reset();
        return ctx.Fail(Error::NotEnumerable);
    }
    // The enumerator is held for the step: the element's conversion may run script code.
    const ComPtr<IEnumVARIANT> enumerator = record->enumerator;
    ScopedVariant fetched;
    ULONG count = 0;
    const HRESULT result = enumerator->Next(1, &fetched, &count);
    if (FAILED(result)) return ctx.Fail(Error::NotEnumerable);
    if (result == S_FALSE || count == 0) {
        enumerator->Reset();
        return false;
    }
    return element.SetVariant(fetched);
}

// The SAFEARRAY element at the position, which then moves on. At the end the position is 0 again and no error is
// left; an array that cannot be walked from its first element is 1690.
bool NextOfSafeArray(Context& ctx, const VARIANT& array, int32_t& position, CResultVar& element) {
    const int32_t subscript[] = {position};
    if (GetSafeArrayElement(ctx, array, subscript, element)) {
        ++position;
        return true;
    }
    SafeArrayShape shape;
    const Error failure = ctx.error.number;
    ctx.ClearError();
    const bool atEnd =
        position != 0 && ReadShape(ctx, SafeArrayOf(array), shape) && static_cast<uint32_t>(position) == shape.total;
    ctx.error.number = position == 0 ? Error::NotEnumerable : atEnd ? Error::None : failure;
    position = 0;
    return false;
}

// One step through a collection. Without a position (the step-by-step built-ins) arrays cannot be walked.
bool NextElement(Context& ctx, Value& collection, int32_t* position, CResultVar& element) {
    if (IsObjectHandle(collection)) return NextOfObject(ctx, RecordOf(collection), element);
    if (collection.IsSafeArray()) {
        return position ? NextOfSafeArray(ctx, collection.variant, *position, element) : ctx.Fail(Error::NotEnumerable);
    }
    if (collection.Has(VF_ARRAY) && !position) return ctx.Fail(Error::ArrayAccess);
    return ctx.Fail(Error::NotEnumerable);
}

bool ObjectCollectionOpen(Call& call) {
    Context& ctx = call.ctx;
    CResultVar copy(ctx);
    if (!CopyValue(ctx, call.Arg(1), copy.value)) return false;
    copy.value.ForgetOrigin();
    CResultVar first(ctx);
    if (!NextElement(ctx, copy.value, nullptr, first) && ctx.Failed()) return false;
    if (CComObjectAg* record = RecordOf(copy.value); record && record->enumerator) record->enumerator->Reset();
    copy.CopyOut(call.result);
    return true;
}

bool ObjectCollectionNext(Call& call) {
    CResultVar element(call.ctx);
    if (!NextElement(call.ctx, call.Arg(1), nullptr, element)) return !call.ctx.Failed() && call.Return(0);
    element.value.ForgetOrigin();
    element.CopyOut(call.result);
    return true;
}

// The variable that held the walk becomes a VT_NULL VARIANT, which lets go of the record and its enumerator.
bool ObjectCollectionClose(Call& call) {
    ValueCell& given = call.Arg(1);
    if (IsObjectHandle(given) && RecordOf(given) && RecordOf(given)->enumerator) {
        CResultVar closed(call.ctx);
        closed.SetValue(given);
        if (!closed.ToVariant(VT_NULL) || !closed.WriteBack()) return false;
    }
    return call.Return(0);
}

}  // namespace

bool ComNextElement(Context& ctx, Value& collection, int32_t& position, ValueCell& element) {
    CResultVar fetched(ctx);
    if (!NextElement(ctx, collection, &position, fetched)) return false;
    fetched.value.ForgetOrigin();
    fetched.CopyOut(element);
    return true;
}

void ComRewind(Context&, Value& collection) {
    if (!IsObjectHandle(collection)) return;
    if (CComObjectAg* record = RecordOf(collection); record && record->enumerator) record->enumerator->Reset();
}

extern const BuiltinTable kCollectionBuiltins = {
    {Keyword::ObjectCollectionOpen, ObjectCollectionOpen},
    {Keyword::ObjectCollectionNext, ObjectCollectionNext},
    {Keyword::ObjectCollectionClose, ObjectCollectionClose},
};

}  // namespace tav
