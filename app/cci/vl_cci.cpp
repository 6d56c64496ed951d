#include "app/cci/vl_cci.h"
#include "app/vl_memory.h"

#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "access/HTUtils.h"
#include "platform/Platform.h"
#include "app/cci/vl_cciout.h"
#include "app/vl_process.h"
#include "app/vl_url.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

unsigned char vl_cci_on = 0;
int vl_cci_port = 0;

namespace {

constexpr std::size_t kReadChunk = 8192;
// Counted after escaping, without the reply code and the line end.
constexpr std::size_t kMaxReplyText = 1023;
constexpr long kMaxCountedData = 10000000;

// One entry of the connections list: the input source that serves it.
struct vl_cci_input {
    // 0 while no input source is registered, as when the connection is suspended.
    unsigned long id;
    vl_cci_connection* connection;
};

// One SEND OUTPUT registration.
struct vl_cci_output {
    vl_cci_connection* connection;
    char* type;  // owned
};

// Growing or erasing moves the entries, so a pointer from entryOf() must not be kept across
// either.
std::vector<vl_cci_input> connections;
std::vector<vl_cci_output> outputs;
std::vector<vl_cci_connection*> anchorClients;

// Neither this nor the hooks are owned here. Without a browser a GET is answered with 501.
VlCCIBrowser* browser = nullptr;
const vl_cci_input_hooks* hooks = nullptr;
unsigned long listenerInput = 0;
// How long the listener is left alone after a failed accept (0: it is not).
unsigned long acceptBackoffMs = 0;

// Browser actions running. A load runs to its end inside the request, and a
// modal dialog during it may dispatch input; the requests of every connection
// wait meanwhile (their input sources are switched off, so they do not spin).
int busyDepth = 0;

// Returns 0 when there is no hook, and removeInput() passes over that value, so the server code
// also runs without an event loop.
unsigned long addInput(int fd, vl_cci_connection* connection) {
    return hooks && hooks->add_input ? hooks->add_input(fd, connection) : 0;
}

void removeInput(unsigned long id) {
    if (hooks && hooks->remove_input && id) hooks->remove_input(id);
}

vl_cci_input* entryOf(const vl_cci_connection* connection) {
    for (auto& entry : connections)
        if (entry.connection == connection) return &entry;
    return nullptr;
}

// Takes away the input source but keeps the list entry, which is how resumeSuspended() finds the
// connection again. Unread bytes stay in the socket meanwhile.
void suspend(vl_cci_connection* connection) {
    if (connection->suspended) return;
    if (vl_cci_input* entry = entryOf(connection)) {
        removeInput(entry->id);
        entry->id = 0;
    }
    connection->suspended = true;
}

void resumeSuspended() {
    for (auto& entry : connections) {
        if (!entry.connection->suspended) continue;
        entry.connection->suspended = false;
        entry.id = addInput(entry.connection->fd, entry.connection);
    }
}

// Keeps a record alive while server code works with it: a drop meanwhile only
// marks it, and the last holder frees it.
class Hold {
public:
    explicit Hold(vl_cci_connection* connection) : connection_(connection) { ++connection_->in_use; }
    ~Hold() {
        // Holds nest: vl_cci_input_callback takes one and vl_cci_handle_request another, so a
        // record dropped inside a request is freed when the outer one ends.
        if (--connection_->in_use == 0 && connection_->dropped) delete connection_;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    vl_cci_connection* connection_;
};

// Marks the time a browser call is running. Actions may nest, and only the end of the outermost
// one gives the suspended connections their sources back: going from 2 to 1 resumes nothing.
class BrowserAction {
public:
    BrowserAction() { ++busyDepth; }
    ~BrowserAction() {
        if (--busyDepth == 0) resumeSuspended();
    }
    BrowserAction(const BrowserAction&) = delete;
    BrowserAction& operator=(const BrowserAction&) = delete;
};

// The kind `reply` asks for no action: handleLine() just sends the code and text. Parse errors
// come back this way.
vl_cci_request replyOf(int code, const char* text) {
    vl_cci_request request;
    request.kind = vl_cci_request::reply;
    request.code = code;
    request.text = text;
    return request;
}

// A request to be carried out, together with the reply that follows once that is done.
vl_cci_request answered(vl_cci_request::Kind kind, int code, const char* text) {
    vl_cci_request request = replyOf(code, text);
    request.kind = kind;
    return request;
}

// Compares without regard to case and only over the length of `name`, so "Currently" passes for
// CURRENT. The names hold no white space, so a shorter word fails the comparison at its own end.
bool keyword(const char* word, const char* end, const char* name) {
    return word && word != end && strncasecmp(word, name, std::strlen(name)) == 0;
}

// At the end of a line vl_next_word sets both pointers to the same place, which means no word.
bool hasWord(const char* word, const char* end) { return word && word != end; }

// Reads the words after the first space in a fixed order: URL, the bracketed address, an optional
// OUTPUT with its mode, and an optional HEADER. The line's CRLF counts as white space, so it never
// becomes part of a word.
vl_cci_request parseGet(const char* line) {
    const char* space = std::strchr(line, ' ');
    if (!space) return replyOf(402, "Error in protocol");
    const char* word;
    const char* end;
    vl_next_word(space, &word, &end);
    if (!keyword(word, end, "URL")) return replyOf(402, "No URL?");
    vl_next_word(end, &word, &end);
    // The URL comes in angle brackets, which are dropped whatever they are. A
    // word too short to hold anything between them names no URL.
    if (!hasWord(word, end) || end - word <= 2) return replyOf(402, "Hey bud, where's the URL?");

    vl_cci_request request;
    request.kind = vl_cci_request::get;
    request.url.assign(word + 1, static_cast<std::size_t>(end - word - 2));
    vl_next_word(end, &word, &end);
    if (keyword(word, end, "OUTPUT")) {
        vl_next_word(end, &word, &end);
        // OUTPUT as the last word leaves the mode at its default, while a word that names no known
        // mode means the current window.
        if (hasWord(word, end)) {
            if (keyword(word, end, "CURRENT"))
                request.mode = vl_cci_output_mode::current;
            else if (keyword(word, end, "NEW"))
                request.mode = vl_cci_output_mode::new_window;
            else if (keyword(word, end, "NONE"))
                request.mode = vl_cci_output_mode::none;
            else
                request.mode = vl_cci_output_mode::current;
            vl_next_word(end, &word, &end);
        }
    }
    // `word` is now the one after the address, or the one after the output mode if there was an
    // OUTPUT. HEADER is therefore recognised only at this place, and nothing behind it is read.
    request.header = keyword(word, end, "HEADER");
    return request;
}

// Handles ANCHOR, ANCHOR STOP, OUTPUT type and OUTPUT STOP type. Nothing is registered here;
// vl_cci_handle_send does that from the returned kind and type.
vl_cci_request parseSend(const char* line) {
    const char* space = std::strchr(line, ' ');
    if (!space) return replyOf(402, "Error in protocol");
    const char* word;
    const char* end;
    vl_next_word(space, &word, &end);
    if (keyword(word, end, "ANCHOR")) {
        vl_next_word(end, &word, &end);
        if (!hasWord(word, end)) return answered(vl_cci_request::send_anchor, 216, "Send Anchor enabled");
        if (keyword(word, end, "STOP"))
            return answered(vl_cci_request::send_anchor_stop, 217, "Send Anchor disabled");
        return replyOf(402, "what's this stuff after ANCHOR?");
    }
    if (keyword(word, end, "OUTPUT")) {
        vl_next_word(end, &word, &end);
        // Without a type there is nothing to register or to compare with.
        if (!hasWord(word, end)) return replyOf(402, "SEND what???");
        vl_cci_request::Kind kind = vl_cci_request::send_output;
        int code = 214;
        const char* text = "Send OUTPUT enabled";
        if (keyword(word, end, "STOP")) {
            vl_next_word(end, &word, &end);
            if (!hasWord(word, end)) return replyOf(402, "SEND what???");
            kind = vl_cci_request::send_output_stop;
            code = 215;
            text = "Send OUTPUT disabled";
        }
        vl_cci_request request = answered(kind, code, text);
        // Kept in the client's spelling. Later comparisons use strcmp, so a STOP must repeat the
        // type in the same case.
        request.type.assign(word, static_cast<std::size_t>(end - word));
        return request;
    }
    return replyOf(402, "SEND what???");
}

// The reply line: "%d %s\r\n". A CR or LF inside the text would end the line
// early and let the rest pass for a reply of its own, so they go as escapes.
std::string replyLine(int code, const char* text, bool cut) {
    std::string escaped;
    for (const char* at = text ? text : ""; *at; ++at) {
        if (*at == '\r')
            escaped += "%0D";
        else if (*at == '\n')
            escaped += "%0A";
        else
            escaped += *at;
    }
    // The cut falls after escaping: 1000 line feeds become 3000 characters, of which 1023 are
    // sent.
    if (cut && escaped.size() > kMaxReplyText) escaped.resize(kMaxReplyText);
    return std::to_string(code) + " " + escaped + "\r\n";
}

// Returns 0 when the whole line was written and 1 otherwise; a partial write counts as a failure.
int sendLine(vl_cci_connection* connection, const std::string& line) {
    const long written = vl_cci_write(connection, line.data(), line.size());
    return written == static_cast<long>(line.size()) ? 0 : 1;
}

// Leaves the entry in the list without a type, so the caller must erase it or clear the list
// before anything compares types again.
void removeOutputRecord(vl_cci_output& output) {
    HTRemoveConversion(output.type, "www/present", CCIPresent);
    std::free(output.type);
    output.type = nullptr;
}

// A null type matches every registration of the connection, as needed when it goes away.
void removeOutputsOf(vl_cci_connection* connection, const char* type) {
    for (auto it = outputs.begin(); it != outputs.end();) {
        if (it->connection == connection && (!type || std::strcmp(it->type, type) == 0)) {
            removeOutputRecord(*it);
            it = outputs.erase(it);
        } else {
            ++it;
        }
    }
}

void replyTo(vl_cci_connection* connection, const vl_cci_request& reply) {
    vl_cci_send_reply(connection, reply.code, reply.text.c_str());
}

// Runs the GET whose HEADER data has been read (or that had none) and answers it.
void finishGet(vl_cci_connection* connection, const std::string& url, vl_cci_output_mode mode) {
    // The state is reset before the load, because the connection may be dropped while the load
    // runs. The caller must hold the record, since `dropped` is read afterwards.
    connection->phase = vl_cci_phase::request;
    connection->data_left = 0;
    const vl_cci_request reply = vl_cci_get_url(url, mode);
    if (!connection->dropped) replyTo(connection, reply);
}

void finishPendingGet(vl_cci_connection* connection) {
    // Moved to a local first, so that the connection has no pending GET left when the load begins.
    const std::string url = std::move(connection->pending_url);
    connection->pending_url.clear();
    finishGet(connection, url, connection->pending_mode);
}

void handleLine(vl_cci_connection* connection, const char* line) {
    const vl_cci_request request = vl_cci_parse_request(line);
    switch (request.kind) {
        case vl_cci_request::get:
            vl_cci_handle_get(connection, request);
            return;
        case vl_cci_request::send_anchor:
        case vl_cci_request::send_anchor_stop:
        case vl_cci_request::send_output:
        case vl_cci_request::send_output_stop:
            vl_cci_handle_send(connection, request);
            return;
        default:
            // Kinds without a handler of their own, parse errors among them, are simply answered.
            replyTo(connection, request);
            return;
    }
}

// The rest of a line that was too long, up to its CRLF, is thrown away; a CR
// at the end of the buffer is kept in case its LF comes with the next read.
int skipLongLine(vl_cci_connection* connection) {
    std::string& buffer = connection->buffer;
    // Returns 1 once the line's end was found, so that the caller goes on with what follows it,
    // and 0 when more bytes must arrive first.
    const std::size_t at = buffer.find("\r\n");
    if (at != std::string::npos) {
        buffer.erase(0, at + 2);
        connection->phase = vl_cci_phase::request;
        return 1;
    }
    if (!buffer.empty() && buffer.back() == '\r')
        buffer.erase(0, buffer.size() - 1);
    else
        buffer.clear();
    return 0;
}

// HEADER data is read to its announced length (and not kept) before the next
// request is looked at.
int skipData(vl_cci_connection* connection) {
    // The buffer may hold more than the data. With 10 bytes left and 25 buffered, 10 are erased
    // and the other 15 stay as the start of the next request.
    const std::size_t take =
        std::min(connection->buffer.size(), static_cast<std::size_t>(connection->data_left));
    connection->buffer.erase(0, take);
    connection->data_left -= static_cast<long>(take);
    if (connection->data_left == 0) {
        finishPendingGet(connection);
        return 1;
    }
    // Progress without completion returns 1; the next call then finds an empty buffer and returns
    // 0, which ends the caller's loop.
    return take > 0 ? 1 : 0;
}

std::string decimal(long long value) { return std::to_string(value); }

}  // namespace

// Hands back the previous browser so that the caller can restore it.
VlCCIBrowser* vl_cci_set_browser(VlCCIBrowser* next) {
    VlCCIBrowser* previous = browser;
    browser = next;
    return previous;
}

// To be set before the server is switched on: sources asked for without hooks get the id 0 and are
// not watched.
const vl_cci_input_hooks* vl_cci_set_input_hooks(const vl_cci_input_hooks* next) {
    const vl_cci_input_hooks* previous = hooks;
    hooks = next;
    return previous;
}

// ---- Server state ----------------------------------------------------------

int vl_cci_start(int port) {
    // A write to a client that has gone then fails with an error instead of raising a signal that
    // would end the process.
    platform::ignoreBrokenPipes();
    // The old clients and the listener's source go first, so a failed start leaves no connections
    // behind either.
    vl_cci_drop_all_connections();
    removeInput(listenerInput);
    listenerInput = 0;
    if (!vl_cci_open_listener(port)) return 0;
    // Written only once the listener is open. A failure to write the file does not make the start
    // fail.
    vl_cci_write_port_file(port);
    return 1;
}

int vl_cci_switch_on(int port) {
    if (!vl_cci_start(port)) {
        vl_cci_on = 0;
        vl_cci_port = 0;
        return 0;
    }
    // The null connection marks this source as the listener's.
    listenerInput = addInput(vl_cci_listen_fd(), nullptr);
    acceptBackoffMs = 0;
    vl_cci_on = 1;
    vl_cci_port = port;
    return 1;
}

void vl_cci_switch_off() {
    // The source is removed before the descriptor is closed, so the event loop is not left
    // watching a closed one.
    removeInput(listenerInput);
    listenerInput = 0;
    vl_cci_close_listener();
    vl_cci_drop_all_connections();
    vl_cci_port = 0;
    vl_cci_on = 0;
}

vl_cci_status vl_cci_change_state(bool accept, const char* port_text) {
    vl_cci_status status;
    status.on = vl_cci_on != 0;
    // Asking for the state the server is already in changes nothing and sets no message.
    if (accept == status.on) return status;
    if (!accept) {
        vl_cci_switch_off();
        status = {vl_cci_status::information, "CCI port status", "CCI Is no longer listening", false};
        return status;
    }
    // Leading digits are enough: "8080x" gives 8080. Null or text without a number gives 0, which
    // the range check refuses.
    const long port = port_text ? std::strtol(port_text, nullptr, 10) : 0;
    if (port < 1024 || port > 65535) {
        status = {vl_cci_status::error, "CCI port address error",
                  "CCI port address must be between 1024 and 65535", false};
        return status;
    }
    if (!vl_cci_switch_on(static_cast<int>(port))) {
        status = {vl_cci_status::error, "CCI port address error",
                  "CCI Can't accept requests on this port. May be in use already", false};
        return status;
    }
    status = {vl_cci_status::information, "CCI port status", "CCI Now listening on port " + decimal(port),
              true};
    return status;
}

std::string vl_cci_port_file_path() { return vl_home_file_path(".varlincciport"); }

bool vl_cci_write_port_file(int port) {
    const std::string path = vl_cci_port_file_path();
    if (path.empty()) return false;
    const std::string machine = vl_machine_name ? vl_machine_name : platform::hostName();
    // The file holds a single line of host and port, such as "myhost:4000".
    return platform::replaceFileAtomically(path, machine + ":" + decimal(port) + "\n");
}

// ---- Connections -------------------------------------------------------------

namespace {

constexpr unsigned long kFirstBackoffMs = 100;
constexpr unsigned long kLongestBackoffMs = 2000;
// The most clients one readable event of the listener takes; the rest wait for
// the next round of the main loop, so that other work is not held up.
constexpr int kMostAcceptedAtOnce = 64;

// Shortages of descriptors or memory, which may pass with time. Only these start the back-off;
// after other errors the listener stays watched.
bool lackOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The timer after a failed accept: the listener is watched again.
void listenAgain() {
    // Things may have changed while the timer ran: the server may be off, or it was switched off
    // and on again and already has a source, which must not be added twice.
    if (!vl_cci_on || listenerInput || vl_cci_listen_fd() < 0) return;
    listenerInput = addInput(vl_cci_listen_fd(), nullptr);
}

// The client waiting in the listen queue cannot be taken now. The listener stays
// readable, so it is no longer watched until a timer gives it back.
void backOff(int error) {
    // The wait stays nonzero until an accept succeeds, so the message appears once for a run of
    // failures.
    if (acceptBackoffMs == 0)
        std::fprintf(stderr, "Varlin: CCI cannot accept a connection (%s); it tries again shortly.\n",
                     std::strerror(error));
    // The waits double up to the bound: 100, 200, 400, 800, 1600, then 2000 ms each time.
    acceptBackoffMs = acceptBackoffMs ? std::min(acceptBackoffMs * 2, kLongestBackoffMs) : kFirstBackoffMs;
    // Without a timer nothing would bring the listener back, so it keeps its source.
    if (!hooks || !hooks->add_timeout) return;
    removeInput(listenerInput);
    listenerInput = 0;
    hooks->add_timeout(acceptBackoffMs, listenAgain);
}

}  // namespace

unsigned long vl_cci_accept_backoff_ms() { return acceptBackoffMs; }

void vl_cci_new_connection() {
    std::fputs("VlCCINewConnection(): I've been called\n", stdout);
    // Every client waiting in the listen queue is taken now: the queue is short,
    // and a client that finds it full waits seconds for the system to try again.
    for (int taken = 0; taken < kMostAcceptedAtOnce; ++taken) {
        errno = 0;
        vl_cci_connection* connection = vl_cci_check_new_connection();
        if (!connection) {
            if (lackOfResources(errno)) backOff(errno);
            return;
        }
        if (acceptBackoffMs) {
            acceptBackoffMs = 0;
            std::fputs("Varlin: CCI accepts connections again.\n", stderr);
        }
        std::fputs("Varlin: got a CCI connection\n", stdout);
        vl_cci_add_connection(connection);
    }
}

void vl_cci_browser_ready() {
    // Resumes connections that were suspended because the browser was not ready. If an action is
    // still running, its end does this instead.
    if (busyDepth == 0) resumeSuspended();
}

void vl_cci_add_connection(vl_cci_connection* connection) {
    if (!connection) return;
    vl_cci_send_reply(connection, 200, "VERSION 01 X Varlin 2.5");
    // Listed with the id 0 first, so the entry already exists when the hook is called; the id is
    // filled in on the next line.
    vl_guard_allocation("vl_cci_add_connection", [connection] { connections.push_back({0, connection}); });
    connections.back().id = addInput(connection->fd, connection);
}

void vl_cci_input_callback(vl_cci_connection* connection) {
    if (!connection || connection->dropped) return;
    // Nothing is read here, so the bytes wait in the socket and make the source fire again after
    // it is restored.
    if (busyDepth > 0 || (browser && !browser->ready())) {
        suspend(connection);
        return;
    }
    // A request may drop this connection, yet the loop and the test below still read its fields.
    Hold hold(connection);
    char chunk[kReadChunk];
    const long got = vl_cci_read(connection, chunk, sizeof chunk);
    // A read of 0 bytes means the client closed its end. EAGAIN and EWOULDBLOCK only mean there is
    // nothing to read now, so the connection stays.
    const bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    if (got > 0)
        vl_guard_allocation("vl_cci_input_callback",
                            [&] { connection->buffer.append(chunk, static_cast<std::size_t>(got)); });
    // One read can bring several requests, so they are served until one needs more bytes. This
    // also happens when the client has already closed, because `gone` is looked at only
    // afterwards.
    while (!connection->dropped && !connection->write_failed && vl_cci_handle_request(connection)) {
    }
    if (!connection->dropped && (gone || connection->write_failed)) vl_cci_drop_connection(connection);
}

// Takes one step: a request, a count line, some data or the rest of a long line. Returns 1 when it
// should be called again and 0 when it needs more bytes or the connection is gone.
int vl_cci_handle_request(vl_cci_connection* connection) {
    if (!connection || connection->dropped) return 0;
    Hold hold(connection);
    switch (connection->phase) {
        case vl_cci_phase::long_line:
            return skipLongLine(connection);
        case vl_cci_phase::data:
            return skipData(connection);
        default:
            break;
    }
    const char* line = vl_cci_read_line(connection);
    if (!line) {
        // A complete line over the limit also comes back as null, but the buffer is then at least
        // that long, so it does not stop here. A shorter buffer just waits for its CRLF.
        if (connection->buffer.size() < kCCIMaxLine) return 0;
        // A line with no end in sight: it is answered once and its rest thrown
        // away as it comes; a GET waiting for its count line ends with it.
        connection->phase = vl_cci_phase::long_line;
        connection->pending_url.clear();
        vl_cci_send_reply(connection, 402, "Error in protocol");
        return 1;
    }
    if (connection->phase == vl_cci_phase::header_line) {
        vl_cci_read_counted_data(connection, line);
    } else {
        handleLine(connection, line);
    }
    return connection->dropped ? 0 : 1;
}

const char* vl_cci_read_line(vl_cci_connection* connection) {
    // Shared by all connections: the returned pointer holds only until the next call. Both users
    // take what they need from the line before a load can start.
    static std::string line;
    if (!connection) return nullptr;
    std::string& buffer = connection->buffer;
    const std::size_t at = buffer.find("\r\n");
    // The limit includes the CRLF.
    if (at == std::string::npos || at + 2 > kCCIMaxLine) return nullptr;
    vl_guard_allocation("vl_cci_read_line", [&] { line.assign(buffer, 0, at + 2); });
    buffer.erase(0, at + 2);
    return line.c_str();
}

long vl_cci_read_buffered(vl_cci_connection* connection, char* out, long n) {
    if (!connection || !out || n <= 0) return 0;
    std::string& buffer = connection->buffer;
    // Buffered bytes go out first, then a single read asks for the rest. With 100 buffered and n
    // of 300 it copies 100 and asks for 200; if that read fails, 100 is returned. Callers must
    // expect less than n.
    const std::size_t fromBuffer = std::min(buffer.size(), static_cast<std::size_t>(n));
    std::memcpy(out, buffer.data(), fromBuffer);
    buffer.erase(0, fromBuffer);
    long delivered = static_cast<long>(fromBuffer);
    if (delivered < n) {
        const long got = vl_cci_read(connection, out + delivered, static_cast<std::size_t>(n - delivered));
        if (got > 0) delivered += got;
    }
    return delivered;
}

void vl_cci_forget_connection(vl_cci_connection* connection) {
    if (!connection) return;
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->connection != connection) continue;
        // A suspended connection has no source to remove.
        if (!connection->suspended) removeInput(it->id);
        connections.erase(it);
        break;
    }
    connection->suspended = false;
    std::erase(anchorClients, connection);
    // The type strings and conversions of this connection go too, so no registration is left
    // pointing at it.
    removeOutputsOf(connection, nullptr);
}

