#include "access/HTFTP.h"

#include "access/HTAlert.h"
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int HTFTPDataTimeoutMs = 60000;
const char* const HTFTPDefaultUser = "visitor";

namespace {

const char* const kUnit = "HTFTP.cpp";

// A reply longer than this is no reply: the server is fed to us endlessly.
constexpr std::size_t kLongestReply = 1 << 20;
constexpr std::size_t kDataBufferSize = 2048;
constexpr std::size_t kListingLineLength = 4096;

// Module state of the one transfer in progress.
int control_socket = -1;
// Set by acceptData; closed by retrieve once a file is copied, otherwise by closeAll.
int data_socket = -1;
// At most one listening socket exists: getPort closes the earlier one before it stores a new one
// here.
int master_socket = -1;
// Last line of the latest reply, line feed included. It outlives the control connection, so a
// message can still quote the server after a close.
std::string response_text;
// Filled by getPort with the address of the current listening socket, so it must be sent before
// getPort runs again.
std::string port_command;
char data_buffer[kDataBufferSize];
// Unread bytes are data_buffer[data_read] up to but not including data_buffer[data_end]; equal
// indices mean the buffer is empty and the next call has to read.
std::size_t data_read = 0;
std::size_t data_end = 0;
// HTFTP_nextDataChar returns -1 for end, error and interrupt alike; this flag is how
// read_directory tells the interrupt apart.
bool interrupted_in_next_data_char = false;
// Replies are read through a buffer of their own: the shared input buffer is
// scratch space for the copy of a file, and a reply that came in the same read
// as the one before (a "226" right behind its "150") must not be lost there.
char control_buffer[kDataBufferSize];
std::size_t control_read = 0;
std::size_t control_end = 0;

// Resetting the caller's variable to -1 makes a second close do nothing, which lets error paths
// and HTFTPLoad both close everything.
void closeSocket(int& socket) {
    if (socket >= 0) close(socket);
    socket = -1;
}

// Bytes still buffered belong to the closed connection, so they are dropped; otherwise they would
// be read as the greeting of the next one.
void closeControl() {
    closeSocket(control_socket);
    control_read = control_end = 0;
}

// The next byte of the control connection, carriage returns dropped: 0-255, -1
// at the end of the data or on an error, HT_INTERRUPTED.
int nextReplyChar() {
    for (;;) {
        if (control_read >= control_end) {
            const ssize_t got = HTDoRead(control_socket, control_buffer, sizeof control_buffer);
            if (got == HT_INTERRUPTED) return HT_INTERRUPTED;
            if (got <= 0) return -1;
            // The indices change only after a successful read, so a failed one leaves the buffer
            // empty rather than replaying old bytes.
            control_read = 0;
            control_end = static_cast<std::size_t>(got);
        }
        // Unsigned, so that byte 0xFF comes back as 255 and not as the -1 that means end of data.
        const auto c = static_cast<unsigned char>(control_buffer[control_read++]);
        if (c != '\r') return c;
    }
}

// Works in any state, since sockets already at -1 are skipped.
void closeAll() {
    closeSocket(data_socket);
    HTFTP_closeMaster();
    closeControl();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %-escapes decoded ('+' is an ordinary character of a path or a name).
std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is decoded only with two hex digits after it: "%41" becomes "A" (4 * 16 + 1 =
        // 65), while "100%" and "%zz" stay as written.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Control characters are the bytes below 0x20 and 0x7F; bytes from 0x80 up pass, so names that are
// not ASCII still work.
bool holdsControl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// What a URL asks of the server, decoded; `refused` when a part would change
// the commands it goes into.
struct Target {
    std::string host;  // with any ":port", without the user part
    std::string user;
    std::string password;
    bool hasUser = false;
    bool hasPassword = false;
    std::string path;     // as written in the URL, "/" at least
    std::string command;  // the path for the commands, decoded
    bool refused = false;
};

// Splits the URL first and decodes afterwards. For "me:x%40y@host:2121" the last "@" gives the
// host "host:2121", the first colon splits the rest, and decoding yields the user "me" and the
// password "x@y".
Target targetOf(const char* url) {
    Target target;
    std::string host = HTTakeString(HTParse(url, "", PARSE_HOST));
    // The last "@" is taken, so one left unescaped in a password stays with the user part.
    if (const auto at = host.rfind('@'); at != std::string::npos) {
        std::string user = host.substr(0, at);
        host.erase(0, at + 1);
        // Split before decoding, so an escaped colon ("%3A") in the user name is not taken for the
        // separator.
        if (const auto colon = user.find(':'); colon != std::string::npos) {
            target.password = decode(user.substr(colon + 1));
            target.hasPassword = true;
            user.erase(colon);
        }
        target.user = decode(user);
        target.hasUser = !target.user.empty();  // "ftp://@host/" is an anonymous login
    }
    target.host = host;
    target.path = HTTakeString(HTParse(url, "", PARSE_PATH | PARSE_PUNCTUATION));
    if (target.path.empty()) target.path = "/";
    target.command = decode(target.path);
    // Commands are lines ended by CR LF. A decoded line break, as in "/a%0D%0Ab", would end the
    // command early and make the server read the rest as another one, so the whole URL is turned
    // down.
    target.refused = holdsControl(target.user) || holdsControl(target.password) ||
                     holdsControl(target.command) || holdsControl(target.host);
    return target;
}

void refuse() { HTAlert("This FTP URL holds a control character; it is not loaded."); }

// The anonymous password: the user's name, "@" and this machine's name when it
// is a full one.
std::string anonymousPassword() {
    const char* user = std::getenv("USER");
    std::string word = user && *user ? user : "";
    // A name that is empty or holds a blank, an "@" or a control character would not form a single
    // "word@host", so the default word replaces it.
    if (word.empty() || word.find_first_of(" \t@") != std::string::npos || holdsControl(word))
        word = HTFTPDefaultUser;
    const std::string host = HTHostName();
    // Without a dot in the host name the password ends at the "@", as in "visitor@".
    return word + "@" + (host.find('.') != std::string::npos && !holdsControl(host) ? host : "");
}

// The reply line without its line feed, for a message.
std::string replyForMessage() {
    std::string line = response_text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

// Shared exit of loadFTP for an interrupt during the dialogue: reports it, closes all three
// sockets and passes the code on.
int interrupted() {
    HTProgress("Connection interrupted.");
    closeAll();
    return HT_INTERRUPTED;
}

// Logs in step by step, each command sent only if the reply before it asks for it. On success the
// control socket stays open in control_socket; on each failure after connecting it is closed here.
int getConnection(const char* url) {
    if (!url || !*url) return -1;
    const Target target = targetOf(url);
    if (target.refused) {
        refuse();
        return -1;
    }
    int socket = -1;
    // The address is rebuilt from the host alone, so the user name and password are not handed to
    // the connecting code.
    const int status = HTDoConnect(("ftp://" + target.host).c_str(), "FTP", 21, &socket);
    if (status < 0) {
        if (status == HT_INTERRUPTED) HTProgress("Connection interrupted.");
        if (socket >= 0) close(socket);
        HTProgress("Unable to connect to remote host.");
        return status;
    }
    control_socket = socket;
    control_read = control_end = 0;

    // The server speaks first: its greeting is read without sending anything, and only a 2xx
    // greeting leads to USER.
    int reply = HTFTP_response(nullptr);
    if (reply == 2) {
        const std::string user = target.hasUser ? target.user : "anonymous";
        reply = HTFTP_response(("USER " + user + "\r\n").c_str());
    }
    // A 3xx reply means the server wants more. If USER is answered with 2xx, no password is sent
    // and both this step and ACCT are skipped.
    if (reply == 3) {
        const std::string password = target.hasPassword ? target.password : anonymousPassword();
        reply = HTFTP_response(("PASS " + password + "\r\n").c_str());
    }
    if (reply == 3) reply = HTFTP_response("ACCT noaccount\r\n");
    if (reply == HT_INTERRUPTED) {
        HTProgress("Connection interrupted.");
        closeControl();
        return HT_INTERRUPTED;
    }
    if (reply != 2) {
        // Only a positive class comes with a server line worth quoting; a negative result means
        // the connection itself failed.
        if (reply > 0) HTProgress(HTSprintf("Login refused: %s", replyForMessage().c_str()).c_str());
        closeControl();
        return -1;
    }
    return control_socket;
}

std::string portCommandFor(const sockaddr_in& address) {
    const auto* a = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    const auto* p = reinterpret_cast<const unsigned char*>(&address.sin_port);
    char line[64];
    std::snprintf(line, sizeof line, "PORT %d,%d,%d,%d,%d,%d%c%c", a[0], a[1], a[2], a[3], p[0], p[1], '\r',
                  '\n');
    return line;
}

// Needs an open control connection, because it listens on the local address that connection uses.
// Also prepares port_command, which loadFTP sends next.
int getPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) return -1;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The local end of the control connection is an address the server already reaches. PORT has
    // room for four address bytes, so anything but IPv4 fails.
    if (getsockname(control_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        close(socket);
        return -1;
    }
    // Port 0 lets the system pick a free port; the second getsockname, after bind, finds out which
    // one it was.
    address.sin_port = 0;
    length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(socket);
        return -1;
    }
    // Done only once the new socket is bound, so an earlier failure leaves the previous listening
    // socket as it was.
    HTFTP_closeMaster();
    master_socket = socket;
    port_command = portCommandFor(address);
    if (listen(master_socket, 1) != 0) {
        HTFTP_closeMaster();
        return -1;
    }
    return master_socket;
}

// True when the server has said something on the control connection (or closed
// it) since the last reply was read.
bool controlHasWord() {
    if (control_read < control_end) return true;
    pollfd entry{control_socket, POLLIN, 0};
    return poll(&entry, 1, 0) != 0;
}

// Waits for the server to connect back, only from the address the control
// connection goes to: the data socket, or a load code. The wait ends early when
// the server gives its final reply without a data connection reaching us (one
// it made from another address is refused): the transfer is over then.
int acceptData() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(control_socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return HT_NOT_LOADED;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(HTFTPDataTimeoutMs);
    for (;;) {
        // One slice more after the final reply takes a connection that raced it.
        const bool finalReply = controlHasWord();
        const long long slice = std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(), 1,
            std::max(HTReadTimeoutMs, 1));
        const int accepted = HTDoAccept(master_socket, &peer, static_cast<int>(slice));
        if (accepted >= 0) {
            data_socket = accepted;
            return 0;
        }
        if (accepted == HT_INTERRUPTED) return HT_INTERRUPTED;
        if (accepted != HTAcceptTimedOut) {
            HTProgress("Unable to accept the data connection.");
            return HT_NOT_LOADED;
        }
        if (finalReply) {
            const int reply = HTFTP_response(nullptr);
            if (reply == HT_INTERRUPTED) return HT_INTERRUPTED;
            HTLoadFailure(HTSprintf("The server ended the transfer without a data connection from it "
                                    "(%s); load abandoned.",
                                    reply > 0 ? replyForMessage().c_str() : "connection closed")
                              .c_str());
            return HT_NOT_LOADED;
        }
        if (Clock::now() >= deadline) {
            HTLoadFailure("No data connection from the server; load abandoned.");
            return HT_NOT_LOADED;
        }
    }
}

// The final reply after a transfer: HT_LOADED when the server says it went well.
int transferReply() {
    // With a null command nothing is sent; this only waits for the reply that follows the data.
    const int reply = HTFTP_response(nullptr);
    if (reply == 2) return HT_LOADED;
    if (reply == HT_INTERRUPTED) return HT_INTERRUPTED;
    HTProgress(HTSprintf("Transfer failed: %s", replyForMessage().c_str()).c_str());
    return HT_NOT_LOADED;
}

std::string icon(HTAtom* format, const char* kind) {
    return std::string("<IMG SRC=\"") + HTIconForFormat(format, kind) + "\"> ";
}

// Only the format and the compression matter for choosing an icon, so the encoding found is
// dropped.
HTAtom* guess(const std::string& name, int* compressed) {
    HTAtom* encoding = nullptr;
    return HTFileFormat(name.c_str(), &encoding, HTAtom_for("www/source"), compressed);
}

// A URL path for a decoded name: every segment %-escaped, the slashes kept.
std::string escapePath(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment(
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        out += HTTakeString(HTEscape(segment.c_str()));
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

// Offsets into the line, `end` exclusive. Keeping positions rather than copies lets nameOf cut out
// a name together with the blanks inside it.
struct Token {
    std::size_t begin, end;
};

std::vector<Token> tokensOf(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        tokens.push_back({begin, i});
    }
    return tokens;
}

// Empty text counts as no number, so a missing part such as the hour in ":30" does not pass.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Setting bit 0x20 turns ASCII capitals into small letters, so "JAN" and "jan" match as well as
// "Jan".
bool isMonth(std::string_view text) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* month : months)
        if (text.size() == 3 && (text[0] | 0x20) == (month[0] | 0x20) && (text[1] | 0x20) == month[1] &&
            (text[2] | 0x20) == month[2])
            return true;
    return false;
}

