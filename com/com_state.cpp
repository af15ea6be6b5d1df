#include "com/com_state.h"

namespace tav {
namespace {

// The OleInitialize calls of all contexts that are not undone yet. Whatever is left at process exit is undone then.
struct OleUsers {
    int32_t count = 0;
    ~OleUsers() {
        for (; count > 0; --count) OleUninitialize();
    }
};
OleUsers g_oleUsers;

}  // namespace

bool InitOle(Context& ctx) {
    ComState& state = *ctx.com;
    if (state.oleInitialized) return true;
    const HRESULT result = OleInitialize(nullptr);
    if (result != S_OK && result != S_FALSE) return ctx.Fail(Error::ComInitFailed);
    state.oleInitialized = true;
    ++g_oleUsers.count;
    return true;
}

ComState::~ComState() {
    if (!oleInitialized) return;
    OleUninitialize();
    oleInitialized = false;
    --g_oleUsers.count;
}

}  // namespace tav
