#include "com/events/sink.h"

#include <ocidl.h>

#include "com/com_errors.h"
#include "com/events/event_info.h"
#include "com/variant_bridge.h"
#include "engine/keywords.h"
#include "engine/runner.h"
#include "engine/upcalls.h"
#include "engine/user_functions.h"
#include "engine/variables.h"

namespace tav {

// One bound event.
struct CEventHandler : Pinned {
    explicit CEventHandler(Context& ctx) : ctx(ctx) {
        InitValue(control);
        VariantInit(&returnValue);
    }
    ~CEventHandler() {
        FreeValue(ctx, control);
        VariantClear(&returnValue);
    }

    Context& ctx;
    DISPID id = DISPID_UNKNOWN;
    MemberTypes types;  // of the event's parameters, as the source interface declares them
    VARTYPE resultType = VT_EMPTY;
    std::string function;  // as bound
    int32_t functionIndex = -1;
    int32_t running = 0;

    // The dialog mode
    bool toDialog = false;
    HWND dialog = nullptr;
    Value control;
    ComPtr<CEventInfo> information;
    HWND controlWindow = nullptr;
    VARIANT returnValue;  // what the procedure set
};

namespace {

// An event argument and the parameter of the function that receives it.
struct ArgumentPlace {
    UINT argument;  // in rgvarg
    size_t parameter;
};

// Named arguments go to the parameter of their DISPID, the others in their order after them. A named DISPID
// outside the parameter list is left out.
std::vector<ArgumentPlace> PlaceArguments(const DISPPARAMS& params, size_t parameterCount) {
    std::vector<ArgumentPlace> places;
    const UINT named = std::min(params.cNamedArgs, params.cArgs);
    for (UINT j = 0; j < params.cArgs; ++j) {
        if (j < named) {
            const auto parameter = static_cast<uint32_t>(params.rgdispidNamedArgs[j]);
            if (parameter < parameterCount) places.push_back({j, parameter});
        } else if (j - named < parameterCount) {
            places.push_back({params.cArgs - 1 - (j - named), j - named});
        }
    }
    return places;
}

constexpr size_t kDialogProcedureParameters = 5;
constexpr int32_t kComEventCode = 14;

bool ParameterCountFits(const UserFunction& function, const CEventHandler& handler) {
    const size_t count = function.parameters.size();
    if (handler.toDialog) return count == kDialogProcedureParameters;
    return count <= handler.types.Count() && count + handler.types.optionalCount >= handler.types.Count();
}

// The rgvarg entry of event argument i, as the procedure's information object numbers them: named ones first,
// then the others in their order.
UINT ArgumentEntry(const DISPPARAMS& params, UINT i) {
    const UINT named = std::min(params.cNamedArgs, params.cArgs);
    return i < named ? i : params.cArgs - 1 - (i - named);
}

// The declared direction of event argument i; 0 when the type information says nothing, or when a named argument
// is of no parameter.
std::optional<uint16_t> ArgumentFlags(const DISPPARAMS& params, const MemberTypes& types, UINT i) {
    const UINT named = std::min(params.cNamedArgs, params.cArgs);
    const auto parameter = i < named ? static_cast<uint32_t>(params.rgdispidNamedArgs[i]) : i - named;
    if (i < named && parameter >= types.Count()) return std::nullopt;
    return parameter < types.flags.size() ? types.flags[parameter] : 0;
}

// Writes the value, which the caller has converted to the argument's type, through the argument's reference.
// Ownership of a text, interface or array moves into the argument. An argument by value, or by a reference of
// another type, is left alone.
bool SetOutParameter(Context& ctx, const VARIANT& source, VARIANT& argument) {
    ScopedVariant value;
    if (const HRESULT result = VariantCopyInd(&value, const_cast<VARIANT*>(&source)); FAILED(result)) {
        return FailWithHresult(ctx, result, "CEventHandler::SetOutParameter");
    }
    if (!(argument.vt & VT_BYREF) || !argument.byref) return true;
    const VARTYPE base = argument.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        VariantClear(argument.pvarVal);
        *argument.pvarVal = value;
        value.vt = VT_EMPTY;
        return true;
    }
    const bool owning = base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN || (base & VT_ARRAY);
    // The bytes written through the reference; an output argument of an event takes no DECIMAL.
    const uint32_t width = owning || base == VT_DECIMAL ? 0 : ScalarWidth(base);
    if (!owning && width == 0) return true;
    if (value.vt != base) return ctx.Fail(Error::ComTypeMismatch);
    if (owning) {
        VARIANT old;
        VariantInit(&old);
        old.vt = base;
        old.byref = *static_cast<void**>(argument.byref);
        VariantClear(&old);
        *static_cast<void**>(argument.byref) = value.byref;
        value.vt = VT_EMPTY;
        return true;
    }
    CopyMemory(argument.byref, &value.llVal, width);
    return true;
}

// The function still bound by its name, found again when the table has changed since. Null with 1751 or 1756.
UserFunction* BoundFunction(Context& ctx, CEventHandler& handler) {
    const auto& all = ctx.functions.all;
    if (handler.functionIndex >= 0 && static_cast<size_t>(handler.functionIndex) < all.size() &&
        EqualsNoCase(all[handler.functionIndex]->Name(), handler.function)) {
        return all[handler.functionIndex].get();
    }
    UserFunction* function = FindUserFunction(ctx, handler.function);
    const Error missing = !function                                 ? Error::UserFunctionNotFound
                          : !ParameterCountFits(*function, handler) ? Error::ComHandlerParameterCount
                                                                    : Error::None;
    if (missing != Error::None) {
        ctx.Fail(missing);
        return nullptr;
    }
    handler.functionIndex = function->index;
    return function;
}

// Binds the event's arguments to the parameters, runs the body, and writes changed parameters back through the
// arguments that the event declares as output (or declares nothing of).
Outcome RunForEvent(Context& ctx, UserFunction& function, const CEventHandler& handler, DISPPARAMS& params,
                    ValueCell& result) {
    const std::vector<ArgumentPlace> places = PlaceArguments(params, function.parameters.size());
    for (const std::string& parameter : function.parameters) {
        if (!SetVar(ctx, parameter, 0)) return Outcome::GoOn;
    }
    for (const ArgumentPlace& place : places) {
        CResultVar value(ctx);
        if (!value.SetVariant(params.rgvarg[place.argument])) return Outcome::GoOn;
        value.value.ForgetOrigin();
        if (!StoreVar(ctx, function.parameters[place.parameter], value.value)) return Outcome::GoOn;
    }
    const Outcome outcome = RunFunctionBody(ctx, function, result);
    if (outcome == Outcome::Stopped) return outcome;

    const Error pending = std::exchange(ctx.error.number, Error::None);
    for (const ArgumentPlace& place : places) {
        const uint16_t flags = place.parameter < handler.types.flags.size() ? handler.types.flags[place.parameter] : 0;
        if (flags != 0 && !(flags & PARAMFLAG_FOUT)) continue;
        VARIANT& argument = params.rgvarg[place.argument];
        VarEntry* variable = FindVariable(ctx, function.parameters[place.parameter]);
        if (!variable) continue;
        CResultVar value(ctx);
        if (!CopyValue(ctx, *variable, value.value)) break;
        if (!value.ToVariant(argument.vt & ~VT_BYREF)) break;
        if (value.IsObject()) {
            VARIANT dispatch;
            VariantInit(&dispatch);
            if (!ObjectHandleToDispatch(ctx, value.value.variant, dispatch)) break;
            const bool written = SetOutParameter(ctx, dispatch, argument);
            VariantClear(&dispatch);
            if (!written) break;
        } else if (!SetOutParameter(ctx, value.value.variant, argument)) {
            break;
        }
        if (!CopyValue(ctx, value.value, *variable)) break;
    }
    if (!ctx.Failed()) ctx.error.number = pending;
    return outcome;
}

// The dialog procedure gets (dialog, 14, control, information, 0); what it put into the information's parameters
// and return goes back to the event.
Outcome RunDialogProcedure(Context& ctx, UserFunction& procedure, CEventHandler& handler, DISPPARAMS& params,
                           ValueCell& result) {
    constexpr CStr kStep = "CEventHandler::ProcessDialogCallbackEventHandler";
    SetInt(ctx, result, 0);
    if (procedure.parameters.size() != kDialogProcedureParameters) {
        ctx.Fail(Error::ComHandlerParameterCount);
        return Outcome::GoOn;
    }
    const std::vector<std::string>& names = procedure.parameters;
    if (!SetVar(ctx, names[0], PointerToInt(handler.dialog)) || !SetVar(ctx, names[1], kComEventCode) ||
        !SetVarValue(ctx, names[2], handler.control)) {
        return Outcome::GoOn;
    }
    CEventInfo& information = *handler.information.get();
    information.ClearReturn();
    for (UINT i = 0; i < params.cArgs; ++i) {
        if (const HRESULT set = information.SetParameter(params.rgvarg[ArgumentEntry(params, i)], i); FAILED(set)) {
            FailWithHresult(ctx, set, kStep);
            return Outcome::GoOn;
        }
    }
    CResultVar object(ctx);
    object.value.flags = VF_VARIANT;
    object.value.variant.vt = VT_DISPATCH;
    object.value.variant.pdispVal = ComPtr<CEventInfo>(handler.information).release();
    if (!object.ToObjectHandle()) {
        ctx.FailUnlessFailed(Error::NullObject);
        return Outcome::GoOn;
    }
    object.value.ForgetOrigin();
    if (!StoreVar(ctx, names[3], object.value) || !SetVar(ctx, names[4], 0)) return Outcome::GoOn;

    const Outcome outcome = RunFunctionBody(ctx, procedure, result);
    if (outcome == Outcome::Stopped) return outcome;
    const Error pending = std::exchange(ctx.error.number, Error::None);
    for (UINT i = 0; i < params.cArgs && !ctx.Failed(); ++i) {
        const auto flags = ArgumentFlags(params, handler.types, i);
        if (!flags || (*flags != 0 && !(*flags & PARAMFLAG_FOUT))) continue;
        const CEventParameter* parameter = information.Parameter(i);
        if (!parameter) {
            FailWithHresult(ctx, E_INVALIDARG, kStep);
            break;
        }
        SetOutParameter(ctx, parameter->Value(), params.rgvarg[ArgumentEntry(params, i)]);
    }
    VariantClear(&handler.returnValue);
    information.CopyReturn(&handler.returnValue);
    if (handler.returnValue.vt == VT_EMPTY) {
        handler.returnValue.vt = VT_ERROR;
        handler.returnValue.scode = DISP_E_PARAMNOTFOUND;
    }
    if (ctx.Failed()) {
        SetInt(ctx, result, 0);
        return Outcome::GoOn;
    }
    ctx.error.number = pending;
    return outcome;
}

// The function's result in the event's result type.
bool StoreEventResult(Context& ctx, ValueCell& answer, VARTYPE type, VARIANT& result) {
    CResultVar value(ctx);
    value.SetValue(answer);
    value.value.ForgetOrigin();
    if (!value.ToVariant(type & ~VT_BYREF)) return false;
    VariantClear(&result);
    if (value.IsObject()) return ObjectHandleToDispatch(ctx, value.value.variant, result);
    if (!value.value.Has(VF_VARIANT)) return true;
    const HRESULT copied = VariantCopyInd(&result, &value.value.variant);
    return SUCCEEDED(copied) || FailWithHresult(ctx, copied, "VariantCopy");
}

// Runs the bound function. False, with the error pending and the exception record filled, when it failed.
bool Fire(Context& ctx, CEventHandler& handler, DISPPARAMS& params, VARIANT& result, EXCEPINFO* exception) {
    const Error saved = std::exchange(ctx.error.number, Error::None);
    UserFunction* function = BoundFunction(ctx, handler);
    bool called = false;
    ScopedCell answer(ctx);
    if (function) {
        // A subroutine works on the main script's variables.
        std::optional<Restore<VarFrame*>> mainFrame;
        if (!handler.toDialog && function->sharesVariables && ctx.frames.current != &ctx.frames.all[0]) {
            mainFrame.emplace(ctx.frames.current, &ctx.frames.all[0]);
        }
        ++handler.running;
        const std::shared_ptr<UserFunction> held = function->shared_from_this();
        if (handler.toDialog) {
            VariantClear(&handler.returnValue);
            handler.returnValue.vt = VT_ERROR;
            handler.returnValue.scode = DISP_E_PARAMNOTFOUND;
            // The dialog engine would pass over a procedure of another shape without a word.
            if (function->parameters.size() != kDialogProcedureParameters) {
                ctx.Fail(Error::ComHandlerParameterCount);
            } else {
                // The dialog keeps its own state around the call, refuses to enter its procedure twice, and
                // ends when the procedure answers that it should.
                CallDialogProcedureForComEvent(ctx, handler.dialog, [&](ValueCell& cell) {
                    return RunDialogProcedure(ctx, *held, handler, params, cell);
                });
                called = true;
            }
        } else {
            called = CallUserFunction(ctx, *function, answer, {}, CallType::ComEvent,
                                      [&](ValueCell& cell) { return RunForEvent(ctx, *held, handler, params, cell); });
        }
        --handler.running;
    }
    if (called && !ctx.Failed()) {
        if (handler.toDialog) {
            VariantClear(&result);
            result = handler.returnValue;
            handler.returnValue.vt = VT_EMPTY;
        } else {
            StoreEventResult(ctx, answer, handler.resultType, result);
        }
    }
    if (ctx.Failed()) {
        FillExcepInfo(ctx, exception, E_FAIL);
        return false;
    }
    ctx.error.number = saved;
    return true;
}

// The object's connection point for the source interface.
HRESULT FindConnectionPoint(IUnknown* object, const IID& sourceId, ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    HRESULT result = object->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    if (SUCCEEDED(result)) result = container->FindConnectionPoint(sourceId, point.put());
    return result;
}

bool SetDialogBinding(Context& ctx, CEventHandler& handler, BSTR event, const DialogBinding& dialog) {
    handler.dialog = dialog.dialog;
    handler.controlWindow = dialog.controlWindow;
    if (dialog.control && !CopyValue(ctx, *dialog.control, handler.control)) return false;
    handler.information = ComPtr<CEventInfo>(new (std::nothrow) CEventInfo);
    if (!handler.information) return ctx.Fail(Error::ComNoMemory);
    handler.information->SetIdentifier(dialog.identifier);
    if (const HRESULT result = handler.information->SetEventName(event); FAILED(result)) {
        return FailWithHresult(ctx, result, "CEventHandler::SetFixedCallBackParams");
    }
    return true;
}

}  // namespace

