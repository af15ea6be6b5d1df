// The icon formats: .ICO files, the group-icon resource, and where an icon image lies inside a 16-bit (NE) or
// 32-bit (PE) program. Every offset and count read from a file is checked against the file before it is used.
#pragma once

#include <vector>

#include "engine/context.h"

namespace tav {

#pragma pack(push, 1)
struct IconDirHeader {
    uint16_t reserved, type, count;
};
struct IconDirEntry {
    uint8_t width, height, colors, reserved;
    uint16_t planes, bitCount;
    uint32_t bytes, offset;
};
struct GroupIconEntry {
    uint8_t width, height, colors, reserved;
    uint16_t planes, bitCount;
    uint32_t bytes;
    uint16_t id;
};
#pragma pack(pop)
static_assert(sizeof(IconDirHeader) == 6 && sizeof(IconDirEntry) == 16 && sizeof(GroupIconEntry) == 14);

inline constexpr size_t kMaxIconImages = 20;

// The size key of an image: width byte + 256 x height byte.
inline uint32_t SizeKey(uint8_t width, uint8_t height) { return width + 256u * height; }

struct IcoImage {
    IconDirEntry entry;
    std::vector<BYTE> data;
    bool written = false;
};

// The first 20 images of an .ICO file, with their bytes. Null with 1305, 1306 or 1307.
std::optional<std::vector<IcoImage>> ReadIcoDirectory(Context& ctx, const char* file);

enum class ExeFormat { Other = 0, Ne = 1, Pe = 2 };

// Opens the program for reading, or for reading and writing without sharing when it is to be changed (1308); no
// MZ header or no new header is 1309.
std::optional<ExeFormat> GetExeFormat(Context& ctx, const char* file, bool forUpdate);

// Where an image lies in the file.
struct ImagePlace {
    uint32_t offset, length;
};

// The icon image at a position among all RT_ICON resources of an NE program (from 1), or null with 1311, 1313, 1314 or
// 1466.
std::optional<ImagePlace> FindNeIconImage(Context& ctx, HANDLE file, uint32_t position);

// The RT_ICON resource with that number in a PE program, or null with 1311, 1313, 1314, 1445, 1446 or 1466.
std::optional<ImagePlace> FindPeIconImage(Context& ctx, HANDLE file, uint16_t id);

// An icon group of a program loaded as a data file: its name, language and entries.
struct IconGroup {
    std::string name;  // empty when the group has a number
    uint16_t number = 0;
    WORD language = 0;
    std::vector<GroupIconEntry> entries;
};

enum class GroupLookup { Found, NoGroups, BeyondLast, Unreadable };

// The group at `position` (from 1) in the system's order of RT_GROUP_ICON names.
GroupLookup FindIconGroup(HMODULE module, int32_t position, IconGroup& group);

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t size);

}  // namespace tav
