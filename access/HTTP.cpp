#include "access/HTTP.h"

#include "access/HTAABrow.h"
#include "access/HTAAUtil.h"
#include "access/HTAlert.h"
#include "access/HTFWriter.h"
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "access/HTMIME.h"
#include "access/HTParse.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int HTPostRequested = 0;
const char* HTPostContentType = nullptr;
const char* HTPostData = nullptr;

const char* HTAppName = "Varlin";
const char* HTAppVersion = "2.5";
const char* HTLibraryVersion = "2.12 modified";

namespace {

constexpr std::size_t kStatusBufferSize = 1024;
constexpr std::size_t kShortestStatusSearch = 100;  // bytes read before a reply without LF counts as HTTP/0.9

bool isConnectionBreak(int error) { return error == ECONNRESET || error == ENOTCONN || error == EPIPE; }

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A host with "user:password@" removed: credentials go to the authorisation code
// only through its own prompts, never into a header line or a message.
std::string withoutUserInfo(std::string host) {
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return host;
}

// Blanks and control bytes would end or split the request line: they travel as
// %-escapes. (A CR or LF refuses the whole request before this is used.)
constexpr HTEscapeRule kRequestTargetRule = {.kept = HTByteRange(0x21, 0xFF, "\x7F")};

std::string encodeRequestTarget(const std::string& path) { return HTEscaped(path, kRequestTargetRule); }

struct Request {
    HTSecretString bytes;  // may hold credentials: wiped when it goes
    std::string refusal;   // why the request cannot be sent, or empty
};

// The target of the request line: the path with its leading "/", the query
// included; through a proxy or a gateway the full URL that followed the prefix.
std::string requestPath(const std::string& fullPath) {
    std::string path = fullPath;
    if ((HTUsingProxy || HTUsingGateway) && !path.empty()) path.erase(0, 1);
    return path;
}

std::string hostHeader(const std::string& addressHost, const std::string& path) {
    // Through a proxy the request names the origin server; else the server we reach.
    if (HTUsingProxy) {
        const std::string origin = withoutUserInfo(HTTakeString(HTParse(path.c_str(), "", PARSE_HOST)));
        if (!origin.empty()) return origin;
    }
    return addressHost;
}

void appendAcceptLines(HTSecretString& out) {
    if (!HTConversions) HTFormatInit();
    HTAtom* present = HTAtom_for("www/present");
    for (void* object : HTListObjects{HTConversions}) {
        const auto* pres = static_cast<const HTPresentation*>(object);
        if (pres->rep_out == present) out += "Accept: " + std::string(HTAtom_name(pres->rep)) + "\r\n";
    }
}

// The port a URL of `access` names when it gives none.
int defaultPortOf(const std::string& access) {
    static constexpr std::pair<const char*, int> kPorts[] = {{"http", 80},  {"ftp", 21},   {"gopher", 70},
                                                             {"news", 119}, {"nntp", 119}, {"wais", 210}};
    for (const auto& [scheme, port] : kPorts)
        if (access == scheme) return port;
    return 80;
}

// Credentials belong to the server that asks for them: the one the address
// names, or through a proxy the origin server of the URL the proxy fetches.
// `path` is the request's target (the full URL through a proxy).
void appendAuthorization(HTSecretString& out, const std::string& addressHost, const std::string& fullPath,
                         const std::string& path) {
    std::string host = addressHost;
    std::string docname = fullPath;
    int port = 80;
    if (HTUsingProxy) {
        host = withoutUserInfo(HTTakeString(HTParse(path.c_str(), "", PARSE_HOST)));
        docname = HTTakeString(HTParse(path.c_str(), "", PARSE_PATH + PARSE_PUNCTUATION));
        port = defaultPortOf(HTTakeString(HTParse(path.c_str(), "", PARSE_ACCESS)));
    }
    if (HTStartsWith(docname, "/")) docname.erase(0, 1);
    if (const auto colon = host.find(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.erase(colon);
    }
    if (const char* line = HTAA_composeAuth(host.c_str(), port, docname.c_str())) {
        if (!holdsLineBreak(line)) {
            out += line;
            out += "\r\n";
        }
        HTAA_clearAuth();
    }
}

Request buildRequest(const char* address, bool http10, bool post) {
    Request request;
    // The address is cut into its host and path once for the whole request.
    const std::string fullPath = HTTakeString(HTParse(address, "", PARSE_PATH + PARSE_PUNCTUATION));
    const std::string addressHost = withoutUserInfo(HTTakeString(HTParse(address, "", PARSE_HOST)));
    const std::string path = requestPath(fullPath);
    if (holdsLineBreak(path)) {
        request.refusal = "Bad request: the URL holds a line break.";
        return request;
    }
    const std::string host = hostHeader(addressHost, path);
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            request.refusal = "Bad request: the host name holds a blank or a control character.";
            return request;
        }
    const char* contentType = HTPostContentType ? HTPostContentType : "lose";
    if (post && holdsLineBreak(contentType)) {
        request.refusal = "Bad request: the content type holds a line break.";
        return request;
    }

    HTSecretString& out = request.bytes;
    out = std::string(post ? "POST " : "GET ") + encodeRequestTarget(path);
    if (http10) {
        out += " HTTP/1.0\r\n";
        appendAcceptLines(out);
        out += HTSprintf("User-Agent:  %s/%s", HTAppName ? HTAppName : "unknown",
                         HTAppVersion ? HTAppVersion : "0.0");
        out += "  vlaccess/" + std::string(HTLibraryVersion ? HTLibraryVersion : "") + "\r\n";
        out += "Host: " + host + "\r\n";
        appendAuthorization(out, addressHost, fullPath, path);
    } else {
        out += "\r\n";
    }
    if (post) {
        const char* data = HTPostData ? HTPostData : "lose";
        out += "Content-type: " + std::string(contentType) + "\r\n";
        out += HTSprintf("Content-length: %ld", static_cast<long>(std::strlen(data))) + "\r\n";
        out += "\r\n";
        out += data;
    }
    out += "\r\n";
    return request;
}

// Closes the connection of one attempt exactly once.
class Connection {
public:
    ~Connection() { close(); }
    int* out() { return &fd_; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

enum class Next { Go, Retry09, RetryAuth, Return };

struct Reply {
    std::vector<char> buffer;                   // the status line as read (its CR blanked), then more
    std::string raw;                            // every byte received, unchanged
    std::size_t statusEnd = std::string::npos;  // index just past the status line's LF
};

// Reads until the status line is complete, or until enough has come to tell that
// there is none. `result` is set when the call must return.
Next readStatusLine(Connection& connection, Reply& reply, bool mayRetry09, int& result) {
    reply.buffer.assign(kStatusBufferSize, '\0');
    std::size_t length = 0;
    for (;;) {
        if (reply.buffer.size() - length <= 255) reply.buffer.resize(reply.buffer.size() * 2);
        const ssize_t got =
            HTDoRead(connection.fd(), reply.buffer.data() + length, reply.buffer.size() - length - 1);
        if (got > 0) {
            const std::size_t start = length;
            length += static_cast<std::size_t>(got);
            reply.buffer[length] = '\0';
            reply.raw.append(reply.buffer.data() + start, static_cast<std::size_t>(got));
            HTProgress(HTSprintf("Read %ld bytes of data.", static_cast<long>(length)).c_str());
            for (std::size_t i = start; i < length; ++i) {
                if (reply.buffer[i] != '\n') continue;
                if (i > 0 && reply.buffer[i - 1] == '\r') reply.buffer[i - 1] = ' ';
                reply.statusEnd = i + 1;
                return Next::Go;
            }
            if (length >= kShortestStatusSearch) return Next::Go;
            continue;
        }
        if (got == HT_INTERRUPTED) {
            HTProgress("Connection interrupted.");
            result = HT_INTERRUPTED;
            return Next::Return;
        }
        if (got == 0 && length > 0) return Next::Go;  // a short reply without LF: an HTTP/0.9 document
        if (got < 0 && mayRetry09 && isConnectionBreak(errno)) return Next::Retry09;
        HTProgress("Unexpected network read error; connection aborted.");
        result = HT_ERROR;
        return Next::Return;
    }
}

bool isHttp10StatusLine(const char* text, int* code) {
    char version[21] = "";
    int status = 0;
    if (std::sscanf(text, "%20s %d", version, &status) < 2) return false;
    if (std::strncmp(version, "HTTP/", 5) != 0 || version[6] != '.') return false;
    *code = status;
    return true;
}

// How the reply goes on after its status line.
struct Typing {
    HTAtom* format_in = nullptr;
    int compressed = 0;
    bool redirection = false;
    bool noContent = false;
    std::string already;                  // what the stream receives before the copy
    std::size_t receivedAfterStatus = 0;  // bytes read past the status-line reading
};

// Types the reply by its status line (or, without one, by the URL's suffix).
// RetryAuth when the request is to be sent again with credentials.
Next typeReply(const char* address, const Reply& reply, Connection& connection, Typing& typing) {
    int code = 0;
    if (!isHttp10StatusLine(reply.buffer.data(), &code)) {
        HTAtom* encoding = nullptr;
        typing.format_in = HTFileFormat(address, &encoding, HTAtom_for("text/html"), &typing.compressed);
        typing.already = reply.raw;
        return Next::Go;
    }
    typing.format_in = HTAtom_for("www/mime");
    if (reply.statusEnd != std::string::npos) typing.already = reply.raw.substr(reply.statusEnd);
    switch (code / 100) {
        case 2:
            if (code == 204) {
                typing.noContent = true;
                typing.format_in = HTAtom_for("text/html");
            }
            break;
        case 3:
            typing.redirection = true;
            break;
        case 4:
            if (code == 401) {
                const bool retry = HTAA_shouldRetryWithAuth(
                    typing.already.data(), static_cast<int>(typing.already.size()), connection.fd());
                // What the header reader took off the socket is the rest of the
                // refusal's headers and page.
                bool interrupted = false;
                const std::string taken = HTAA_takeReaderBytes(&interrupted);
                if (interrupted) {
                    HTProgress("Connection interrupted.");
                    return Next::Return;
                }
                if (retry) {
                    connection.close();
                    HTProgress("Retrying with access authorization information.");
                    return Next::RetryAuth;
                }
                typing.already += taken;
                typing.receivedAfterStatus = taken.size();
            }
            break;
        case 5:
            break;
        default:
            HTAlert("Unknown status reply from server!");
            break;
    }
    return Next::Go;
}

// The server closed the connection before the body it announced was whole. A
// page is shown with a notice at its end; a file (a binary transfer, a save, a
// hand-over to a viewer, an inline image) is not kept, so that nobody takes the
// part for the whole.
int deliverShortBody(HTStream* stream, const HText* before, long long received, long long announced) {
    const std::string said =
        HTSprintf("The server sent only %lld of the %lld bytes it announced", received, announced);
    if (HTFWriter_isWriter(HTMIME_target(stream))) {
        stream->isa->handle_interrupt(stream);
        stream->isa->free(stream);
        HTLoadFailure((said + "; the incomplete file was not kept.").c_str());
        return HT_ERROR;
    }
    stream->isa->end_document(stream);
    stream->isa->free(stream);
    HTLoadCameShort((said + "; the document is incomplete.").c_str());
    if (vl_current_htext && vl_current_htext != before)
        vl_htext_add_notice(vl_current_htext,
                            ("\n\n[Telk Varlin shows an incomplete document here: " + said + ".]\n").c_str());
    return HT_LOADED;
}

// Pushes the reply through the stream stack. Sets `result` and returns Return,
// or returns Retry09 when the connection broke and an HTTP/0.9 request may follow.
Next deliverReply(Connection& connection, const Reply& reply, const Typing& typing, HTParentAnchor* anchor,
                  HTAtom* format_out, HTStream* sink, bool mayRetry09, int& result) {
    result = HT_ERROR;
    // A redirection's own page is never the document: only its headers are read.
    HTStream* stream = typing.redirection
                           ? HTMIMEHeadersOnly(anchor)
                           : HTStreamStack(typing.format_in, format_out, typing.compressed, sink, anchor);
    if (!stream) {
        HTProgress(HTSprintf("Sorry, no known way of converting %s to %s.", HTAtom_name(typing.format_in),
                             HTAtom_name(format_out))
                       .c_str());
        return Next::Return;
    }

    if (typing.noContent) {
        stream->isa->put_string(stream, "<varlin-access-override>\n");
        HTProgress("And silence filled the night.");
        stream->isa->end_document(stream);
        connection.close();
        stream->isa->free(stream);
        result = HT_LOADED;
        return Next::Return;
    }

    const HText* before = vl_current_htext;
    const std::string& already = typing.already;
    if (!already.empty()) stream->isa->put_block(stream, already.data(), static_cast<int>(already.size()));
    const int copied =
        HTCopy(connection.fd(), stream, static_cast<int>(reply.raw.size() + typing.receivedAfterStatus));
    connection.close();
    if (copied == HT_COPY_INTERRUPTED) {  // the stream has had handle_interrupt
        stream->isa->free(stream);
        result = HT_INTERRUPTED;
        return Next::Return;
    }
    if (copied != HT_COPY_DONE) {
        // The body broke off: what arrived is not the document.
        stream->isa->handle_interrupt(stream);
        stream->isa->free(stream);
        if (copied == HT_COPY_BROKEN && mayRetry09) return Next::Retry09;
        // A time-out or a refused header block has said so itself.
        if (copied != HT_COPY_ABANDONED) HTProgress("Unexpected network read error; connection aborted.");
        return Next::Return;
    }
    long long received = 0;
    long long announced = 0;
    if (!typing.redirection && HTMIME_cameShort(stream, &received, &announced)) {
        result = deliverShortBody(stream, before, received, announced);
        return Next::Return;
    }
    stream->isa->end_document(stream);
    stream->isa->free(stream);
    result = typing.redirection ? HT_REDIRECTING : HT_LOADED;
    return Next::Return;
}

int loadHTTP(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    struct ClearPost {
        ~ClearPost() { HTPostRequested = 0; }
    } clearPost;
    if (!address) {
        HTProgress("Bad request.");
        return -3;
    }
    if (!*address) {
        HTProgress("Bad request.");
        return -2;
    }
    const bool post = HTPostRequested != 0;
    bool http10 = true;
    bool fallbackTaken = false;

    for (;;) {
        const bool mayRetry09 = !fallbackTaken && !post;
        auto retryAs09 = [&] {
            HTProgress("Retrying as HTTP0 request.");
            http10 = false;
            fallbackTaken = true;
        };

        const Request request = buildRequest(address, http10, post);
        if (!request.refusal.empty()) {
            HTAlert(request.refusal.c_str());
            return HT_ERROR;
        }

        Connection connection;
        const int connected = HTDoConnect(address, "HTTP", 80, connection.out());
        if (connected == HT_INTERRUPTED) {
            HTProgress("Connection interrupted.");
            return HT_INTERRUPTED;
        }
        if (connected < 0) {
            HTProgress("Unable to connect to remote host.");
            return HT_NO_HOST;
        }

        HTProgress("Sending HTTP request.");
        if (!HTSendAll(connection.fd(), request.bytes)) {
            if (mayRetry09 && isConnectionBreak(errno)) {
                connection.close();
                retryAs09();
                continue;
            }
            connection.close();
            HTProgress("Unexpected network write error; connection aborted.");
            return HT_ERROR;
        }

        HTProgress("Done sending HTTP request; waiting for response.");
        Reply reply;
        int result = 0;
        switch (readStatusLine(connection, reply, mayRetry09, result)) {
            case Next::Return:
                return result;
            case Next::Retry09:
                connection.close();
                retryAs09();
                continue;
            default:
                break;
        }

        Typing typing;
        switch (typeReply(address, reply, connection, typing)) {
            case Next::RetryAuth:
                continue;
            case Next::Return:
                return HT_INTERRUPTED;
            default:
                break;
        }
        switch (deliverReply(connection, reply, typing, anchor, format_out, sink, mayRetry09, result)) {
            case Next::Retry09:
                retryAs09();
                continue;
            default:
                return result;
        }
    }
}

}  // namespace

int HTLoadHTTP(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTGuardAllocation("HTTP.cpp", "HTLoadHTTP",
                             [&] { return loadHTTP(address, anchor, format_out, sink); });
}
