// What the call path does on a system without the NT family's wide interfaces, which Wine cannot be.
#include "engine/builtin.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

class PretendSystem : Pinned {
public:
    PretendSystem(bool ntFamily, uint32_t major) : saved_(g_system) {
        g_system.osNtFamily = ntFamily;
        g_system.major = major;
    }
    ~PretendSystem() { g_system = saved_; }

private:
    SystemVersionFlags saved_;
};

TEST_CASE("built-ins of the wide interfaces refuse other systems") {
    TestHost host;
    {
        const PretendSystem old(false, 4);
        CHECK(host.Output("StrInsert('a', 'b')") == "error 1193");
        CHECK(host.Output("FileSize('x')") == "error 1193");
        CHECK(host.Output("WinIdConvert(1)") == "error 1193");
        CHECK(host.Output("RegQueryKeyLastWriteTime(1, 'x')") == "error 1253");
        CHECK(host.Output("Echo(Int('7'))") == "7");
    }
    {
        const PretendSystem vistaless(true, 5);
        CHECK(host.Output("FileLockItemize('x')") == "error 1193");
    }
}

TEST_CASE("an argument that is no number names itself in the error's notes") {
    TestHost host;
    Context& ctx = host.context();
    ctx.error.additionalInfo.clear();
    ScopedCell result(ctx);
    {
        Call call(ctx, Keyword::Int, FindKeyword("int")->argTypes, result);
        SetText(ctx, call.AddArgument(), std::string_view("abc"));
        CHECK_FALSE(CallBuiltin(call));
    }
    CHECK(ctx.error.number == Error::NotConvertibleToNumber);
    CHECK(ctx.error.additionalInfo == "Argument number 1 could not be converted");
    CHECK(result.flags == VF_INT);
    CHECK(result.integer == 0);
    ctx.ClearError();
}

TEST_CASE("a host row with more than sixteen arguments is refused, at sixteen it is called") {
    TestHost host;
    int calls = 0;
    const auto count = [&](const HostCall&) { return ++calls, 0; };
    host.AddFunction("wide17", 0, 10, 7, count);
    host.AddFunction("cmd17", 0, 17, 0, count, KW_COMMAND_FUNCTION);
    host.AddFunction("fits", 0, 9, 7, count);
    CHECK(host.Output("Wide17(1)") == "error 3070");
    CHECK(host.Output("Cmd17 1") == "error 3070");
    CHECK(host.Output("Fits(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)") == "");
    CHECK(calls == 1);
}

}  // namespace
}  // namespace tav::test
