#include "builtins/system/icon_files.h"

#include "base/handles.h"

namespace tav {
namespace {

constexpr uint16_t kMz = 0x5A4D, kNe = 0x454E;
constexpr uint32_t kPe = 0x4550;
constexpr uint16_t kNeIconType = 0x8003;
constexpr int kMaxResourceDepth = 3;
constexpr size_t kGroupNameSize = 80;

uint16_t Word(const BYTE* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Dword(const BYTE* at) { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }

uint64_t FileSize(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// The new header's offset, after "MZ"; null when there is none.
std::optional<uint32_t> NewHeaderOffset(HANDLE file) {
    BYTE mz[64];
    if (!ReadAt(file, 0, mz, sizeof mz) || Word(mz) != kMz || Dword(mz + 60) == 0) return std::nullopt;
    return Dword(mz + 60);
}

// A read-only view of a whole file, bounds-checked.
class FileView {
public:
    bool Open(Context& ctx, HANDLE file) {
        size_ = FileSize(file);
        if (size_ == 0 || size_ > 0xFFFFFFFFu) return ctx.Fail(Error::IconExeInvalid);
        mapping_ = KernelHandle(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping_) return ctx.Fail(Error::IconMappingFailed);
        base_ = static_cast<const BYTE*>(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
        return base_ || ctx.Fail(Error::IconViewFailed);
    }
    ~FileView() {
        if (base_) UnmapViewOfFile(base_);
    }
    // Null unless `length` bytes from `offset` lie inside the file.
    const BYTE* At(uint64_t offset, uint64_t length) const {
        return offset + length <= size_ ? base_ + offset : nullptr;
    }

private:
    KernelHandle mapping_;
    const BYTE* base_ = nullptr;
    uint64_t size_ = 0;
};

// The resource section: its directory in the file and how file offsets and RVAs relate.
struct ResourceSection {
    uint32_t fileOffset, size, virtualAddress;
};

std::optional<ResourceSection> FindResourceSection(Context& ctx, const FileView& view, uint32_t ntHeaders) {
    const BYTE* headers = view.At(ntHeaders, 24);
    if (!headers || Dword(headers) != kPe) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
    const uint16_t sections = Word(headers + 6);
    const uint16_t optionalSize = Word(headers + 20);
    const uint64_t table = uint64_t(ntHeaders) + 24 + optionalSize;
    for (uint16_t i = 0; i < sections; ++i) {
        const BYTE* section = view.At(table + 40 * i, 40);
        if (!section) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, reinterpret_cast<const char*>(section), 5, ".rsrc",
                           5) != CSTR_EQUAL) {
            continue;
        }
        const ResourceSection found{Dword(section + 20), Dword(section + 16), Dword(section + 12)};
        if (!view.At(found.fileOffset, found.size)) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        return found;
    }
    return ctx.Fail(Error::IconExeHasNoResources), std::nullopt;
}

// A resource directory's entries: the named ones first, then the numbered ones, each as (name field, offset field).
std::optional<std::vector<std::pair<uint32_t, uint32_t>>> DirectoryEntries(const FileView& view,
                                                                           const ResourceSection& section,
                                                                           uint32_t offset) {
    const BYTE* directory = view.At(uint64_t(section.fileOffset) + offset, 16);
    if (!directory || offset + 16 > section.size) return std::nullopt;
    const uint32_t count = uint32_t(Word(directory + 12)) + Word(directory + 14);
    if (offset + 16 + 8ull * count > section.size) return std::nullopt;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (uint32_t i = 0; i < count; ++i)
        entries.emplace_back(Dword(directory + 16 + 8 * i), Dword(directory + 20 + 8 * i));
    return entries;
}

// The data entry of the first language of RT_ICON number `id`.
std::optional<ImagePlace> FindIconData(Context& ctx, const FileView& view, const ResourceSection& section, uint16_t id,
                                       bool& anyIcons) {
    constexpr uint32_t kSubdirectory = 0x80000000;
    uint32_t level = 0;  // the directory being searched
    const uint32_t wanted[] = {reinterpret_cast<uintptr_t>(RT_ICON), id};
    for (int depth = 0; depth < kMaxResourceDepth; ++depth) {
        const auto entries = DirectoryEntries(view, section, level);
        if (!entries) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        std::optional<uint32_t> next;
        for (const auto& [name, offset] : *entries) {
            if (depth < 2 && name != wanted[depth]) continue;
            if (depth == 0) anyIcons = true;
            next = offset;
            break;
        }
        if (!next) return std::nullopt;
        if (depth < 2) {
            if (!(*next & kSubdirectory)) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
            level = *next & ~kSubdirectory;
            continue;
        }
        if (*next & kSubdirectory) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        const BYTE* data = view.At(uint64_t(section.fileOffset) + *next, 16);
        if (!data || *next + 16ull > section.size) return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        const uint32_t rva = Dword(data), size = Dword(data + 4);
        if (rva < section.virtualAddress || rva - section.virtualAddress + uint64_t(size) > section.size) {
            return ctx.Fail(Error::IconExeInvalid), std::nullopt;
        }
        return ImagePlace{rva - section.virtualAddress + section.fileOffset, size};
    }
    return std::nullopt;
}

struct GroupSearch {
    int32_t wanted;
    int32_t seen = 0;
    bool found = false;
    std::string name;
    uint16_t number = 0;
};

BOOL CALLBACK EnumIconGroupNameProc(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
    GroupSearch& search = *reinterpret_cast<GroupSearch*>(context);
    if (++search.seen == search.wanted) {
        search.found = true;
        if (IS_INTRESOURCE(name)) {
            search.number = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
        } else {
            search.name.assign(name, strnlen(name, kGroupNameSize));
        }
    }
    return TRUE;
}

BOOL CALLBACK EnumIconGroupLangProc(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context) {
    *reinterpret_cast<WORD*>(context) = language;
    return FALSE;
}

}  // namespace

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, &read, nullptr) &&
           read == size;
}