// ---- Making and binding

CComSink::CComSink(Context& ctx, ComPtr<IUnknown> object, ComPtr<ITypeInfo> source, const IID& sourceId)
    : ctx_(ctx), sourceId_(sourceId), object_(std::move(object)), source_(std::move(source)) {
    ++live;
}

CComSink::~CComSink() {
    handlers_.clear();
    if (connected_) Unadvise();
    --live;
}

bool CComSink::Build(Context& ctx, CComObjectAg& record) {
    if (!record.HasDispatch()) return ctx.Fail(Error::ComNoEvents);
    ComPtr<ITypeInfo> source;
    if (FAILED(FindDefaultSourceInterface(record.typeInfo.get(), record.Dispatch(), record.holder->classId, source)) ||
        !source) {
        return ctx.Fail(Error::ComNoEvents);
    }
    TYPEATTR* attributes = nullptr;
    if (FAILED(source->GetTypeAttr(&attributes))) return ctx.Fail(Error::ComNoEvents);
    const IID sourceId = attributes->guid;
    source->ReleaseTypeAttr(attributes);
    ComPtr<IUnknown> object;
    if (FAILED(record.Dispatch()->QueryInterface(IID_IUnknown, object.put_void()))) return ctx.Fail(Error::ComNoEvents);
    auto* sink = new (std::nothrow) CComSink(ctx, std::move(object), std::move(source), sourceId);
    if (!sink) return ctx.Fail(Error::ComNoMemory);
    record.sink = sink;
    return true;
}

