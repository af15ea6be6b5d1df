#include "com/object_record.h"

#include "com/com_errors.h"

namespace tav {

HRESULT DispatchHolder::AttachByQuery(IUnknown* other) {
    dispatch.reset();
    return other ? other->QueryInterface(IID_IDispatch, dispatch.put_void()) : E_NOINTERFACE;
}

CComObjectAg::CComObjectAg(const CComObjectAg& other) {
    ++live;
    if (other.holder) {
        holder.reset(new (std::nothrow) DispatchHolder);
        if (holder) {
            holder->dispatch = other.holder->dispatch;
            holder->classId = other.holder->classId;
        }
    }
    typeInfo = other.typeInfo;
    enumerator = other.enumerator;
    if (other.constants) constants = other.constants->Clone();
    if ((sink = other.sink)) sink->AddUse();
}

CComObjectAg::~CComObjectAg() {
    enumerator.reset();
    if (EventSink* last = std::exchange(sink, nullptr)) last->DropUse();
    typeInfo.reset();
    holder.reset();
    constants.reset();
    --live;
}

HRESULT BuildTypeInfo(DispatchHolder& holder, ComPtr<ITypeInfo>& typeInfo) {
    IDispatch* dispatch = holder.dispatch.get();
    UINT count = 0;
    if (const HRESULT result = dispatch->GetTypeInfoCount(&count); FAILED(result)) return result;
    if (count == 0) return E_NOTIMPL;
    ComPtr<ITypeInfo> info;
    if (FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info) return E_NOTIMPL;

    TYPEATTR* attributes = nullptr;
    if (const HRESULT result = info->GetTypeAttr(&attributes); FAILED(result)) return result;
    TYPEKIND kind = attributes->typekind;
    WORD functions = attributes->cFuncs;
    WORD variables = attributes->cVars;
    const bool dual = kind == TKIND_INTERFACE && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attributes);

    if (dual) {
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> dispatchSide;
        if (const HRESULT result = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference); FAILED(result))
            return result;
        if (const HRESULT result = info->GetRefTypeInfo(reference, dispatchSide.put()); FAILED(result)) return result;
        if (SUCCEEDED(dispatchSide->GetTypeAttr(&attributes))) {
            if (attributes->typekind == TKIND_DISPATCH) {
                kind = TKIND_DISPATCH;
                functions = attributes->cFuncs;
                variables = attributes->cVars;
                info = dispatchSide;
            }
            dispatchSide->ReleaseTypeAttr(attributes);
        }
    }
    if (kind != TKIND_DISPATCH) return E_NOTIMPL;
    typeInfo = info;
    holder.cacheBuckets = uint32_t{functions} + variables + 1;
    return S_OK;
}

HRESULT AttachObject(CComObjectAg& record, CDispBuilder& builder) {
    HRESULT result = builder.Build(record.holder);
    if (FAILED(result)) return result;
    if (record.HasDispatch()) {
        result = BuildTypeInfo(*record.holder, record.typeInfo);
        if (result == E_NOTIMPL) result = S_OK;
    }
    return result;
}

bool MakeObject(Context& ctx, CDispBuilder& builder, Value& target) {
    if (builder.CopyFailed()) return ctx.Fail(Error::ComNoMemory);
    std::unique_ptr<CComObjectAg> record(new (std::nothrow) CComObjectAg);
    if (!record) return ctx.Fail(Error::ComNoMemory);
    if (const HRESULT result = AttachObject(*record, builder); FAILED(result)) {
        return FailWithHresult(ctx, result, "CComObjectAg::MakeObject");
    }
    target.variant.vt = VT_BYREF;
    target.variant.byref = record.get();
    target.integer = PointerToInt(record.release());
    target.flags = VF_INT | VF_VARIANT | VF_OBJECT;
    return true;
}

bool MakeObjectResult(Context& ctx, CDispBuilder& builder, ValueCell& result) {
    SetInt(ctx, result, 0);
    if (MakeObject(ctx, builder, result)) return true;
    InitValue(static_cast<Value&>(result));
    if (ctx.error.number == Error::ComUnrecognizedError) ctx.error.number = Error::OleInitiateFailed;
    return false;
}

}  // namespace tav
