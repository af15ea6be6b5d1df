// Late-bound calls: `obj.Member(arguments)`, member chains, property assignments and the constants of a
// constants object. The record of the object is held for the whole expression, so that script code which runs
// while the server works (an event, a callback) cannot free it by overwriting the variable.
#include "builtins/data/binary_buffer.h"
#include "com/call_builder.h"
#include "com/com_errors.h"
#include "com/object_expression.h"
#include "com/safearray.h"
#include "engine/builtin.h"
#include "engine/tokenizer.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr LCID kUserLocale = 0x0400;

// Where the value that held the object came from; its arguments are never written back into it.
struct ObjectLink {
    uint16_t varIndex = kNoVariable;
    uint16_t varFrame = kNoVariable;
    Value* sourceElement = nullptr;

    bool Matches(const ValueCell& cell) const {
        return varIndex != kNoVariable && cell.varIndex == varIndex && cell.varFrame == varFrame &&
               (varIndex != kArrayElement || cell.sourceElement == sourceElement);
    }
};

// One use of a record for as long as a call runs.
class RecordUse : Pinned {
public:
    explicit RecordUse(CComObjectAg& record) : record_(record) { record_.AddUse(); }
    ~RecordUse() { record_.DropUse(); }

private:
    CComObjectAg& record_;
};

struct ResolvedObject {
    CComObjectAg* record = nullptr;
    std::unique_ptr<CResultVar> owned;  // a handle made for this expression
    ObjectLink link;
};

// A variable's value as it stands in its row: nothing is copied, and nothing may be freed through it.
void LoadVariable(ValueCell& loaded, const Value& row, uint16_t index, uint16_t frame) {
    static_cast<Value&>(loaded) = row;
    loaded.sourceElement = nullptr;
    loaded.varIndex = index;
    loaded.varFrame = frame;
}

bool LoadPointedTo(Context& ctx, std::string_view text, ValueCell& loaded) {
    const auto variable = ResolveVarPointer(ctx, text, Error::NotAPointer);
    if (!variable) return false;
    LoadVariable(loaded, RowOf(ctx, *variable), variable->row, variable->frame);
    return true;
}

bool ReadElementSubscripts(Context& ctx, std::array<int32_t, kMaxDimensions>& subscripts, int& count) {
    const auto bracket = [&] { return ctx.token().type == TC_NAME && ctx.token().code == Keyword::OpenBracket; };
    if (!bracket() && !(get_token(ctx) && bracket())) return ctx.FailUnlessFailed(Error::ArrayNeedsSubscripts);
    return ReadComSubscripts(ctx, subscripts, count);
}

bool ResolveArrayElement(Context& ctx, ValueCell& loaded) {
    const ArrayBlock& block = *loaded.block;
    if (block.dimensionCount == 0) return ctx.Fail(Error::ArrayEmpty);
    std::array<int32_t, kMaxDimensions> subscripts{};
    int count = 0;
    if (!ReadElementSubscripts(ctx, subscripts, count)) return false;
    if (count != block.dimensionCount) return ctx.Fail(Error::WrongSubscriptCount);
    Dimensions at{};
    for (int i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(subscripts[i]) >= static_cast<uint32_t>(block.dims[i])) {
            return ctx.Fail(Error::SubscriptOutOfBounds);
        }
        at[i] = subscripts[i];
    }
    Value* cell = ArrayCell(block, at);
    if (!cell) return ctx.Fail(Error::ArrayAccess);
    if (ctx.run.objectViaPointer && cell->Has(VF_STRING)) {
        ctx.run.objectViaPointer = false;
        return LoadPointedTo(ctx, TextOf(ctx, *cell), loaded) || ctx.FailUnlessFailed(Error::PointerAccessFailed);
    }
    LoadVariable(loaded, *cell, kArrayElement, ctx.frames.current->number);
    loaded.sourceElement = cell;
    return true;
}

