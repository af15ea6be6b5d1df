// The notes that a refused structure descriptor leaves under "More Error Info", and the layout it gives.
#include "tests/support/test_host.h"

#include "host/dll_struct.h"

namespace tav::test {
namespace {

TEST_CASE("layouts and the notes of refused descriptors") {
    TestHost host;
    Context& ctx = host.context();
    int32_t size = 0;
    const auto layout = ParseStructDescriptor(ctx, L"\n\t double:d  char:c;long:v[3] WORD:w", size);
    REQUIRE(layout);
    CHECK(size == 26);
    CHECK((*layout)[1].offset == 8);
    CHECK((*layout)[2].offset == 12);
    CHECK((*layout)[2].Size() == 12);
    CHECK((*layout)[3].offset == 24);

    const struct {
        const wchar_t* text;
        Error error;
        const char* note;
    } kCases[] = {
        {L"long :a", Error::DllStructBadDescriptor, "Unsupported data type:  long "},
        {L"long:a[0]", Error::DllStructBadDescriptor, "Unsupported data type:  [0]"},
        {L"long:a[-2]", Error::DllStructBadDescriptor, "Unsupported data type:  [-2]"},
        {L"long:", Error::DllStructBadDescriptor,
         "Each member must have a colon seperated data type and member name pair"},
        {L"long:a rest", Error::DllStructBadDescriptor,
         "Each member must have a colon seperated data type and member name pair"},
        {L"nothing here", Error::DllStructBadDescriptor, ""},
        {L"long:a[ 1x]", Error::SubscriptNotNumeric, ""},
    };
    for (const auto& [text, error, note] : kCases) {
        CAPTURE(Narrow(text));
        ctx.error.additionalInfo.clear();
        CHECK(!ParseStructDescriptor(ctx, text, size));
        CHECK(ctx.error.number == error);
        CHECK(ctx.error.additionalInfo.find(note) != std::string::npos);
        ctx.ClearError();
    }
    CHECK(ParseStructDescriptor(ctx, L"long *:p unsigned short:u[ +2 ]", size));
    CHECK(size == 8);
}

}  // namespace
}  // namespace tav::test
