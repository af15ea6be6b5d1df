// FileItemize, FileItemPath, DirItemize, FileInfoToArray and DirInfoToArray: what a list of specifications matches,
// as delimited text or as an array of names, sizes, times and attributes. Entries come in the order the file system
// gives them, specification after specification; hidden and system entries only with the listing option.
#include <vector>

#include "base/handles.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "builtins/files/file_list.h"
#include "builtins/files/file_times.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/keywords.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

enum class Entries { Files, Directories };

enum ArrayFlags : int32_t { kBigSizesAsText = 1, kFullPaths = 2 };

std::vector<std::wstring_view> SplitSpecifications(const Context& ctx, std::wstring_view list) {
    std::vector<std::wstring_view> specifications;
    for (size_t at = 0; at < list.size();) {
        size_t end = at;
        while (end < list.size() && !IsFileListDelimiter(ctx, list[end])) ++end;
        if (end > at) specifications.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return specifications;
}

// The directory to put before the names that a specification finds, with its backslash; empty when there is none.
// A drive or network specification too long for MAX_PATH is taken in its long form, and so are the names.
std::wstring DirectoryForNames(std::wstring_view specification) {
    LongPath path;
    if (path.Append(specification) && HasLongPrefix(path.text())) return std::wstring(DirectoryOf(path.text()));
    const size_t end = LastPathSep(specification);
    std::wstring directory;
    if (end == kNotFound) {
        directory = MyGetCurrentDirectory<wchar_t>();
    } else {
        directory = ExpandFullPath(specification.substr(0, end + 1));
    }
    return directory.empty() ? directory : WithTrailingBackslash(std::move(directory));
}

// Calls `take` for each entry of the kind that the specification finds and the listing may show.
template <class Take>
void FindEntries(Context& ctx, std::wstring_view specification, Entries kind, Take take) {
    const auto usable = SystemPath(specification);
    if (!usable) return;
    const bool matchesAll = IsMatchAllPattern(specification);
    WIN32_FIND_DATAW data;
    QuietSystemErrors quiet;
    const FindHandle search(FindFirstFileW(usable->c_str(), &data));
    if (!search) return;
    do {
        const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (directory != (kind == Entries::Directories)) continue;
        const std::wstring_view name = data.cFileName;
        if (directory && (name == L"." || name == L"..")) continue;
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) && !ctx.options.showHiddenFiles)
            continue;
        if (!matchesAll && ctx.options.fileMatchMode != 1 && !MatchFilePattern(ctx, name, specification)) continue;
        take(data);
    } while (!ctx.Failed() && FindNextFileW(search.get(), &data));
}

// The list argument as wide text: 3820 when it cannot be.
std::optional<std::wstring> ListArgument(Call& call) {
    if (!call.anyWide && !RequireWide(call.ctx, call.Arg(1)))
        return call.Fail(Error::NotConvertibleToWide), std::nullopt;
    return std::wstring(call.Wide(1));
}

// What the host's "itemizenull" function answers for an empty list; empty text without one.
bool ItemizeEmptyList(Call& call, std::string_view functionName, bool directories) {
    const KeywordRow* rows = call.ctx.host.functions;
    for (int32_t row = 0; rows && row < kMaxHostFunctions && rows[row].nameLength != 0; ++row) {
        if (!EqualsNoCase(std::string_view(rows[row].name), functionName)) continue;
        ScopedCell answer(call.ctx);
        Call hostCall(call.ctx, static_cast<Keyword>(PARENTSTART + row), 0, answer);
        if (!SetText(call.ctx, hostCall.AddArgument(), directories ? "1" : "0")) return false;
        if (!CallExtenderFunction(hostCall)) return false;
        if (answer.Has(VF_WIDE)) return call.Return(std::wstring_view(TextOf<wchar_t>(call.ctx, answer)));
        const auto wide = ValueText<wchar_t>(call.ctx, answer);
        call.ctx.ClearError();
        return call.Return(std::wstring_view(wide.value_or(L"")));
    }
    return call.Return(std::wstring_view());
}

bool Itemize(Call& call, Entries kind, bool fullPaths, std::string_view nullFunction) {
    Context& ctx = call.ctx;
    const auto list = ListArgument(call);
    if (!list) return false;
    const std::vector<std::wstring_view> specifications = SplitSpecifications(ctx, *list);
    if (specifications.empty()) return ItemizeEmptyList(call, nullFunction, kind == Entries::Directories);
    std::wstring names;
    for (const std::wstring_view specification : specifications) {
        std::wstring directory;
        if (fullPaths) {
            directory = DirectoryForNames(specification);
            fullPaths = !directory.empty();
        }
        FindEntries(ctx, specification, kind, [&](const WIN32_FIND_DATAW& data) {
            names.append(directory).append(data.cFileName) += ctx.options.fileListDelimiterW;
        });
        if (ctx.Failed()) return false;
    }
    if (!names.empty()) names.pop_back();
    return call.Return(std::wstring_view(names));
}