std::shared_ptr<CEventHandler> CComSink::Find(DISPID id) const {
    for (const auto& handler : handlers_) {
        if (handler->id == id) return handler;
    }
    return nullptr;
}

bool CComSink::AddEvent(Context& ctx, BSTR event, std::string_view function, const DialogBinding* dialog) {
    const Error pending = std::exchange(ctx.error.number, Error::None);
    auto handler = std::make_shared<CEventHandler>(ctx);
    handler->toDialog = dialog != nullptr;
    const HRESULT found = GetEventMember(source_.get(), event, handler->types, handler->resultType);
    if (found == DISP_E_MEMBERNOTFOUND) return ctx.Fail(Error::ComEventNotFound);
    if (FAILED(found)) return FailWithHresult(ctx, found, "CComSink::AddEvent");
    const UserFunction* bound = FindUserFunction(ctx, function);
    if (!bound) return ctx.Fail(Error::UserFunctionNotFound);
    if (!dialog && !ParameterCountFits(*bound, *handler)) return ctx.Fail(Error::ComHandlerParameterCount);

    handler->id = handler->types.memberId;
    handler->function = function;
    handler->functionIndex = bound->index;
    if (dialog && !SetDialogBinding(ctx, *handler, event, *dialog)) return false;
    std::erase_if(handlers_, [&](const auto& other) { return other->id == handler->id; });
    handlers_.push_back(std::move(handler));
    if (const HRESULT result = Advise(); FAILED(result)) return FailWithHresult(ctx, result, "CComSink::AddEvent");
    ctx.error.number = pending;
    return true;
}

