// The remote-control server's sockets: the listener on the loopback address and
// the client connections with their input buffers. Thin wrappers over the
// system's socket calls; the protocol on top of them is in vl_cci.h.
//
// Every descriptor here is non-blocking and closed on exec (an external viewer
// never inherits a client's connection). Readiness tests use poll, so any
// descriptor number can be served.
#pragma once

#include <cstddef>
#include <string>

// Where a connection is in its input: reading request lines, waiting for the
// count line that a GET with HEADER announced, skipping that many data bytes, or
// throwing away the rest of a line that was too long.
enum class vl_cci_phase { request, header_line, data, long_line };

// How a GET wants its document shown.
enum class vl_cci_output_mode { unset, current, new_window, none };

struct vl_cci_connection {
    int fd = -1;
    // Bytes read and not yet taken. Reads are bounded and every complete request
    // is taken at once, so this stays a few kilobytes long.
    std::string buffer;

    vl_cci_phase phase = vl_cci_phase::request;
    long data_left = 0;  // HEADER data bytes still to come
    // The GET that waits for its HEADER data.
    std::string pending_url;
    vl_cci_output_mode pending_mode = vl_cci_output_mode::unset;

    bool write_failed = false;  // a write broke off: nothing more is written
    int in_use = 0;             // code of the server is working with the record
    bool dropped = false;       // forgotten and closed; freed once no longer in use
    bool suspended = false;     // its input source is off while a browser action runs
};

// How long a write may wait, without progress, for a client that does not read
// before the connection is given up. Tests shorten it.
extern int vl_cci_write_timeout_ms;

// A listening TCP socket on 127.0.0.1 and `port`, with the longest listen
// queue the system allows (SOMAXCONN), non-blocking; -1 when socket, bind or
// listen fails.
int vl_cci_listen_socket(int port);
// Opens the server's one listener (closing any earlier one): 1, or 0 on failure.
int vl_cci_open_listener(int port);
void vl_cci_close_listener();
int vl_cci_listen_fd();  // -1 when closed

// Readiness tests with a zero time-out: 1 when there is something to read (or
// the peer went away), else 0. vl_cci_has_input gives 0 for no connection.
int vl_cci_listener_readable();
int vl_cci_connection_readable(const vl_cci_connection* connection);
int vl_cci_has_input(const vl_cci_connection* connection);

// Accepts a waiting client when the listener is readable: a new connection with
// an empty buffer, or null.
vl_cci_connection* vl_cci_check_new_connection();
vl_cci_connection* vl_cci_accept(int listener);
// A connection record for a descriptor that is already connected (made
// non-blocking here). The record owns the descriptor.
vl_cci_connection* vl_cci_connection_fd_wrap(int fd);
int vl_cci_connection_fd(const vl_cci_connection* connection);

// One read of at most n bytes, never waiting: read(2)'s result.
long vl_cci_read(vl_cci_connection* connection, char* buffer, std::size_t n);
// Writes all n bytes, waiting for a slow reader up to vl_cci_write_timeout_ms
// without progress. Returns the bytes written; fewer than n means the write
// broke off, and then the connection is shut down (its next read ends it) and
// every later write to it fails at once. Never raises SIGPIPE.
long vl_cci_write(vl_cci_connection* connection, const char* data, std::size_t n);
// Gives the connection up after a reply broke off part-way: nothing more is
// written to it, and its next readable event ends it.
void vl_cci_shut_down(vl_cci_connection* connection);
void vl_cci_close_connection_fd(vl_cci_connection* connection);
void vl_cci_close_fd(int fd);
