// DDEInitiate, DDEExecute, DDEPoke, DDERequest, DDETerminate and DDETimeout: a DDE client in the ANSI code page.
// Texts travel as CF_TEXT with their terminating NUL. A refused, failed or timed-out transaction is no error.
#include "builtins/system/dde_client.h"

#include <unordered_map>

#include "engine/builtin.h"
#include "engine/messages.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr DWORD kClientFlags =
    APPCMD_CLIENTONLY | CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
static_assert(kClientFlags == 0x1C0010);

constexpr std::string_view kNoAnswer = "***NACK***";

// Which context each open conversation belongs to. The library's callback has nothing else to go by; an entry
// lives exactly as long as its slot is in use.
std::unordered_map<HCONV, Context*> g_conversations;

void Forget(HCONV conversation) { g_conversations.erase(conversation); }

void FreeString(DWORD instance, HSZ& string) {
    if (string) DdeFreeStringHandle(instance, string);
    string = nullptr;
}

void Disconnect(DdeState& dde, DdeSlot& slot) {
    Forget(slot.conversation);
    DdeDisconnect(slot.conversation);
    dde.Clear(slot);
}

// The slot of a channel in use, or null with the error: 3152 outside 1-10, else the free slot's own number.
DdeSlot* FindSlot(Call& call, Error freeSlot) {
    const int32_t channel = call.Int(1);
    if (channel < 1 || channel > DdeState::kSlots) return call.Fail(Error::DdeBadChannel), nullptr;
    DdeSlot& slot = call.ctx.dde->slots[channel - 1];
    if (!slot.conversation) return call.Fail(freeSlot), nullptr;
    return &slot;
}

struct ItemString : Pinned {
    ItemString(DWORD instance, CStr name)
        : instance(instance), handle(DdeCreateStringHandleA(instance, name.c_str(), CP_WINANSI)) {}
    ~ItemString() {
        if (handle) DdeFreeStringHandle(instance, handle);
    }
    DWORD instance;
    HSZ handle;
};

DWORD Timeout(const Context& ctx) { return static_cast<DWORD>(ctx.options.ddeTimeout); }

// Sends a text with its NUL; true when the server took it.
bool SendText(Context& ctx, const DdeSlot& slot, CStr text, HSZ item, UINT type) {
    auto* bytes = reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str()));
    return DdeClientTransaction(bytes, static_cast<DWORD>(text.size() + 1), slot.conversation, item, CF_TEXT, type,
                                Timeout(ctx), nullptr) != nullptr;
}

bool DdeInitiate(Call& call) {
    Context& ctx = call.ctx;
    DdeState& dde = *ctx.dde;
    if (!dde.initialised) {
        dde.instance = 0;
        if (DdeInitializeA(&dde.instance, ClientCallback, kClientFlags, 0) != DMLERR_NO_ERROR) {
            dde.instance = 0;
            return call.Fail(Error::DdeNullHandle);
        }
        dde.initialised = true;
    }
    DdeSlot* free = nullptr;
    for (DdeSlot& slot : dde.slots) {
        if (!slot.conversation) {
            free = &slot;
            break;
        }
    }
    if (!free) return call.Fail(Error::DdeTooManyConversations);
    free->service = DdeCreateStringHandleA(dde.instance, call.Str(1).c_str(), CP_WINANSI);
    if (!free->service) return call.Fail(Error::DdeInitiateStringFailed);
    free->topic = DdeCreateStringHandleA(dde.instance, call.Str(2).c_str(), CP_WINANSI);
    if (!free->topic) {
        dde.Clear(*free);
        return call.Fail(Error::DdeInitiateStringFailed);
    }
    free->conversation = DdeConnect(dde.instance, free->service, free->topic, nullptr);
    if (!free->conversation) {
        dde.Clear(*free);
        return call.Return(0);
    }
    g_conversations[free->conversation] = &ctx;
    return call.Return(free - dde.slots.data() + 1);
}

bool DdeExecute(Call& call) {
    const DdeSlot* slot = FindSlot(call, Error::DdeInitiateBadChannel);
    if (!slot) return false;
    return call.Return(SendText(call.ctx, *slot, call.Str(2), nullptr, XTYP_EXECUTE));
}

