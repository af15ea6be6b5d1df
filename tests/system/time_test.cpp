// The form of WIN.INI that the clock falls back on, and the precise wait as a dialog procedure and Ctrl+Break meet it.
#include "builtins/system/time_builtins.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr UINT kProbe = WM_APP + 8;
constexpr int64_t kFifthOfASecond = 2'000'000;  // in units of 100 ns

bool IsWaiting() {
    MSG message;
    return PeekMessageA(&message, nullptr, kProbe, kProbe, PM_NOREMOVE);
}

// Sets the [intl] keys of WIN.INI for as long as it lives, and puts back what was there.
class IntlKeys {
public:
    explicit IntlKeys(std::initializer_list<std::pair<const char*, const char*>> keys) {
        for (const auto& [key, value] : keys) {
            char before[64];
            const bool had = GetProfileStringA("intl", key, "\x01", before, sizeof before), missing = before[0] == 1;
            saved_.emplace_back(key, had && !missing ? std::optional<std::string>(before) : std::nullopt);
            WriteProfileStringA("intl", key, value);
        }
    }
    ~IntlKeys() {
        for (const auto& [key, value] : saved_) WriteProfileStringA("intl", key, value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

SYSTEMTIME At(WORD hour) { return {2021, 7, 0, 4, hour, 5, 3, 0}; }

TEST_CASE("the date and time in the form that WIN.INI describes") {
    {
        const IntlKeys keys{{"iDate", "0"},  {"iTime", "0"},  {"sDate", "/"},          {"sTime", ":"},
                            {"s1159", "AM"}, {"s2359", "PM"}, {"sShortDate", "M/d/yy"}};
        CHECK(IniDateAndTime(At(9)) == " 7/04/21  9:05:03 AM");
        CHECK(IniDateAndTime(At(0)) == " 7/04/21 12:05:03 AM");
        CHECK(IniDateAndTime(At(12)) == " 7/04/21 12:05:03 PM");
        CHECK(IniDateAndTime(At(23)) == " 7/04/21 11:05:03 PM");
    }
    {
        const IntlKeys keys{
            {"iDate", "1"}, {"iTime", "1"}, {"sDate", "."}, {"sTime", "."}, {"sShortDate", "dd.MM.yyyy"}};
        CHECK(IniDateAndTime(At(21)) == " 4.07.2021 21.05.03");
    }
    {
        const IntlKeys keys{
            {"iDate", "2"}, {"iTime", "0"}, {"sDate", "-"}, {"s2359", "pm"}, {"sShortDate", "yy-MM-dd"}};
        CHECK(IniDateAndTime(At(13)) == "21-07-04  1:05:03 pm");
    }
}

TEST_CASE("the precise wait leaves the messages alone while a dialog procedure runs") {
    TestHost host;
    Context& ctx = host.context();
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    ctx.run.dialogCallState = RunState::kDialogProcedureRunning;
    DWORD start = GetTickCount();
    CHECK(WaitPrecise(ctx, kFifthOfASecond));
    CHECK(GetTickCount() - start >= 180);
    CHECK(IsWaiting());

    // Only input that arrives during a wait wakes it.
    MSG message;
    PeekMessageA(&message, nullptr, kProbe, kProbe, PM_REMOVE);
    ctx.run.dialogCallState = 0;
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    start = GetTickCount();
    CHECK(WaitPrecise(ctx, kFifthOfASecond));
    CHECK(GetTickCount() - start >= 180);
    CHECK_FALSE(IsWaiting());
}

TEST_CASE("the abort flag ends the precise wait") {
    TestHost host;
    Context& ctx = host.context();
    ctx.run.abortFlag = true;
    const DWORD start = GetTickCount();
    CHECK_FALSE(WaitPrecise(ctx, 50'000'000));
    CHECK(GetTickCount() - start < 1000);
    CHECK_FALSE(ctx.Failed());
    ctx.run.abortFlag = false;
}

}  // namespace
}  // namespace tav::test