// Accepts "1999", "9:05" and "12:30": four digits, or one or two digits, a colon and exactly two
// more.
bool isTimeOrYear(std::string_view text) {
    if (text.size() == 4 && allDigits(text)) return true;
    const auto colon = text.find(':');
    return colon != std::string_view::npos && colon >= 1 && colon <= 2 && allDigits(text.substr(0, colon)) &&
           text.size() - colon - 1 == 2 && allDigits(text.substr(colon + 1));
}

// The name of a listing line: the text after its date fields (a month, a day and
// a time or year), else after its last blank. Empty for a line that does not
// read as a type character and five fields.
std::string nameOf(std::string_view line) {
    const std::vector<Token> tokens = tokensOf(line);
    // A type character right at the start, then permissions, a link count and
    // three more fields.
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || tokens.size() < 6) return "";
    auto text = [&](std::size_t i) { return line.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    // Index of the link count: normally field 1, but 2 when the type character stands apart from
    // the permissions.
    std::size_t first = 1;
    if (tokens[0].end - tokens[0].begin == 1) ++first;  // "d rwx..." - the type stands alone
    if (tokens.size() < first + 5 || !allDigits(text(first))) return "";
    // In "-rw-r--r-- 1 ftp ftp 1024 Jan 5 1999 read me.txt" the search starts at field 3 and finds
    // the date at fields 5 to 7; the name is the text one character after "1999", "read me.txt".
    // Requiring a field after the date keeps the substr in range.
    for (std::size_t i = first + 2; i + 3 < tokens.size(); ++i) {
        if (isMonth(text(i)) && text(i + 1).size() <= 2 && allDigits(text(i + 1)) &&
            isTimeOrYear(text(i + 2)))
            return std::string(line.substr(tokens[i + 2].end + 1));
    }
    // No date was recognised, so only the last word can be taken and a name with blanks loses its
    // beginning.
    const auto blank = line.find_last_of(" \t");
    return std::string(line.substr(blank + 1));
}

