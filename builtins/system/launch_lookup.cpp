#include "builtins/system/launch_lookup.h"

#include "base/handles.h"
#include "base/paths.h"

#include <vector>

namespace tav {
namespace {

template <class Char>
bool IsSeparator(Char c) {
    return c == '\\' || c == '/' || c == ':';
}

template <class Char>
Text<Char> ExpandEnvironment(const Text<Char>& text) {
    Text<Char> expanded(text.size() + MAX_PATH, 0);
    for (;;) {
        const DWORD needed =
            TAV_AW(ExpandEnvironmentStrings)(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (needed == 0) return text;
        if (needed <= expanded.size()) {
            expanded.resize(needed - 1);
            return expanded;
        }
        expanded.resize(needed);
    }
}

constexpr char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr size_t kLongestAppPathsKey = 320;
constexpr size_t kLongestAppProgram = 260;
constexpr size_t kLongestAppPathValue = 200;
constexpr size_t kLongestFileClass = 200;
constexpr size_t kLongestCompared = 259;
constexpr int kParameterWords = 8;

template <class Char>
std::optional<Text<Char>> ReadAppPathsValue(TextView<Char> name, TextView<Char> extension, const Char* value,
                                            size_t longest) {
    Text<Char> key = ToWidth<Char>(std::string_view(kAppPaths));
    key += Uppercase(name);
    if (!extension.empty()) {
        key += Char('.');
        key += Uppercase(extension);
    }
    if (key.size() > kLongestAppPathsKey) return std::nullopt;
    RegistryKey opened;
    if (TAV_AW(RegOpenKeyEx)(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS) {
        if (!extension.empty()) return std::nullopt;
        key += TAV_TEXT(".EXE");
        if (key.size() > kLongestAppPathsKey ||
            TAV_AW(RegOpenKeyEx)(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS)
            return std::nullopt;
    }
    auto text = ReadRegistryText<Char>(opened.get(), nullptr, value, longest);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

template <class Char>
std::optional<Text<Char>> ReadRegistryText(HKEY root, const Char* subkey, const Char* value, size_t longest) {
    RegistryKey opened;
    HKEY key = root;
    if (subkey) {
        if (TAV_AW(RegOpenKeyEx)(root, subkey, 0, KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS) return std::nullopt;
        key = opened.get();
    }
    DWORD type = 0;
    DWORD size = 0;
    if (TAV_AW(RegQueryValueEx)(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    Text<Char> text(size / sizeof(Char) + 1, 0);
    size = static_cast<DWORD>(text.size() * sizeof(Char));
    if (TAV_AW(RegQueryValueEx)(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The stored data need not end with a terminator, or may hold several.
    text.resize(std::min<size_t>(size / sizeof(Char), text.size()));
    text.resize(std::min(text.find(Char(0)), text.size()));
    if (text.size() > longest) return std::nullopt;
    return type == REG_EXPAND_SZ ? ExpandEnvironment(text) : text;
}

template <class Char>
bool HasPathSeparator(TextView<Char> text) {
    for (size_t i = 0; i < text.size(); i += CharSize(text, i))
        if (IsSeparator(text[i])) return true;
    return false;
}

template <class Char>
std::optional<TextView<Char>> FindFileNamePart(TextView<Char> path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i += CharSize(path, i))
        if (IsSeparator(path[i])) start = i + 1;
    if (start == path.size()) return std::nullopt;
    return path.substr(start);
}

template <class Char>
std::optional<Text<Char>> GetAppPath(TextView<Char> program, bool wantPath) {
    const PathParts<Char> parts = SplitPath(program);
    if (parts.name.empty()) return std::nullopt;
    const bool givenWithPath = !parts.drive.empty() || !parts.directory.empty();
    if (!wantPath) {
        auto found = ReadAppPathsValue<Char>(parts.name, parts.extension, nullptr, kLongestAppProgram);
        if (found && givenWithPath) return Text<Char>(program);
        return found;
    }
    if (givenWithPath) {
        auto registered = ReadAppPathsValue<Char>(parts.name, parts.extension, nullptr, kLongestAppProgram);
        if (!registered || !IsSameProgram<Char>(program, *registered, TAV_TEXT(".EXE"))) return std::nullopt;
    }
    return ReadAppPathsValue<Char>(parts.name, parts.extension, TAV_TEXT("Path"), kLongestAppPathValue);
}

template <class Char>
std::optional<Text<Char>> GetAssociatedCommand(TextView<Char> dotExtension) {
    const Text<Char> extension(dotExtension);
    const auto fileClass = ReadRegistryText<Char>(HKEY_CLASSES_ROOT, extension.c_str(), nullptr, kLongestFileClass);
    if (!fileClass) return std::nullopt;
    const Text<Char> command = TAV_TEXT("\\shell\\open\\command");
    for (const Text<Char>& key : {*fileClass + command, extension + command}) {
        if (fileClass->empty() && key == command) continue;
        auto found = ReadRegistryText<Char>(HKEY_CLASSES_ROOT, key.c_str(), nullptr, 4 * kLongestCommandLine);
        if (found && !found->empty()) return found;
    }
    return std::nullopt;
}

template <class Char>
Text<Char> ExpandShellCommand(TextView<Char> pattern, TextView<Char> document, TextView<Char> parameters) {
    // Words 2 to 9 of the parameters; a double quote switches quoting on or off and stays in the word.
    struct Word {
        size_t start;
        size_t length;
    };
    std::vector<Word> words;
    size_t at = 0;
    while (words.size() < kParameterWords) {
        while (at < parameters.size() && parameters[at] == ' ') ++at;
        if (at == parameters.size()) break;
        const size_t start = at;
        bool quoted = false;
        while (at < parameters.size() && (quoted || parameters[at] != ' ')) {
            if (parameters[at] == '"') quoted = !quoted;
            at += CharSize(parameters, at);
        }
        words.push_back({start, at - start});
    }
    const auto word = [&](int number) -> TextView<Char> {
        const size_t index = static_cast<size_t>(number - 2);
        return index < words.size() ? parameters.substr(words[index].start, words[index].length) : TextView<Char>();
    };

    Text<Char> out;
    int lastReference = 0;  // 9 also after a "%*", which leaves nothing for another
    for (size_t i = 0; i < pattern.size();) {
        const Char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            const size_t size = CharSize(pattern, i);
            out.append(pattern.substr(i, size));
            i += size;
            continue;
        }
        const Char next = pattern[i + 1];
        if (next == '1') {
            out.append(document);
            lastReference = 1;
            i += 2;
        } else if (next >= '2' && next <= '9') {
            lastReference = next - '0';
            out.append(word(lastReference));
            i += 2;
        } else if (next == '*') {
            const size_t index = static_cast<size_t>(lastReference - 1);
            if (lastReference >= 1 && index < words.size()) out.append(parameters.substr(words[index].start));
            lastReference = 9;
            i += 2;
        } else if (next == '%') {
            out.append(pattern.substr(i, 2));
            i += 2;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

template <class Char>
bool IsSameProgram(TextView<Char> program, TextView<Char> other, TextView<Char> defaultExtension) {
    const auto shortPath = [](const Text<Char>& path) {
        Text<Char> result = AskText<Char>(
            [&](Char* buffer, DWORD size) { return TAV_AW(GetShortPathName)(path.c_str(), buffer, size); });
        return result.empty() ? path : result;
    };
    Text<Char> first(program);
    Text<Char> second(other);
    if (HasPathSeparator(program)) {
        const Text<Char> extension(defaultExtension);
        Text<Char> found = AskText<Char>([&](Char* buffer, DWORD size) {
            return TAV_AW(SearchPath)(nullptr, first.c_str(), extension.c_str(), size, buffer, nullptr);
        });
        first = shortPath(found.empty() ? first : found);
        second = shortPath(second);
    } else {
        if (SplitPath<Char>(first).extension.empty()) first.append(defaultExtension);
        if (auto name = FindFileNamePart<Char>(second)) second = Text<Char>(*name);
    }
    return EqualsNoCase(Truncate(first, kLongestCompared), Truncate(second, kLongestCompared));
}

#define TAV_INSTANTIATE(Char)                                                                    \
    template std::optional<Text<Char>> ReadRegistryText(HKEY, const Char*, const Char*, size_t); \
    template bool HasPathSeparator(TextView<Char>);                                              \
    template std::optional<TextView<Char>> FindFileNamePart(TextView<Char>);                     \
    template std::optional<Text<Char>> GetAppPath(TextView<Char>, bool);                         \
    template std::optional<Text<Char>> GetAssociatedCommand(TextView<Char>);                     \
    template Text<Char> ExpandShellCommand(TextView<Char>, TextView<Char>, TextView<Char>);      \
    template bool IsSameProgram(TextView<Char>, TextView<Char>, TextView<Char>);
TAV_INSTANTIATE(char)
TAV_INSTANTIATE(wchar_t)
#undef TAV_INSTANTIATE

}  // namespace tav
