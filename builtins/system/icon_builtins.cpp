// IconInfo, IconExtract and IconReplace: the icons of programs and of .ICO files. A program's images are only ever
// overwritten by images of exactly their size, so it keeps its length; nothing is written until every image to
// replace has been found.
#include "base/safe_write.h"
#include "builtins/system/icon_files.h"
#include "engine/builtin.h"

namespace tav {
namespace {

constexpr std::string_view kTitles[] = {"WIDTH", "HEIGHT", "COLOR DEPTH"};

bool Exists(const char* file) { return GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES; }

// A program loaded as data, freed on every way out.
class DataModule {
public:
    explicit DataModule(const char* file) : module_(LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~DataModule() {
        if (module_) FreeLibrary(module_);
    }
    DataModule(const DataModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

bool SetCell(Context& ctx, ArrayBlock& array, const Dimensions& at, int32_t value) {
    Value* cell = ArrayCell(array, at);
    if (!cell || ProbeWrite(cell, sizeof *cell)) return ctx.Fail(Error::ArrayAccess);
    SetInt(ctx, *cell, value);
    return true;
}

bool SetTitles(Context& ctx, ArrayBlock& array, Dimensions at, int dimension) {
    for (int i = 0; i < 3; ++i) {
        at[dimension] = i + 1;
        Value* cell = ArrayCell(array, at);
        if (!cell || ProbeWrite(cell, sizeof *cell)) return ctx.Fail(Error::ArrayAccess);
        if (!SetText(ctx, *cell, kTitles[i])) return false;
    }
    return true;
}

// ---- IconInfo

std::optional<std::vector<IconDirEntry>> IcoEntries(const char* file, std::vector<uint16_t>& depths) {
    const KernelHandle ico(
        CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    IconDirHeader header{};
    if (!ico || !ReadAt(ico.get(), 0, &header, sizeof header) || header.reserved != 0 || header.type != 1) {
        return std::nullopt;
    }
    std::vector<IconDirEntry> entries(header.count);
    if (header.count && !ReadAt(ico.get(), sizeof header, entries.data(), header.count * sizeof(IconDirEntry))) {
        return std::nullopt;
    }
    for (const IconDirEntry& entry : entries) {
        uint16_t depth = entry.bitCount;
        BITMAPINFOHEADER bitmap{};
        if (depth == 0 && ReadAt(ico.get(), entry.offset, &bitmap, sizeof bitmap)) depth = bitmap.biBitCount;
        depths.push_back(depth);
    }
    return entries;
}

bool IcoFileInfo(Call& call, const char* file) {
    std::vector<uint16_t> depths;
    const auto entries = IcoEntries(file, depths).value_or(std::vector<IconDirEntry>());
    const int32_t count = static_cast<int32_t>(entries.size());
    ArrayRef array = CreateMyArray(call.ctx, {count + 1, 4});
    if (!array) return false;
    Context& ctx = call.ctx;
    if (!SetCell(ctx, *array, {0, 0}, count) || !SetTitles(ctx, *array, {0, 0}, 1)) return false;
    for (int32_t k = 1; k <= count; ++k) {
        const IconDirEntry& entry = entries[k - 1];
        if (!SetCell(ctx, *array, {k, 0}, k) || !SetCell(ctx, *array, {k, 1}, entry.width) ||
            !SetCell(ctx, *array, {k, 2}, entry.height) || !SetCell(ctx, *array, {k, 3}, depths[k - 1])) {
            return false;
        }
    }
    return call.Return(std::move(array));
}

// Every icon group of a PE program, in the system's order; nothing when it has none or cannot be read.
std::vector<IconGroup> ProgramGroups(Context& ctx, const char* file) {
    if (!Exists(file)) return {};
    const auto format = GetExeFormat(ctx, file, false);
    ctx.ClearError();
    if (format != ExeFormat::Pe) return {};
    const DataModule module(file);
    if (!module.get()) return {};
    std::vector<IconGroup> groups;
    for (int32_t position = 1;; ++position) {
        IconGroup group;
        const GroupLookup found = FindIconGroup(module.get(), position, group);
        if (found == GroupLookup::BeyondLast) return groups;
        if (found != GroupLookup::Found) return {};
        groups.push_back(std::move(group));
    }
}

bool ExeIconInfo(Call& call, const char* file) {
    const std::vector<IconGroup> groups = ProgramGroups(call.ctx, file);
    int32_t largest = 0;
    for (const IconGroup& group : groups) largest = std::max<int32_t>(largest, group.entries.size());
    const int32_t count = static_cast<int32_t>(groups.size());
    Context& ctx = call.ctx;
    ArrayRef array = CreateMyArray(ctx, {count + 1, largest + 1, 4});
    if (!array || !SetCell(ctx, *array, {0, 0, 0}, count)) return false;
    for (int32_t j = 1; j <= count; ++j) {
        const std::vector<GroupIconEntry>& entries = groups[j - 1].entries;
        if (!SetCell(ctx, *array, {j, 0, 0}, static_cast<int32_t>(entries.size())) ||
            !SetTitles(ctx, *array, {j, 0, 0}, 2)) {
            return false;
        }
        for (int32_t k = 1; k <= static_cast<int32_t>(entries.size()); ++k) {
            const GroupIconEntry& entry = entries[k - 1];
            if (!SetCell(ctx, *array, {j, k, 0}, k) || !SetCell(ctx, *array, {j, k, 1}, entry.width) ||
                !SetCell(ctx, *array, {j, k, 2}, entry.height) || !SetCell(ctx, *array, {j, k, 3}, entry.bitCount)) {
                return false;
            }
        }
    }
    return call.Return(std::move(array));
}

bool IconInfo(Call& call) {
    const char* file = call.Str(1).c_str();
    switch (call.Int(2)) {
        case 0: return ExeIconInfo(call, file);
        case 1: return IcoFileInfo(call, file);
        default: return call.Fail(Error::IconBadFileType);
    }
}

// ---- IconExtract

bool FailGroup(Call& call, GroupLookup found) {
    return call.Fail(found == GroupLookup::BeyondLast ? Error::IconBadIndex : Error::IconGroupAccess);
}

bool IconExtract(Call& call) {
    const char* program = call.Str(1).c_str();
    const int32_t position = call.Int(3);
    if (position < 1) return call.Fail(Error::IconBadIndex);
    if (!Exists(program)) return call.Fail(Error::IconExeNotFound);
    const auto format = GetExeFormat(call.ctx, program, false);
    if (!format) return false;
    if (*format != ExeFormat::Pe) return call.Fail(Error::IconExeUnsupported);
    const DataModule module(program);
    if (!module.get()) return call.Fail(Error::IconExeOpenFailed);
    IconGroup group;
    if (const GroupLookup found = FindIconGroup(module.get(), position, group); found != GroupLookup::Found) {
        return FailGroup(call, found);
    }

    // Every image is found before the file is written.
    std::vector<std::pair<const BYTE*, DWORD>> images;
    for (const GroupIconEntry& entry : group.entries) {
        HRSRC resource = FindResourceA(module.get(), MAKEINTRESOURCEA(entry.id), RT_ICON);
        HGLOBAL loaded = resource ? LoadResource(module.get(), resource) : nullptr;
        const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        if (!data || SizeofResource(module.get(), resource) < entry.bytes || ProbeRead(data, entry.bytes)) {
            return call.Fail(Error::IconGroupAccess);
        }
        images.emplace_back(data, entry.bytes);
    }
    // The icon file takes the place of an old one only once it is whole.
    FileReplacement ico(call.Str(2), 0);
    if (!ico.Open()) return call.Fail(Error::IconFileOpenFailed);
    const auto write = [&](const void* data, DWORD size) { return ico.file().Write(data, size); };
    const uint16_t count = static_cast<uint16_t>(group.entries.size());
    const IconDirHeader header{0, 1, count};
    if (!write(&header, sizeof header)) return call.Fail(Error::IconFileWriteFailed);
    uint32_t offset = sizeof header + sizeof(IconDirEntry) * count;
    for (const GroupIconEntry& entry : group.entries) {
        const IconDirEntry out{entry.width,  entry.height,   entry.colors, 0,
                               entry.planes, entry.bitCount, entry.bytes,  offset};
        if (!write(&out, sizeof out)) return call.Fail(Error::IconFileWriteFailed);
        offset += entry.bytes;
    }
    for (const auto& [data, size] : images) {
        if (!write(data, size)) return call.Fail(Error::IconFileWriteFailed);
    }
    if (!ico.Commit()) return call.Fail(Error::IconFileWriteFailed);
    return call.Return(static_cast<int32_t>(count));
}

// ---- IconReplace

// The first .ICO image of `length` bytes whose size matches the key (any size for key 0).
IcoImage* ImageFor(std::vector<IcoImage>& images, uint32_t length, uint32_t key) {
    for (IcoImage& image : images) {
        if (image.entry.bytes == length && (key == 0 || SizeKey(image.entry.width, image.entry.height) == key)) {
            return &image;
        }
    }
    return nullptr;
}

struct Replacement {
    uint32_t offset;
    IcoImage* image;
};

// Rewrites the group so that it lists only the images that were replaced; nothing when none or all of them were.
bool RewriteGroup(Call& call, const char* program, const IconGroup& group, const std::vector<IcoImage>& images) {
    std::vector<BYTE> data(sizeof(IconDirHeader));
    uint16_t kept = 0;
    for (size_t i = 0; i < group.entries.size() && i < kMaxIconImages; ++i) {
        const GroupIconEntry& entry = group.entries[i];
        const auto image =
            std::ranges::find_if(images, [&](const IcoImage& ico) { return ico.entry.bytes == entry.bytes; });
        if (image == images.end() || !image->written) continue;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&entry);
        data.insert(data.end(), bytes, bytes + sizeof entry);
        ++kept;
    }
    if (kept == 0 || kept == group.entries.size()) return true;
    const IconDirHeader header{0, 1, kept};
    memcpy(data.data(), &header, sizeof header);
    HANDLE update = BeginUpdateResourceA(program, FALSE);
    const char* name = group.name.empty() ? MAKEINTRESOURCEA(group.number) : group.name.c_str();
    const bool updated = update && UpdateResourceA(update, RT_GROUP_ICON, name, group.language, data.data(),
                                                   static_cast<DWORD>(data.size()));
    if (update && !EndUpdateResourceA(update, !updated)) return call.Fail(Error::IconGroupAccess);
    return updated || call.Fail(Error::IconGroupAccess);
}

bool IconReplace(Call& call) {
    const char* program = call.Str(1).c_str();
    const char* icoFile = call.Str(2).c_str();
    const int32_t position = call.Int(3, 1);
    const int32_t flags = call.Int(4, 0);
    if (position < 1) return call.Fail(Error::IconBadIndex);
    if (!Exists(program)) return call.Fail(Error::IconExeNotFound);
    if (!Exists(icoFile)) return call.Fail(Error::IconFileNotFound);
    Context& ctx = call.ctx;
    const auto format = GetExeFormat(ctx, program, true);
    if (!format) return false;
    if (*format == ExeFormat::Other) return call.Fail(Error::IconExeNotWindows);

    IconGroup group;
    if (*format == ExeFormat::Pe) {
        const DataModule module(program);
        if (!module.get()) return call.Fail(Error::IconExeOpenFailed);
        if (const GroupLookup found = FindIconGroup(module.get(), position, group); found != GroupLookup::Found) {
            return FailGroup(call, found);
        }
    }
    auto images = ReadIcoDirectory(ctx, icoFile);
    if (!images) return false;
    const KernelHandle exe(
        CreateFileA(program, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!exe) return call.Fail(Error::IconExeOpenFailed);

    // Where each image goes; nothing is written yet.
    std::vector<Replacement> replacements;
    const auto plan = [&](const ImagePlace& place, uint32_t key, bool ne) {
        IcoImage* image = ImageFor(*images, place.length, key);
        if (!image && ne && place.length >= 8) image = ImageFor(*images, place.length - 8, key);
        if (image) replacements.push_back({place.offset, image});
    };
    if (*format == ExeFormat::Ne) {
        const auto place = FindNeIconImage(ctx, exe.get(), position);
        if (!place) return false;
        plan(*place, 0, true);
    } else {
        // Each entry's image is the RT_ICON resource of the entry's own number.
        for (size_t i = 0; i < group.entries.size() && i < kMaxIconImages; ++i) {
            const GroupIconEntry& entry = group.entries[i];
            const auto place = FindPeIconImage(ctx, exe.get(), entry.id);
            if (!place) return false;
            plan(*place, SizeKey(entry.width, entry.height), false);
        }
    }
    for (const Replacement& replacement : replacements) {
        DWORD written = 0;
        LARGE_INTEGER at;
        at.QuadPart = replacement.offset;
        if (!SetFilePointerEx(exe.get(), at, nullptr, FILE_BEGIN) ||
            !WriteFile(exe.get(), replacement.image->data.data(), replacement.image->entry.bytes, &written, nullptr) ||
            written != replacement.image->entry.bytes) {
            return call.Fail(Error::IconExeInvalid);
        }
        replacement.image->written = true;
    }
    const int32_t replaced = static_cast<int32_t>(replacements.size());
    if (*format == ExeFormat::Pe && (flags & 1) && g_system.osNtFamily && replaced > 0) {
        // The program must be closed for the system to update its resources.
        const_cast<KernelHandle&>(exe).reset();
        if (!RewriteGroup(call, program, group, *images)) return false;
    }
    return call.Return(replaced);
}

}  // namespace

extern const BuiltinTable kIconBuiltins = {
    {Keyword::IconExtract, IconExtract},
    {Keyword::IconInfo, IconInfo},
    {Keyword::IconReplace, IconReplace},
};

}  // namespace tav