bool endsWithSlash(std::string_view path) { return !path.empty() && path.back() == '/'; }

// An absolute name, such as the target of a symbolic link, replaces the directory path. Otherwise
// "/pub" and "/pub/" both give "/pub/x" for "x"; `path` is already in URL form and is not escaped
// again.
std::string hrefFor(std::string_view path, const std::string& name) {
    if (!name.empty() && name[0] == '/') return escapePath(name);
    return std::string(path) + (endsWithSlash(path) ? "" : "/") + escapePath(name);
}

std::string anchor(const std::string& href) { return "<A HREF=\"" + HTML_escapeAttribute(href) + "\">"; }

// A listing that did not come whole is no document: its buffer is released.
int dropListing(HText* text, int result) {
    // The current-buffer pointer is cleared first, so it does not point at a record that is about
    // to be freed.
    if (vl_current_htext == text) vl_current_htext = nullptr;
    vl_htext_clear(text);
    vl_htext_free_record(text);
    return result;
}

int read_directory(HTParentAnchor* /*anchor*/, const char* address, HTAtom* /*format_out*/,
                   HTStream* /*sink*/) {
    HText* text = vl_htext_set_current(vl_htext_new());
    std::string path = HTTakeString(HTParse(address, "", PARSE_PATH | PARSE_PUNCTUATION));
    if (path.empty()) path = "/";
    vl_htext_puts(text, HTFTP_listingHead(path).c_str());
    data_read = data_end = 0;
    interrupted_in_next_data_char = false;
    HTTransferStop = HT_STOP_NONE;
    vl_htext_puts(text, HTFTP_parentEntry(path).c_str());

    std::string line;
    for (bool more = true; more;) {
        const int c = HTFTP_nextDataChar();
        if (interrupted_in_next_data_char) return dropListing(text, HT_INTERRUPTED);
        bool lineEnds = false;
        if (c < 0) {
            more = false;
            lineEnds = !line.empty();
        } else if (c == '\r') {
            HTFTP_nextDataChar();  // normally the line feed
            if (interrupted_in_next_data_char) return dropListing(text, HT_INTERRUPTED);
            lineEnds = true;
        } else if (c == '\n') {
            lineEnds = true;
        } else {
            line += static_cast<char>(c);
            lineEnds = line.size() >= kListingLineLength;
        }
        if (!lineEnds) continue;
        vl_htext_puts(text, HTFTP_listingEntry(line, path).c_str());
        line.clear();
    }
    if (HTLoadWasTimedOut()) return dropListing(text, HT_ERROR);  // said when it happened
    vl_htext_puts(text, "</DL>\n");
    vl_htext_finish(text);
    // A listing cut at the document bound: the server's final word on a data
    // connection closed under it says nothing of the listing.
    if (HTTransferStop) return HT_LOADED;
    const int reply = HTFTP_response(nullptr);
    if (reply == 2) return HT_LOADED;
    if (reply == HT_INTERRUPTED) return dropListing(text, HT_INTERRUPTED);
    HTProgress(HTSprintf("Listing failed: %s", replyForMessage().c_str()).c_str());
    return dropListing(text, -1);
}

