// The event sink of an object: the IDispatch that the object's default source interface calls through its
// connection point, with the events that scripts have bound to user-defined functions.
//
// What stays true:
// - One sink serves every record of an object that was copied from the record that made it; each record holds one
//   use, and the last use disconnects the sink and drops the records' reference.
// - The sink is advised while it has a bound event; removing the last one unadvises it.
// - An event of the sink that arrives while another of its events runs is refused, so a bound function never runs
//   inside another event of the same object. A handler removed while it runs lives until its run ends.
// - Events are taken only while a script of the context runs: at any other time the host's variable table is not
//   locked for the interpreter.
#pragma once

#include <memory>
#include <vector>

#include "base/com_object.h"
#include "com/object_record.h"
#include "com/type_lookup.h"

namespace tav {

struct CEventHandler;

// Where a control's event goes in a dialog: to the dialog's procedure, with the control as the procedure names it
// and an event-information object.
struct DialogBinding {
    HWND dialog = nullptr;
    const Value* control = nullptr;
    int32_t identifier = 0;
    HWND controlWindow = nullptr;
};

// Its first reference is the one that the records share.
class CComSink final : public ComObject<ComLifetime::Heap, IDispatch>, public EventSink {
public:
    // A new sink for the object's default source interface, not yet advised. False with 1752.
    static bool Build(Context& ctx, CComObjectAg& record);

    // Binds the event to the function, or with `dialog` to that dialog's procedure; a binding of the same event is
    // replaced. False with the error.
    bool AddEvent(Context& ctx, BSTR event, std::string_view function, const DialogBinding* dialog = nullptr);
    bool RemoveEvent(Context& ctx, BSTR event);

    HRESULT Advise();
    HRESULT Unadvise();

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override;

    // EventSink
    void AddUse() override { ++uses_; }
    void DropUse() override;

    // Sinks of all contexts, for the tests that none outlives its objects.
    static inline int32_t live = 0;

private:
    CComSink(Context& ctx, ComPtr<IUnknown> object, ComPtr<ITypeInfo> source, const IID& sourceId);
    ~CComSink() override;

    void* Find(REFIID iid) override;

    HRESULT Dispatch(DISPID id, DISPPARAMS& params, VARIANT& result, EXCEPINFO* exception);
    std::shared_ptr<CEventHandler> Find(DISPID id) const;

    Context& ctx_;
    std::vector<std::shared_ptr<CEventHandler>> handlers_;
    DWORD cookie_ = 0;
    IID sourceId_;
    bool connected_ = false;
    ComPtr<IUnknown> object_;
    ComPtr<ITypeInfo> source_;
    uint32_t uses_ = 1;
    LONG busy_ = 0;
};

}  // namespace tav