std::optional<std::vector<IcoImage>> ReadIcoDirectory(Context& ctx, const char* file) {
    const KernelHandle ico(
        CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ico) return ctx.Fail(Error::IconFileOpenFailed), std::nullopt;
    IconDirHeader header{};
    if (!ReadAt(ico.get(), 0, &header, sizeof header) || header.reserved != 0 || header.type != 1) {
        return ctx.Fail(Error::IconFileInvalid), std::nullopt;
    }
    const uint64_t size = FileSize(ico.get());
    std::vector<IcoImage> images;
    try {
        for (uint32_t i = 0; i < header.count && i < kMaxIconImages; ++i) {
            IcoImage image{};
            if (!ReadAt(ico.get(), sizeof header + sizeof(IconDirEntry) * i, &image.entry, sizeof image.entry) ||
                uint64_t(image.entry.offset) + image.entry.bytes > size) {
                return ctx.Fail(Error::IconFileInvalid), std::nullopt;
            }
            image.data.resize(image.entry.bytes);
            if (!ReadAt(ico.get(), image.entry.offset, image.data.data(), image.entry.bytes)) {
                return ctx.Fail(Error::IconFileInvalid), std::nullopt;
            }
            images.push_back(std::move(image));
        }
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::IconNoMemory), std::nullopt;
    }
    return images;
}