bool CComSink::RemoveEvent(Context& ctx, BSTR event) {
    if (handlers_.empty()) return ctx.Fail(Error::ComEventNotFound);
    MemberTypes types;
    VARTYPE resultType = VT_EMPTY;
    const HRESULT found = GetEventMember(source_.get(), event, types, resultType);
    if (found == DISP_E_MEMBERNOTFOUND) return ctx.Fail(Error::ComEventNotFound);
    if (FAILED(found)) return FailWithHresult(ctx, found, "CComSink::RemoveEvent");
    const std::shared_ptr<CEventHandler> handler = Find(types.memberId);
    if (!handler) return ctx.Fail(Error::ComEventNotFound);
    std::erase(handlers_, handler);
    if (handlers_.empty() && handler->running == 0) Unadvise();
    return true;
}

// ---- Connecting

HRESULT CComSink::Advise() {
    if (!object_) return E_INVALIDARG;
    if (connected_) return S_OK;
    ComPtr<IConnectionPoint> point;
    HRESULT result = FindConnectionPoint(object_.get(), sourceId_, point);
    if (SUCCEEDED(result)) result = point->Advise(static_cast<IDispatch*>(this), &cookie_);
    connected_ = SUCCEEDED(result);
    return result;
}

HRESULT CComSink::Unadvise() {
    if (!connected_) return S_OK;
    ComPtr<IConnectionPoint> point;
    HRESULT result = FindConnectionPoint(object_.get(), sourceId_, point);
    if (SUCCEEDED(result)) result = point->Unadvise(cookie_);
    if (SUCCEEDED(result)) connected_ = false;
    return result;
}

