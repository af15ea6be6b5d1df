// FileVerInfo.
#include "builtins/files/version_info.h"

#include <array>
#include <vector>

#include "base/paths.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr size_t kMostTranslations = 25;
constexpr std::array<std::string_view, 6> kUsualLanguageKeys = {"040904E4", "040904B0", "000004E4",
                                                                "04090000", "00000000", "000004B0"};

template <class Char>
Text<Char> Widened(std::string_view text) {
    return Text<Char>(text.begin(), text.end());
}

// The value under the path, held within the block; nothing when the resource lacks it.
template <class Char>
std::optional<TextView<Char>> QueryText(const std::vector<char>& block, const Text<Char>& path) {
    void* value = nullptr;
    UINT length = 0;
    if (!TAV_AW(VerQueryValue)(block.data(), path.c_str(), &value, &length) || !value) return std::nullopt;
    const char* start = static_cast<const char*>(value);
    if (start < block.data() || start >= block.data() + block.size()) return std::nullopt;
    const size_t room = (block.data() + block.size() - start) / sizeof(Char);
    const TextView<Char> text(static_cast<const Char*>(value), std::min<size_t>(length, room));
    return text.substr(0, text.find(Char(0)));
}

template <class Char>
std::optional<std::string> FixedField(const std::vector<char>& block, TextView<Char> item) {
    constexpr std::string_view kNames[] = {"#FileVersion", "#ProductVersion", "#FileFlagsMask", "#FileFlags",
                                           "#FileOS",      "#FileType",       "#FileSubtype"};
    const auto named = std::ranges::find_if(kNames, [&](std::string_view name) {
        return item.size() == name.size() && EqualsNoCase(item, TextView<Char>(Widened<Char>(name)));
    });
    if (named == std::end(kNames)) return std::nullopt;
    void* value = nullptr;
    UINT length = 0;
    const Char root[] = {'\\', 0};
    if (!TAV_AW(VerQueryValue)(block.data(), root, &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return std::string();
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    const auto version = [](DWORD high, DWORD low) {
        return Format("%d,%d,%d,%d", HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
    };
    switch (named - std::begin(kNames)) {
        case 0: return version(fixed.dwFileVersionMS, fixed.dwFileVersionLS);
        case 1: return version(fixed.dwProductVersionMS, fixed.dwProductVersionLS);
        case 2: return std::to_string(fixed.dwFileFlagsMask);
        case 3: return std::to_string(fixed.dwFileFlags);
        case 4: return std::to_string(fixed.dwFileOS);
        case 5: return std::to_string(fixed.dwFileType);
        default: return std::to_string(fixed.dwFileSubtype);
    }
}

template <class Char>
Text<Char> Translations(const std::vector<char>& block) {
    void* value = nullptr;
    UINT length = 0;
    const Text<Char> path = Widened<Char>("\\VarFileInfo\\Translation");
    if (!TAV_AW(VerQueryValue)(block.data(), path.c_str(), &value, &length)) return {};
    const auto* pairs = static_cast<const WORD*>(value);
    std::string list;
    for (size_t i = 0; i < std::min<size_t>(length / 4, kMostTranslations); ++i)
        list.append(list.empty() ? "" : "\t").append(Format("%04x%04x", pairs[2 * i], pairs[2 * i + 1]));
    return Widened<Char>(list);
}

template <class Char>
Text<Char> StringField(const std::vector<char>& block, TextView<Char> key, TextView<Char> item) {
    const auto path = [&](TextView<Char> language) {
        Text<Char> path = Widened<Char>("\\StringFileInfo\\");
        path.append(language).append(1, '\\').append(item);
        return path;
    };
    if (!key.empty())
        return item.empty() ? Text<Char>() : Text<Char>(QueryText(block, path(key)).value_or(Text<Char>()));
    if (item.empty()) return Translations<Char>(block);
    for (const std::string_view language : kUsualLanguageKeys) {
        if (const auto found = QueryText(block, path(Widened<Char>(language)))) return Text<Char>(*found);
    }
    return {};
}

template <class Char>
bool FileVerInfoBuiltin(Call& call) {
    const auto answer = FileVerInfo<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), call.Text<Char>(3));
    return answer && call.Return(TextView<Char>(*answer));
}

}  // namespace

template <class Char>
std::optional<Text<Char>> FileVerInfo(Context& ctx, TextView<Char> file, TextView<Char> languageKey,
                                      TextView<Char> item) {
    std::optional<Text<Char>> found;
    if (file.starts_with(TAV_TEXT("\\\\?\\"))) {
        if (GetFileAttributesW(ToWidth<wchar_t>(file).c_str()) != INVALID_FILE_ATTRIBUTES) found = Text<Char>(file);
    } else if (!file.empty()) {
        found = LocateFile(file);
    }
    if (!found) return ctx.Fail(Error::FileVerInfoNotFound), std::nullopt;
    DWORD ignored;
    const DWORD size = TAV_AW(GetFileVersionInfoSize)(found->c_str(), &ignored);
    if (size == 0) return Widened<Char>("NONE");
    std::vector<char> block;
    try {
        block.resize(size + 2);
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::FileVerInfoNoMemory), std::nullopt;
    }
    if (!TAV_AW(GetFileVersionInfo)(found->c_str(), 0, size, block.data())) return Widened<Char>("NONE");
    if (item.starts_with('#')) {
        if (const auto fixed = FixedField(block, item)) return Widened<Char>(*fixed);
    }
    return StringField(block, languageKey, item);
}

template std::optional<std::string> FileVerInfo(Context&, std::string_view, std::string_view, std::string_view);
template std::optional<std::wstring> FileVerInfo(Context&, std::wstring_view, std::wstring_view, std::wstring_view);

extern const BuiltinTable kVersionInfoBuiltins = {
    {Keyword::FileVerInfo, TAV_SYSTEM_TWINS(FileVerInfoBuiltin)},
};

}  // namespace tav
