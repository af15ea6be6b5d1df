// What surrounds one test case: an empty current directory, a time limit, and a report that names the case when it
// hangs (as in a box that nobody answers) or crashes.
#pragma once

#include <string>

namespace tav::test {

class CaseWatch {
public:
    explicit CaseWatch(std::string name);
    CaseWatch(const CaseWatch&) = delete;
    ~CaseWatch();

private:
    std::wstring folder_;
};

}  // namespace tav::test
