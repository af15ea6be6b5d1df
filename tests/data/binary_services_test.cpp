// What other parts of the interpreter reach binary buffers and digests by, and what only the system flags decide.
#include "base/file_io.h"
#include "builtins/data/binary_buffer.h"
#include "builtins/data/cng_hash.h"
#include "host/error_box.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Calls the buffer and digest functions as other C++ code does, past the script layer, and checks
// their results, the error number and the end of data. A script usually allocates the buffer
// first, and the C++ calls then reach it by the same handle. Because errors stay in the Context,
// each expected one is cleared before the next is provoked. The digest calls take their length by
// reference, as room on entry and digest size on return, so it is set again before each new call.
constexpr int32_t kFirstBuffer = 987659;

std::string Hex(const uint8_t* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += Format("%02X", bytes[i]);
    return text;
}

}  // namespace

TEST_CASE("SHA digests need Windows 6, and the other checksums do not") {
    TestHost host;
    // The flag is global to the process, so it is put back when the case ends; otherwise later
    // cases would also see an old system.
    const Restore<bool> older(g_system.osVistaOrLater, false);
    CHECK(host.Output("b = BinaryAlloc(4)\nEcho(BinaryChecksum(b, 2))\nx = BinaryChecksum(b, 4)") ==
          "00000000|error 1704");
}

TEST_CASE("a peek of text for a DLL structure sets the end of data first, but never beyond the buffer") {
    TestHost host;
    REQUIRE(host.Output("b = BinaryAlloc(8)\nBinaryPokeStr(b, 0, \"abcdefgh\")\nBinaryEodSet(b, 2)") == "");
    Context& ctx = host.context();
    ScopedCell text(ctx);
    // Offset 1 plus 4 characters reaches 5, so the end of data moves there from 2 before the text
    // is read.
    REQUIRE(BinaryPeekStr(ctx, text, kFirstBuffer, 1, 4, true));
    CHECK(TextOf(ctx, text) == "bcde");
    CHECK(ctx.binary->slots[0].endOfData == 5);
    // 6 + 4 is 10, beyond the 8 bytes allocated. The call has to fail before it moves the end of
    // data, which therefore stays at 5.
    CHECK_FALSE(BinaryPeekStr(ctx, text, kFirstBuffer, 6, 4, true));
    CHECK(ctx.error.number == Error::BinaryPeekStrBeyondEnd);
    CHECK(ctx.binary->slots[0].endOfData == 5);
    ctx.ClearError();
    // The 4 counts bytes, so two wide characters come out, low byte first: "ab" is 0x62 over 0x61.
    REQUIRE(BinaryPeekStrW(ctx, text, kFirstBuffer, 0, 4, false, true));
    CHECK(TextOf<wchar_t>(ctx, text) == L"\x6261\x6463");
}

TEST_CASE("members are read and written through the peek and poke operations") {
    TestHost host;
    REQUIRE(host.Output("b = BinaryAlloc(16)") == "");
    Context& ctx = host.context();
    CHECK(BinaryPeekPokeIncr(ctx, kFirstBuffer, true, 0, -2, false, 2) == 0);
    // A two-byte member reads back unsigned: the -2 just stored returns as 0xFFFE, and not as a
    // negative number.
    CHECK(BinaryPeekPokeIncr(ctx, kFirstBuffer, false, 0, 0, false, 2) == 0xFFFE);
    ScopedCell value(ctx, -3);
    ScopedCell previous(ctx);
    // The old content comes back as text while the new one is stored; a null value pointer, as in
    // the next call, only reads. Eight-byte members are signed, so -3 stays -3.
    REQUIRE(BinaryPeekPoke8(ctx, &previous, kFirstBuffer, 8, &value));
    CHECK(TextOf(ctx, previous) == "0");
    REQUIRE(BinaryPeekPoke8(ctx, &previous, kFirstBuffer, 8, nullptr));
    CHECK(TextOf(ctx, previous) == "-3");
    // Offset 8 plus 8 bytes: the poke moved the end of data to 16.
    CHECK(ctx.binary->slots[0].endOfData == 16);

    // A width that no caller should ask for is an internal error, with its box.
    ctx.options.errorLogMode = true;
    CHECK(BinaryPeekPokeIncr(ctx, kFirstBuffer, false, 0, 0, false, 3) == 0);
    CHECK(ctx.error.number == Error::Internal);
    CHECK(ctx.errorBox->lastText == "Invalid case in BinaryPeek/Poke/Incr");
    CHECK(ctx.errorBox->lastCaption == "TAV Internal Error");
}

TEST_CASE("buffers are allocated and freed for other owners, and all go at shutdown") {
    TestHost host;
    REQUIRE(host.Output("x = 1") == "");
    Context& ctx = host.context();
    const int32_t handle = BinaryAlloc(ctx, 3);
    CHECK(handle == kFirstBuffer);
    CHECK(BinaryHandleToSlot(ctx, handle) == 0);
    CHECK(BinaryFree(ctx, handle));
    // A freed handle no longer finds a slot, and asking for it also sets an error, which has to be
    // cleared before going on.
    CHECK(BinaryHandleToSlot(ctx, handle) == -1);
    CHECK(ctx.error.number == Error::BinaryBadHandle);
    ctx.ClearError();
    // The freed slot is used again and gives the same handle number, so an owner that keeps a
    // handle after BinaryFree may reach somebody else's buffer.
    CHECK(BinaryAlloc(ctx, 1) == kFirstBuffer);
    CHECK(BinaryAlloc(ctx, 1) == kFirstBuffer + 1);
}

TEST_CASE("CNG digests of blocks and files") {
    TestHost host;
    REQUIRE(host.Output("x = 1") == "");
    Context& ctx = host.context();
    uint8_t digest[64];
    ULONG length = sizeof digest;
    REQUIRE(BcryptHashBuffer(ctx, "abc", 3, L"MD5", digest, length));
    CHECK(Hex(digest, length) == "900150983CD24FB0D6963F7D28E17F72");

    WriteTestFile("digest.txt", "abc");
    {
        const File file = File::OpenToRead(CStr("digest.txt"));
        REQUIRE(file);
        // Two bytes at a time for a file of three, so the digest has to be carried over from one
        // read to the next.
        uint8_t piece[2];
        length = sizeof digest;
        REQUIRE(BcryptHashFile(ctx, file.get(), piece, sizeof piece, L"SHA1", digest, length));
        CHECK(Hex(digest, length) == "A9993E364706816ABA3E25717850C26C9CD0D89D");
    }
    // The scope above has closed the file, without which the deletion could fail.
    DeleteFileA("digest.txt");

    // One byte less than the 20 of a SHA-1 digest: the call must refuse and not cut the digest
    // short.
    length = 19;
    CHECK_FALSE(BcryptHashBuffer(ctx, "abc", 3, L"SHA1", digest, length));
    CHECK(ctx.error.number == Error::Internal);
    ctx.ClearError();
    length = sizeof digest;
    CHECK_FALSE(BcryptHashBuffer(ctx, "abc", 3, L"NOSUCHHASH", digest, length));
    CHECK(ctx.error.number == Error::FunctionFailed);
    ctx.ClearError();

    // Hashing before an algorithm has been opened is a caller's mistake and is reported as an
    // internal error.
    CBcryptHash unopened(ctx);
    CHECK_FALSE(unopened.HashData("a", 1));
    CHECK(ctx.error.number == Error::Internal);
    ctx.ClearError();
    CHECK(ctx.hashing.get() != nullptr);
}

}  // namespace tav::test
