/*
 * Turns a gopher address into one command line, sends it and routes the reply by item type.
 * loadGopher drives this: it splits the address, answers a search without keywords with a page and
 * no connection, and otherwise connects and picks the menu builder, the CSO builder or the stream
 * stack. Both builders pull lines through readLine and write to a target they own, so they end or
 * drop it before returning and nothing may touch it afterwards. Server text reaches the page
 * through the escaping writers, while put_string carries markup.
 */
#include "access/HTGopher.h"

#include "access/HTAlert.h"
#include "access/HTFile.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int tweakGopherTypes = 1;

namespace {

const char* const kUnit = "HTGopher.cpp";

constexpr int kDefaultPort = 70;
constexpr std::size_t kLongestLine = 1023;  // the rest of a longer reply line is dropped

// Bytes a selector keeps as they are in a URL; every other byte is %-escaped,
// with small hexadecimal digits.
constexpr HTEscapeRule kSelectorRule = {
    .kept = HTBytesOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./-_$"),
    .lowerCaseHex = true};
// Bytes of a host name or port that go into a URL unescaped.
constexpr HTEscapeRule kHostRule = {
    .kept = HTBytesOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"),
    .lowerCaseHex = true};
// A URL item's selector is a URL of its own: blanks, control and 8-bit bytes
// travel %-escaped so that nothing in it can end the attribute.
constexpr HTEscapeRule kUrlItemRule = {.kept = HTByteRange(0x21, 0x7E, "\"<>\\"), .lowerCaseHex = true};

// The menu builder uses only the icon and the loader only the format. Each type character occurs
// once in the table, so the order of its rows does not affect a lookup.
struct ItemType {
    char type;
    const char* icon;
    const char* format;  // the format a file item is read as; null for pages and sessions
};

// Item types: the first character of a menu line and of a URL's path.
constexpr ItemType kItemTypes[] = {
    {'0', "internal-gopher-text", "text/plain"},
    {'1', "internal-gopher-menu", nullptr},
    {'2', "internal-gopher-index", nullptr},
    {'3', "internal-gopher-unknown", "text/plain"},
    {'4', "internal-gopher-binary", "application/octet-stream"},
    {'5', "internal-gopher-binary", "application/octet-stream"},
    {'6', "internal-gopher-binary", "application/octet-stream"},
    {'9', "internal-gopher-binary", "application/octet-stream"},
    {'7', "internal-gopher-index", nullptr},
    {'8', "internal-gopher-telnet", nullptr},
    {'T', "internal-gopher-telnet", nullptr},
    {'g', "internal-gopher-image", "image/gif"},
    {'I', "internal-gopher-image", "image/gif"},
    {':', "internal-gopher-image", "image/gif"},
    {'s', "internal-gopher-sound", "audio/basic"},
    {'<', "internal-gopher-sound", "audio/basic"},
    {';', "internal-gopher-movie", "video/mpeg"},
    {'h', "internal-gopher-unknown", "text/html"},
    {'w', "internal-gopher-text", nullptr},
};
constexpr ItemType kOtherType = {'\0', "internal-gopher-unknown", "text/plain"};

// Returns a reference into constant tables, so the result stays valid for the whole run. A type
// that is not listed yields kOtherType, which means a plain-text file with the unknown icon.
const ItemType& itemType(char type) {
    for (const ItemType& item : kItemTypes)
        if (item.type == type) return item;
    return kOtherType;
}

// Menu lines whose link would lead nowhere: written as text.
constexpr const char* kPlaceholders[] = {"//error/0error", "//:/0", "//error.host:1/0"};

// Port "0" is left out together with its colon. The placeholder comparison in menuLine relies on
// this: host "error" with port "0" must give "error", not "error:0".
std::string escapedHost(std::string_view host, std::string_view port) {
    std::string out;
    HTAppendEscaped(out, host, kHostRule);
    if (port != "0") {
        out += ':';
        HTAppendEscaped(out, port, kHostRule);
    }
    return out;
}

// The view may point into the middle of a reply line, so it is copied to give HTML_putText a
// string that ends where the view ends.
void putEscaped(HTStructured* target, std::string_view text) {
    const std::string copy(text);
    HTML_putText(target, copy.c_str());
}

void startElement(HTStructured* target, int element) {
    target->isa->start_element(target, element, nullptr, nullptr);
}

void endElement(HTStructured* target, int element) { target->isa->end_element(target, element); }

// Normal end of a page: the document is ended first, then the stream is freed, and the pointer is
// dead from here on.
void finish(HTStructured* target) {
    target->isa->end_document(target);
    target->isa->free(target);
}

// Ends a page without end_document: the stream is told of the interrupt and then freed. The result
// is handed back so that a caller can drop the page and return in one statement.
int dropPage(HTStructured* target, int result) {
    target->isa->handle_interrupt(target);
    target->isa->free(target);
    return result;
}

// How a page that stopped short of its end ends: an interrupt, or the load's
// time-out (said when it happened), which leaves no page; 0 when the reply
// simply ended.
int cutShort(HTStructured* target) {
    // The interrupt is tested first, so it is the result reported when both flags are set. After
    // any nonzero result the target has been freed and the caller must return at once.
    if (HTInputInterrupted) return dropPage(target, HT_INTERRUPTED);
    if (HTInputTimedOut) return dropPage(target, HT_ERROR);
    return 0;
}

// Reads one reply line: bytes up to a line feed (carriage returns dropped),
// at most kLongestLine of them kept. False at the end of the data with nothing read.
bool readLine(const std::function<int()>& next, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = next()) >= 0;) {
        // Set even for a bare line feed, so an empty line returns true with empty text and is not
        // taken for the end of the data. A last line without a line feed is returned the same way.
        any = true;
        if (c == '\n') return true;
        if (c == '\r') continue;
        // Bytes past the limit are still read, only not stored, so the next call starts at the
        // next real line and not in the middle of this one.
        if (line.size() < kLongestLine) line += static_cast<char>(c);
    }
    return any;
}

