// The remote-control (CCI) server: other programs connect to the CCI port on
// this machine, get a greeting and send request lines. They can make the browser
// load a URL in the current or a new window, ask to be told of every URL the
// browser goes to (301 notifications), and ask for the documents of a MIME type
// instead of having them shown (302 transfers, through the "CCIout" stream of
// vl_cciout.h).
//
// The protocol core needs no toolkit. It reaches the browser's windows through
// VlCCIBrowser and the event loop through vl_cci_input_hooks, which the toolkit
// glue (vl_cci_toolkit.h) or a plain poll loop (vl_cci_poll.h) provide.
//
// Replies are one line "%d %s\r\n"; every request gets exactly one reply, and
// nothing a client sends can block the browser: input waits in the connection's
// buffer until it is complete.
#pragma once

#include "app/cci/vl_cci_socket.h"

#include <string>

// What the server asks of the browser. The application implements it over its
// document windows; tests install a double.
class VlCCIBrowser {
public:
    virtual ~VlCCIBrowser() = default;
    // Loads `url` (absolute) in the current window, with no link text: 1 when it
    // was loaded. The application tells the clients the URL itself
    // (vl_cci_broadcast_anchor), as it does for every load.
    virtual int vl_load_url(const char* url) = 0;
    // Opens `url` in a new window near the current one, with no link text and no
    // target anchor: true when a window was made.
    virtual bool vl_window_open_link(const char* url) = 0;
    // False until the browser can carry out requests (its first window exists):
    // until then every connection's requests wait (vl_cci_browser_ready).
    virtual bool ready() { return true; }
};

// The browser has become ready: the requests that waited for it are taken up.
void vl_cci_browser_ready();

// Installs the browser (null: every GET fails) and returns the one it replaces.
// The server never owns it.
VlCCIBrowser* vl_cci_set_browser(VlCCIBrowser* browser);

// How the server's descriptors reach the event loop. add_input starts calling,
// whenever `fd` is readable, vl_cci_input_callback(connection) for a
// connection or vl_cci_new_connection() for the listener (connection null),
// and returns an id other than 0 (0: it could not). remove_input stops it.
// add_timeout calls `callback` once, `ms` milliseconds from now (null: the
// loop has no timers, and a listener that cannot accept is not backed off).
struct vl_cci_input_hooks {
    unsigned long (*add_input)(int fd, vl_cci_connection* connection);
    void (*remove_input)(unsigned long id);
    void (*add_timeout)(unsigned long ms, void (*callback)()) = nullptr;
};
// Installs the hooks (null: none) and returns the ones they replace.
const vl_cci_input_hooks* vl_cci_set_input_hooks(const vl_cci_input_hooks* hooks);

// ---- Server state ----------------------------------------------------------

extern unsigned char vl_cci_on;  // accepting requests
extern int vl_cci_port;          // 0 when off

// Forgets every connection and registration, opens the listener on `port` and
// writes the port file: 1, or 0 when the port cannot be listened on.
int vl_cci_start(int port);
// vl_cci_start, then the listener becomes an input source, on := 1 and the port
// is kept: 1, or 0 (then nothing changed but the connections being dropped).
int vl_cci_switch_on(int port);
// The listener's input is removed, the listener closed, every connection dropped;
// port := 0, on := 0.
void vl_cci_switch_off();

// What switching the server from the CCI dialog leads to: a dialog to show
// (none when nothing changed), and the state the toggles must show afterwards.
struct vl_cci_status {
    enum Kind { nothing, information, error } kind = nothing;
    std::string title;
    std::string message;
    bool on = false;
};
// The CCI dialog's Ok: `accept` is the "Accept requests" toggle, `port_text` the
// port field (empty or unparsable is 0).
vl_cci_status vl_cci_change_state(bool accept, const char* port_text);

// "<home>/.varlincciport" ("" when no home directory is known): one line
// "%s:%d\n" of the machine name and the port, written mode 0600 and replaced
// atomically each time the listener opens.
std::string vl_cci_port_file_path();
bool vl_cci_write_port_file(int port);

// ---- Connections -------------------------------------------------------------

// The listener's readable event: accepts every client waiting in the listen
// queue (up to 64 at a time; the rest on the next round of the main loop),
// greets each with 200 "VERSION 01 X Varlin 2.5" and makes it an input source.
// When a client cannot be accepted for want of descriptors or memory, the
// listener is left alone for a while (100 ms, doubling up to 2 s) and tried
// again, with one message for the whole spell, so the program never spins on
// it; the client waits in the listen queue until it can be taken.
void vl_cci_new_connection();
// How long the listener is left alone after the last failed accept (0: not).
unsigned long vl_cci_accept_backoff_ms();
// Greets a connected client and makes it one of the server's connections (the
// accepting half of vl_cci_new_connection; also for a socket made elsewhere).
void vl_cci_add_connection(vl_cci_connection* connection);
// A connection's readable event: one read into its buffer, then every request
// that is complete in it is handled. A client that closed or failed is dropped
// (the record is freed; the pointer must not be used after this call).
void vl_cci_input_callback(vl_cci_connection* connection);
// Handles one complete request (or a piece of HEADER data) from the buffer:
// 1 when something was taken, 0 when the buffer holds nothing complete.
int vl_cci_handle_request(vl_cci_connection* connection);
// The next complete line of the buffer, CRLF included, taken from it; null
// when the buffer holds no CRLF within the first 2048 bytes.
const char* vl_cci_read_line(vl_cci_connection* connection);
// Takes up to n bytes from the buffer, then, when more are wanted, from one
// read that does not wait. The number of bytes delivered.
long vl_cci_read_buffered(vl_cci_connection* connection, char* buffer, long n);

