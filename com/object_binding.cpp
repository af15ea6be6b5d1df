// The roads to an IDispatch: a class created here or on another machine, a display name bound, the running object
// of a class, a file loaded by a class, or an interface already at hand.
#include "com/object_record.h"

#include "base/handles.h"

namespace tav {
namespace {

bool Given(const Bstr& name) { return name.get() != nullptr; }

// A copy, or null with `failed` set when there was a name but no memory for it.
BSTR CopyName(const wchar_t* name, bool& failed) {
    if (!name) return nullptr;
    BSTR copy = SysAllocString(name);
    if (!copy) failed = true;
    return copy;
}

}  // namespace

CDispBuilder::CDispBuilder(Mode mode, const wchar_t* first, const wchar_t* second)
    : mode_(mode), first_(CopyName(first, copyFailed_)), second_(CopyName(second, copyFailed_)) {}

CDispBuilder::CDispBuilder(IDispatch* dispatch, bool useCache)
    : mode_(Mode::Wrap), dispatch_(ComPtr<IDispatch>::Share(dispatch)), useCache_(useCache) {}

HRESULT CDispBuilder::Build(std::unique_ptr<DispatchHolder>& result) {
    result.reset();
    std::unique_ptr<DispatchHolder> holder(new (std::nothrow) DispatchHolder);
    if (!holder) return E_OUTOFMEMORY;
    HRESULT outcome = E_FAIL;
    switch (mode_) {
        case Mode::Create:
            if (!Given(first_)) return E_INVALIDARG;
            outcome = Given(second_) ? CreateRemote(*holder) : CreateByClass(*holder, first_.get());
            break;
        case Mode::Bind:
            if (Given(first_) && !Given(second_)) {
                outcome = BindDisplayName(*holder);
            } else if (!Given(first_) && Given(second_)) {
                outcome = RunningObject(*holder);
            } else if (Given(first_) && first_.size() == 0) {
                outcome = CreateByClass(*holder, second_.get());
            } else if (Given(first_)) {
                outcome = LoadFile(*holder);
            }
            break;
        case Mode::Wrap:
            holder->dispatch = dispatch_;
            outcome = S_OK;
            break;
    }
    if (FAILED(outcome)) return outcome;
    holder->useCache = useCache_;
    result = std::move(holder);
    return outcome;
}

HRESULT CDispBuilder::CreateByClass(DispatchHolder& holder, const wchar_t* className) {
    CLSID classId;
    if (const HRESULT result = CLSIDFromProgID(className, &classId); FAILED(result)) return result;
    HRESULT result = CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IDispatch, holder.dispatch.put_void());
    if (result == E_NOINTERFACE) {
        ComPtr<IUnknown> unknown;
        if (SUCCEEDED(CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IUnknown, unknown.put_void()))) {
            holder.AttachByQuery(unknown.get());
        }
        result = holder.dispatch ? S_OK : E_NOINTERFACE;
    }
    if (SUCCEEDED(result)) holder.classId = classId;
    return result;
}

HRESULT CDispBuilder::CreateRemote(DispatchHolder& holder) {
    CLSID classId;
    if (const HRESULT result = CLSIDFromProgID(first_.get(), &classId); FAILED(result)) return result;
    using CreateEx = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, COSERVERINFO*, DWORD, MULTI_QI*);
    const auto create = FindProc<CreateEx>(GetModuleHandleA("ole32.dll"), "CoCreateInstanceEx");
    if (!create) return E_NOTIMPL;
    COSERVERINFO server{};
    server.pwszName = second_.get();
    MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
    if (const HRESULT result = create(classId, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query); FAILED(result))
        return result;
    if (FAILED(query.hr)) return query.hr;
    holder.dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(query.pItf));
    holder.classId = classId;
    return S_OK;
}

HRESULT CDispBuilder::BindDisplayName(DispatchHolder& holder) {
    ComPtr<IBindCtx> context;
    if (const HRESULT result = CreateBindCtx(0, context.put()); FAILED(result)) return result;
    ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    const HRESULT parsed = MkParseDisplayName(context.get(), first_.get(), &eaten, moniker.put());
    context.reset();
    if (FAILED(parsed)) return parsed;
    return BindMoniker(moniker.get(), 0, IID_IDispatch, holder.dispatch.put_void());
}

HRESULT CDispBuilder::RunningObject(DispatchHolder& holder) {
    CLSID classId;
    if (const HRESULT result = CLSIDFromProgID(second_.get(), &classId); FAILED(result)) return result;
    ComPtr<IUnknown> running;
    if (const HRESULT result = GetActiveObject(classId, nullptr, running.put()); FAILED(result)) return result;
    holder.AttachByQuery(running.get());
    holder.classId = classId;
    return S_OK;
}

HRESULT CDispBuilder::LoadFile(DispatchHolder& holder) {
    CLSID classId;
    if (const HRESULT result = CLSIDFromProgID(second_.get(), &classId); FAILED(result)) return result;
    ComPtr<IPersistFile> file;
    {
        ComPtr<IUnknown> unknown;
        HRESULT result = CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IUnknown, unknown.put_void());
        if (FAILED(result)) return result;
        if (FAILED(result = unknown->QueryInterface(IID_IPersistFile, file.put_void()))) return result;
    }
    if (const HRESULT result = file->Load(first_.get(), STGM_READ); FAILED(result)) return result;
    if (const HRESULT result = file->QueryInterface(IID_IDispatch, holder.dispatch.put_void()); FAILED(result))
        return result;
    holder.classId = classId;
    return S_OK;
}

}  // namespace tav
