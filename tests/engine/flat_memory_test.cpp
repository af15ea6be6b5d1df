// Values that are made and dropped leave nothing behind: after a million passes the string heap and the process
// are no larger than after ten thousand.
#include <vector>

#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

struct Sample {
    StringHeap::Usage heap;
    uint32_t committed;
    size_t privateBytes;
};

// The committed pages that belong to this process alone. Wine's process counters leave this figure 0.
size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    }
    return total;
}

// Each pass makes and drops texts of both widths, an array that grows, a map, and a function's frame.
constexpr char kScript[] = R"(#DefineFunction Work(i)
    s = StrFill("text", 40) : i
    w = ChrStringToUnicode(s)
    list[0] = s
    list[1] = w
    list[2] = i
    m = MapCreate()
    m[s] = i
    m["wide"] = w
    return StrLen(s) + ArrInfo(list, 1)
#EndFunction
sum = 0
for round = 1 to 100
    for i = 1 to 10000
        sum = sum + Work(i)
        t = "pass " : i
        t := " and more"
        a = Arrayize("a,b,c," : i, ",")
    next
    Measure()
next
Echo(sum)
)";

TEST_CASE("a million passes leave the string heap and the process as large as ten thousand do") {
    TestHost host;
    Context& ctx = host.context();
    std::vector<Sample> samples;
    host.AddFunction("measure", 0, 0, 0, [&](const HostCall&) {
        samples.push_back({ctx.heap.InUse(), ctx.heap.committed(), PrivateBytes()});
        return 0;
    });
    // Each pass adds the text, 40 characters and the digits of i, and the list of 3.
    int64_t expected = 0;
    for (int i = 1; i <= 10000; ++i) expected += 40 + std::to_string(i).size() + 3;
    CHECK(host.Output(kScript) == std::to_string(expected * 100));
    REQUIRE(samples.size() == 100);

    const Sample& first = samples.front();
    const Sample& last = samples.back();
    MESSAGE("after 10,000 passes: heap " << first.heap.blocks << " blocks, " << first.heap.bytes << " bytes of "
                                         << first.committed << " committed, private " << first.privateBytes
                                         << "; after 1,000,000: " << last.heap.blocks << " blocks, " << last.heap.bytes
                                         << " bytes of " << last.committed << ", private " << last.privateBytes);
    // A block may be taken whole from a free one a little larger than asked, so the bytes vary by a few.
    for (const Sample& sample : samples) {
        CHECK(sample.heap.blocks == first.heap.blocks);
        CHECK(sample.heap.bytes <= first.heap.bytes + 64);
        CHECK(sample.committed == first.committed);
    }
    // The C library's heap may settle a little after the first rounds, but it does not grow with the passes.
    CHECK(last.privateBytes <= samples[1].privateBytes + 256 * 1024);
}

}  // namespace
}  // namespace tav::test
