/*
 * Opens IPv4 connections, moves bytes over them and accepts incoming ones, cutting long waits into
 * short polls so that an interrupt or the load's time-out is noticed. HTDoConnect takes the host
 * from the URL, lets HTParseInet fill in port and address, connects in non-blocking mode and hands
 * back a blocking socket for HTSendAll and HTDoRead. The load clock, the last resolved name and
 * the local host name are kept in plain file-level variables without a lock, so calls from several
 * threads would need one.
 */
#include "access/HTTCP.h"

#include "access/HTAccess.h"
#include "access/HTAlert.h"
#include "access/HTParse.h"
#include "access/HTUtils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <algorithm>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int HTConnectTimeoutMs = 100;
int HTReadTimeoutMs = 100;
int HTLoadTimeout = 0;

namespace {

bool clockRunning = false;
bool timeoutSaid = false;
std::chrono::steady_clock::time_point loadStart;

}  // namespace

// The first clock alive becomes the outer one and resets the start and the "said" flag. A nested
// clock finds clockRunning set, changes nothing, and its destructor leaves the outer clock
// running.
HTLoadClock::HTLoadClock() : outer_(!clockRunning) {
    if (!outer_) return;
    clockRunning = true;
    timeoutSaid = false;
    loadStart = std::chrono::steady_clock::now();
}

HTLoadClock::~HTLoadClock() {
    if (outer_) clockRunning = false;
}

bool HTLoadTimedOut() {
    if (!clockRunning || HTLoadTimeout <= 0) return false;
    if (std::chrono::steady_clock::now() - loadStart < std::chrono::seconds(HTLoadTimeout)) return false;
    if (!timeoutSaid) {
        // Set before the alert, so that a check made while the alert is up returns true without
        // raising a second one.
        timeoutSaid = true;
        HTAlert(HTLoadTimeoutText().c_str());
    }
    return true;
}

std::string HTLoadTimeoutText() {
    return HTSprintf("The load took longer than %d seconds and was stopped.", HTLoadTimeout);
}

// The answer lasts only as long as the outer HTLoadClock: once that is destroyed this is false
// again, so ask before the load returns.
bool HTLoadWasTimedOut() { return clockRunning && timeoutSaid; }

