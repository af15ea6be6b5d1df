// Constants objects: the named constants of the enumerations in an object's type library, gathered into a record
// of their own (ObjectConstantsGet), and the two-column array of them (ObjectConstToArray). The first of two
// constants whose names are equal ignoring case is kept.
#include "com/com_errors.h"
#include "com/constant_set.h"
#include "com/variant_bridge.h"
#include "com/variant_text.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr WORD kHiddenVariable = VARFLAG_FHIDDEN | VARFLAG_FRESTRICTED | VARFLAG_FNONBROWSABLE;
constexpr size_t kNameBytes = 256;

// Releases a type attribute or a variable description of the type information when it goes.
template <class Description, void (STDMETHODCALLTYPE ITypeInfo::*Free)(Description*)>
struct Described : Pinned {
    explicit Described(ITypeInfo* info) : info(info) {}
    ~Described() {
        if (description) (info->*Free)(description);
    }
    ITypeInfo* info;
    Description* description = nullptr;
};
using Attributes = Described<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using Variable = Described<VARDESC, &ITypeInfo::ReleaseVarDesc>;

// The name as the context's code page writes it, cut to what the name buffer holds.
std::string ConstantName(Context& ctx, BSTR name) {
    std::string narrow = TryNarrow(BstrView(name), ctx.options.codePage).value_or(std::string());
    if (narrow.size() >= kNameBytes) narrow.resize(kNameBytes - 1);
    return narrow;
}

HRESULT AddEnumeration(Context& ctx, ITypeInfo* enumeration, ConstantSet& constants) {
    Attributes attributes(enumeration);
    if (const HRESULT result = enumeration->GetTypeAttr(&attributes.description); FAILED(result)) return result;
    for (UINT i = 0; i < attributes.description->cVars; ++i) {
        Variable variable(enumeration);
        if (const HRESULT result = enumeration->GetVarDesc(i, &variable.description); FAILED(result)) return result;
        const VARDESC& described = *variable.description;
        if (described.varkind != VAR_CONST || (described.wVarFlags & kHiddenVariable)) continue;
        Bstr name;
        UINT count = 0;
        if (const HRESULT result = enumeration->GetNames(described.memid, name.put(), 1, &count); FAILED(result)) {
            return result;
        }
        const std::string text = ConstantName(ctx, name.get());
        if (constants.Find(text)) continue;
        if (!constants.Add(ctx, text, *described.lpvarValue)) return S_OK;
    }
    return S_OK;
}

// Every enumeration of the library that holds the object's own type information, but that one.
HRESULT BuildConstants(Context& ctx, ITypeInfo* own, ConstantSet& constants) {
    ComPtr<ITypeLib> library;
    UINT ownIndex = 0;
    if (const HRESULT result = own->GetContainingTypeLib(library.put(), &ownIndex); FAILED(result)) return result;
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count && !ctx.Failed(); ++i) {
        if (i == ownIndex) continue;
        TYPEKIND kind = TKIND_MAX;
        if (const HRESULT result = library->GetTypeInfoType(i, &kind); FAILED(result)) return result;
        if (kind != TKIND_ENUM) continue;
        ComPtr<ITypeInfo> enumeration;
        if (const HRESULT result = library->GetTypeInfo(i, enumeration.put()); FAILED(result)) return result;
        if (const HRESULT result = AddEnumeration(ctx, enumeration.get(), constants); FAILED(result)) return result;
    }
    return S_OK;
}

bool ObjectConstantsGet(Call& call) {
    Context& ctx = call.ctx;
    CResultVar object(ctx);
    if (!object.AssignFrom(call.Arg(1))) return false;
    object.value.ForgetOrigin();
    if (!object.IsObject() && !object.ToObjectHandle()) return ctx.FailUnlessFailed(Error::NotAnObject);
    const CComObjectAg* record = RecordOf(object.value);
    if (!record || !record->typeInfo) return call.Fail(Error::ComNoConstants);

    auto constants = std::make_unique<ConstantSet>();
    const Error pending = std::exchange(ctx.error.number, Error::None);
    if (const HRESULT result = BuildConstants(ctx, record->typeInfo.get(), *constants); FAILED(result)) {
        return FailWithHresult(ctx, result, "CResultVar::CreateComObject");
    }
    if (ctx.Failed()) return false;
    if (constants->Empty()) return call.Fail(Error::ComNoConstants);
    ctx.error.number = pending;

    auto* made = new (std::nothrow) CComObjectAg;
    if (!made) return call.Fail(Error::ComNoMemory);
    made->constants = std::move(constants);
    SetInt(ctx, call.result, 0);
    call.result.variant.vt = kObjectHandleType;
    call.result.variant.byref = made;
    call.result.integer = PointerToInt(made);
    call.result.flags = kObjectHandleFlags;
    return true;
}

// Row 0 holds the count; then each name with its value, in the order of the names.
bool ObjectConstToArray(Call& call) {
    Context& ctx = call.ctx;
    const ValueCell& given = call.Arg(1);
    const CComObjectAg* record = IsObjectHandle(given) ? RecordOf(given) : nullptr;
    if (!record || !record->HasConstants()) return call.Fail(Error::NotAConstantsObject);
    const ConstantTree& constants = *record->constants;
    const auto count = static_cast<int32_t>(constants.Count());
    ArrayRef array = CreateMyArray(ctx, {count + 1, 2});
    if (!array) return false;
    if (array->cellCount == 0) return call.Fail(Error::ArrayAccess);
    std::span<Value> cells = array->Cells();
    SetInt(ctx, cells[0], count);
    SetInt(ctx, cells[1], 0);
    size_t at = 2;
    bool stored = true;
    constants.Visit([&](std::string_view name, const VARIANT& value) {
        if (!stored) return;
        Value& nameCell = cells[at++];
        Value& valueCell = cells[at++];
        if (!SetText(ctx, nameCell, name)) {
            stored = ctx.FailUnlessFailed(Error::OutOfStringMemory);
            return;
        }
        SetInt(ctx, valueCell, 0);
        VariantInit(&valueCell.variant);
        if (const HRESULT result = VariantCopy(&valueCell.variant, const_cast<VARIANT*>(&value)); FAILED(result)) {
            stored = FailWithHresult(ctx, result, "VariantCopy");
            return;
        }
        valueCell.flags = VF_VARIANT;
    });
    return stored && call.Return(std::move(array));
}

}  // namespace

extern const BuiltinTable kConstantBuiltins = {
    {Keyword::ObjectConstantsGet, ObjectConstantsGet},
    {Keyword::ObjectConstToArray, ObjectConstToArray},
};

}  // namespace tav