void vl_cci_drop_connection(vl_cci_connection* connection) {
    if (!connection || connection->dropped) return;
    // The order matters: the source is removed while the descriptor is still open, and the record
    // is marked and freed last. If a Hold is active, the record is only marked and the Hold frees
    // it.
    vl_cci_forget_connection(connection);
    vl_cci_close_connection_fd(connection);
    connection->dropped = true;
    if (connection->in_use == 0) delete connection;
}

void vl_cci_drop_all_connections() {
    std::vector<vl_cci_connection*> all;
    // Copied first, because dropping a connection erases its entry from the list being walked.
    for (const auto& entry : connections) all.push_back(entry.connection);
    for (vl_cci_connection* connection : all) vl_cci_drop_connection(connection);
    // Registrations can also belong to records that were never put in the connections list, so
    // what remains is cleared here.
    for (auto& output : outputs) removeOutputRecord(output);
    outputs.clear();
    anchorClients.clear();
}

int vl_cci_connection_count() { return static_cast<int>(connections.size()); }
int vl_cci_output_count() { return static_cast<int>(outputs.size()); }
int vl_cci_anchor_client_count() { return static_cast<int>(anchorClients.size()); }

// ---- Requests ------------------------------------------------------------------

void vl_next_word(const char* text, const char** word, const char** end) {
    // Skips white space and marks the next word. For " URL <x>" `word` points at the U and `end`
    // at the space after the L; passing `end` back in gives the following word. Null text gives
    // two null pointers.
    if (!text) {
        *word = *end = nullptr;
        return;
    }
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    *word = text;
    while (*text && !std::isspace(static_cast<unsigned char>(*text))) ++text;
    *end = text;
}

