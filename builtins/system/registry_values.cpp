// The registry built-ins that write, read, list and inspect values. Every value travels as text: numbers in decimal
// or hexadecimal, binary data and QWORDs as hexadecimal byte pairs, multi-strings joined by a delimiter.
#include "builtins/system/registry_paths.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr int32_t kHexadecimalText = 1;  // in the view argument of the DWORD built-ins
constexpr DWORD kValueNameSize = 2050;

// What one call writes or reads, after the arguments have been sorted out.
template <class Char>
struct ValueRequest {
    DWORD type;  // of the data
    HKEY parent;
    Text<Char> path;
    int32_t view;  // the view request
    bool hexadecimal = false;
    Text<Char> delimiter;
};

// The code of a row that RegSetEx or RegQueryEx stands for.
std::optional<DWORD> TypeOfRow(Keyword keyword) {
    switch (keyword) {
        case Keyword::RegSetValue:
        case Keyword::RegQueryValue:
        case Keyword::RegQueryStr: return REG_SZ;
        case Keyword::RegSetExpSz:
        case Keyword::RegQueryExpSz: return REG_EXPAND_SZ;
        case Keyword::RegSetBin:
        case Keyword::RegQueryBin: return REG_BINARY;
        case Keyword::RegSetDword:
        case Keyword::RegQueryDword: return REG_DWORD;
        case Keyword::RegSetMulSz:
        case Keyword::RegQueryMulSz: return REG_MULTI_SZ;
        case Keyword::RegSetQword:
        case Keyword::RegQueryQword: return REG_QWORD;
        default: return std::nullopt;
    }
}

bool IsAcceptedType(int32_t type, bool forWriting) {
    switch (type) {
        case REG_NONE: return forWriting;
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_BINARY:
        case REG_DWORD:
        case REG_MULTI_SZ:
        case REG_QWORD: return true;
        default: return false;
    }
}

// The arguments of the row, or of RegSetEx and RegQueryEx by their type. Null with an error for a bad type.
template <class Char>
std::optional<ValueRequest<Char>> RequestOf(Call& call, bool forWriting) {
    const bool generic = call.keyword == Keyword::RegSetEx || call.keyword == Keyword::RegQueryEx;
    ValueRequest<Char> request{0, KeyArgument(call, 1), Text<Char>(call.Text<Char>(2)), 0};
    // The data of a write is argument 3; after it come the delimiter, the type and the view, as far as the row has
    // them.
    int next = forWriting ? 4 : 3;
    if (generic) {
        const int32_t type = call.Int(next + 1);
        if (!IsAcceptedType(type, forWriting)) {
            call.Fail(forWriting ? Error::RegSetExBadType : Error::RegQueryExBadType);
            return std::nullopt;
        }
        request.type = type;
        if (type == REG_MULTI_SZ) request.delimiter = call.Text<Char>(next);
        next += 2;
    } else {
        request.type = *TypeOfRow(call.keyword);
        if (request.type == REG_MULTI_SZ) request.delimiter = call.Text<Char>(next++);
    }
    request.view = call.Int(next);
    if (request.type == REG_DWORD) {
        request.hexadecimal = request.view & kHexadecimalText;
        request.view &= ~kHexadecimalText;
    }
    return request;
}

template <class Char>
bool FailBadDelimiter(Call& call, const ValueRequest<Char>& request) {
    return request.type != REG_MULTI_SZ || request.delimiter.size() == 1 || call.Fail(Error::RegBadDelimiter);
}

// ---- Byte text

template <class Char>
std::optional<std::vector<BYTE>> ParseByteText(TextView<Char> text) {
    std::vector<BYTE> bytes;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at == text.size()) return bytes;
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        if (end - at != 2 || !IsHexDigit(text[at]) || !IsHexDigit(text[at + 1])) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(ParseRadix(text.substr(at, 2), 16)));
        at = end;
    }
}

template <class Char>
Text<Char> ByteText(const BYTE* data, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Text<Char> text;
    text.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i) text.push_back(' ');
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

// ---- Writing

