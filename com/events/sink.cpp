#include "com/events/sink.h"

#include <ocidl.h>

#include "com/com_errors.h"
#include "com/safearray.h"
#include "com/variant_bridge.h"
#include "engine/keywords.h"
#include "engine/runner.h"
#include "engine/user_functions.h"
#include "engine/variables.h"

namespace tav {

// One bound event.
struct EventHandler {
    DISPID id = DISPID_UNKNOWN;
    MemberTypes types;  // of the event's parameters, as the source interface declares them
    VARTYPE resultType = VT_EMPTY;
    std::string function;  // as bound
    int32_t functionIndex = -1;
    int32_t running = 0;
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

bool ParameterCountFits(const UserFunction& function, const MemberTypes& types) {
    const size_t count = function.parameters.size();
    return count <= types.Count() && count + types.optionalCount >= types.Count();
}

// Writes the value, which the caller has converted to the argument's type, through the argument's reference.
// Ownership of a text, interface or array moves into the argument. An argument by value is left alone.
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
    if (value.vt != base) return ctx.Fail(Error::ComTypeMismatch);
    const uint32_t width = VarTypeElementSize(base);
    const bool owning = base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN || (base & VT_ARRAY);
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
    if (width == 0 || width > 8) return true;
    CopyMemory(argument.byref, &value.llVal, width);
    return true;
}

// The function still bound by its name, found again when the table has changed since. Null with 1751 or 1756.
UserFunction* BoundFunction(Context& ctx, EventHandler& handler) {
    const auto& all = ctx.functions.all;
    if (handler.functionIndex >= 0 && static_cast<size_t>(handler.functionIndex) < all.size() &&
        EqualsNoCase(all[handler.functionIndex]->Name(), handler.function)) {
        return all[handler.functionIndex].get();
    }
    UserFunction* function = FindUserFunction(ctx, handler.function);
    const Error missing = !function                                       ? Error::UserFunctionNotFound
                          : !ParameterCountFits(*function, handler.types) ? Error::ComHandlerParameterCount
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
Outcome RunForEvent(Context& ctx, UserFunction& function, const EventHandler& handler, DISPPARAMS& params,
                    ValueCell& result) {
    const std::vector<ArgumentPlace> places = PlaceArguments(params, function.parameters.size());
    for (const std::string& parameter : function.parameters) {
        if (!SetVar(ctx, parameter, 0)) return Outcome::GoOn;
    }
    for (const ArgumentPlace& place : places) {
        ResultVar value(ctx);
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
        ResultVar value(ctx);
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

// The function's result in the event's result type.
bool StoreEventResult(Context& ctx, ValueCell& answer, VARTYPE type, VARIANT& result) {
    ResultVar value(ctx);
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
bool Fire(Context& ctx, EventHandler& handler, DISPPARAMS& params, VARIANT& result, EXCEPINFO* exception) {
    const Error saved = std::exchange(ctx.error.number, Error::None);
    UserFunction* function = BoundFunction(ctx, handler);
    bool called = false;
    ScopedCell answer(ctx);
    if (function) {
        // A subroutine works on the main script's variables.
        std::optional<Restore<VarFrame*>> mainFrame;
        if (function->sharesVariables && ctx.frames.current != &ctx.frames.all[0]) {
            mainFrame.emplace(ctx.frames.current, &ctx.frames.all[0]);
        }
        ++handler.running;
        const std::shared_ptr<UserFunction> held = function->shared_from_this();
        called = CallUserFunction(ctx, *function, answer, {}, CallType::ComEvent,
                                  [&](ValueCell& cell) { return RunForEvent(ctx, *held, handler, params, cell); });
        --handler.running;
    }
    if (called && !ctx.Failed()) StoreEventResult(ctx, answer, handler.resultType, result);
    if (ctx.Failed()) {
        FillExcepInfo(ctx, exception, E_FAIL);
        return false;
    }
    ctx.error.number = saved;
    return true;
}

}  // namespace

// ---- Making and binding

ComSink::ComSink(Context& ctx, ComPtr<IUnknown> object, ComPtr<ITypeInfo> source, const IID& sourceId)
    : ctx_(ctx), sourceId_(sourceId), object_(std::move(object)), source_(std::move(source)) {
    ++live;
}

ComSink::~ComSink() {
    handlers_.clear();
    if (connected_) Unadvise();
    --live;
}

bool ComSink::Build(Context& ctx, ObjectRecord& record) {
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
    auto* sink = new (std::nothrow) ComSink(ctx, std::move(object), std::move(source), sourceId);
    if (!sink) return ctx.Fail(Error::ComNoMemory);
    record.sink = sink;
    return true;
}

std::shared_ptr<EventHandler> ComSink::Find(DISPID id) const {
    for (const auto& handler : handlers_) {
        if (handler->id == id) return handler;
    }
    return nullptr;
}

bool ComSink::AddEvent(Context& ctx, BSTR event, std::string_view function) {
    const Error pending = std::exchange(ctx.error.number, Error::None);
    auto handler = std::make_shared<EventHandler>();
    const HRESULT found = GetEventMember(source_.get(), event, handler->types, handler->resultType);
    if (found == DISP_E_MEMBERNOTFOUND) return ctx.Fail(Error::ComEventNotFound);
    if (FAILED(found)) return FailWithHresult(ctx, found, "CComSink::AddEvent");
    const UserFunction* bound = FindUserFunction(ctx, function);
    if (!bound) return ctx.Fail(Error::UserFunctionNotFound);
    if (!ParameterCountFits(*bound, handler->types)) return ctx.Fail(Error::ComHandlerParameterCount);

    handler->id = handler->types.memberId;
    handler->function = function;
    handler->functionIndex = bound->index;
    std::erase_if(handlers_, [&](const auto& other) { return other->id == handler->id; });
    handlers_.push_back(std::move(handler));
    if (const HRESULT result = Advise(); FAILED(result)) return FailWithHresult(ctx, result, "CComSink::AddEvent");
    ctx.error.number = pending;
    return true;
}

bool ComSink::RemoveEvent(Context& ctx, BSTR event) {
    if (handlers_.empty()) return ctx.Fail(Error::ComEventNotFound);
    MemberTypes types;
    VARTYPE resultType = VT_EMPTY;
    const HRESULT found = GetEventMember(source_.get(), event, types, resultType);
    if (found == DISP_E_MEMBERNOTFOUND) return ctx.Fail(Error::ComEventNotFound);
    if (FAILED(found)) return FailWithHresult(ctx, found, "CComSink::RemoveEvent");
    const std::shared_ptr<EventHandler> handler = Find(types.memberId);
    if (!handler) return ctx.Fail(Error::ComEventNotFound);
    std::erase(handlers_, handler);
    if (handlers_.empty() && handler->running == 0) Unadvise();
    return true;
}

// ---- Connecting

HRESULT ComSink::Advise() {
    if (!object_) return E_INVALIDARG;
    if (connected_) return S_OK;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    HRESULT result = object_->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    if (SUCCEEDED(result)) result = container->FindConnectionPoint(sourceId_, point.put());
    if (SUCCEEDED(result)) result = point->Advise(static_cast<IDispatch*>(this), &cookie_);
    connected_ = SUCCEEDED(result);
    return result;
}

HRESULT ComSink::Unadvise() {
    if (!connected_) return S_OK;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    HRESULT result = object_->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    if (SUCCEEDED(result)) result = container->FindConnectionPoint(sourceId_, point.put());
    if (SUCCEEDED(result)) result = point->Unadvise(cookie_);
    if (SUCCEEDED(result)) connected_ = false;
    return result;
}

void ComSink::DropUse() {
    if (uses_ == 0 || --uses_ > 0) return;
    Unadvise();
    Release();
}

// ---- IDispatch

HRESULT ComSink::QueryInterface(REFIID iid, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != sourceId_) return E_NOINTERFACE;
    *result = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG ComSink::AddRef() { return InterlockedIncrement(&references_); }

ULONG ComSink::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
}

HRESULT ComSink::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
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
        const HRESULT answered = Dispatch(id, params ? *params : none, answer, exception);
        InterlockedDecrement(&busy_);
        Release();
        return answered;
    });
}

HRESULT ComSink::Dispatch(DISPID id, DISPPARAMS& params, VARIANT& result, EXCEPINFO* exception) {
    const std::shared_ptr<EventHandler> handler = Find(id);
    // Outside a run the host's variable table is not the interpreter's to touch.
    if (!handler || !ctx_.run.current) return DISP_E_MEMBERNOTFOUND;
    if (Fire(ctx_, *handler, params, result, exception)) return S_OK;
    return exception && exception->scode != 0 ? DISP_E_EXCEPTION : DISP_E_MEMBERNOTFOUND;
}

}  // namespace tav
