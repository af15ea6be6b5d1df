// The description of one member call: its DISPPARAMS, made afresh for every call, and what the type
// information says of the member, which an object's cache keeps per (member, call kind) and which calls of
// the member share. The shared part is never changed once filled, so a call that runs inside another call of
// the same member (an event, a callback) cannot disturb it; a call that looks the member up again makes a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "com/object_record.h"
#include "com/type_lookup.h"
#include "engine/context.h"

namespace tav {

class CDispParams {
public:
    CDispParams() : types_(std::make_shared<MemberTypes>()) {}

    // The DISPPARAMS for IDispatch::Invoke. The slots are byte copies of VARIANTs that the argument holders own.
    DISPPARAMS Get();
    uint32_t ArgCount() const { return static_cast<uint32_t>(args_.size()); }
    uint32_t NamedCount() const { return static_cast<uint32_t>(named_.size()); }
    // The VARIANT of argument i (the last one for ArgCount() - 1), as Invoke may have changed it.
    const VARIANT& Arg(uint32_t i) const { return args_[args_.size() - 1 - i]; }

    bool SetArgCount(Context& ctx, uint32_t count);
    // The DISPIDs of the named arguments, the first named argument first.
    void SetNamedArgs(std::span<const DISPID> ids);
    bool SetArg(Context& ctx, uint32_t i, const VARIANT& value);
    void SetLastArg(const VARIANT& value) { args_.front() = value; }

    VARTYPE ExpectedType(uint32_t i) const;
    uint16_t ParamFlags(uint32_t i) const;
    bool IsInParam(uint32_t i) const {
        const uint16_t flags = ParamFlags(i);
        return flags == 0 || (flags & PARAMFLAG_FIN);
    }
    // What a property put's value should become, 0 when nothing is known. `fallback` is the other put's value type,
    // to try when the value does not become the first; 0 when there is none.
    VARTYPE PutValueType(VARTYPE& fallback) const;
    WORD PutInvokeKind() const;
    bool IsPropertyPut() const { return named_.size() == 1 && named_[0] == DISPID_PROPERTYPUT; }
    // The call kind of the member call.
    WORD CallKind() const { return IsPropertyPut() ? PutInvokeKind() : DISPATCH_METHOD | DISPATCH_PROPERTYGET; }

    // Takes a cached description: its type part is shared.
    void CopyFrom(const std::shared_ptr<MemberTypes>& cached) {
        types_ = cached;
        changed = false;
    }
    // Starts a lookup of the member anew, into a type part of this call's own.
    MemberTypes& Renew() {
        types_ = std::make_shared<MemberTypes>();
        changed = true;
        return *types_;
    }
    const MemberTypes& Types() const { return *types_; }
    const std::shared_ptr<MemberTypes>& SharedTypes() const { return types_; }

    DISPID memberId = DISPID_UNKNOWN;
    bool changed = false;  // the type part was looked up by this call and is not yet in the cache

private:
    std::vector<VARIANT> args_;  // the last argument first
    std::vector<DISPID> named_;  // likewise
    std::shared_ptr<MemberTypes> types_;
};

uint32_t HashDispKey(DISPID id);

// The call descriptions of one object, by member DISPID and call kind (property assignment or not).
class DispParamsMap : public CallCache {
public:
    std::shared_ptr<MemberTypes> Find(DISPID id, bool put) const;
    // E_OUTOFMEMORY when no entry can be made; the call then keeps its description to itself.
    HRESULT Store(DISPID id, bool put, std::shared_ptr<MemberTypes> types);
    void Clear() { entries_.clear(); }
    // Sizes the table for an interface of this many members.
    void Reserve(size_t members);
    size_t Count() const { return entries_.size(); }

private:
    struct Key {
        DISPID id;
        bool put;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return HashDispKey(key.id); }
    };
    std::unordered_map<Key, std::shared_ptr<MemberTypes>, KeyHash> entries_;
};

// The cache of an object that the built-ins made, made on first use.
DispParamsMap& CacheOf(DispatchHolder& holder);

}  // namespace tav