template <class Char>
std::optional<DWORD> ParseDword(TextView<Char> text, bool hexadecimal) {
    if (hexadecimal) {
        const auto digits = Trim(text);
        if (!std::ranges::all_of(digits, IsHexDigit)) return std::nullopt;
        return static_cast<DWORD>(ParseRadix(digits, 16));
    }
    if (!IsIntString(text)) return std::nullopt;
    // The check lets tabs surround the number; the reading skips only spaces.
    return static_cast<DWORD>(StringToLong(Trim(text)));
}

// The bytes that RegSetValueEx gets, or null with an error.
template <class Char>
std::optional<std::vector<BYTE>> DataOf(Call& call, const ValueRequest<Char>& request, TextView<Char> text) {
    const auto bytesOf = [](const void* data, size_t size) {
        const BYTE* start = static_cast<const BYTE*>(data);
        return std::vector<BYTE>(start, start + size);
    };
    switch (request.type) {
        case REG_NONE: return std::vector<BYTE>();
        case REG_SZ:
        case REG_EXPAND_SZ: return bytesOf(Text<Char>(text).c_str(), (text.size() + 1) * sizeof(Char));
        case REG_DWORD: {
            const auto number = ParseDword(text, request.hexadecimal);
            if (!number) break;
            return bytesOf(&*number, sizeof *number);
        }
        case REG_BINARY:
        case REG_QWORD: {
            auto bytes = ParseByteText(text);
            if (!bytes) break;
            return bytes;
        }
        case REG_MULTI_SZ: {
            if (!FailBadDelimiter(call, request)) return std::nullopt;
            const Char delimiter = request.delimiter[0];
            Text<Char> list(text);
            std::replace(list.begin(), list.end(), delimiter, Char(0));
            if (text.empty() || text.back() != delimiter) list.push_back(0);
            list.push_back(0);
            return bytesOf(list.data(), list.size() * sizeof(Char));
        }
    }
    switch (request.type) {
        case REG_DWORD: call.Fail(Error::RegBadDword); break;
        case REG_QWORD: call.Fail(Error::RegBadQword); break;
        default: call.Fail(Error::RegBadBinary); break;
    }
    return std::nullopt;
}

template <class Char>
bool RegSetEx(Call& call) {
    const auto request = RequestOf<Char>(call, true);
    if (!request) return false;
    KeyPath<Char> path;
    if (!SplitKeyValue<Char>(call.ctx, request->path, path) && call.ctx.Failed()) return false;
    const auto data = DataOf(call, *request, call.Text<Char>(3));
    if (!data) return false;

    RegistryKey created;
    HKEY key = request->parent;
    if (!path.subkey.empty()) {
        const auto flags =
            CheckWow6432Node<Char>(call.ctx, request->view, path.subkey, LookupOpenKey(call.ctx, request->parent));
        if (!flags) return false;
        if (TAV_AW(RegCreateKeyEx)(request->parent, path.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE | *flags, nullptr, created.out(), nullptr) != ERROR_SUCCESS) {
            return call.Fail(Error::RegSubkeyCreateFailed);
        }
        key = created.get();
    }
    if (TAV_AW(RegSetValueEx)(key, path.value.c_str(), 0, request->type, data->empty() ? nullptr : data->data(),
                              static_cast<DWORD>(data->size())) != ERROR_SUCCESS) {
        return call.Fail(Error::RegSetValueFailed);
    }
    return call.Return(1);
}

// ---- Reading

// Opens the subkey part for reading, or gives the handle itself. Null with an error.
template <class Char>
std::optional<HKEY> OpenForQuery(Context& ctx, HKEY parent, const Text<Char>& subkey, int32_t view, Error failure,
                                 RegistryKey& opened) {
    if (subkey.empty()) return parent;
    const auto flags = CheckWow6432Node<Char>(ctx, view, subkey, LookupOpenKey(ctx, parent));
    if (!flags) return std::nullopt;
    if (TAV_AW(RegOpenKeyEx)(parent, subkey.c_str(), 0, KEY_QUERY_VALUE | *flags, opened.out()) != ERROR_SUCCESS) {
        ctx.Fail(failure);
        return std::nullopt;
    }
    return opened.get();
}

struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;  // as many bytes as the registry returned
};

template <class Char>
std::optional<StoredValue> ReadValue(Context& ctx, HKEY key, const Text<Char>& name) {
    StoredValue value;
    DWORD size = 0;
    LONG result = TAV_AW(RegQueryValueEx)(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between the two calls.
    for (int attempt = 0; result == ERROR_SUCCESS || result == ERROR_MORE_DATA; ++attempt) {
        value.data.resize(size);
        result = TAV_AW(RegQueryValueEx)(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (result == ERROR_SUCCESS) {
            value.data.resize(size);
            return value;
        }
        if (attempt == 3) break;
    }
    ctx.Fail(Error::RegQueryValueFailed);
    return std::nullopt;
}

// The error for a type that the built-in does not read, or None.
Error RefusedType(Keyword keyword, DWORD stored, DWORD wanted) {
    if (keyword == Keyword::RegQueryValue || (keyword == Keyword::RegQueryEx && wanted == REG_SZ)) {
        switch (stored) {
            case REG_SZ:
            case REG_DWORD:
            case REG_DWORD_BIG_ENDIAN: return Error::None;
            case REG_EXPAND_SZ: return Error::RegValueIsExpandSz;
            case REG_BINARY: return Error::RegValueIsBinary;
            case REG_MULTI_SZ: return Error::RegValueIsMultiSz;
            case REG_QWORD: return Error::RegValueIsQword;
            default: return Error::RegValueNotText;
        }
    }
    switch (wanted) {
        case REG_SZ: return stored == REG_SZ || stored == REG_EXPAND_SZ ? Error::None : Error::RegValueNotString;
        case REG_EXPAND_SZ: return stored == REG_EXPAND_SZ ? Error::None : Error::RegValueNotExpandSz;
        case REG_MULTI_SZ: return stored == REG_MULTI_SZ ? Error::None : Error::RegValueNotMultiSz;
        case REG_DWORD:
            return stored == REG_DWORD || stored == REG_DWORD_BIG_ENDIAN ? Error::None : Error::RegValueNotDword;
        case REG_QWORD: return stored == REG_QWORD ? Error::None : Error::RegValueNotQword;
        default: return stored == REG_BINARY ? Error::None : Error::RegValueNotBinary;
    }
}

// The stored text, ending at its first NUL or at the end of the data.
template <class Char>
Text<Char> StoredText(const std::vector<BYTE>& data) {
    const Char* text = reinterpret_cast<const Char*>(data.data());
    const size_t units = data.size() / sizeof(Char);
    return Text<Char>(text, std::find(text, text + units, Char(0)));
}

template <class Char>
Text<Char> Expanded(const Text<Char>& text) {
    const DWORD size = TAV_AW(ExpandEnvironmentStrings)(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    Text<Char> expanded(size, 0);
    const DWORD written = TAV_AW(ExpandEnvironmentStrings)(text.c_str(), expanded.data(), size);
    if (written == 0 || written > size) return text;
    expanded.resize(std::find(expanded.begin(), expanded.end(), Char(0)) - expanded.begin());
    return expanded;
}

template <class Char>
Text<Char> MultiStringText(const std::vector<BYTE>& data, Char delimiter) {
    const Char* units = reinterpret_cast<const Char*>(data.data());
    Text<Char> text(units, data.size() / sizeof(Char));
    // The list's own terminator, then each string's.
    if (!text.empty() && text.back() == 0) text.pop_back();
    std::replace(text.begin(), text.end(), Char(0), delimiter);
    if (!text.empty() && text.back() == delimiter) text.pop_back();
    return text;
}

template <class Char>
std::optional<Text<Char>> TextOfValue(Call& call, const ValueRequest<Char>& request, const StoredValue& value) {
    switch (value.type) {
        case REG_SZ: return StoredText<Char>(value.data);
        case REG_EXPAND_SZ: {
            Text<Char> text = StoredText<Char>(value.data);
            return call.keyword == Keyword::RegQueryStr ? Expanded(text) : text;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            if (value.data.size() < sizeof(DWORD)) {
                call.Fail(Error::RegQueryValueFailed);
                return std::nullopt;
            }
            const BYTE* b = value.data.data();
            const DWORD number = value.type == REG_DWORD ? b[0] | b[1] << 8 | b[2] << 16 | DWORD(b[3]) << 24
                                                         : b[3] | b[2] << 8 | b[1] << 16 | DWORD(b[0]) << 24;
            return ToWidth<Char>(request.hexadecimal ? Int64ToString(number, 16) : UInt64ToDecimal(number));
        }
        case REG_MULTI_SZ: return MultiStringText<Char>(value.data, request.delimiter[0]);
        default: return ByteText<Char>(value.data.data(), value.data.size());
    }
}

template <class Char>
bool RegQueryEx(Call& call) {
    const auto request = RequestOf<Char>(call, false);
    if (!request) return false;
    KeyPath<Char> path;
    if (!SplitKeyValue<Char>(call.ctx, request->path, path) && call.ctx.Failed()) return false;
    RegistryKey opened;
    const auto key =
        OpenForQuery<Char>(call.ctx, request->parent, path.subkey, request->view, Error::RegSubkeyCreateFailed, opened);
    if (!key) return false;
    const auto value = ReadValue<Char>(call.ctx, *key, path.value);
    if (!value || !FailBadDelimiter(call, *request)) return false;
    if (const Error refused = RefusedType(call.keyword, value->type, request->type); refused != Error::None) {
        return call.Fail(refused);
    }
    const auto text = TextOfValue(call, *request, *value);
    return text && call.Return(TextView<Char>(*text));
}

template <class Char>
bool RegQueryItem(Call& call) {
    RegistryKey opened;
    const auto key = OpenForQuery<Char>(call.ctx, KeyArgument(call, 1), Text<Char>(call.Text<Char>(2)), call.Int(3),
                                        Error::RegSubkeyOpenFailed, opened);
    if (!key) return false;
    std::string names;
    char name[kValueNameSize];
    for (DWORD index = 0;; ++index) {
        DWORD length = kValueNameSize;
        if (RegEnumValueA(*key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (length) names.append(name, length).push_back('\t');
    }
    if (!names.empty()) names.pop_back();
    return call.Return(std::string_view(names));
}

template <class Char>
bool RegEntryType(Call& call) {
    KeyPath<Char> path;
    if (!SplitKeyValue<Char>(call.ctx, call.Text<Char>(2), path) && call.ctx.Failed()) return false;
    RegistryKey opened;
    const auto key = OpenForQuery<Char>(call.ctx, KeyArgument(call, 1), path.subkey, call.Int(3),
                                        Error::RegSubkeyCreateFailed, opened);
    if (!key) return false;
    DWORD type = REG_NONE;
    if (TAV_AW(RegQueryValueEx)(*key, path.value.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        return call.Fail(Error::RegEntryTypeFailed);
    }
    return call.Return(static_cast<int32_t>(type));
}

// Data of any size passes through memory of ours.
template <BuiltinHandler Handler>
bool WithMemory(Call& call) {
    try {
        return Handler(call);
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::RegNoMemory);
    }
}

#define TAV_REGISTRY(handler) WithMemory<TAV_SYSTEM_TWINS(handler)>

}  // namespace

extern const BuiltinTable kRegistryValueBuiltins = {
    {Keyword::RegEntryType, TAV_SYSTEM_TWINS(RegEntryType)},
    {Keyword::RegQueryBin, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryDword, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryEx, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryExpSz, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryItem, TAV_REGISTRY(RegQueryItem)},
    {Keyword::RegQueryMulSz, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryQword, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryStr, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegQueryValue, TAV_REGISTRY(RegQueryEx)},
    {Keyword::RegSetBin, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetDword, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetEx, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetExpSz, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetMulSz, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetQword, TAV_REGISTRY(RegSetEx)},
    {Keyword::RegSetValue, TAV_REGISTRY(RegSetEx)},
};

}  // namespace tav