// Returns between one and `most` fields. The last one keeps any further tabs: with a limit of 2,
// "a", "b" and "c" joined by tabs give "a" and "b\tc". The fields are views into `text`, which
// must outlive them.
std::vector<std::string_view> splitAtTabs(std::string_view text, std::size_t most) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < most) {
        const auto tab = text.find('\t');
        if (tab == std::string_view::npos) break;
        fields.push_back(text.substr(0, tab));
        text.remove_prefix(tab + 1);
    }
    fields.push_back(text);
    return fields;
}

// Example: type 0, display "About", selector "0/about", host "host.example" and port "70" become a
// link to "//host.example:70/00/about". The first 0 after the slash is the item type, the second
// belongs to the selector.
void menuLine(HTStructured* target, std::string_view line) {
    if (line.empty()) return;
    if (line.size() == 1) {  // a lone type character
        putEscaped(target, line);
        return;
    }
    startElement(target, HTML_DD);
    const char type = line[0];
    // Display text, selector, host, port; whatever follows a further tab is dropped.
    std::vector<std::string_view> fields = splitAtTabs(line.substr(1), 5);
    // Splitting into five and dropping the fifth makes the port end at its own tab. A limit of
    // four would leave the extra fields attached to the port.
    if (fields.size() > 4) fields.resize(4);
    const std::string_view display = fields[0];

    // Tested before the four-field check because such an item needs no host or port: its selector
    // is already the whole link target.
    if (type == 'w' && fields.size() >= 2) {
        HTGopher_writeAnchor(target, std::string(display).c_str(), HTEscaped(fields[1], kUrlItemRule).c_str(),
                             "internal-gopher-text");
        return;
    }
    // The type character is put back in front, so a line that does not parse as a menu item is
    // shown in full up to its first tab.
    auto asText = [&] {
        std::string text(1, type);
        text += display;
        putEscaped(target, text);
    };
    if (fields.size() < 4) return asText();
    if (type == 'i') return putEscaped(target, display);  // an information line of the menu

    const std::string_view selector = fields[1];
    const std::string host = escapedHost(fields[2], fields[3]);
    std::string url;
    if (type == '8' || type == 'T') {
        url = type == '8' ? "telnet://" : "tn3270://";
        if (!selector.empty()) {
            HTAppendEscaped(url, selector, kSelectorRule);
            url += '@';
        }
        url += host + "/";
    } else {
        url = "//" + host + "/";
        HTAppendEscaped(url, std::string_view(&type, 1), kSelectorRule);
        HTAppendEscaped(url, selector, kSelectorRule);
    }
    if (type == '3') return asText();
    // The comparison is with the finished URL, so it depends on the exact form built above. Type 0
    // with selector "error", host "error" and port "0" gives "//error/0error" and is written as
    // text.
    for (const char* placeholder : kPlaceholders)
        if (url == placeholder) return asText();
    HTGopher_writeAnchor(target, std::string(display).c_str(), url.c_str(), itemType(type).icon);
}

