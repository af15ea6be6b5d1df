#include "builtins/system/registry_paths.h"

#include "engine/system_info.h"

namespace tav {

// The script starts from the view that the context chose at start-up.
RegistryState::RegistryState(Context& ctx) : defaultView(ctx.system->registryView) {}

template <class Char>
bool SplitKeyValue(Context& ctx, TextView<Char> text, KeyPath<Char>& path) {
    path.subkey.clear();
    path.value.clear();
    if (text.empty()) return false;

    const size_t open = FindChar(text, '[');
    TextView<Char> subkey = text.substr(0, std::min(open, text.size()));
    if (subkey.size() + 1 > kKeyPathSize) return ctx.Fail(Error::RegSubkeyTooLong);
    if (open == kNotFound) {
        path.subkey = subkey;
        return true;
    }
    // A trail byte of a double-byte character may have the code of the backslash or the bracket.
    if (LastChar(subkey) == '\\') subkey.remove_suffix(1);
    const TextView<Char> value = text.substr(open + 1);
    if (LastChar(value) != ']') return ctx.Fail(Error::RegBadDataItem);
    if (value.size() > kKeyPathSize) return ctx.Fail(Error::RegSubkeyTooLong);
    path.subkey = subkey;
    path.value = value.substr(0, value.size() - 1);
    return true;
}

template bool SplitKeyValue(Context&, TextView<char>, KeyPath<char>&);
template bool SplitKeyValue(Context&, TextView<wchar_t>, KeyPath<wchar_t>&);

std::optional<ViewFlags> RegViewFlags(Context& ctx, int32_t request, uint32_t remoteView) {
    if (request != kViewOfScript && request != kExplicit32Bit && request != kExplicit64Bit) {
        ctx.Fail(Error::InvalidFlags);
        return std::nullopt;
    }
    if (remoteView == kView32Bit || (!g_system.osWow64 && remoteView != kView64Bit)) return ViewFlags{};
    switch (request == kViewOfScript ? ctx.registry->defaultView : request) {
        case kView32Bit: return ViewFlags{KEY_WOW64_32KEY, false};
        case kExplicit32Bit: return ViewFlags{KEY_WOW64_32KEY, true};
        case kExplicit64Bit: return ViewFlags{KEY_WOW64_64KEY, true};
        default: return ViewFlags{KEY_WOW64_64KEY, false};
    }
}

template <class Char>
bool CheckSubkey(Context& ctx, TextView<Char> subkey) {
    if (subkey.size() > kLongestCountedText) return ctx.Fail(Error::RegSubkeyTooLong);
    size_t nameLength = 0;
    for (size_t at = 0; at < subkey.size(); at += CharSize(subkey, at)) {
        nameLength = subkey[at] == '\\' ? 0 : nameLength + 1;
        if (nameLength > kLongestKeyName) return ctx.Fail(Error::RegSubkeyTooLong);
    }
    return true;
}

template bool CheckSubkey(Context&, TextView<char>);
template bool CheckSubkey(Context&, TextView<wchar_t>);

template <class Char>
std::optional<REGSAM> CheckWow6432Node(Context& ctx, int32_t request, TextView<Char> subkey, uint32_t remoteView) {
    if (!CheckSubkey(ctx, subkey)) return std::nullopt;
    const auto view = RegViewFlags(ctx, request, remoteView);
    if (!view) return std::nullopt;
    if (view->isExplicit && FindStrNc(subkey, TAV_TEXT("WOW6432NODE")) != kNotFound) {
        ctx.Fail(Error::RegWow6432NodeRefused);
        return std::nullopt;
    }
    return view->flags;
}

template std::optional<REGSAM> CheckWow6432Node(Context&, int32_t, TextView<char>, uint32_t);
template std::optional<REGSAM> CheckWow6432Node(Context&, int32_t, TextView<wchar_t>, uint32_t);

uint32_t LookupOpenKey(Context& ctx, HKEY key) {
    RegistryState* state = ctx.registry.get();
    if (!state) return 0;
    for (const RegistryState::OpenKey& row : state->openKeys) {
        if (row.remoteView && row.key == key) return row.remoteView;
    }
    return 0;
}

bool AddOpenKey(Context& ctx, HKEY key, uint32_t remoteView) {
    std::vector<RegistryState::OpenKey>& rows = ctx.registry->openKeys;
    try {
        if (rows.size() == rows.capacity()) rows.reserve(rows.size() + 128);
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::NoMemory);
    }
    auto free = rows.end();
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if (row->remoteView && row->key == key) return true;
        if (!row->remoteView) free = row;
    }
    if (free != rows.end()) {
        *free = {remoteView, key};
    } else {
        rows.push_back({remoteView, key});
    }
    return true;
}

bool RemoveOpenKey(Context& ctx, HKEY key) {
    RegistryState* state = ctx.registry.get();
    if (!state) return false;
    std::vector<RegistryState::OpenKey>& rows = state->openKeys;
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if (!row->remoteView || row->key != key) continue;
        *row = {};
        if (row + 1 == rows.end()) rows.pop_back();
        return true;
    }
    return false;
}

}  // namespace tav
