// Values that are made and dropped leave nothing behind: after two hundred thousand passes the string heap and the
// process are no larger than after ten thousand. The string heap is counted block by block, so a block lost in any
// one pass shows. The process is allowed 48 KiB, which the 180,000 passes after the second round outgrow many times
// over if one pass in ten loses even the smallest block that the C library hands out (16 bytes).
#include <vector>

#include "engine/context.h"
#include "tests/support/test_host.h"
#include "tests/support/test_watch.h"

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
for round = 1 to 20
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

TEST_CASE("two hundred thousand passes leave the string heap and the process as large as ten thousand do") {
    TestHost host;
    Context& ctx = host.context();
    std::vector<Sample> samples;
    host.AddFunction("measure", 0, 0, 0, [&](const HostCall&) {
        samples.push_back({ctx.heap.InUse(), ctx.heap.committed(), PrivateBytes()});
        // The time limit is for each round, so the case does not fail when the machine is busy.
        StillWorking();
        return 0;
    });
    // Each pass adds the text, 40 characters and the digits of i, and the list of 3.
    int64_t expected = 0;
    for (int i = 1; i <= 10000; ++i) expected += 40 + std::to_string(i).size() + 3;
    CHECK(host.Output(kScript) == std::to_string(expected * 20));
    REQUIRE(samples.size() == 20);

    const Sample& first = samples.front();
    const Sample& last = samples.back();
    MESSAGE("after 10,000 passes: heap " << first.heap.blocks << " blocks, " << first.heap.bytes << " bytes of "
                                         << first.committed << " committed, private " << first.privateBytes
                                         << "; after 200,000: " << last.heap.blocks << " blocks, " << last.heap.bytes
                                         << " bytes of " << last.committed << ", private " << last.privateBytes);
    // A block may be taken whole from a free one a little larger than asked, so the bytes vary by a few.
    for (const Sample& sample : samples) {
        CHECK(sample.heap.blocks == first.heap.blocks);
        CHECK(sample.heap.bytes <= first.heap.bytes + 64);
        CHECK(sample.committed == first.committed);
    }
    // The C library's heap may settle a little in the first round, but it does not grow with the passes.
    CHECK(last.privateBytes <= samples[1].privateBytes + 48 * 1024);
}

}  // namespace
}  // namespace tav::test