// Leaves the connections list, the anchor clients and every output registration
// (with its conversion); its input source is removed. The descriptor stays open.
void vl_cci_forget_connection(vl_cci_connection* connection);
// vl_cci_forget_connection, then the descriptor is closed and the record freed
// (at once, or when the code working with it returns).
void vl_cci_drop_connection(vl_cci_connection* connection);
void vl_cci_drop_all_connections();

// Numbers of connections, output registrations and anchor clients.
int vl_cci_connection_count();
int vl_cci_output_count();
int vl_cci_anchor_client_count();

// ---- Requests ------------------------------------------------------------------

// The line limit, CRLF included.
constexpr std::size_t kCCIMaxLine = 2048;

// Skips white space to the next word of `text`: `word` is its start, `end` the
// first white space after it (or the terminator). word == end: no word. Both
// null for a null text.
void vl_next_word(const char* text, const char** word, const char** end);

// A request line taken apart. `reply` requests are answered with code and text
// alone.
struct vl_cci_request {
    enum Kind {
        reply,
        disconnect,
        get,
        display,
        quit,
        send_anchor,
        send_anchor_stop,
        send_output,
        send_output_stop
    } kind = reply;
    int code = 0;
    std::string text;
    std::string url;  // get
    vl_cci_output_mode mode = vl_cci_output_mode::unset;
    bool header = false;  // get: a count line and data follow
    std::string type;     // send_output, send_output_stop
};
vl_cci_request vl_cci_parse_request(const char* line);

// The decimal number after the first ':' of a HEADER count line; 0 for none, a
// negative one, or one above 10000000.
long vl_cci_counted_length(const char* line);

// Writes "%d %s\r\n" (the text cut at 1023 characters; a CR or LF in it is sent
// as %0D / %0A so it cannot end the line): 0, or nonzero when it broke off.
int vl_cci_send_reply(vl_cci_connection* connection, int code, const char* text);

// A GET request: carried out and answered at once, or, with HEADER, left
// waiting for its count line and data (answered once they have come).
void vl_cci_handle_get(vl_cci_connection* connection, const vl_cci_request& request);
// The count line of a GET with HEADER: that many data bytes are skipped next
// (none: the GET is carried out at once).
void vl_cci_read_counted_data(vl_cci_connection* connection, const char* count_line);
// A SEND request: the anchor or output registration changes, then the reply.
void vl_cci_handle_send(vl_cci_connection* connection, const vl_cci_request& request);

// Carries out a GET whose data (if any) has been read: the reply's code and text.
// A URL without ':' is made a file URL first.
vl_cci_request vl_cci_get_url(const std::string& url, vl_cci_output_mode mode);

// ---- Anchor clients and output registrations --------------------------------

// Removes the connection from the anchor clients and, when on, appends it.
void vl_cci_anchor_client_set(vl_cci_connection* connection, int on);
void vl_cci_set_send_anchor(vl_cci_connection* connection, int on);
// On: one more registration for `type` (no duplicate check) and its conversion
// `type` -> "www/present" through CCIPresent at the head of the conversion list.
// Off: every registration of this connection for exactly `type`, each with one
// conversion record.
void vl_cci_register_output(vl_cci_connection* connection, int on, const char* type);
void vl_cci_set_send_output(vl_cci_connection* connection, int on, const char* type);
// Adds the conversions of every registration again (after the type tables were
// rebuilt, which forgets them).
void vl_cci_restore_conversions();

// 301 "ANCHOR <url>" to one client, and to every anchor client in order. Write
// failures are ignored here (the client is dropped at its next read).
void vl_cci_send_anchor(vl_cci_connection* connection, const char* url);
void vl_cci_broadcast_anchor(const char* url);

// Sends `file` as a 302 transfer of `type` to every registration of exactly that
// type.
void vl_cci_send_output_to_clients(const char* type, const char* file);
// "302 Send Data Output\r\n", "Content-Type: %s \r\n", "Content-Length: %d \r\n",
// then the file's bytes: 0, or 1 when the file could not be read or a write
// broke off.
int vl_cci_send_output_file(vl_cci_connection* connection, const char* type, const char* file);