vl_cci_request vl_cci_parse_request(const char* line) {
    return vl_guard_allocation("vl_cci_parse_request", [line] {
        // Commands are matched by their first letters in either case. An unknown command gets 401,
        // while a known one with a malformed rest gets 402 from its own parser.
        if (!line) return replyOf(401, "Command not recognized");
        if (strncasecmp(line, "DISCONNECT", 10) == 0)
            return answered(vl_cci_request::disconnect, 212, "DISCONNECT request received");
        if (strncasecmp(line, "GET", 3) == 0) return parseGet(line);
        if (strncasecmp(line, "DISPLAY", 7) == 0)
            return answered(vl_cci_request::display, 211, "DISPLAY request received");
        if (strncasecmp(line, "QUIT", 4) == 0)
            return answered(vl_cci_request::quit, 213, "QUIT request received");
        if (strncasecmp(line, "SEND", 4) == 0) return parseSend(line);
        return replyOf(401, "Command not recognized");
    });
}

long vl_cci_counted_length(const char* line) {
    // Takes the number after the first colon: "Content-Length: 120" gives 120. A missing colon, a
    // negative count or one over 10000000 gives 0, which is treated as no data.
    const char* colon = line ? std::strchr(line, ':') : nullptr;
    if (!colon) return 0;
    const long count = std::strtol(colon + 1, nullptr, 10);
    return count < 0 || count > kMaxCountedData ? 0 : count;
}