// The work blocks that collect a listing grow as it needs; one that cannot is 3397.
template <class Body>
bool WithWorkBlocks(Call& call, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::ListBufferFailed);
    }
}

bool FileItemize(Call& call) {
    return WithWorkBlocks(call, [&] { return Itemize(call, Entries::Files, false, "itemizenull"); });
}
bool FileItemPath(Call& call) {
    return WithWorkBlocks(call, [&] { return Itemize(call, Entries::Files, true, "itemizenull2"); });
}
bool DirItemize(Call& call) {
    return WithWorkBlocks(call, [&] { return Itemize(call, Entries::Directories, false, "itemizenull"); });
}

bool SetSize(Context& ctx, Value& cell, uint64_t size, bool bigAsText) {
    if (size < 0x80000000u) {
        SetInt(ctx, cell, static_cast<int32_t>(size));
    } else if (bigAsText) {
        return SetText(ctx, cell, Int64ToString(static_cast<int64_t>(size)));
    } else {
        SetFloat(ctx, cell, static_cast<double>(size));
    }
    return true;
}

std::string AttributeText(DWORD attributes) {
    return {attributes & FILE_ATTRIBUTE_READONLY ? 'R' : '-', attributes & FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-',
            attributes & FILE_ATTRIBUTE_SYSTEM ? 'S' : '-', attributes & FILE_ATTRIBUTE_HIDDEN ? 'H' : '-'};
}

struct FoundEntry {
    WIN32_FIND_DATAW data;
    size_t specification;
};

bool InfoToArray(Call& call, Entries kind) {
    Context& ctx = call.ctx;
    const auto list = ListArgument(call);
    if (!list) return false;
    const int32_t flags = call.Int(2);
    const std::vector<std::wstring_view> specifications = SplitSpecifications(ctx, *list);
    std::vector<FoundEntry> entries;
    uint64_t total = 0;
    for (size_t i = 0; i < specifications.size(); ++i) {
        FindEntries(ctx, specifications[i], kind, [&](const WIN32_FIND_DATAW& data) {
            entries.push_back({data, i});
            total += uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
        });
        if (ctx.Failed()) return false;
    }

    constexpr int32_t kColumns = 7;
    ArrayRef array = CreateMyArray(ctx, {static_cast<int32_t>(entries.size() + 1), kColumns});
    if (!array) return false;
    const std::span<Value> cells = array->Cells();
    if (cells.size() < (entries.size() + 1) * kColumns || ProbeWrite(cells.data(), cells.size_bytes()))
        return call.Fail(Error::ArrayAccess);
    const bool bigAsText = flags & kBigSizesAsText;
    for (Value& cell : cells.first(kColumns)) SetInt(ctx, cell, 0);
    SetInt(ctx, cells[0], static_cast<int32_t>(entries.size()));
    if (!SetSize(ctx, cells[1], total, bigAsText)) return false;

    std::vector<std::optional<std::wstring>> directories(specifications.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const WIN32_FIND_DATAW& data = entries[i].data;
        Value* row = &cells[(i + 1) * kColumns];
        std::wstring name = data.cFileName;
        if (flags & kFullPaths) {
            auto& directory = directories[entries[i].specification];
            if (!directory) directory = DirectoryForNames(specifications[entries[i].specification]);
            name = *directory + name;
        }
        const bool filled = SetText(ctx, row[0], name) &&
                            SetSize(ctx, row[1], uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow, bigAsText) &&
                            SetText(ctx, row[2], FileTimeToYmdHms(ctx, data.ftLastWriteTime)) &&
                            SetText(ctx, row[3], FileTimeToYmdHms(ctx, data.ftLastAccessTime)) &&
                            SetText(ctx, row[4], FileTimeToYmdHms(ctx, data.ftCreationTime)) &&
                            SetText(ctx, row[5], AttributeText(data.dwFileAttributes));
        if (!filled) return false;
        SetInt(ctx, row[6], static_cast<int32_t>(data.dwFileAttributes));
    }
    return call.Return(std::move(array));
}

bool FileInfoToArray(Call& call) {
    return WithWorkBlocks(call, [&] { return InfoToArray(call, Entries::Files); });
}
bool DirInfoToArray(Call& call) {
    return WithWorkBlocks(call, [&] { return InfoToArray(call, Entries::Directories); });
}

}  // namespace

extern const BuiltinTable kListingBuiltins = {
    {Keyword::DirInfoToArray, NtOnly<DirInfoToArray>},   {Keyword::DirItemize, NtOnly<DirItemize>},
    {Keyword::FileInfoToArray, NtOnly<FileInfoToArray>}, {Keyword::FileItemize, NtOnly<FileItemize>},
    {Keyword::FileItemPath, NtOnly<FileItemPath>},
};

}  // namespace tav