namespace {

constexpr int kHostPart = 8;  // HTParse: the host, with any user and port

// The one-entry cache of the last name resolved.
std::string cachedName;
in_addr cachedAddress{};
bool haveCachedName = false;

std::string localHostName;
bool haveLocalHostName = false;

// The host text of a URL without any "user:password@" in front: credentials must
// never reach a name look-up or a progress text.
std::string hostOfUrl(const char* url) {
    char* part = HTParse(url, "", kHostPart);
    std::string host = part ? part : "";
    std::free(part);
    // The last '@' counts, since a password may hold one itself: "user:p@ss@host:80" gives
    // "host:80".
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return host;
}

bool setBlocking(int socket, bool blocking) {
    // The present flags are read first so that only O_NONBLOCK changes and the others survive.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, wanted) == 0;
}

// Waits up to `timeoutMs` for `events` on the socket: 1 ready, 0 timed out, -1
// failed. A signal that arrives meanwhile starts the wait again.
int waitFor(int socket, short events, int timeoutMs) {
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        // An error or hang-up on the socket also counts as ready; the getsockopt, recv or accept4
        // that follows brings out the actual error.
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

// The error number is passed by value and restored last, because close may overwrite errno before
// the caller reads it.
int closeWith(int* socketOut, int result, int savedErrno) {
    close(*socketOut);
    *socketOut = -1;
    errno = savedErrno;
    return result;
}

bool allDigitsAndDots(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
}

// A hit needs exactly the same spelling, letter case included. Only the first address found is
// used, and a failed look-up is not remembered: the previous entry stays.
bool resolve(const std::string& name, in_addr* out) {
    if (haveCachedName && name == cachedName) {
        *out = cachedAddress;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    cachedName = name;
    cachedAddress = *out;
    haveCachedName = true;
    return true;
}

// Reads the port before the address, so a bad port is refused without any look-up. The port in
// `address` is written only when the text after the colon starts with a digit: "host:" and
// "host:abc" leave the caller's default, while "host:80abc" gives 80.
int parseInet(sockaddr_in* address, const char* host) {
    std::string name = host ? host : "";
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        const std::string portText = name.substr(colon + 1);
        name.erase(colon);
        if (!portText.empty() && portText[0] >= '0' && portText[0] <= '9') {
            unsigned long port = 0;
            for (const char c : portText) {
                if (c < '0' || c > '9') break;
                port = port * 10 + static_cast<unsigned long>(c - '0');
                // Checked after every digit, so a long run of digits stops at the first value
                // above 65535 and cannot overflow `port`.
                if (port > 65535) return HTInetBadPort;
            }
            if (port == 0) return HTInetBadPort;
            address->sin_port = htons(static_cast<uint16_t>(port));
        }
    }
    if (name.size() > HTMaxHostNameLength) return HTInetNameTooLong;
    // Numeric forms are read one way, as inet_aton reads them: "127.0.0.1",
    // "127.1", "2130706433" and "0x7f.1" are the same address. They need no
    // look-up; digits and dots that make no address are no host either.
    const bool blankFree = name.find_first_of(" \t\r\n\v\f") == std::string::npos;
    // Names with white space skip this step, because inet_aton may accept an address followed by a
    // blank and other text.
    if (blankFree && inet_aton(name.c_str(), &address->sin_addr) != 0) return 0;
    if (allDigitsAndDots(name)) return -1;
    return resolve(name, &address->sin_addr) ? 0 : -1;
}

int doConnect(const char* url, const char* protocol, int defaultPort, int* socketOut) {
    *socketOut = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The default goes in first; HTParseInet replaces it only when the host text names a port.
    address.sin_port = htons(static_cast<uint16_t>(defaultPort));

    const std::string host = hostOfUrl(url);
    HTProgress(HTSprintf("Looking up %s.", host.c_str()).c_str());
    switch (HTParseInet(&address, host.c_str())) {
        case 0:
            break;
        case HTInetBadPort:
            HTAlert(HTSprintf("Invalid port number in %s: a port lies between 1 and 65535.", host.c_str())
                        .c_str());
            return HT_ERROR;
        case HTInetNameTooLong:
            HTAlert("Host name longer than 253 characters; connection refused.");
            return HT_ERROR;
        default:
            HTProgress(HTSprintf("Unable to locate remote host %s.", host.c_str()).c_str());
            return HT_NO_HOST;
    }

    HTProgress(HTSprintf("Making %s connection to %s.", protocol ? protocol : "", host.c_str()).c_str());
    *socketOut = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (*socketOut < 0) return HTInetStatus("socket");
    // Not fatal: connect then simply blocks until it is settled, and the loop below has nothing to
    // wait for.
    if (!setBlocking(*socketOut, false)) HTProgress("Could not make connection non-blocking.");

    HTClearInterrupt();
    int status;
    do {
        status = connect(*socketOut, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (status < 0 && errno == EINTR);
    if (status < 0 && errno != EINPROGRESS) return closeWith(socketOut, HTInetStatus("connect"), errno);

    // Entered only while the connection is in progress; a connect that succeeded at once has
    // status 0 and skips it. Each pass waits at most HTConnectTimeoutMs, and the interrupt and the
    // load's time-out are looked at only when a wait ran out.
    while (status < 0) {
        const int ready = waitFor(*socketOut, POLLOUT, HTConnectTimeoutMs);
        if (ready < 0) return closeWith(socketOut, HTInetStatus("select"), errno);
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // A writable socket means only that the attempt is over. SO_ERROR tells how: 0 for
            // connected, otherwise the reason, which becomes the caller's errno.
            if (getsockopt(*socketOut, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
            if (error != 0) return closeWith(socketOut, HTInetStatus("connect"), error);
            status = 0;
        } else if (HTCheckInterrupt(1)) {
            return closeWith(socketOut, HT_INTERRUPTED, EINTR);
        } else if (HTLoadTimedOut()) {
            return closeWith(socketOut, HT_ERROR, ETIMEDOUT);
        }
    }

    // The connection is kept even if this fails; HTDoRead polls before it receives, but HTSendAll
    // relies on send blocking when the socket's buffer is full.
    if (!setBlocking(*socketOut, true)) HTProgress("Could not restore socket to blocking.");
    return 0;
}

}  // namespace

int HTParseInet(sockaddr_in* address, const char* host) {
    return HTGuardAllocation("HTTCP.cpp", "HTParseInet", [&] { return parseInet(address, host); });
}

int HTDoConnect(const char* url, const char* protocol, int defaultPort, int* socketOut) {
    return HTGuardAllocation("HTTCP.cpp", "HTDoConnect",
                             [&] { return doConnect(url, protocol, defaultPort, socketOut); });
}

bool HTSendAll(int socket, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a vanished peer into an EPIPE error instead of a signal that would end the
        // process.
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t HTDoRead(int socket, void* buffer, std::size_t length) {
    if (socket < 0) {  // a closed socket would never become readable
        errno = EBADF;
        return -1;
    }
    // `waited` is false on the first pass only, so data that is already there is read without an
    // interrupt check, unless the last check is at least HTReadTimeoutMs old.
    for (bool waited = false;; waited = true) {
        // The interrupt is polled after every wait that timed out, and while
        // data flows without a pause at least every HTReadTimeoutMs; the
        // load's time-out before every read. A click on the logo and the
        // time-out act however fast or slow the server sends.
        if ((waited || HTMsSinceInterruptPoll() >= HTReadTimeoutMs) && HTCheckInterrupt(1))
            return HT_INTERRUPTED;
        if (HTLoadTimedOut()) {
            errno = ETIMEDOUT;
            return -1;
        }
        const int ready = waitFor(socket, POLLIN, HTReadTimeoutMs);
        if (ready < 0) return -1;
        if (ready > 0) {
            ssize_t got;
            do {
                got = recv(socket, buffer, length, 0);
            } while (got < 0 && errno == EINTR);
            return got;
        }
    }
}

int HTDoAccept(int listener, const sockaddr_in* peer, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so neither short waits nor rejected connections extend it. A
    // timeoutMs of 0 returns HTAcceptTimedOut without looking at the listener.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return HTAcceptTimedOut;
        // With 250 ms left and HTReadTimeoutMs at 100 the waits are about 100, 100 and 50 ms, with
        // an interrupt check after each.
        const int ready =
            waitFor(listener, POLLIN, static_cast<int>(std::min<long long>(left, HTReadTimeoutMs)));
        if (ready < 0) return -1;
        if (ready == 0) {
            if (HTCheckInterrupt(1)) return HT_INTERRUPTED;
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int accepted = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (accepted < 0) {
            // These mean that the connection went away between poll and accept4, or that a signal
            // came in; the listener itself still works, so the wait goes on.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            return -1;
        }
        // Only the IP address is compared, not the port, since a peer usually connects from a port
        // that is not known beforehand.
        if (peer && (from.sin_family != AF_INET || from.sin_addr.s_addr != peer->sin_addr.s_addr)) {
            close(accepted);
            continue;
        }
        return accepted;
    }
}

void HTGetHostDetails() {
    if (haveLocalHostName) return;
    std::string name(256, '\0');
    // One byte less than the buffer is offered, so a zero byte remains at the end even if a long
    // name is cut off; the resize then trims the string to the name itself.
    if (gethostname(name.data(), name.size() - 1) != 0) name = "localhost";
    name.resize(std::strlen(name.c_str()));
    localHostName = name;
    haveLocalHostName = true;
}

// The pointer stays valid, because localHostName is not changed after the first look-up.
const char* HTHostName() {
    HTGetHostDetails();
    return localHostName.c_str();
}

const char* HTInetString(const sockaddr_in* address) {
    static char text[16];
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

unsigned int HTCardinal(int* status, char** cursor, unsigned int max) {
    if (**cursor < '0' || **cursor > '9') {
        *status = -3;
        return 0;
    }
    unsigned long long number = 0;
    bool tooBig = false;
    while (**cursor >= '0' && **cursor <= '9') {
        // Once the number exceeds `max` it no longer grows, which keeps it from overflowing, but
        // the cursor still moves past the remaining digits. With max 255, "2569 x" stops adding at
        // 256, gives status -4 and leaves the cursor at the blank.
        if (!tooBig) {
            number = number * 10 + static_cast<unsigned>(**cursor - '0');
            tooBig = number > max;
        }
        ++*cursor;
    }
    if (tooBig) {
        *status = -4;
        return 0;
    }
    *status = 0;
    return static_cast<unsigned int>(number);
}

// Leaves errno alone, which callers depend on: they pass this result and errno to closeWith in the
// same call.
int HTInetStatus(const char* /*where*/) { return -1; }
