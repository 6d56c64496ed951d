#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Enough ports that random draws over the range repeat almost surely (about a
// dozen repeats are expected from 400 draws in each of two programs).
constexpr int kDraws = 400;

std::vector<int> drawPorts() {
    std::vector<int> ports;
    for (int i = 0; i < kDraws; ++i) ports.push_back(testsupport::freePort());
    return ports;
}

TEST(FreePort, NeverGivesOnePortTwiceInAProgramOrToTwoProgramsAtOnce) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        close(ready[1]);
        const std::vector<int> ports = drawPorts();
        (void)!write(pipeEnds[1], ports.data(), ports.size() * sizeof(int));
        close(pipeEnds[1]);
        char go = 0;
        (void)!read(ready[0], &go, 1);  // hold the ports until the parent has drawn its own
        _exit(0);
    }
    close(pipeEnds[1]);
    close(ready[0]);
    std::vector<int> theirs(kDraws);
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(theirs.data());
    while (got < theirs.size() * sizeof(int)) {
        const ssize_t n = read(pipeEnds[0], bytes + got, theirs.size() * sizeof(int) - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(pipeEnds[0]);
    const std::vector<int> ours = drawPorts();
    close(ready[1]);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(got, theirs.size() * sizeof(int));

    std::set<int> all;
    std::vector<int> both = theirs;
    both.insert(both.end(), ours.begin(), ours.end());
    for (int port : both) {
        EXPECT_GE(port, 20000);
        EXPECT_LT(port, 32768);
        EXPECT_TRUE(all.insert(port).second) << "port " << port << " given twice";
    }
}

}  // namespace
