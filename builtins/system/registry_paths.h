// What every registry built-in shares. Scripts hold key handles as integers, and name values as subkey[value] below
// a key. On 64-bit Windows a view request picks the 32-bit or the 64-bit registry; keys of a remote registry whose
// width is known remember it, so that the keys opened below them use that registry's view.
#pragma once

#include <vector>

#include "base/handles.h"
#include "engine/builtin.h"

namespace tav {

// A view request of a built-in, and the values of the script's default view.
enum RegistryView : int32_t {
    kViewOfScript = 0,
    kView32Bit = 1,
    kView64Bit = 2,
    kExplicit32Bit = 32,
    kExplicit64Bit = 64,
};

struct RegistryState {
    struct OpenKey {
        uint32_t remoteView;  // kView32Bit or kView64Bit; 0 for a free row
        HKEY key;
    };

    explicit RegistryState(Context& ctx);

    int32_t defaultView;
    // Only keys of a remote registry of known width; a free row below the last is taken again.
    std::vector<OpenKey> openKeys;
};

using RegistryKey = Owned<HKEY, RegCloseKey>;

// A key path taken apart: an empty subkey names the key itself.
template <class Char>
struct KeyPath {
    Text<Char> subkey;
    Text<Char> value;
};

inline constexpr size_t kKeyPathSize = 2050;

// False with an error, or false for an empty text without one.
template <class Char>
bool SplitKeyValue(Context& ctx, TextView<Char> text, KeyPath<Char>& path);

// The access flags of the view. Null with error 1822 for a request other than 0, 32 and 64.
struct ViewFlags {
    REGSAM flags = 0;
    bool isExplicit = false;
};
std::optional<ViewFlags> RegViewFlags(Context& ctx, int32_t request, uint32_t remoteView);

// Windows takes key names of up to 255 characters, and a whole subkey as a counted string, which a longer text
// would have cut to the path of another key. False with 1460 for a longer one.
inline constexpr size_t kLongestKeyName = 255;
template <class Char>
bool CheckSubkey(Context& ctx, TextView<Char> subkey);

// As RegViewFlags, but the subkey is checked first, and one below Wow6432Node is refused in an explicit view (1458).
template <class Char>
std::optional<REGSAM> CheckWow6432Node(Context& ctx, int32_t request, TextView<Char> subkey, uint32_t remoteView);

// The remote view recorded for a key, 0 when there is none.
uint32_t LookupOpenKey(Context& ctx, HKEY key);
// False with error 1588.
bool AddOpenKey(Context& ctx, HKEY key, uint32_t remoteView);
bool RemoveOpenKey(Context& ctx, HKEY key);

inline HKEY KeyArgument(const Call& call, int n) { return call.HandleAt<HKEY>(n); }

}  // namespace tav