int vl_cci_send_reply(vl_cci_connection* connection, int code, const char* text) {
    return vl_guard_allocation("vl_cci_send_reply",
                               [&] { return sendLine(connection, replyLine(code, text, true)); });
}

vl_cci_request vl_cci_get_url(const std::string& url, vl_cci_output_mode mode) {
    if (mode == vl_cci_output_mode::none) return replyOf(501, "Sorry, OUTPUT to no where not supported yet");
    if (mode == vl_cci_output_mode::unset) return replyOf(501, "Send output where???");

    std::string target = url;
    // Without a colon there is no scheme, so the text is taken as a local path. If the conversion
    // returns null, the text is used as it stands.
    if (target.find(':') == std::string::npos) {
        char* file = vl_path_to_file_url(target.c_str());
        if (file) target = file;
        std::free(file);
    }
    bool loaded = false;
    if (browser) {
        // Lives just for the browser call: its end resumes the connections that became readable
        // meanwhile, before the reply is built.
        BrowserAction action;
        if (mode == vl_cci_output_mode::current)
            loaded = browser->vl_load_url(target.c_str()) == 1;
        else
            loaded = browser->vl_window_open_link(target.c_str());
    }
    if (loaded) return replyOf(210, "Got the URL");
    return vl_guard_allocation("vl_cci_get_url",
                               [&] { return replyOf(501, ("Couldn't get URL " + target).c_str()); });
}

