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

// A case whose work is long by design calls this at each step it completes: the time limit then holds for one step,
// so that a busy machine that slows every step alike does not make it count as hung.
void StillWorking();

}  // namespace tav::test