int parseMenu(HTStructured* target, const std::function<int()>& next) {
    HTProgress("Retrieving Gopher menu.");
    target->isa->put_string(target, "<H1>Gopher Menu</H1>\n");
    startElement(target, HTML_DL);
    std::string line;
    while (readLine(next, line)) {
        // readLine has already removed the carriage return, so a line holding just a dot matches
        // whichever line ending the server sends. Data that ends without the dot also completes
        // the page.
        if (line == ".") break;
        menuLine(target, line);
    }
    // Must come before the closing tags: once the page is dropped, the target can no longer be
    // written to.
    if (const int cut = cutShort(target)) return cut;
    endElement(target, HTML_DL);
    finish(target);
    HTProgress("Retrieved Gopher menu.");
    return 1;
}

// One result line "-" code ":" entry ":" field text. A new entry begins when the
// entry number changes: its first field becomes a heading.
void csoResult(HTStructured* target, std::string_view line, std::string& entry) {
    // Example: "-200:1:name: Smith" has entry number "1" and field text "name: Smith". Only the
    // first two colons separate, so the text may contain more. A line with fewer than two is
    // skipped.
    const auto first = line.find(':');
    if (first == std::string_view::npos) return;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view number = line.substr(first + 1, second - first - 1);
    const bool newEntry = number != entry;
    if (newEntry) {
        // A PRE element is open whenever this function is entered, first from the page's opening
        // markup and later from the previous entry. It is closed around the heading and reopened
        // after it, which keeps that true for the next line.
        endElement(target, HTML_PRE);
        startElement(target, HTML_H2);
    }
    putEscaped(target, line.substr(second + 1));
    target->isa->put_string(target, "\n");
    if (newEntry) {
        endElement(target, HTML_H2);
        startElement(target, HTML_PRE);
    }
    entry = number;
}

int parseCSO(HTStructured* target, const std::function<int()>& next) {
    HTProgress("Retrieving CSO search results.");
    target->isa->put_string(target, "<H1>CSO Search Results</H1>\n<PRE>");
    std::string line;
    std::string entry = "\n";  // no entry number can be a line feed: the first result starts an entry
    while (readLine(next, line)) {
        if (line.empty()) continue;
        // The first character decides: "2" ends the results, "5" ends them with a message as
        // heading, and "-" is a result line. Lines that begin otherwise are passed over.
        if (line[0] == '2') break;
        if (line[0] == '5') {
            startElement(target, HTML_H2);
            // Skips a three-digit code and its colon: "501:No matches" is shown as "No matches". A
            // line of four characters or fewer leaves the heading empty.
            if (line.size() > 4) putEscaped(target, std::string_view(line).substr(4));
            endElement(target, HTML_H2);
            break;
        }
        if (line[0] == '-') csoResult(target, line, entry);
    }
    if (const int cut = cutShort(target)) return cut;
    target->isa->put_string(target, "\n");
    endElement(target, HTML_PRE);
    finish(target);
    HTProgress("Retrieved CSO search results.");
    return 1;
}