void vl_cci_handle_get(vl_cci_connection* connection, const vl_cci_request& request) {
    if (!connection) return;
    if (request.kind != vl_cci_request::get) {
        replyTo(connection, request);
        return;
    }
    if (!request.header) {
        finishGet(connection, request.url, request.mode);
        return;
    }
    // The GET is put off and gets no reply yet. The connection goes through header_line, where the
    // count is read, and data, where the bytes are skipped; only then is the page loaded and the
    // client answered.
    connection->pending_url = request.url;
    connection->pending_mode = request.mode;
    connection->phase = vl_cci_phase::header_line;
}

void vl_cci_read_counted_data(vl_cci_connection* connection, const char* count_line) {
    if (!connection) return;
    connection->data_left = vl_cci_counted_length(count_line);
    connection->phase = vl_cci_phase::data;
    // With no data to wait for, the GET runs at once.
    if (connection->data_left == 0) finishPendingGet(connection);
}

void vl_cci_handle_send(vl_cci_connection* connection, const vl_cci_request& request) {
    if (!connection) return;
    switch (request.kind) {
        case vl_cci_request::send_anchor:
            vl_cci_anchor_client_set(connection, 1);
            break;
        case vl_cci_request::send_anchor_stop:
            vl_cci_anchor_client_set(connection, 0);
            break;
        case vl_cci_request::send_output:
            vl_cci_register_output(connection, 1, request.type.c_str());
            break;
        case vl_cci_request::send_output_stop:
            vl_cci_register_output(connection, 0, request.type.c_str());
            break;
        default:
            break;
    }
    // Sent after the change, so a client that reads 214 is already registered.
    replyTo(connection, request);
}

