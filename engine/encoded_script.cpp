#include "engine/encoded_script.h"

#include <bit>

#include "engine/script_text.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kChunkSize = EncodingFormat::kChunkSize;
constexpr size_t kPlainModulus = EncodingFormat::kPlainModulus;
constexpr size_t kCodeModulus = EncodingFormat::kCodeModulus;
constexpr uint8_t kCheckMask = EncodingFormat::kCheckMask;

struct Header {
    size_t checkSize;
    bool includesInside;
};

std::optional<Header> RecognizeHeader(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(4, 4) == "\r\n;E") return Header{2, false};
    if (bytes.size() >= 10 && (bytes[8] == ';' || bytes[8] == '\f') && bytes[9] == 'E')
        return Header{4, bytes[8] == '\f'};
    return std::nullopt;
}

std::optional<std::string> AskForCode(Context& ctx) {
    for (;;) {
        auto code = AskAuthorizationCode(ctx, ctx.host.appName, LoadMyString(Msg::AuthorizationCode));
        if (!code || !code->empty()) return code;
        MessageBeep(MB_OK);
    }
}

// Gives the check value.
uint32_t DecodeBody(std::span<char> body, uint8_t mixer, std::string_view code) {
    const size_t modulus = code.empty() ? kPlainModulus : kCodeModulus;
    uint32_t check = StringToLong(LoadMyString(Msg::EncodingSeed));
    for (size_t position = 0; position < body.size(); ++position) {
        const size_t i = position % kChunkSize;
        const uint8_t mixed = (code.empty() ? 0 : code[i % code.size()]) ^ (i % modulus) ^ body[position] ^ mixer;
        const uint8_t decoded = mixer ^ std::rotr(mixed, 1);
        body[position] = decoded;
        check += decoded ^ kCheckMask;
    }
    return check;
}

bool DecodeWithHeader(Context& ctx, std::span<char> bytes, std::string_view code) {
    const auto header = RecognizeHeader({bytes.data(), bytes.size()});
    if (!header) return ShowLoadError(ctx, Msg::ScriptHeaderUnknown);

    uint32_t expected = 0;
    memcpy(&expected, &bytes[1], header->checkSize);
    const uint8_t mixer = bytes[1 + header->checkSize];
    std::fill_n(bytes.begin(), header->checkSize + 2, ' ');
    bytes[0] = ';';
    bytes[1] = kDecodedMarkerCode;
    bytes[2] = header->includesInside ? 'A' : '@';

    const auto separator = std::ranges::find(bytes, 1);
    if (separator == bytes.end()) return ShowLoadError(ctx, Msg::ScriptHeaderUnknown);
    *separator = ' ';
    const uint32_t check = DecodeBody({separator + 1, bytes.end()}, mixer, code);
    return (header->checkSize == 2 ? check & 0xFFFF : check) == expected ||
           ShowLoadError(ctx, Msg::ScriptCheckValueWrong);
}

}  // namespace

bool DecodeEncodedScript(Context& ctx, std::span<char> bytes) {
    if (bytes.empty() || bytes[0] != kEncodedWithCode) return DecodeEncodedScript(ctx, bytes, "");
    const auto code = AskForCode(ctx);
    return code ? DecodeEncodedScript(ctx, bytes, *code) : ShowLoadError(ctx, Msg::AuthorizationBoxFailed);
}

bool DecodeEncodedScript(Context& ctx, std::span<char> bytes, std::string_view code) {
    if (bytes.empty()) return ShowLoadError(ctx, Msg::ScriptHeaderUnknown);
    if (bytes[0] == kEncodedSwapped) {
        bytes[0] = ' ';
        std::transform(bytes.begin() + 1, std::ranges::find(bytes, 0), bytes.begin() + 1, SwapHalves);
    } else if (!DecodeWithHeader(ctx, bytes, bytes[0] == kEncodedWithCode ? code : "")) {
        return false;
    }
    ctx.run.decodedScript = true;
    return true;
}

}  // namespace tav