int retrieve(HTParentAnchor* anchor, HTAtom* format, int compressed, HTAtom* format_out, HTStream* sink) {
    HTStream* stream = HTStreamStack(format, format_out, compressed, sink, anchor);
    if (!stream) {
        HTProgress(
            HTSprintf("Sorry, can't convert from %s to %s.", HTAtom_name(format), HTAtom_name(format_out))
                .c_str());
        return HT_NOT_LOADED;
    }
    const int copied = HTCopy(data_socket, stream, 0);
    closeSocket(data_socket);
    int result;
    if (copied == HT_COPY_INTERRUPTED) {
        result = HT_INTERRUPTED;
    } else if (copied != HT_COPY_DONE) {
        stream->isa->handle_interrupt(stream);
        if (copied != HT_COPY_ABANDONED) HTProgress("Unexpected network read error; connection aborted.");
        result = HT_ERROR;
    } else if (HTTransferStop) {
        // The document passed its bound and the data connection is closed: the
        // server's word on a transfer cut short by us says nothing.
        stream->isa->end_document(stream);
        result = HT_LOADED;
    } else {
        // The server's word on the transfer decides: data cut short by an abort
        // (426, 451, ...) is not the document.
        result = transferReply();
        if (result == HT_LOADED)
            stream->isa->end_document(stream);
        else
            stream->isa->handle_interrupt(stream);
    }
    stream->isa->free(stream);
    return result;
}

