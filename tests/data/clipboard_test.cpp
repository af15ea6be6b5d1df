// The clipboard as the binary buffers see it, and the text built-ins on a clipboard that holds no text.
#include "builtins/data/clipboard.h"
#include "base/handles.h"
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST_CASE("bytes go to the clipboard in any format and come back") {
    TestHost host;
    Context& ctx = host.context();
    const UINT privateFormat = RegisterClipboardFormatA("TavTestBytes");

    REQUIRE(BytesToClipboard(ctx, privateFormat, Bytes(std::string_view("a\0b", 3)), false));
    CHECK(ClipboardToBytes(ctx, privateFormat, nullptr) == 3);
    std::array<uint8_t, 8> room{};
    std::span<uint8_t> whole(room);
    CHECK(ClipboardToBytes(ctx, privateFormat, &whole) == 3);
    CHECK(std::string_view(reinterpret_cast<char*>(room.data()), 3) == std::string_view("a\0b", 3));
    std::span<uint8_t> small(room.data(), 2);
    CHECK(!ClipboardToBytes(ctx, privateFormat, &small));
    CHECK(ctx.error.number == Error::BinaryClipNoRoom);
    ctx.ClearError();
    CHECK(!ClipboardToBytes(ctx, CF_TEXT, nullptr));
    CHECK(ctx.error.number == Error::BinaryClipFormatMissing);
    ctx.ClearError();

    // Text formats end at their terminator; the one added on the way in is not counted.
    REQUIRE(BytesToClipboard(ctx, CF_TEXT, Bytes("hello"), false));
    CHECK(ClipboardToBytes(ctx, CF_TEXT, nullptr) == 5);
    REQUIRE(BytesToClipboard(ctx, CF_UNICODETEXT, Bytes(std::string_view("h\0i\0", 4)), false));
    CHECK(ClipboardToBytes(ctx, CF_UNICODETEXT, nullptr) == 4);
    CHECK(host.Output("Echo(ClipGet())") == "hi");

    // Adding keeps what is there.
    REQUIRE(BytesToClipboard(ctx, privateFormat, Bytes("x"), true));
    CHECK(ClipboardToBytes(ctx, privateFormat, nullptr) == 1);
    CHECK(host.Output("Echo(ClipGetEx(13))") == "hi");
}

TEST_CASE("an empty clipboard gives empty text and a zero length, and refuses no text format") {
    TestHost host;
    Context& ctx = host.context();
    REQUIRE(BytesToClipboard(ctx, CF_TEXT, {}, false));
    CHECK(ClipboardToBytes(ctx, CF_TEXT, nullptr) == 0);
    CHECK(host.Output("x = ClipGet()\nEcho(StrLen(x) : VarType(x))\ny = ClipGetEx(13)\nEcho(VarType(y))") == "02|128");
    CHECK(host.Output("Echo(ClipAppend(\"new\") : ClipGet())") == "1new");
}

TEST_CASE("a clipboard without text refuses the text built-ins") {
    TestHost host;
    Context& ctx = host.context();
    REQUIRE(BytesToClipboard(ctx, RegisterClipboardFormatA("TavTestBytes"), Bytes("x"), false));
    CHECK(host.Output("ClipGet()") == "error 1035");
    CHECK(host.Output("ClipAppend(\"a\")") == "error 1035");
}

DWORD WINAPI HoldClipboard(void* milliseconds) {
    if (!OpenClipboard(nullptr)) return 1;
    Sleep(PointerToInt(milliseconds));
    CloseClipboard();
    return 0;
}

// Another thread keeps the clipboard open for that long.
KernelHandle Holder(int32_t milliseconds) {
    KernelHandle thread(CreateThread(nullptr, 0, HoldClipboard, IntToPointer<void*>(milliseconds), 0, nullptr));
    Sleep(300);
    return thread;
}

TEST_CASE("a clipboard held elsewhere is tried again each second, and a cancel ends the wait") {
    TestHost host;
    Context& ctx = host.context();
    {
        const KernelHandle thread = Holder(1500);
        const DWORD start = GetTickCount();
        CHECK(BytesToClipboard(ctx, CF_TEXT, Bytes("later"), false));
        CHECK(GetTickCount() - start >= 900);
        WaitForSingleObject(thread.get(), INFINITE);
    }
    CHECK(ClipboardToBytes(ctx, CF_TEXT, nullptr) == 5);
    {
        const KernelHandle thread = Holder(3000);
        ctx.run.abortFlag = true;
        const DWORD start = GetTickCount();
        CHECK(!ClipboardToBytes(ctx, CF_TEXT, nullptr));
        CHECK(ctx.error.number == Error::BinaryClipBusy);
        CHECK(GetTickCount() - start < 900);
        ctx.run.abortFlag = false;
        ctx.ClearError();
        WaitForSingleObject(thread.get(), INFINITE);
    }
}

}  // namespace
}  // namespace tav::test
