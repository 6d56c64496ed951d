#include "app/cci/vl_cci_socket.h"
#include "app/vl_memory.h"

#include "access/HTUtils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int vl_cci_write_timeout_ms = 5000;

namespace {

int listener = -1;

// Hang-ups and errors count as readable, so that the caller goes on to read and learns that the
// peer is gone.
bool readable(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Each flag set is read first and extended, which preserves flags already on a descriptor made
// elsewhere.
void makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int fdFlags = fcntl(fd, F_GETFD);
    if (fdFlags >= 0) fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC);
}

vl_cci_connection* newConnection(int fd) {
    return vl_guard_allocation("vl_cci_accept", [fd] {
        auto* connection = new vl_cci_connection;
        connection->fd = fd;
        return connection;
    });
}

// Waits until `fd` takes more data or `deadline` passes.
bool waitWritable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The remaining time is worked out afresh each round, so signals cannot stretch the wait:
        // interrupted 2000 ms into 5000, the next poll gets at most 3000.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP)) == 0;
    }
}

}  // namespace

int vl_cci_listen_socket(int port) {
    if (port <= 0 || port > 65535) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The protocol has no authentication: only programs on this machine may
    // drive the browser or read what it loads.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A queue as long as the system allows: a client that comes while the queue
    // is full may be left thinking it is connected, waiting for a greeting that
    // never comes, and a burst of clients (200 at once) overflows a short one
    // whenever the program is a little slow to take them.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, SOMAXCONN) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int vl_cci_open_listener(int port) {
    // The old listener goes first so its port can be reused; if opening then fails, no listener is
    // left.
    vl_cci_close_listener();
    listener = vl_cci_listen_socket(port);
    return listener >= 0 ? 1 : 0;
}

void vl_cci_close_listener() {
    vl_cci_close_fd(listener);
    listener = -1;
}

int vl_cci_listen_fd() { return listener; }

int vl_cci_listener_readable() { return readable(listener) ? 1 : 0; }

int vl_cci_connection_readable(const vl_cci_connection* connection) {
    return connection && readable(connection->fd) ? 1 : 0;
}

int vl_cci_has_input(const vl_cci_connection* connection) { return vl_cci_connection_readable(connection); }

vl_cci_connection* vl_cci_check_new_connection() {
    if (!vl_cci_listener_readable()) return nullptr;
    return vl_cci_accept(listener);
}

vl_cci_connection* vl_cci_accept(int listening) {
    if (listening < 0) return nullptr;
    int fd;
    do fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return newConnection(fd);
}

vl_cci_connection* vl_cci_connection_fd_wrap(int fd) {
    if (fd < 0) return nullptr;
    makeNonBlocking(fd);
    return newConnection(fd);
}

int vl_cci_connection_fd(const vl_cci_connection* connection) { return connection ? connection->fd : -1; }

long vl_cci_read(vl_cci_connection* connection, char* buffer, std::size_t n) {
    if (!connection || connection->fd < 0) {
        errno = EBADF;
        return -1;
    }
    long got;
    // A result of 0 means the peer closed its side; -1 with EAGAIN only means that nothing is
    // waiting yet.
    do got = recv(connection->fd, buffer, n, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

long vl_cci_write(vl_cci_connection* connection, const char* data, std::size_t n) {
    if (!connection || connection->fd < 0 || connection->write_failed) return 0;
    std::size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vl_cci_write_timeout_ms);
    while (done < n) {
        const long sent = send(connection->fd, data + done, n - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            // Progress restarts the clock: with a 5000 ms limit, a client taking some bytes every
            // 4000 ms is served to the end, however long the whole reply takes.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vl_cci_write_timeout_ms);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // A full send buffer is the one failure worth waiting for; a time-out or any other error
        // falls through to the shutdown.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(connection->fd, deadline))
            continue;
        // The client went away or stopped reading. What it got is no longer a
        // whole reply, so the connection cannot go on; shutting it down makes its
        // next readable event end it through the usual road.
        vl_cci_shut_down(connection);
        break;
    }
    return static_cast<long>(done);
}

void vl_cci_shut_down(vl_cci_connection* connection) {
    if (!connection) return;
    // Set even when the descriptor is already closed, so vl_cci_write returns 0 from here on.
    connection->write_failed = true;
    if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
}

void vl_cci_close_connection_fd(vl_cci_connection* connection) {
    if (!connection) return;
    vl_cci_close_fd(connection->fd);
    // Forgetting the number makes a second close harmless; the system may already have given it to
    // another socket.
    connection->fd = -1;
}

void vl_cci_close_fd(int fd) {
    if (fd >= 0) close(fd);
}