std::optional<ExeFormat> GetExeFormat(Context& ctx, const char* file, bool forUpdate) {
    const KernelHandle exe(CreateFileA(file, forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                       forUpdate ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!exe) return ctx.Fail(Error::IconExeOpenFailed), std::nullopt;
    const auto header = NewHeaderOffset(exe.get());
    if (!header) return ctx.Fail(Error::IconExeUnrecognized), std::nullopt;
    BYTE next[64];
    if (ReadAt(exe.get(), *header, next, sizeof next) && Word(next) == kNe) return ExeFormat::Ne;
    BYTE pe[248];
    if (ReadAt(exe.get(), *header, pe, sizeof pe) && Dword(pe) == kPe) return ExeFormat::Pe;
    return ExeFormat::Other;
}

std::optional<ImagePlace> FindNeIconImage(Context& ctx, HANDLE file, uint32_t position) {
    const auto header = NewHeaderOffset(file);
    BYTE ne[64];
    if (!header || !ReadAt(file, *header, ne, sizeof ne)) return ctx.Fail(Error::IconExeUnrecognized), std::nullopt;
    const uint16_t table = Word(ne + 0x24), residentNames = Word(ne + 0x26);
    if (table == residentNames) return ctx.Fail(Error::IconExeHasNoResources), std::nullopt;
    uint64_t at = uint64_t(*header) + table;
    BYTE shiftWord[2];
    uint32_t icons = 0;
    if (ReadAt(file, at, shiftWord, sizeof shiftWord)) {
        const uint16_t shift = std::min<uint16_t>(Word(shiftWord), 31);
        at += 2;
        for (BYTE type[8]; ReadAt(file, at, type, sizeof type) && Word(type) != 0;) {
            const uint16_t count = Word(type + 2);
            at += sizeof type;
            for (uint16_t i = 0; i < count; ++i, at += 12) {
                if (Word(type) != kNeIconType) continue;
                BYTE record[12];
                if (!ReadAt(file, at, record, sizeof record)) break;
                if (++icons != position) continue;
                const ImagePlace place{uint32_t(Word(record)) << shift, uint32_t(Word(record + 2)) << shift};
                // Written past the end, the image would make the program longer.
                if (uint64_t(place.offset) + place.length > FileSize(file)) {
                    return ctx.Fail(Error::IconExeInvalid), std::nullopt;
                }
                return place;
            }
        }
    }
    return ctx.Fail(icons ? Error::IconBadIndex : Error::IconExeHasNoIcons), std::nullopt;
}

std::optional<ImagePlace> FindPeIconImage(Context& ctx, HANDLE file, uint16_t id) {
    const auto header = NewHeaderOffset(file);
    if (!header) return ctx.Fail(Error::IconExeUnrecognized), std::nullopt;
    FileView view;
    if (!view.Open(ctx, file)) return std::nullopt;
    const auto section = FindResourceSection(ctx, view, *header);
    if (!section) return std::nullopt;
    bool anyIcons = false;
    const auto place = FindIconData(ctx, view, *section, id, anyIcons);
    if (ctx.Failed()) return std::nullopt;
    if (!place || place->length == 0)
        return ctx.Fail(anyIcons ? Error::IconBadIndex : Error::IconExeHasNoIcons), std::nullopt;
    return place;
}

GroupLookup FindIconGroup(HMODULE module, int32_t position, IconGroup& group) {
    GroupSearch search{position};
    if (!EnumResourceNamesA(module, RT_GROUP_ICON, EnumIconGroupNameProc, reinterpret_cast<LONG_PTR>(&search)) &&
        search.seen == 0) {
        return GroupLookup::NoGroups;
    }
    if (!search.found) return GroupLookup::BeyondLast;
    group.name = search.name;
    group.number = search.number;
    const char* name = group.name.empty() ? MAKEINTRESOURCEA(group.number) : group.name.c_str();
    EnumResourceLanguagesA(module, RT_GROUP_ICON, name, EnumIconGroupLangProc,
                           reinterpret_cast<LONG_PTR>(&group.language));
    HRSRC resource = FindResourceA(module, name, RT_GROUP_ICON);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!data || size < sizeof(IconDirHeader) || ProbeRead(data, size)) return GroupLookup::Unreadable;
    const uint16_t count = Word(data + 4);
    if (sizeof(IconDirHeader) + uint64_t(count) * sizeof(GroupIconEntry) > size) return GroupLookup::Unreadable;
    group.entries.resize(count);
    memcpy(group.entries.data(), data + sizeof(IconDirHeader), count * sizeof(GroupIconEntry));
    return GroupLookup::Found;
}

}  // namespace tav