bool ResolveSafeArrayElement(Context& ctx, ValueCell& loaded, ResolvedObject& object) {
    std::array<int32_t, kMaxDimensions> subscripts{};
    int count = 0;
    if (!ReadElementSubscripts(ctx, subscripts, count)) return false;
    auto element = std::make_unique<CResultVar>(ctx);
    if (!GetSafeArrayElement(ctx, loaded.variant, std::span(subscripts).first(count), *element)) return false;
    if (ctx.run.objectViaPointer) {
        ctx.run.objectViaPointer = false;
        if (!element->ToType(ScriptType::Narrow)) return ctx.FailUnlessFailed(Error::PointerAccessFailed);
        return LoadPointedTo(ctx, TextOf(ctx, element->value), loaded) ||
               ctx.FailUnlessFailed(Error::PointerAccessFailed);
    }
    object.owned = std::move(element);
    return true;
}

// The record from a value that holds a handle, or a new one around the IDispatch of another VARIANT.
bool TakeRecord(Context& ctx, const ValueCell& value, ResolvedObject& object) {
    if (IsObjectHandle(value)) {
        CComObjectAg* record = RecordOf(value);
        if (!record || (!record->HasDispatch() && !record->HasConstants())) return ctx.Fail(Error::NullObject);
        object.record = record;
        return true;
    }
    if (!value.Has(VF_VARIANT)) return ctx.Fail(Error::NotAnObject);
    auto wrapped = std::make_unique<CResultVar>(ctx);
    if (!wrapped->AssignFrom(value)) return false;
    wrapped->value.ForgetOrigin();
    if (!wrapped->ToObjectHandle()) return false;
    if (!wrapped->IsObject() || !RecordOf(wrapped->value)) return ctx.FailUnlessFailed(Error::NullObject);
    object.record = RecordOf(wrapped->value);
    object.owned = std::move(wrapped);
    return true;
}

bool ResolveObject(Context& ctx, CParseObject& parser, ResolvedObject& object) {
    std::string name;
    if (!parser.NextSegment(VARNAMESIZE + 1, name)) return ctx.FailUnlessFailed(Error::ObjectDoesNotExist);
    ValueCell loaded{};
    bool found = false;
    if (ctx.run.objectViaPointer) {
        const uint16_t row = find_var(ctx, name, false);
        if (ctx.Failed()) return false;
        if (row != kNoVariable && ctx.frames.current->rows[row].Has(VF_STRING)) {
            ctx.run.objectViaPointer = false;
            if (!LoadPointedTo(ctx, TextOf(ctx, ctx.frames.current->rows[row]), loaded)) return false;
            found = true;
        }
    }
    if (!found) {
        const uint16_t row = find_var(ctx, name, true);
        if (row == kNoVariable) {
            ctx.ClearError();
            return ctx.Fail(Error::ObjectDoesNotExist);
        }
        LoadVariable(loaded, ctx.frames.current->rows[row], row, ctx.frames.current->number);
    }
    if (loaded.Has(VF_ARRAY)) {
        if (!ResolveArrayElement(ctx, loaded)) return false;
    } else if (loaded.IsSafeArray()) {
        if (!ResolveSafeArrayElement(ctx, loaded, object)) return false;
    }
    if (ctx.run.objectViaPointer) return ctx.Fail(Error::NotAPointer);
    object.link = {loaded.varIndex, loaded.varFrame, loaded.sourceElement};
    if (object.owned) {
        // A SAFEARRAY element: the handle, or the VARIANT to be wrapped, is this expression's own.
        std::unique_ptr<CResultVar> element = std::move(object.owned);
        if (element->IsObject()) {
            object.record = RecordOf(element->value);
            object.owned = std::move(element);
            return object.record || ctx.Fail(Error::NullObject);
        }
        return TakeRecord(ctx, element->value, object);
    }
    return TakeRecord(ctx, loaded, object);
}