// ---- Anchor clients and output registrations --------------------------------

void vl_cci_anchor_client_set(vl_cci_connection* connection, int on) {
    if (!connection) return;
    // Removed first in either case, so switching on twice still leaves one entry.
    std::erase(anchorClients, connection);
    if (on)
        vl_guard_allocation("vl_cci_anchor_client_set",
                            [connection] { anchorClients.push_back(connection); });
}

void vl_cci_set_send_anchor(vl_cci_connection* connection, int on) {
    vl_cci_anchor_client_set(connection, on);
}

void vl_cci_register_output(vl_cci_connection* connection, int on, const char* type) {
    // An empty type is ignored, since it could match no document.
    if (!connection || !type || !*type) return;
    if (!on) {
        removeOutputsOf(connection, type);
        return;
    }
    // A conversion registered before the tables were first filled would leave
    // them holding that one record, and the built-in conversions would never be
    // added: fill them first.
    if (!HTConversions) HTFormatInit();
    vl_guard_allocation("vl_cci_register_output", [&] {
        // The list keeps its own copy of the type, because the caller's string may go away with
        // the request.
        outputs.push_back({connection, vl_copy(type, "vl_cci_register_output")});
    });
    // Sends documents of this type to CCIPresent when they are to be presented.
    HTSetConversion(type, "www/present", CCIPresent, 1.0f, 0.0f, 0.0f);
}

