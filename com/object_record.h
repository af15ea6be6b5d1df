// The record behind an object handle, and how an IDispatch is obtained for one.
//
// A script value that holds an object points at an CComObjectAg. Copying the value makes a new record with
// references of its own on the same interfaces (the copy constructor); a value read from a variable for the length
// of an expression shares the variable's record (AddUse). The record goes with its last user, and the object with
// its last record.
//
// Member calls add to the record through the seams below: the call-description cache of the DispatchHolder, the
// constants tree and the event sink.
#pragma once

#include <functional>
#include <memory>

#include "base/com_ptr.h"
#include "engine/context.h"

namespace tav {

// Call descriptions kept for one record's member calls. Made and filled by the member-call code.
struct CallCache {
    virtual ~CallCache() = default;
};

// The constants of a type library (ObjectConstantsGet).
struct ConstantTree {
    virtual ~ConstantTree() = default;
    // A deep copy; null when memory is short.
    virtual std::unique_ptr<ConstantTree> Clone() const = 0;
    virtual bool Empty() const = 0;
    // The constant of this name, in any case; null when there is none.
    virtual const VARIANT* Find(std::string_view name) const = 0;
    // What the handle's integer form gives for a constants object.
    virtual const void* Address() const { return this; }
    virtual size_t Count() const = 0;
    // Each constant, in the order of the names.
    virtual void Visit(const std::function<void(std::string_view, const VARIANT&)>& visit) const = 0;
};

// The event sink of an object, shared by all its records.
struct EventSink {
    virtual void AddUse() = 0;
    // The last use disconnects the sink and releases it.
    virtual void DropUse() = 0;

protected:
    ~EventSink() = default;
};

// The IDispatch of an object, with what is known of it.
struct DispatchHolder : Pinned {
    ComPtr<IDispatch> dispatch;
    CLSID classId = GUID_NULL;  // when the object was made from a class name
    bool useCache = false;      // objects that the built-ins made; not the steps of a member chain, not copies
    uint32_t cacheBuckets = 17;
    std::unique_ptr<CallCache> cache;

    // Asks the interface for IDispatch; a failed question leaves the holder empty.
    HRESULT AttachByQuery(IUnknown* other);
};

struct CComObjectAg {
    CComObjectAg() { ++live; }
    // The copy that a copied script value gets.
    CComObjectAg(const CComObjectAg& other);
    CComObjectAg& operator=(const CComObjectAg&) = delete;
    ~CComObjectAg();

    std::unique_ptr<DispatchHolder> holder;  // null for a constants object
    ComPtr<ITypeInfo> typeInfo;              // the object's dispatch interface, when it tells
    ComPtr<IEnumVARIANT> enumerator;         // while a collection walk runs; copies share its position
    std::unique_ptr<ConstantTree> constants;
    EventSink* sink = nullptr;  // one use held

    uint32_t uses = 1;  // values that share this record

    // Records of all contexts, for the tests that no object outlives its script.
    static inline int32_t live = 0;

    IDispatch* Dispatch() const { return holder ? holder->dispatch.get() : nullptr; }
    bool HasDispatch() const { return Dispatch() != nullptr; }
    bool HasConstants() const { return constants && !constants->Empty(); }
    bool HasSink() const { return sink != nullptr; }

    void AddUse() { ++uses; }
    // Deletes the record with its last use.
    void DropUse() {
        if (--uses == 0) delete this;
    }
};

// Obtains the IDispatch for a new record, by creating, binding or wrapping.
class CDispBuilder : Pinned {
public:
    enum class Mode { Create, Bind, Wrap };

    // Create: the class and the machine (or none). Bind: a display or file name, a class, or both. A name that
    // cannot be copied is 1491, and Build then fails.
    CDispBuilder(Mode mode, const wchar_t* first, const wchar_t* second);
    CDispBuilder(IDispatch* dispatch, bool useCache);

    // A new holder on success; null on failure.
    HRESULT Build(std::unique_ptr<DispatchHolder>& holder);
    bool CopyFailed() const { return copyFailed_; }

private:
    HRESULT CreateByClass(DispatchHolder& holder, const wchar_t* className);
    HRESULT CreateRemote(DispatchHolder& holder);
    HRESULT BindDisplayName(DispatchHolder& holder);
    HRESULT RunningObject(DispatchHolder& holder);
    HRESULT LoadFile(DispatchHolder& holder);

    Mode mode_;
    Bstr first_;
    Bstr second_;
    bool copyFailed_ = false;
    ComPtr<IDispatch> dispatch_;
    bool useCache_ = true;
};

// The dispatch type information of an object; E_NOTIMPL when it offers none that can be used.
HRESULT BuildTypeInfo(DispatchHolder& holder, ComPtr<ITypeInfo>& typeInfo);

// A new record from the builder, as an object handle in the target, whose old content the caller has released.
// 1491, or the builder's failure reported under "CComObjectAg::MakeObject".
bool MakeObject(Context& ctx, CDispBuilder& builder, Value& target);
// The same two steps on an existing record.
HRESULT AttachObject(CComObjectAg& record, CDispBuilder& builder);

// MakeObject into a built-in's result, which starts as the integer 0 and is left so on failure. Every creating or
// binding built-in leaves 1129 for a failure that has no message of its own.
bool MakeObjectResult(Context& ctx, CDispBuilder& builder, ValueCell& result);

}  // namespace tav