// Runs the whole dialogue and returns a load code. The URL is checked before connecting, since its
// path goes into RETR and CWD later on.
int loadFTP(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    if (!address || !*address) return HT_ERROR;
    const Target target = targetOf(address);
    if (target.refused) {
        refuse();
        return HT_ERROR;
    }

    // A negative reply to PORT means the control connection was lost, so connecting and logging in
    // are tried once more; a second loss is returned. A real answer other than 2xx is a refusal
    // and ends the load at once.
    for (int attempt = 1;; ++attempt) {
        const int connected = HTFTP_getConnection(address);
        if (connected < 0) {
            closeControl();
            return connected;
        }
        if (HTFTP_getPort() < 0) {
            closeAll();
            return -1;
        }
        const int reply = HTFTP_response(port_command.c_str());
        if (reply == 2) break;
        if (reply == HT_INTERRUPTED) return interrupted();
        closeAll();
        if (reply >= 0) return HT_NOT_LOADED;
        if (attempt == 2) return reply;
    }

    int compressed = 0;
    HTAtom* encoding = nullptr;
    // The format comes from the name in the URL and is used only if RETR succeeds; a listing does
    // not need it.
    HTAtom* format = HTFileFormat(target.path.c_str(), &encoding, HTAtom_for("text/plain"), &compressed);

    int reply = HTFTP_response("TYPE I\r\n");
    if (reply != 2) {
        if (reply == HT_INTERRUPTED) return interrupted();
        closeAll();
        return HT_ERROR;
    }

    bool listing = false;
    // The URL does not say whether its path is a file or a directory, so RETR is tried first. A
    // 1xx reply means the data is on its way.
    reply = HTFTP_response(("RETR " + target.command + "\r\n").c_str());
    if (reply == HT_INTERRUPTED) return interrupted();
    if (reply != 1) {
        // Not retrievable as a file: if the server can change into the path it is a directory, and
        // LIST then describes it.
        reply = HTFTP_response(("CWD " + target.command + "\r\n").c_str());
        if (reply == HT_INTERRUPTED) return interrupted();
        if (reply == 2) {
            listing = true;
            reply = HTFTP_response("LIST\r\n");
            if (reply == HT_INTERRUPTED) return interrupted();
        }
    }
    // Catches a refused CWD or LIST, and also a connection lost during RETR: the following CWD
    // then gets -99 and ends up here.
    if (reply != 1) {
        closeAll();
        return HT_NOT_LOADED;
    }

    // Accepting this late works because the socket has been listening since getPort: a server that
    // connected before its 1xx reply was read waits in the queue.
    const int accepted = acceptData();
    if (accepted == HT_INTERRUPTED) return interrupted();
    if (accepted < 0) {
        closeAll();
        return accepted;
    }

    int result;
    if (listing) {
        result = read_directory(anchor, address, format_out, sink);
        if (result == HT_INTERRUPTED) HTProgress("Connection interrupted.");
    } else {
        result = retrieve(anchor, format, compressed, format_out, sink);
    }
    closeAll();
    return result;
}

}  // namespace

