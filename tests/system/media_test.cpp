// What scripts cannot see of the media built-ins: the volume's scale, and the picture a snapshot leaves.
#include "builtins/system/media.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

TEST_CASE("the volume's fixed scale") {
    CHECK(VolumePercent(655) == 1);
    CHECK(VolumePercent(32768) == 50);
    CHECK(VolumePercent(65535) == 100);
    CHECK(VolumePercent(0) == 0);
    CHECK(VolumeValue(50) == 32768);
    CHECK(VolumeValue(100) == 65535);
    CHECK(VolumeValue(0) == 0);
}

TEST_CASE("a snapshot of the whole screen is a bitmap of its size on the clipboard") {
    TestHost host;
    REQUIRE(host.Output("Echo(SnapShot(0))") == "1");
    REQUIRE(OpenClipboard(nullptr));
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP shape{};
    const bool described = bitmap && GetObjectA(bitmap, sizeof shape, &shape);
    CloseClipboard();
    REQUIRE(described);
    CHECK(shape.bmWidth == GetSystemMetrics(SM_CXSCREEN));
    CHECK(shape.bmHeight == GetSystemMetrics(SM_CYSCREEN));
    CHECK(IsClipboardFormatAvailable(CF_PALETTE));
}

}  // namespace
}  // namespace tav::test