void CComSink::DropUse() {
    if (uses_ == 0 || --uses_ > 0) return;
    Unadvise();
    Release();
}

// ---- IDispatch

void* CComSink::Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == sourceId_ ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT CComSink::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT*) {
    if (iid != IID_NULL) return E_INVALIDARG;
    return Guarded<HRESULT>(DISP_E_EXCEPTION, [&] {
        ScopedVariant scratch;
        VARIANT& answer = result ? *result : scratch;
        VariantInit(&answer);
        if (exception) *exception = {};
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (handlers_.empty()) {
            Unadvise();
            return DISP_E_MEMBERNOTFOUND;
        }
        DISPPARAMS none{};
        if (InterlockedIncrement(&busy_) > 1) {
            InterlockedDecrement(&busy_);
            return DISP_E_MEMBERNOTFOUND;
        }
        AddRef();
        const ScopeExit done([this] {
            InterlockedDecrement(&busy_);
            Release();
        });
        return Dispatch(id, params ? *params : none, answer, exception);
    });
}

HRESULT CComSink::Dispatch(DISPID id, DISPPARAMS& params, VARIANT& result, EXCEPINFO* exception) {
    const std::shared_ptr<CEventHandler> handler = Find(id);
    // Outside a run the host's variable table is not the interpreter's to touch.
    if (!handler || !ctx_.run.current) return DISP_E_MEMBERNOTFOUND;
    if (Fire(ctx_, *handler, params, result, exception)) return S_OK;
    return exception && exception->scode != 0 ? DISP_E_EXCEPTION : DISP_E_MEMBERNOTFOUND;
}

}  // namespace tav
