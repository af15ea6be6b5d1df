#include "builtins/files/name_mask.h"

#include "base/paths.h"

namespace tav {
namespace {

// One part (name or extension) of the target: "*" is the rest of the source, "?" its next character, anything else
// itself, stepping over one source character. An extension gets its dot before the first character written.
void ApplyNameMask(std::wstring_view source, std::wstring_view mask, bool isExtension, std::wstring& result) {
    size_t at = 0;
    bool dotDue = isExtension;
    const auto writeDot = [&](bool sourceLeft) {
        if (dotDue && sourceLeft) {
            result += '.';
            dotDue = false;
        }
    };
    for (const wchar_t c : mask) {
        if (c == '*') {
            writeDot(at < source.size());
            result += source.substr(at);
        } else if (c == '?') {
            if (at < source.size()) {
                writeDot(true);
                result += source[at++];
            }
        } else {
            writeDot(true);
            result += c;
            if (at < source.size()) ++at;
        }
    }
}

std::wstring_view PartAfterDrive(std::wstring_view path) { return path.substr(HasDrive(path) ? 2 : 0); }

// The target as a pattern of files: a directory becomes everything in it.
std::wstring AsFilePattern(std::wstring target) {
    if (HasWildcard(WithoutPrefix(target))) return target;
    const wchar_t last = target.empty() ? 0 : target.back();
    if (last == ':' || last == '\\') return target + L"*.*";
    if (DirExists(target)) return target + L"\\*.*";
    return target;
}

}  // namespace

std::optional<std::wstring> MakeTargetMask(Context& ctx, std::wstring_view target) {
    std::wstring pattern = AsFilePattern(std::wstring(target));
    if (pattern.size() > kLongestPath) {
        ctx.Fail(Error::PathTooLong);
        return std::nullopt;
    }
    return pattern;
}

std::optional<std::wstring> MapFileNameToMask(Context& ctx, std::wstring_view source, std::wstring_view mask) {
    const std::wstring pattern = AsFilePattern(std::wstring(mask));
    const std::wstring_view maskText = PrefixTypeOf(pattern) == PrefixType::Drive ? WithoutPrefix(pattern) : pattern;
    const auto from = SplitPath<wchar_t>(PrefixTypeOf(source) == PrefixType::Drive ? WithoutPrefix(source) : source);
    const auto to = SplitPath<wchar_t>(maskText);
    const std::wstring current = WithTrailingBackslash(MyGetCurrentDirectory<wchar_t>());

    std::wstring target;
    if (to.directory.starts_with(L"\\\\") || PrefixTypeOf(pattern) == PrefixType::Network) {
        target = to.directory;
    } else if (to.drive.empty() && IsNetworkPath(current)) {
        target = to.directory.empty() ? current : WithTrailingBackslash(ExpandFullPath(to.directory));
    } else {
        const wchar_t drive = to.drive.empty() ? current[0] : to.drive[0];
        target = {drive, ':'};
        if (!to.directory.empty()) {
            target += to.directory;
        } else if (ToUpper(drive) == ToUpper(current[0]) && current[0] != '\\') {
            target += PartAfterDrive(DirectoryOf(current));
        } else {
            target += PartAfterDrive(WithTrailingBackslash(GetDriveDir(drive)));
        }
    }
    ApplyNameMask(from.name, to.name, false, target);
    ApplyNameMask(from.extension, to.extension, true, target);
    // "X:dir\name" is still relative: it gets no prefix until it has been expanded.
    LongPath result;
    if (!IsAbsolutePath(target)) {
        if (target.size() <= kLongestPath) return target;
        ctx.Fail(Error::PathTooLong);
        return std::nullopt;
    }
    if (!result.Append(target)) {
        ctx.Fail(Error::PathTooLong);
        return std::nullopt;
    }
    return result.text();
}

bool IsDeviceFileName(std::wstring_view name) {
    name = name.substr(LastPathSep(name) + 1);
    const auto digits = [&](size_t from, size_t count, wchar_t lowest) {
        return std::ranges::all_of(name.substr(from, count), [=](wchar_t c) { return c >= lowest && c <= '9'; });
    };
    const std::wstring_view stem = name.substr(0, 3);
    if (name.size() == 4 && (EqualsNoCase(stem, L"COM") || EqualsNoCase(stem, L"LPT"))) return digits(3, 1, '1');
    return name.size() == 6 && EqualsNoCase(stem, L"USB") && digits(3, 3, '0');
}

}  // namespace tav