// Keeps the array of an element argument alive for the call, and finds the element again afterwards: script
// code that runs during the call, or an earlier write-back, may move or free the cells.
class ElementKeeper {
public:
    ElementKeeper(Context& ctx, const Value* element) {
        for (VarFrame& frame : ctx.frames.all) {
            if (&frame != &ctx.frames.all[0] && !frame.live) continue;
            for (const VarEntry& row : frame.Rows()) {
                if (!row.Has(VF_ARRAY) || !row.block || row.block->IsMap()) continue;
                const std::span<Value> cells = row.block->Cells();
                if (element >= cells.data() && element < cells.data() + cells.size()) {
                    block_ = ArrayRef(row.block);
                    index_ = static_cast<uint32_t>(element - cells.data());
                    dims_ = row.block->dims;
                    return;
                }
            }
        }
    }

    // Null when the element is gone, or its array changed its shape.
    Value* Element() const {
        if (!block_ || block_->IsMap() || block_->dims != dims_ || index_ >= block_->cellCount) return nullptr;
        return &block_->cells[index_];
    }

private:
    ArrayRef block_;
    uint32_t index_ = 0;
    Dimensions dims_{};
};

bool WriteBackArguments(const CDispParams& params, ArgumentHolders& holders,
                        std::vector<std::unique_ptr<ElementKeeper>>& keepers, const ObjectLink& link) {
    for (uint32_t i = 0; i < holders.size(); ++i) {
        CResultVar& holder = *holders[i];
        ValueCell& value = holder.value;
        const bool byRef = value.Has(VF_VARIANT) && (value.variant.vt & VT_BYREF);
        if (IsBinaryHandleValue(value)) {
            if (value.Has(VF_VARIANT) && !byRef) value.variant = params.Arg(i);
            if (!holder.BinaryWriteBack()) return false;
            continue;
        }
        const uint16_t flags = params.ParamFlags(i);
        if ((flags != 0 && !(flags & PARAMFLAG_FOUT)) || link.Matches(value)) continue;
        if (!value.IsFromVariable() && value.varIndex != kArrayElement) continue;
        if (value.varIndex == kArrayElement) {
            value.sourceElement = keepers[i] ? keepers[i]->Element() : nullptr;
            if (!value.sourceElement) continue;
        }
        if (value.Has(VF_VARIANT) && !byRef) value.variant = params.Arg(i);
        if (!holder.WriteBack()) return false;
    }
    return true;
}

// The name under which a failing argument is shown: its variable's, or its place.
std::string ParameterName(Context& ctx, uint32_t k, const CResultVar& holder) {
    const ValueCell& value = holder.value;
    VarFrame& frame = *ctx.frames.current;
    if (value.IsFromVariable() && value.varFrame == frame.number && value.varIndex < frame.rowsInUse) {
        const VarEntry& row = frame.rows[value.varIndex];
        if (row.flags != 0 && row.name[0] != '\0') return row.name;
    }
    return Format("parameter %u", k);
}

bool ReportInvokeError(Context& ctx, HRESULT hr, bool put, EXCEPINFO& exception, UINT argumentError,
                       const ArgumentHolders& holders) {
    ComPtr<IErrorInfo> info;
    const HRESULT asked = GetErrorInfo(0, info.put());
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        SysFreeString(exception.bstrHelpFile);
        ReportComException(ctx, "COM/CLR Exception", exception.bstrSource, exception.bstrDescription, exception.scode);
    } else if (asked == S_OK && info) {
        BSTR source = nullptr;
        BSTR description = nullptr;
        info->GetSource(&source);
        info->GetDescription(&description);
        ReportComException(ctx, "COM/CLR Exception", source, description, 0);
    } else if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && !put) {
        const auto count = static_cast<uint32_t>(holders.size());
        const uint32_t k = count - argumentError;
        if (argumentError < count && k >= 1) {
            AppendErrorInfo(
                ctx, Format("%s:\n\n    %s", "Method Parameter", ParameterName(ctx, k, *holders[k - 1]).c_str()));
        }
    }
    return FailWithHresult(ctx, hr, "InvokeMember");
}

