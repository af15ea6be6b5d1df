// The services in the block of every call, as a host function uses them.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

struct Services {
    const HostCall& call;

    int32_t Variable(const char* name, ExtenderValue* record, int32_t op, uint32_t size = 40) const {
        return call.services.variable(call.services.state, name, record, size, op);
    }
    int32_t Element(const ExtenderValue& array, int32_t s1, ExtenderValue* record, int32_t op,
                    uint32_t size = 40) const {
        return call.services.arrayElement(call.services.state, &array, s1, 0, 0, 0, 0, record, size, op);
    }
    int32_t Array(ExtenderValue* record, void* other, uint32_t otherSize, int32_t op) const {
        return call.services.array(call.services.state, record, 40, other, otherSize, op);
    }
};

// The script calls Probe(), which runs `body`.
std::string RunProbe(TestHost& host, const std::string& script, std::function<void(const Services&)> body) {
    host.AddFunction("probe", 0, 0, 0, [&](const HostCall& call) {
        body(Services{call});
        return 0;
    });
    return host.Output(script);
}

enum { kGetAnsi = 1, kSet = 2, kDelete = 3, kGetWide = 4, kGetAsStored = 5 };

TEST_CASE("variables are read, set and deleted") {
    TestHost host;
    const std::string script = "x = 'abc'\nn = 7\nlast = 1\nProbe()\nEcho(y : z : IsDefined(n) : IsDefined(last))";
    const std::string output = RunProbe(host, script, [](const Services& s) {
        ExtenderValue value{};
        CHECK(s.Variable("X", &value, kGetAnsi) == 0);
        CHECK(value.flags == VF_STRING);
        CHECK(std::string_view(value.text) == "abc");
        CHECK(s.Variable("x", &value, kGetWide) == 0);
        CHECK(std::wstring_view(value.wideText) == L"abc");
        CHECK(s.Variable("n", &value, kGetAsStored) == 0);
        CHECK((value.flags == VF_INT && value.integer == 7));
        CHECK(s.Variable("missing", &value, kGetAnsi) == 7);

        ExtenderValue inHeap{};
        s.Variable("x", &inHeap, kGetAnsi);
        CHECK(s.Variable("z", &inHeap, kSet) == 16);
        ExtenderValue text{.flags = VF_STRING, .text = "new"};
        CHECK(s.Variable("y", &text, kSet) == 0);
        ExtenderValue wide{.flags = VF_WIDE, .wideText = L"wide"};
        CHECK(s.Variable("z", &wide, kSet) == 0);
        CHECK(s.Variable("n", nullptr, kDelete) == 0);
        CHECK(s.Variable("last", nullptr, kDelete) == 0);

        CHECK(s.Variable("", &value, kGetAnsi) == 2);
        CHECK(s.Variable(std::string(68, 'a').c_str(), &value, kGetAnsi) == 3);
        CHECK(s.Variable("x", &value, kGetAnsi, 39) == 4);
        CHECK(s.Variable("x", &value, 9) == 12);
    });
    CHECK(output == "newwide00");
}

TEST_CASE("a variable of another frame is reached through its pointer") {
    TestHost host;
    const std::string script =
        "#DefineFunction F(p)\nlocal = 5\nProbe()\nreturn local\n#EndFunction\nx = 1\nEcho(F(&x) : x)";
    const std::string output = RunProbe(host, script, [](const Services& s) {
        ExtenderValue value{};
        CHECK(s.Variable("local", &value, kGetAnsi) == 0);
        CHECK(s.Variable("p", &value, kGetAnsi) == 0);
        const std::string pointer = value.text;
        ExtenderValue two{.integer = 2, .flags = VF_INT};
        CHECK(s.Variable(pointer.c_str(), &two, kSet) == 0);
        CHECK(s.Variable(("#VAR$PTR#ffff" + pointer.substr(13)).c_str(), &two, kSet) == 13);
    });
    CHECK(output == "52");
}

TEST_CASE("a variable pointer reaches nothing once its function has returned") {
    TestHost host;
    const std::string returned = "#DefineFunction G()\nkept = 1\nreturn &kept\n#EndFunction\nstale = G()\nProbe()";
    RunProbe(host, returned, [](const Services& s) {
        ExtenderValue value{};
        REQUIRE(s.Variable("stale", &value, kGetAnsi) == 0);
        const std::string pointer = value.text;
        CHECK(s.Variable(pointer.c_str(), &value, kGetAnsi) == 13);
    });
}

