// An Xvfb server of a chosen depth for tests that need more than the one their
// runner gave them (tests/support/with-xvfb.sh gives each display test one).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class Xvfb {
public:
    // `extra` goes on the server's command line (such as {"-cc", "5"} for a
    // DirectColor default visual).
    explicit Xvfb(int depth = 24, int width = 1280, int height = 1024,
                  const std::vector<std::string>& extra = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool failed() const { return display_.empty(); }
    const std::string& display() const { return display_; }  // such as ":12"
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
