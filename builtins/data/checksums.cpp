// Checksums and digests of a binary buffer's data, from 0 up to the end of data.
#include <zlib.h>

#include "builtins/data/binary_buffer.h"
#include "builtins/data/cng_hash.h"
#include "builtins/data/md5.h"
#include "engine/builtin.h"

namespace tav {
namespace {

enum ChecksumRequest : int32_t { kMd5 = 0, kCrc16 = 1, kCrc32 = 2, kSha1 = 3, kSha256 = 4 };

constexpr size_t kDigestRoom = 2050;

// CRC-16 of the ARC family: reflected polynomial 0xA001, starting from 0, no final exclusive-or.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
constexpr auto kCrc16Table = MakeCrc16Table();

uint16_t Crc16(std::span<const uint8_t> data) {
    uint16_t crc = 0;
    for (const uint8_t byte : data) crc = static_cast<uint16_t>(crc >> 8 ^ kCrc16Table[(crc ^ byte) & 0xFF]);
    return crc;
}

std::string Md5Text(std::span<const uint8_t> data) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, data);
    std::array<uint8_t, 16> digest;
    MD5Final(digest, context);
    std::string text;
    for (size_t i = 0; i < digest.size(); ++i) {
        if (i && i % 4 == 0) text += '-';
        text += Format("%02x", digest[i]);
    }
    return text;
}

std::optional<std::string> ShaText(Context& ctx, std::span<const uint8_t> data, const wchar_t* algorithm) {
    std::array<uint8_t, kDigestRoom> digest;
    ULONG length = digest.size();
    if (!BcryptHashBuffer(ctx, data.data(), data.size(), algorithm, digest.data(), length)) return std::nullopt;
    std::string text;
    for (ULONG i = 0; i < length; ++i) text += Format("%02X", digest[i]);
    return text;
}

bool BinaryChecksum(Call& call) {
    const BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const int32_t request = call.Int(2);
    const bool shaAvailable = g_system.osVistaOrLater;
    const std::span<const uint8_t> data = slot->Data();
    switch (request) {
        case kMd5: return call.Return(Md5Text(data));
        case kCrc16: return call.Return(Format("%04x", Crc16(data)));
        case kCrc32: return call.Return(Format("%08lx", crc32(0, data.data(), data.size())));
        case kSha1:
        case kSha256: {
            if (!shaAvailable) break;
            const auto text = ShaText(call.ctx, data, request == kSha1 ? L"SHA1" : L"SHA256");
            return text && call.Return(*text);
        }
    }
    return call.Fail(Error::ChecksumBadRequest);
}

}  // namespace

extern const BuiltinTable kChecksumBuiltins = {
    {Keyword::BinaryChecksum, BinaryChecksum},
};

}  // namespace tav
