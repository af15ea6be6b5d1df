#define DOCTEST_CONFIG_IMPLEMENT
#define DOCTEST_CONFIG_NO_WINDOWS_SEH
#include <doctest/doctest.h>

#include <optional>

#include "base/system_info.h"
#include "tests/support/test_watch.h"

namespace {

int g_casesRun = 0;

// Gives every case its own folder and time limit.
struct Watcher : doctest::IReporter {
    explicit Watcher(const doctest::ContextOptions&) {}

    void test_case_start(const doctest::TestCaseData& test) override {
        ++g_casesRun;
        test_case_reenter(test);
    }
    void test_case_reenter(const doctest::TestCaseData& test) override {
        watch.reset();
        watch.emplace(std::string(test.m_file.c_str()) + ": " + test.m_name);
    }
    void test_case_end(const doctest::CurrentTestCaseStats&) override { watch.reset(); }

    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData&) override {}
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}

    std::optional<tav::test::CaseWatch> watch;
};

REGISTER_LISTENER("watcher", 1, Watcher);

}  // namespace

int main(int count, char** arguments) {
    tav::LearnSystem();
    return doctest::Context(count, arguments).run() != 0 || g_casesRun == 0;
}
