// TCP connections and reads that never block the user interface for long: every
// wait is bounded, and between waits the application's interrupt check runs, so a
// click on the busy logo ends a connection attempt or a read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <netinet/in.h>
#include <sys/types.h>

// How long one wait lasts before the interrupt check runs, in milliseconds:
// 100 ms while connecting and while waiting for data, so that a click on the
// logo acts at once and uncovered windows are redrawn whatever the server does.
extern int HTConnectTimeoutMs;
extern int HTReadTimeoutMs;

// The longest one load may take, in seconds, from its start to its last byte
// (the application's setting; 0: no limit). A connection or read still waiting
// when it has passed fails with ETIMEDOUT, said once to the user.
extern int HTLoadTimeout;

// The clock of one load: made where a load starts, it runs while it lives. A
// clock made inside another (an inline image fetched during a page) keeps the
// outer one's start.
class HTLoadClock {
public:
    HTLoadClock();
    ~HTLoadClock();
    HTLoadClock(const HTLoadClock&) = delete;
    HTLoadClock& operator=(const HTLoadClock&) = delete;

private:
    bool outer_;
};
// True when the running load has passed HTLoadTimeout (said the first time).
bool HTLoadTimedOut();
// True once the running load was stopped by its time-out: whatever it read is
// not the whole document.
bool HTLoadWasTimedOut();
// What the user is told when the time-out stops a load.
std::string HTLoadTimeoutText();

// The longest host name a URL may carry (the DNS limit).
constexpr std::size_t HTMaxHostNameLength = 253;

// Results of HTParseInet besides 0 (and -1, a name that cannot be resolved).
constexpr int HTInetBadPort = -2;      // a port outside 1-65535
constexpr int HTInetNameTooLong = -3;  // a host name longer than HTMaxHostNameLength

// Opens a TCP connection to the host of `url` (`protocol` names it in progress
// texts; `defaultPort` serves when the URL has none). 0 with the connected socket
// in *socketOut; -1 on a socket error or a refused host text, -9999 when the host
// is unknown, -29998 when the user interrupted. The socket is closed on failure.
int HTDoConnect(const char* url, const char* protocol, int defaultPort, int* socketOut);

// Waits until `socket` is readable, then receives at most `length` bytes once:
// the byte count, 0 at the end of the data, negative with errno on an error
// (ETIMEDOUT once the load has passed HTLoadTimeout), -29998 when the user
// interrupted. The interrupt and the time-out are polled after every wait that
// timed out and, while data flows, at least every HTReadTimeoutMs.
ssize_t HTDoRead(int socket, void* buffer, std::size_t length);

// Sends every byte of `bytes` (a signal interrupting it is retried, a peer gone
// away raises no SIGPIPE): true when all went, false with errno set.
bool HTSendAll(int socket, std::string_view bytes);

// Waits up to `timeoutMs` for a connection to the listening socket `listener`
// (polling the interrupt after every read-sized wait) and accepts it. With
// `peer`, connections from any other address are closed unseen and the wait
// goes on. The new socket; HTAcceptTimedOut, -29998 when the user interrupted,
// or -1 with errno on an error.
constexpr int HTAcceptTimedOut = -2;
int HTDoAccept(int listener, const sockaddr_in* peer, int timeoutMs);

// Fills `address` from a host text with an optional ":" and port: the port (when
// the text names one) and the IPv4 address. 0, -1 when the name cannot be
// resolved, HTInetBadPort or HTInetNameTooLong.
int HTParseInet(sockaddr_in* address, const char* host);

// The local host name, looked up once.
void HTGetHostDetails();
const char* HTHostName();

// The address as "%d.%d.%d.%d" in a static buffer that the next call overwrites.
const char* HTInetString(const sockaddr_in* address);

// Parses a decimal number at *cursor and advances the cursor past it. The number;
// or 0 with *status -3 when the text does not begin with a digit, or 0 with
// *status -4 when the number exceeds `max`. *status is 0 on success.
unsigned int HTCardinal(int* status, char** cursor, unsigned int max);

// Reports a failed socket call: -1 (nothing is shown).
int HTInetStatus(const char* where);