bool DdePoke(Call& call) {
    const DdeSlot* slot = FindSlot(call, Error::DdeInitiateBadChannel);
    if (!slot) return false;
    const ItemString item(call.ctx.dde->instance, call.Str(2));
    if (!item.handle) return call.Fail(Error::DdeStringFailed);
    return call.Return(SendText(call.ctx, *slot, call.Str(3), item.handle, XTYP_POKE));
}

bool DdeRequest(Call& call) {
    Context& ctx = call.ctx;
    const DdeSlot* slot = FindSlot(call, Error::DdeInitiateBadChannel);
    if (!slot) return false;
    HDDEDATA data = nullptr;
    {
        const ItemString item(ctx.dde->instance, call.Str(2));
        if (!item.handle) return call.Fail(Error::DdeStringFailed);
        data = DdeClientTransaction(nullptr, 0, slot->conversation, item.handle, CF_TEXT, XTYP_REQUEST, Timeout(ctx),
                                    nullptr);
    }
    // An asynchronous transaction answers TRUE, which is no data handle: its data would reach the callback.
    if (Timeout(ctx) == TIMEOUT_ASYNC || !data) return call.Return(kNoAnswer);
    DWORD size = 0;
    const BYTE* bytes = DdeAccessData(data, &size);
    bool answered = false;
    if (!bytes) {
        call.Fail(Error::DdeLockFailed);
    } else {
        const auto* text = reinterpret_cast<const char*>(bytes);
        answered = call.Return(std::string_view(text, strnlen(text, size)));
        DdeUnaccessData(data);
    }
    DdeFreeDataHandle(data);
    return answered;
}

bool DdeTerminate(Call& call) {
    DdeSlot* slot = FindSlot(call, Error::DdeChannelNotOpen);
    if (!slot) return false;
    Disconnect(*call.ctx.dde, *slot);
    return call.Return(1);
}

bool DdeTimeout(Call& call) { return call.Return(std::exchange(call.ctx.options.ddeTimeout, call.Int(1))); }

}  // namespace

int32_t OpenDdeCount(Context& ctx) {
    const DdeState* state = ctx.dde.get();
    if (!state) return 0;
    return static_cast<int32_t>(
        std::ranges::count_if(state->slots, [](const DdeSlot& slot) { return slot.conversation; }));
}

void DdeState::Clear(DdeSlot& slot) {
    FreeString(instance, slot.service);
    FreeString(instance, slot.topic);
    slot.conversation = nullptr;
}

DdeState::~DdeState() {
    for (DdeSlot& slot : slots) {
        if (slot.conversation) Disconnect(*this, slot);
    }
    if (instance) DdeUninitialize(instance);
    initialised = false;
    instance = 0;
}

extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA, ULONG_PTR,
                                            ULONG_PTR) {
    const auto found = g_conversations.find(conversation);
    if (found == g_conversations.end()) return nullptr;
    Context& ctx = *found->second;
    switch (LOWORD(type)) {
        case LOWORD(XTYP_XACT_COMPLETE):
            Guarded(0, [&] {
                return MessageBoxOrLog(ctx, GetFocus(), LoadMyString(Msg::DdeAsyncComplete),
                                       LoadMyString(Msg::DdeDebugCaption), MB_SETFOREGROUND);
            });
            break;
        case LOWORD(XTYP_DISCONNECT): {
            DdeState& dde = *ctx.dde;
            for (DdeSlot& slot : dde.slots) {
                if (slot.conversation == conversation) {
                    Forget(conversation);
                    dde.Clear(slot);
                    break;
                }
            }
            break;
        }
        default: break;
    }
    return nullptr;
}

extern const BuiltinTable kDdeClientBuiltins = {
    {Keyword::DDEExecute, DdeExecute}, {Keyword::DDEInitiate, DdeInitiate},   {Keyword::DDEPoke, DdePoke},
    {Keyword::DDERequest, DdeRequest}, {Keyword::DDETerminate, DdeTerminate}, {Keyword::DDETimeout, DdeTimeout},
};

}  // namespace tav