void vl_cci_set_send_output(vl_cci_connection* connection, int on, const char* type) {
    vl_cci_register_output(connection, on, type);
}

void vl_cci_restore_conversions() {
    // Puts the registered types back into the conversion tables, with the outputs list as the
    // record of what belongs there. With nothing registered the tables are not touched.
    if (outputs.empty()) return;
    if (!HTConversions) HTFormatInit();
    for (const auto& output : outputs)
        HTSetConversion(output.type, "www/present", CCIPresent, 1.0f, 0.0f, 0.0f);
}

void vl_cci_send_anchor(vl_cci_connection* connection, const char* url) {
    if (!connection || !url) return;
    // The URL goes whole: a client that is told a cut URL cannot use it.
    vl_guard_allocation("vl_cci_send_anchor", [&] {
        // The client gets "301 ANCHOR <url>" on one line; any CR or LF in the URL is still
        // escaped.
        sendLine(connection, replyLine(301, ("ANCHOR <" + std::string(url) + ">").c_str(), false));
    });
}

void vl_cci_broadcast_anchor(const char* url) {
    if (!url) return;
    // The loop runs over a copy, so it does not depend on anchorClients staying unchanged while
    // lines are sent.
    const std::vector<vl_cci_connection*> clients = anchorClients;
    for (vl_cci_connection* client : clients) vl_cci_send_anchor(client, url);
}

