/*
 * Builds the request lines for group annotations, passes them to a transport, and separately
 * parses annotation documents already in memory. Each operation stops when no server is set;
 * otherwise it reduces the URL to the form requests use, builds the line and calls
 * vl_grpan_transport, which here answers null with length 0. Set and change share one path and
 * differ only in the method word. Replies are heap strings that are freed on the spot, except a
 * usable HTML reply, which goes to the caller.
 */
#include "app/history/vl_group_annotations.h"

#include "app/vl_resources.h"
#include "app/vl_url.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// An empty setting counts as no server, so callers need to test only for null.
const char* server() {
    const char* name = vl_resources.annotationServer;
    return name && *name ? name : nullptr;
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using Heap = std::unique_ptr<char, FreeDeleter>;

// The URL a request names: without its anchor, unless the anchor is an HDF reference.
std::string requestUrl(const char* url) {
    Heap anchor(vl_url_anchor(url));
    if (anchor && std::strncmp(anchor.get(), "hdfref", 6) == 0) return url ? url : "";
    Heap canonical(vl_url_canonical(url, ""));
    return canonical ? canonical.get() : "";
}

std::string ctimeNow() {
    const std::time_t now = std::time(nullptr);
    char date[64] = "";
    ctime_r(&now, date);
    // ctime_r ends its text with a newline, which would split the request line in two.
    if (char* newline = std::strchr(date, '\n')) *newline = '\0';
    return date;
}

int sendAnnotation(const char* method, const char* url, const char* title, const char* author,
                   const char* text) {
    const char* name = server();
    if (!name) return 0;
    // Title and author stand between double quotes in the request, so quotes inside them are
    // escaped first.
    Heap escapedTitle(vl_escape_quotes(title ? title : ""));
    Heap escapedAuthor(vl_escape_quotes(author ? author : ""));
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    const std::string request = vl_grpan_set_request(name, requestUrl(url).c_str(), escapedTitle.get(),
                                                     escapedAuthor.get(), ctimeNow().c_str(), length);
    int replyLength = 0;
    // The request states the text's length without its terminator, while the data length counts
    // it: "abc" gives length=3 and 4 bytes of data. A null text goes out as an empty one, with 0
    // and 1.
    std::free(vl_grpan_transport(method, request.c_str(), text ? text : "", length + 1, &replyLength));
    return 1;
}

// Past the end of the line that `p` is in; null when the text ends first.
const char* nextLine(const char* p) {
    const char* newline = std::strchr(p, '\n');
    return newline ? newline + 1 : nullptr;
}

}  // namespace

std::string vl_grpan_fetch_request(const char* server, const char* url) {
    return std::string("grpan://") + (server ? server : "") + "/url=\"" + (url ? url : "") + "\";=";
}

std::string vl_grpan_set_request(const char* server, const char* url, const char* title, const char* author,
                                 const char* date, int length) {
    return std::string("grpan://") + (server ? server : "") + "/url=\"" + (url ? url : "") + "\";title=\"" +
           (title ? title : "") + "\";user=\"" + (author ? author : "") + "\";date=" + (date ? date : "") +
           ";length=" + std::to_string(length) + ";=";
}

char* vl_group_annotations_html(const char* url) {
    const char* name = server();
    if (!name) return nullptr;
    const std::string request = vl_grpan_fetch_request(name, requestUrl(url).c_str());
    int length = 0;
    char* reply = vl_grpan_transport("ANN_GET ", request.c_str(), nullptr, 0, &length);
    // The caller owns a returned reply and must free it; an empty one is released here and
    // reported as null.
    if (reply && *reply && length > 0) return reply;
    std::free(reply);
    return nullptr;
}

int vl_grpan_set(const char* url, const char* title, const char* author, const char* text) {
    return sendAnnotation("ANN_SET ", url, title, author, text);
}

int vl_grpan_change(const char* url, const char* title, const char* author, const char* text) {
    return sendAnnotation("ANN_CHANGE ", url, title, author, text);
}

int vl_grpan_delete(const char* url) {
    const char* name = server();
    if (!name) return 0;
    const std::string request = vl_grpan_fetch_request(name, requestUrl(url).c_str());
    int length = 0;
    std::free(vl_grpan_transport("ANN_DELETE ", request.c_str(), nullptr, 0, &length));
    return 1;
}

char* vl_grpan_transport(const char*, const char*, const char*, int, int* reply_length) {
    if (reply_length) *reply_length = 0;
    return nullptr;
}

int vl_is_group_annotation(const char* text) {
    return text && std::strncmp(text, vl_grpan_magic, std::strlen(vl_grpan_magic)) == 0 ? 1 : 0;
}

int vl_parse_group_annotation(const char* url, const char* text, vl_grpan_contents& contents) {
    contents = vl_grpan_contents{};
    if (!text || !*text || !vl_is_group_annotation(text)) return 0;
    // Skips the magic line and the line after it; the search for the title starts on the third
    // line.
    const char* p = nextLine(text);
    if (p) p = nextLine(p);
    if (!p) return 0;
    const char* open = std::strchr(p, '>');
    if (!open) return 0;
    const char* close = std::strchr(open + 1, '<');
    if (!close) return 0;
    // Takes the text between a '>' and the next '<', so <b>Note</b> yields "Note". The author is
    // read the same way, starting on the line after the one where the title ended.
    contents.title.assign(open + 1, close);
    p = nextLine(close);
    if (!p) return 0;
    open = std::strchr(p, '>');
    if (!open) return 0;
    close = std::strchr(open + 1, '<');
    if (!close) return 0;
    contents.author.assign(open + 1, close);
    p = close;
    // The first step leaves the author's line and the other three pass over three more lines. The
    // body is everything from there to the end of the text.
    for (int i = 0; i < 4 && p; ++i) p = nextLine(p);
    if (!p) return 0;
    contents.body = p;

    // Only the last path segment is examined. For "12-7.html" the first strtol stops at '-', the
    // second reads 7, and 7 becomes the id. If the name doesn't fit, the result is 0 although
    // title, author and body are already filled in.
    const char* slash = url ? std::strrchr(url, '/') : nullptr;
    const char* name = slash ? slash + 1 : (url ? url : "");
    // "%d-%d.html": two numbers joined by "-", the second the id.
    char* end = nullptr;
    std::strtol(name, &end, 10);
    if (end == name || *end != '-') return 0;
    const char* secondStart = end + 1;
    const long second = std::strtol(secondStart, &end, 10);
    // A long can be wider than an int, so the range is checked before the narrowing cast.
    if (end == secondStart || second < INT_MIN || second > INT_MAX) return 0;
    contents.id = static_cast<int>(second);
    return 1;
}

char* vl_escape_quotes(const char* text) {
    if (!text) return nullptr;
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Backslashes are escaped too; otherwise one at the end of a title would escape the
        // closing quote of its field.
        if (*p == '"' || *p == '\\') out.push_back('\\');
        out.push_back(*p);
    }
    return strdup(out.c_str());
}