TEST_CASE("arrays are made, filled and read element by element") {
    TestHost host;
    const std::string output = RunProbe(host, "Probe()\nEcho(a[0] : a[1] : a[2])", [](const Services& s) {
        ExtenderValue array{};
        int32_t sizes[5] = {3};
        CHECK(s.Array(&array, sizes, sizeof sizes, 2) == 0);
        CHECK(array.flags == VF_ARRAY);
        ExtenderValue fill{.integer = 9, .flags = VF_INT};
        CHECK(s.Array(&array, &fill, sizeof fill, 3) == 0);
        ExtenderValue text{.flags = VF_STRING, .text = "t"};
        CHECK(s.Element(array, 1, &text, kSet) == 0);
        CHECK(s.Element(array, 3, &text, kSet) == 8);
        ExtenderValue nested = array;
        CHECK(s.Element(array, 2, &nested, kSet) == 13);
        CHECK(s.Element(array, 1, &text, kSet, 39) == 2);
        CHECK(s.Element(array, 1, nullptr, kDelete, 0) == 2);
        CHECK(s.Element(array, 1, nullptr, kSet) == 6);
        ExtenderValue read{};
        CHECK(s.Element(array, 0, &read, kGetAnsi) == 0);
        CHECK(read.integer == 9);
        CHECK(s.call.services.arraySwap(s.call.services.state, &array, 40, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0) == 0);
        CHECK(s.call.services.arraySwap(s.call.services.state, &array, 40, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0) == 7);

        uint8_t info[32] = {};
        CHECK(s.Array(&array, info, sizeof info, 1) == 0);
        CHECK(reinterpret_cast<int32_t*>(info)[0] == 3);
        CHECK(info[20] == 1);
        CHECK(reinterpret_cast<uint32_t*>(info)[6] == 3);
        CHECK(s.Array(&array, info, 31, 1) == 7);

        int32_t bad[5] = {-1};
        ExtenderValue other{};
        CHECK(s.Array(&other, bad, sizeof bad, 2) == 8);
        // An empty array has nothing to convert, but nothing to swap either.
        int32_t none[5] = {};
        ExtenderValue empty{};
        CHECK(s.Array(&empty, none, sizeof none, 2) == 0);
        CHECK(s.call.services.arrayToAnsi(s.call.services.state, &empty, 40) == 0);
        CHECK(s.call.services.arrayToWide(s.call.services.state, &empty, 40) == 0);
        CHECK(s.call.services.arraySwap(s.call.services.state, &empty, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 4);
        CHECK(s.call.services.arrayToAnsi(s.call.services.state, &empty, 39) == 2);
        CHECK(s.Array(&empty, nullptr, 0, 4) == 0);
        CHECK(s.Variable("a", &array, kSet) == 0);
        CHECK(s.call.services.moreErrorInfo(s.call.services.state, "a note") == 0);
    });
    CHECK(output == "t99");
    CHECK(host.context().error.additionalInfo.ends_with("a note"));
}

TEST_CASE("binary buffers are made, sized and freed by handle") {
    TestHost host;
    const std::string script =
        "b = BinaryAlloc(8)\nProbe()\nEcho(BinaryPeekStr(b, 0, BinaryEodGet(b)) : BinaryEodGet(b))";
    const std::string output = RunProbe(host, script, [](const Services& s) {
        const auto buffer = [&](int32_t handle, int32_t bytes, int32_t op) {
            return s.call.services.binaryBuffer(s.call.services.state, handle, bytes, op);
        };
        ExtenderValue b{};
        REQUIRE(s.Variable("b", &b, kGetAnsi) == 0);
        CHECK(buffer(b.integer, 0, 5) == 8);
        char* data = IntToPointer<char*>(buffer(b.integer, 0, 3));
        REQUIRE(data);
        memcpy(data, "hi", 2);
        CHECK(buffer(b.integer, 8, 6) == 0);
        CHECK(buffer(b.integer, 9, 6) == -7);
        CHECK(buffer(b.integer, -1, 6) == -7);
        CHECK(buffer(b.integer, 2, 6) == 8);
        CHECK(buffer(b.integer, 0, 4) == 2);
        CHECK(buffer(b.integer, 0, 9) == -8);
        CHECK(buffer(5, 0, 4) == -2);

        const int32_t made = buffer(0, 3, 1);
        CHECK(made == b.integer + 1);
        CHECK(buffer(made, 0, 5) == 3);
        CHECK(buffer(made, 0, 2) == 0);
        CHECK(buffer(made, 0, 3) == 0);
    });
    CHECK(output == "hi2");
}

}  // namespace
}  // namespace tav::test