// --- the reply reader --------------------------------------------------------

void HTFTPReplyReader::reset() {
    line_.clear();
    code_ = 0;
    firstLine_ = true;
    multiLine_ = false;
}

// A line ends at its line feed or at HTFTPLineLength characters. It is cleared only while the
// reply goes on, so that line() still holds the closing line afterwards.
bool HTFTPReplyReader::put(unsigned char c) {
    line_ += static_cast<char>(c);
    if (c != '\n' && line_.size() < HTFTPLineLength) return false;
    const bool done = lineEnds();
    if (!done) line_.clear();
    return done;
}

// A line is complete: true when it ends the reply.
bool HTFTPReplyReader::lineEnds() {
    // At most nine digits are taken, which keeps the number within an int however many the server
    // sends.
    int code = 0;
    std::size_t digits = 0;
    while (digits < line_.size() && digits < 9 && line_[digits] >= '0' && line_[digits] <= '9')
        code = code * 10 + (line_[digits++] - '0');
    // Some character must follow the digits, and the line feed counts: "226\n" has the code 226.
    const bool hasCode = digits > 0 && digits < line_.size();
    const char separator = hasCode ? line_[digits] : '\0';
    if (firstLine_) {
        firstLine_ = false;
        // "230-Welcome" opens a multi-line reply that "230 Done" closes; lines between them such
        // as "230-more" or "120 files" do not. A first line without a code is a complete reply
        // with code 0.
        code_ = hasCode ? code : 0;
        multiLine_ = hasCode && separator == '-';
        return !multiLine_;
    }
    // Inside a multi-line reply only "code " with the opening code ends it.
    return hasCode && code == code_ && separator == ' ';
}

// --- the module --------------------------------------------------------------

const char* HTFTP_responseText() { return response_text.c_str(); }

int HTFTP_response(const char* command) {
    if (control_socket < 0) return -99;
    if (command) {
        if (!HTSendAll(control_socket, command)) {
            closeControl();
            return -1;
        }
    }
    HTFTPReplyReader reader;
    std::size_t total = 0;
    // A reply whose last line was cut is read to that line's end, so that the
    // rest is never taken for the next reply.
    bool complete = false;
    for (;;) {
        const int c = nextReplyChar();
        if (c == HT_INTERRUPTED) {
            closeControl();
            return HT_INTERRUPTED;
        }
        const bool tooLong = c >= 0 && ++total > kLongestReply;
        if (c < 0 || tooLong) {
            response_text = "000 *** TCP read error on response\n";
            closeControl();
            if (tooLong) HTLoadFailure("The FTP server's reply is longer than 1 MB; load abandoned.");
            return -1;
        }
        if (complete) {
            if (c == '\n') break;
            continue;
        }
        if (!reader.put(static_cast<unsigned char>(c))) continue;
        if (c == '\n') break;
        complete = true;
    }
    response_text = reader.line();
    if (reader.code() == 421) {
        closeControl();
        return -1;
    }
    const int code = reader.code();
    return code >= 100 && code <= 599 ? code / 100 : 0;
}