void vl_cci_send_output_to_clients(const char* type, const char* file) {
    if (!type || !file) return;
    std::vector<vl_cci_connection*> receivers;
    vl_guard_allocation("vl_cci_send_output_to_clients", [&] {
        // The type must match exactly, case included. The receivers are gathered before the
        // sending begins, so the loop below does not walk the outputs list.
        for (const auto& output : outputs)
            if (std::strcmp(output.type, type) == 0) receivers.push_back(output.connection);
    });
    for (vl_cci_connection* receiver : receivers) {
        std::printf("Sending output through cci of type %s\n", type);
        vl_cci_send_output_file(receiver, type, file);
    }
}

int vl_cci_send_output_file(vl_cci_connection* connection, const char* type, const char* file) {
    // After a failed write the client can no longer tell where a message starts, so nothing more
    // is sent. The result is 0 when the whole file went out and 1 otherwise.
    if (!connection || !type || !file || connection->write_failed) return 1;
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat info {};
    if (fstat(fd, &info) < 0) {
        close(fd);
        return 1;
    }
    // The length is fixed here and announced to the client; bytes added to the file later are not
    // sent.
    const long long size = info.st_size;
    const std::string head = vl_guard_allocation("vl_cci_send_output_file", [&] {
        // There is no blank line after the headers: the document's first byte comes right after
        // the CRLF of the length line.
        return "302 Send Data Output\r\nContent-Type: " + std::string(type) +
               " \r\nContent-Length: " + decimal(size) + " \r\n";
    });
    if (sendLine(connection, head) != 0) {
        close(fd);
        return 1;
    }
    char block[kReadChunk];
    long long left = size;
    while (left > 0) {
        // At most one block at a time and never past the announced length: 20000 bytes go out as
        // 8192, 8192 and 3616.
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(left, sizeof block));
        long got = read(fd, block, want);
        // A signal interrupted the read before it got any data, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The announced length can no longer be kept: the client must not
            // take what it got for the whole document.
            close(fd);
            vl_cci_shut_down(connection);
            return 1;
        }
        if (got == 0) {
            // The file ended early: the rest of the announced length is zeros.
            std::memset(block, 0, want);
            got = static_cast<long>(want);
        }
        // A partial write ends the transfer as well, since the bytes that follow would no longer
        // line up with the announced length.
        if (vl_cci_write(connection, block, static_cast<std::size_t>(got)) != got) {
            close(fd);
            return 1;
        }
        left -= got;
    }
    close(fd);
    return 0;
}