// The decoding happens in place and can shorten the text, so the string is then cut at its first
// zero byte to make its size agree with its contents.
std::string unescaped(std::string_view text) {
    std::string copy(text);
    HTUnEscape(copy.data());
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Owns the connection's descriptor, so every return from loadGopher after the connection attempt
// closes it. The value -1 means there is nothing to close.
class Socket {
public:
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    int* out() { return &fd_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct Request {
    char type = '1';
    // Stays escaped until the command is built, so that a "?" that starts the keywords can be told
    // from a "%3F" inside the selector.
    std::string selector;  // as in the URL, %-escaped
};

// "/0/docs/a" gives type 0 and selector "/docs/a". An empty path or a lone "/" keeps the default
// type 1 with an empty selector, which asks for the server's top menu.
Request requestOf(const char* address) {
    const std::string text = HTTakeString(HTParse(address, "", PARSE_PATH + PARSE_PUNCTUATION));
    Request request;
    if (text.size() >= 2 && text[0] == '/') {
        std::size_t rest = 2;
        request.type = text[1];
        // An escaped type takes three characters: "/%3Cabc" gives 3 * 16 + 12 = 60, the character
        // "<", and the selector starts at index 4 with "abc". Without two hexadecimal digits the
        // "%" itself is the type.
        if (text[1] == '%' && text.size() >= 4 && isHex(text[2]) && isHex(text[3])) {
            request.type = static_cast<char>(HTHexValue(text[2]) * 16 + HTHexValue(text[3]));
            rest = 4;
        }
        request.selector = text.substr(rest);
    } else if (!text.empty()) {
        request.selector = text.substr(1);
    }
    return request;
}

HTStructured* newPage(HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTML_new(anchor, format_out, sink);
}

int loadGopher(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    if (!address) return -3;
    if (!*address) return -2;
    const Request request = requestOf(address);

    std::string command;
    if (request.type == '7' || request.type == '2') {
        const auto query = request.selector.find('?');
        // A "?" with nothing after it counts as no search string, so both forms get the page that
        // asks for one.
        if (query == std::string::npos || query + 1 == request.selector.size()) {
            HTStructured* page = newPage(anchor, format_out, sink);
            if (request.type == '7')
                HTGopher_displayIndex(page);
            else
                HTGopher_displayCSO(page);
            return HT_LOADED;
        }
        // Split first, unescape afterwards. For type 7, "/find?red%20fox" becomes "/find", a tab
        // and "red fox". For type 2 only the keywords are sent, after "query ".
        const std::string keywords = unescaped(std::string_view(request.selector).substr(query + 1));
        if (request.type == '7')
            command = unescaped(std::string_view(request.selector).substr(0, query)) + "\t" + keywords;
        else
            command = "query " + keywords;
    } else {
        command = unescaped(request.selector);
    }
    // Unescaping can produce line breaks from %0D and %0A, and the server would take one as the
    // end of the request. They become blanks before the real terminator is added, so exactly one
    // line is sent.
    for (char& c : command)
        if (c == '\r' || c == '\n') c = ' ';
    command += "\r\n";

    Socket socket;
    const int connected = HTDoConnect(address, "Gopher", kDefaultPort, socket.out());
    // Tested before the general failure check, so that a user's interrupt is reported as such and
    // not as a failed connection.
    if (connected == HT_INTERRUPTED) {
        HTProgress("Connection interrupted.");
        return HT_INTERRUPTED;
    }
    if (connected < 0) return HT_NOT_LOADED;
    // HTGetCharacter takes no socket argument, so the input has to be set up for this descriptor
    // before a page builder starts reading.
    HTInitInput(socket.fd());
    if (!HTSendAll(socket.fd(), command)) return HT_NOT_LOADED;

    int status;
    if (request.type == '1' || request.type == '7') {
        status = HTGopher_parseMenu(newPage(anchor, format_out, sink), HTGetCharacter);
    } else if (request.type == '2') {
        status = HTGopher_parseCSO(newPage(anchor, format_out, sink), HTGetCharacter);
    } else {
        // Types whose table entry has no format, such as 8, T and w, are read as plain text when
        // an address names them directly.
        HTAtom* format =
            HTAtom_for(itemType(request.type).format ? itemType(request.type).format : "text/plain");
        if (tweakGopherTypes) format = HTFileFormat(address, nullptr, format, nullptr);
        status = HTParseSocket(format, format_out, anchor, socket.fd(), sink, 0);
    }
    if (status == HT_INTERRUPTED) {
        HTProgress("Connection interrupted.");
        return HT_INTERRUPTED;
    }
    // A stream stack that refused or broke off the document has said so: the
    // load failed.
    return status < 0 ? HT_ERROR : HT_LOADED;
}

}  // namespace

// The guard is applied here and not only in HTLoadGopher, because these builders can also be
// called directly with another byte source. During a load the two guards nest.
int HTGopher_parseMenu(HTStructured* target, const std::function<int()>& next) {
    return HTGuardAllocation(kUnit, "parse_menu", [&] { return parseMenu(target, next); });
}

int HTGopher_parseCSO(HTStructured* target, const std::function<int()>& next) {
    return HTGuardAllocation(kUnit, "parse_cso", [&] { return parseCSO(target, next); });
}

void HTGopher_displayIndex(HTStructured* target) {
    target->isa->put_string(target, "<H1>Searchable Gopher Index</H1> <ISINDEX>");
    finish(target);
}

void HTGopher_displayCSO(HTStructured* target) {
    target->isa->put_string(target, "<H1>Searchable CSO Phonebook</H1> <ISINDEX>");
    finish(target);
}

// Callers pass `href` and `icon` without HTML escaping, since it is done here and would otherwise
// be applied twice. A null `href` or `text` counts as empty, and a null `icon` leaves out the
// image.
void HTGopher_writeAnchor(HTStructured* target, const char* text, const char* href, const char* icon) {
    HTGuardAllocation(kUnit, "HTGopher_writeAnchor", [&] {
        std::string link = "<A HREF=\"" + HTML_escapeAttribute(href ? href : "") + "\">";
        if (icon) link += "<IMG SRC=\"" + HTML_escapeAttribute(icon) + "\"> ";
        target->isa->put_string(target, link.c_str());
        HTML_putText(target, text ? text : "");
        target->isa->put_string(target, "</A>");
    });
}

int HTLoadGopher(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTGuardAllocation(kUnit, "HTLoadGopher",
                             [&] { return loadGopher(address, anchor, format_out, sink); });
}
