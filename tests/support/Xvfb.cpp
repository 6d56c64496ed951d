/*
 * Starts an X server as a child process and learns its display number through a pipe: -displayfd
 * makes the server choose a free number and write it there, ended by a newline. An empty display_
 * marks failure, while pid_ is kept apart from it, so the destructor still ends and reaps a child
 * that never reported a number.
 */
#include "Xvfb.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

Xvfb::Xvfb(int depth, int width, int height, const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen =
            std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        std::vector<const char*> args = {"Xvfb", "-displayfd",   fd.c_str(),  "-screen",
                                         "0",    screen.c_str(), "-nolisten", "tcp"};
        for (const std::string& a : extra) args.push_back(a.c_str());
        args.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    // While the parent held this end, a server that died early would give no end of file and the
    // loop would wait out its timeout.
    close(fds[1]);
    pid_ = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 30 seconds limit each wait for a byte, not the whole start.
    while (poll(&p, 1, 30000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    // A SIGTERM that arrives while the server resets (its last client has just
    // left) can be lost: ask again each second, and after five stop it outright.
    for (int tries = 0; tries < 5; ++tries) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 20; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            usleep(50000);
        }
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
