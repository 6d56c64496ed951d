#include "app/vl_child.h"

#include "htmlwidget/core/CursorList.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

CursorList* children = nullptr;
int reapPipe[2] = {-1, -1};
int endingStatus = -1;

// Runs in signal context, so it keeps to write, which is async-signal-safe. errno is restored
// because the interrupted code may be about to read it.
void noteChildEnded(int) {
    const int saved = errno;
    const char byte = 'c';
    // A full pipe already says that the reaper has work; the byte may be dropped.
    [[maybe_unused]] const ssize_t n = write(reapPipe[1], &byte, 1);
    errno = saved;
}

bool openReapPipe() {
    if (pipe(reapPipe) != 0) return false;
    for (const int fd : reapPipe) {
        // Both ends are non-blocking: the handler cannot hang on a full pipe, and drainReapPipe
        // stops at an empty one instead of waiting. Close-on-exec keeps the pipe out of started
        // programs.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void listenForChildren() {
    struct sigaction action {};
    action.sa_handler = noteChildEnded;
    sigemptyset(&action.sa_mask);
    // SA_NOCLDSTOP leaves out children that merely stop, and SA_RESTART lets interrupted system
    // calls resume where the system supports it.
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
}

void drainReapPipe() {
    char bytes[64];
    while (read(reapPipe[0], bytes, sizeof bytes) > 0) {
    }
}

// True when the child has ended and has now been collected (or is no longer
// ours to wait for); `exitStatus` is then its exit status, -1 when it was
// ended by a signal or its status is unknown.
bool collect(pid_t pid, int& exitStatus) {
    int status = 0;
    exitStatus = -1;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            if (WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
            return true;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == ECHILD;
    }
}

void signalAll(int number) {
    for (auto* child = static_cast<vl_child*>(CursorListFirst(children)); child;
         child = static_cast<vl_child*>(CursorListForward(children)))
        kill(child->pid, number);
}

void childInput(XtPointer, int*, XtInputId*) { vl_reap_children(); }

}  // namespace

void vl_init_child_list() {
    if (children) return;
    children = CursorListNew();
    if (openReapPipe()) listenForChildren();
}

void vl_add_child(pid_t pid, vl_child_callback exit_callback, void* datum) {
    auto* child = static_cast<vl_child*>(std::malloc(sizeof(vl_child)));
    // The record is filled in only after it joins the list; the signal handler never reads the
    // list, so it cannot meet a half-filled record.
    if (!child || !children || !CursorListAppend(children, child)) {
        std::free(child);
        std::fputs("Out of Memory\n", stderr);
        return;
    }
    *child = {pid, exit_callback, datum};
}

vl_child* vl_find_child(pid_t pid) {
    for (auto* child = static_cast<vl_child*>(CursorListFirst(children)); child;
         child = static_cast<vl_child*>(CursorListForward(children)))
        if (child->pid == pid) return child;
    return nullptr;
}

void vl_kill_children() {
    signalAll(SIGHUP);
    signalAll(SIGTERM);
}

int vl_child_reap_fd() { return reapPipe[0]; }

int vl_child_exit_status() { return endingStatus; }

int vl_reap_children() {
    if (reapPipe[0] >= 0) drainReapPipe();
    // Collect first and run the callbacks after, so that a callback may start
    // and register a new child while the registry is not being walked.
    std::vector<std::pair<vl_child*, int>> ended;
    auto* child = static_cast<vl_child*>(CursorListFirst(children));
    while (child) {
        int status = -1;
        if (collect(child->pid, status)) {
            ended.emplace_back(child, status);
            CursorListRemove(children, child);
            child = static_cast<vl_child*>(CursorListCurrent(children));
        } else {
            child = static_cast<vl_child*>(CursorListForward(children));
        }
    }
    for (auto [done, status] : ended) {
        endingStatus = status;
        if (done->exit_callback) done->exit_callback(done->datum);
        endingStatus = -1;
        std::free(done);
    }
    return static_cast<int>(ended.size());
}

void vl_watch_children(XtAppContext context) {
    if (reapPipe[0] < 0) return;
    XtAppAddInput(context, reapPipe[0], reinterpret_cast<XtPointer>(XtInputReadMask), childInput, nullptr);
}