bool LookupConstant(Context& ctx, const CComObjectAg& record, const std::string& name, CResultVar& result) {
    const VARIANT* constant = record.constants ? record.constants->Find(name) : nullptr;
    if (!constant || constant->vt == VT_EMPTY) return ctx.Fail(Error::ComMemberNotFound);
    if (!result.SetVariant(*constant)) return false;
    result.value.ForgetOrigin();
    return true;
}

bool InvokeMember(Context& ctx, CComObjectAg& record, CParseObject& parser, const std::string& name, CResultVar& result,
                  const ObjectLink& link) {
    CDispParams params;
    ArgumentHolders holders;
    CParamsBuilder builder(record);
    if (const HRESULT hr = builder.Build(ctx, name, parser, result, holders, params); FAILED(hr)) {
        return ctx.Failed() ? false : FailWithHresult(ctx, hr, "BuildParams");
    }
    std::vector<std::unique_ptr<ElementKeeper>> keepers;
    for (const auto& holder : holders) {
        const ValueCell& value = holder->value;
        const bool element = value.varIndex == kArrayElement && value.sourceElement;
        keepers.push_back(element ? std::make_unique<ElementKeeper>(ctx, value.sourceElement) : nullptr);
    }
    const bool put = params.IsPropertyPut();

    DISPPARAMS raw = params.Get();
    ScopedVariant returned;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    {
        // Script code that runs inside the call moves the tokenizer; this expression goes on where it was.
        const TokenCursor place = ctx.tokens;
        const HRESULT hr = record.Dispatch()->Invoke(params.memberId, IID_NULL, kUserLocale, params.CallKind(), &raw,
                                                     &returned, &exception, &argumentError);
        ctx.tokens = place;
        if (FAILED(hr)) return ReportInvokeError(ctx, hr, put, exception, argumentError, holders);
    }
    if (!builder.IsDotNet() && !WriteBackArguments(params, holders, keepers, link)) return false;

    std::string next;
    const bool more = parser.NextMember(next);
    if (ctx.Failed()) return false;
    if (more) {
        const ComPtr<IDispatch> dispatch = GetDispatchFromVariant(ctx, returned);
        if (!dispatch) return ctx.FailUnlessFailed(Error::NotAnObject);
        VariantClear(&returned);
        CResultVar step(ctx);
        CDispBuilder wrap(dispatch.get(), false);
        if (!step.SetDispatch(wrap)) return false;
        // The object's own variable stays out of the write-back for every member of the chain.
        return InvokeMember(ctx, *RecordOf(step.value), parser, next, result, link);
    }
    if (put) return !result.value.IsFromVariable() || result.Reload();
    if (!result.SetVariant(returned)) return false;
    result.value.ForgetOrigin();
    return true;
}

bool RunObjectExpression(Context& ctx, std::string_view text, CResultVar& result) {
    CParseObject parser(ctx, text);
    ResolvedObject object;
    if (!ResolveObject(ctx, parser, object)) return false;
    CComObjectAg& record = *object.record;
    const RecordUse use(record);
    std::string name;
    if (record.HasDispatch()) {
        if (!parser.NextMember(name)) return ctx.FailUnlessFailed(Error::ExpressionContinues);
        return InvokeMember(ctx, record, parser, name, result, object.link);
    }
    if (record.HasConstants()) {
        if (!parser.ConstantMember(name)) return ctx.FailUnlessFailed(Error::ExpressionContinues);
        return LookupConstant(ctx, record, name, result);
    }
    return ctx.FailUnlessFailed(Error::NullObject);
}

// The token holds the object's variable and the names written directly behind it.
bool InvokeOleObject(Call& call) {
    Context& ctx = call.ctx;
    const Token& token = ctx.token();
    const std::string text(token.start, token.end);
    CResultVar result(ctx);
    const bool done = RunObjectExpression(ctx, text, result);
    ctx.run.objectViaPointer = false;
    if (result.value.flags != 0) result.CopyOut(call.result);
    return done;
}

}  // namespace

extern const BuiltinTable kMemberCallBuiltins = {
    {Keyword::OleObject, InvokeOleObject},
};

}  // namespace tav