int HTFTP_getConnection(const char* url) {
    return HTGuardAllocation(kUnit, "HTFTP_getConnection", [&] { return getConnection(url); });
}

int HTFTP_getPort() {
    return HTGuardAllocation(kUnit, "HTFTP_getPort", [&] { return getPort(); });
}

void HTFTP_closeMaster() { closeSocket(master_socket); }

int HTFTP_nextDataChar() {
    interrupted_in_next_data_char = false;
    if (data_read >= data_end) {
        if (HTTransferStop) return -1;  // the listing has passed the document bound
        // The listing may flow without a pause: the interrupt is polled at each fill.
        if (HTCheckInterrupt(1)) {
            interrupted_in_next_data_char = true;
            return -1;
        }
        const ssize_t got = HTDoRead(data_socket, data_buffer, sizeof data_buffer);
        if (got == HT_INTERRUPTED) interrupted_in_next_data_char = true;
        if (got <= 0) return -1;
        data_read = 0;
        data_end = static_cast<std::size_t>(got);
    }
    return static_cast<unsigned char>(data_buffer[data_read++]);
}

// "/pub/linux/" is trimmed to "/pub/linux" and gives "/pub"; "/pub" gives "/", because its only
// slash is the first character. "/" and "//" trim to nothing and give the empty string.
std::string HTFTP_parentOf(std::string_view path) {
    std::string trimmed(path);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.empty()) return "";
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

std::string HTFTP_listingHead(std::string_view path) {
    // Decoded first and HTML-escaped second, so a "%3C" in the path shows as a "<" character
    // instead of starting a tag.
    return "<H1>FTP Directory " + HTML_escapeText(decode(path)) + "</H1>\n<DL>\n";
}

std::string HTFTP_parentEntry(std::string_view path) {
    const std::string parent = HTFTP_parentOf(path);
    if (parent.empty()) return "";
    return "<DD>" + anchor(parent) + "<IMG SRC=\"" + HTIconForFormat(nullptr, "directory") +
           "\"> Parent Directory</a>";
}

// The first character of the line selects the icon, the text shown and the target of the link.
// Lines without a recognisable name, such as "total 12", give an empty string, which adds nothing
// to the page.
std::string HTFTP_listingEntry(std::string_view line, std::string_view path) {
    const std::string name = nameOf(line);
    if (name.empty()) return "";
    std::string shown = name;
    std::string linked = name;
    std::string picture;
    int compressed = 0;
    switch (line[0]) {
        case 'd':
            picture = icon(nullptr, "directory");
            break;
        case 'l': {
            // For "latest -> /pub/new" the page shows "latest" and links to "/pub/new"; the arrow
            // takes four characters. Without an arrow the name serves as both.
            if (const auto arrow = name.find(" -> "); arrow != std::string::npos) {
                shown = name.substr(0, arrow);
                linked = name.substr(arrow + 4);
            }
            HTAtom* format = guess(shown, &compressed);
            // The listing does not tell what a link points to, so the directory picture is asked
            // for unless the name looks compressed.
            picture = icon(format, compressed ? "text" : "directory");
            break;
        }
        case '-':
            picture = icon(guess(name, &compressed), "text");
            break;
        default:
            picture = icon(nullptr, "unknown");
            // For other types the whole line is shown, since its fields may say more than the
            // name; the link still uses the name alone.
            shown = std::string(line);
            break;
    }
    // A link line whose target is empty has nowhere to lead, so it is left out.
    if (linked.empty()) return "";
    return "<DD>" + anchor(hrefFor(path, linked)) + " " + picture + HTML_escapeText(shown) + "</A>\n";
}

int HTFTPLoad(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTGuardAllocation(kUnit, "HTFTPLoad", [&] {
        const int result = loadFTP(address, anchor, format_out, sink);
        // Closes whatever loadFTP left open on its early returns and does nothing for sockets it
        // has closed already.
        closeAll();
        return result;
    });
}
