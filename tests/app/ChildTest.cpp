/*
 * Forks real child processes and checks that the registry reaps the ones it was given, runs their
 * callbacks with the exit status at hand, and leaves other children alone. A child's end shows up
 * as a readable reap descriptor; reapWhenSignalled polls it and then calls vl_reap_children, whose
 * count the tests compare or add up. noteEnd records what its callback saw in two shared vectors,
 * which the fixture empties along with the child list before each test.
 */
#include <gtest/gtest.h>

#include "app/vl_child.h"

#include <X11/Intrinsic.h>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<int> endedData;
std::vector<int> endedStatus;  // what each callback was told of its child's end
void noteEnd(void* datum) {
    endedData.push_back(*static_cast<int*>(datum));
    endedStatus.push_back(vl_child_exit_status());
}

// A child that waits `seconds` (or for a signal) and exits with `status`.
pid_t startChild(int seconds, int status = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (seconds) sleep(seconds);
        // _exit ends the forked copy at once, without running the test program's exit handlers or
        // flushing its inherited stdio buffers a second time.
        _exit(status);
    }
    return pid;
}

// Waits until the reap pipe says a child has ended, then reaps.
int reapWhenSignalled(int timeoutMs = 5000) {
    pollfd p{vl_child_reap_fd(), POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, timeoutMs);  // the signal itself may interrupt the wait
    while (ready < 0 && errno == EINTR);
    // -1 stands for both a timeout and a failed poll, so callers can tell it from 0, a wake-up
    // that reaped nothing.
    if (ready <= 0) return -1;
    return vl_reap_children();
}

class ChildRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        vl_init_child_list();
        endedData.clear();
        endedStatus.clear();
    }
};

TEST_F(ChildRegistry, AnEndedChildIsReapedItsRecordDroppedAndItsCallbackRun) {
    int datum = 42;
    const pid_t pid = startChild(0, 3);
    vl_add_child(pid, noteEnd, &datum);
    ASSERT_NE(vl_find_child(pid), nullptr);
    EXPECT_EQ(vl_find_child(pid)->datum, &datum);
    int reaped = 0;
    while (reaped == 0) reaped = reapWhenSignalled();
    EXPECT_EQ(reaped, 1);
    EXPECT_EQ(endedData, std::vector<int>{42});
    EXPECT_EQ(endedStatus, std::vector<int>{3}) << "the callback is told the exit status";
    EXPECT_EQ(vl_child_exit_status(), -1) << "outside a callback there is none";
    EXPECT_EQ(vl_find_child(pid), nullptr);
    // The process is gone for good: nothing is left to wait for.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST_F(ChildRegistry, RunningChildrenStayAndKillEndsThem) {
    int a = 1, b = 2;
    const pid_t first = startChild(60);
    const pid_t second = startChild(60);
    vl_add_child(first, noteEnd, &a);
    vl_add_child(second, noteEnd, &b);
    EXPECT_EQ(vl_reap_children(), 0);
    EXPECT_NE(vl_find_child(first), nullptr);
    vl_kill_children();
    int reaped = 0;
    // One wake-up may collect both ends or just one, so the counts are summed until they reach 2.
    while (reaped < 2) {
        const int n = reapWhenSignalled();
        ASSERT_GE(n, 0) << "no child ended";
        reaped += n;
    }
    EXPECT_EQ(endedData.size(), 2u);
    EXPECT_EQ(endedStatus, (std::vector<int>{-1, -1})) << "ended by a signal: no exit status";
    EXPECT_EQ(vl_find_child(first), nullptr);
    EXPECT_EQ(vl_find_child(second), nullptr);
}

TEST_F(ChildRegistry, UnregisteredChildrenAreLeftToTheirOwner) {
    const pid_t pid = startChild(0, 7);
    reapWhenSignalled();
    int status = 0;
    // A child's status can be collected only once, so this succeeds only if the reap above left
    // the pid alone.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ChildRegistry, ACallbackMayRegisterTheNextChild) {
    // Static, because a lambda that captures nothing can still use variables of static storage,
    // and a capturing one would not convert to a plain callback.
    static pid_t next = 0;
    static int datum = 9;
    const pid_t pid = startChild(0);
    vl_add_child(
        pid,
        [](void*) {
            next = startChild(0);
            vl_add_child(next, noteEnd, &datum);
        },
        nullptr);
    while (vl_find_child(pid)) ASSERT_GE(reapWhenSignalled(), 0);
    ASSERT_NE(vl_find_child(next), nullptr);
    while (endedData.empty()) ASSERT_GE(reapWhenSignalled(), 0);
    EXPECT_EQ(endedData, std::vector<int>{9});
}

TEST_F(ChildRegistry, TheToolkitLoopReapsThroughItsInputSource) {
    XtToolkitInitialize();
    XtAppContext context = XtCreateApplicationContext();
    vl_watch_children(context);
    int datum = 5;
    vl_add_child(startChild(0), noteEnd, &datum);
    // The mask admits only input sources, so the reap must come through the watched descriptor and
    // not through a timer or an X event.
    for (int i = 0; i < 100 && endedData.empty(); ++i) XtAppProcessEvent(context, XtIMAlternateInput);
    EXPECT_EQ(endedData, std::vector<int>{5});
    XtDestroyApplicationContext(context);
}

}  // namespace
