// What the call path does on a system without the NT family's wide interfaces, which Wine cannot be, and with a
// handler that throws.
#include <functional>
#include <stdexcept>

#include "base/scope.h"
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

std::function<void()> g_raise;

bool Raises(Call&) {
    g_raise();
    return true;
}

TEST_CASE("a handler's exception is a memory error only when an allocation failed; a slip is an internal error") {
    TestHost host;
    Context& ctx = host.context();
    // A row that has no handler of its own lends itself to one that throws.
    RegisterBuiltins({{Keyword::UacProtectedDirectory, Raises}}, Reach::Inside);
    const ScopeExit unregister([] { RegisterBuiltins({{Keyword::UacProtectedDirectory, nullptr}}, Reach::Inside); });
    const struct {
        std::function<void()> raise;
        Error error;
        std::string notes;
    } kCases[] = {
        {[] { throw std::bad_alloc(); }, Error::NoMemory, ""},
        {[] { std::string().reserve(std::string().max_size() + 1); }, Error::NoMemory, ""},
        {[] { (void)std::string("ab").at(5); }, Error::Internal, "basic_string"},
        {[] { throw std::out_of_range("cell 5 of 2"); }, Error::Internal, "cell 5 of 2"},
        {[] { throw std::runtime_error("no such state"); }, Error::Internal, "no such state"},
    };
    for (const auto& [raise, error, notes] : kCases) {
        CAPTURE(Number(error));
        CAPTURE(notes);
        g_raise = raise;
        ctx.error.additionalInfo.clear();
        ScopedCell result(ctx);
        {
            Call call(ctx, Keyword::UacProtectedDirectory, FindKeyword("uacprotecteddirectory")->argTypes, result);
            SetText(ctx, call.AddArgument(), std::string_view("x"));
            CHECK_FALSE(CallBuiltin(call));
        }
        CHECK(ctx.error.number == error);
        CHECK(ctx.error.additionalInfo.find(notes) != std::string::npos);
        if (notes.empty()) CHECK(ctx.error.additionalInfo.empty());
        ctx.ClearError();
    }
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
