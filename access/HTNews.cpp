#include "access/HTNews.h"

#include "access/HTAlert.h"
#include "access/HTFormat.h"
#include "access/HTML.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kResponseSize = 512;  // the reply line kept, without its NUL
constexpr int kMaxArticlesShown = 40;       // a wider range shows only its last 20
constexpr int kWindow = 20;
constexpr std::size_t kServerFileWord = 255;
constexpr std::size_t kLongestLine = 511;        // the rest of a longer line is dropped
constexpr std::size_t kLongestHeader = 1 << 16;  // a header with its continuation lines

std::string news_host;
bool hostSet = false;
// The connection stays open between loads; -1 means there is none.
int news_socket = -1;
char news_response[kResponseSize + 1] = "";
// The page of the current attempt and a copy of its class.
HTStructured* target = nullptr;
HTStructuredClass targetClass{};
// The load asked for "www/source": an article is shown whole as preformatted text.
bool raw_article = false;
// The last HTNews_response failed because the user interrupted the read.
bool responseInterrupted = false;

// May be called with no connection open. Resetting to -1 keeps the same descriptor from being
// closed twice.
void closeConnection() {
    if (news_socket >= 0) close(news_socket);
    news_socket = -1;
}

// --- writing the page ------------------------------------------------------

void putRaw(std::string_view text) { targetClass.put_string(target, std::string(text).c_str()); }
// For text from the server or the address: it is escaped, while putRaw passes mark-up through as
// it stands. Both copy the view because put_string needs a terminating NUL.
void putText(std::string_view text) { HTML_putText(target, std::string(text).c_str()); }
void startElement(int element) { targetClass.start_element(target, element, nullptr, nullptr); }
void endElement(int element) { targetClass.end_element(target, element); }

// Takes an unsigned char so that bytes from 0x80 up count as text; as negative chars they would
// pass for controls.
bool isBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

std::string trimmed(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && isBlankOrControl(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && isBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(start, end - start));
}

// Writes the tag as text instead of starting an A element, which would run the address through
// HTSimplify. The matching end is therefore a raw "</A>", not endElement.
void HTNews_startAnchor(const std::string& href) {
    putRaw("<A HREF=\"" + HTML_escapeAttribute(href) + "\">");
}

// An anchor to "news:" + the id at the start of `id` (up to a ">", blank, control
// character or ","; a "<" in front is not part of it), showing `text`.
void HTNews_writeAnchor(std::string_view text, std::string_view id) {
    // With "<12@host>," the start is 1 and the scan stops at ">", giving "news:12@host"; with
    // "comp.lang.c," it stops at the comma.
    std::size_t start = !id.empty() && id[0] == '<' ? 1 : 0;
    std::size_t end = start;
    while (end < id.size() && id[end] != '>' && id[end] != ',' &&
           !isBlankOrControl(static_cast<unsigned char>(id[end])))
        ++end;
    HTNews_startAnchor("news:" + std::string(id.substr(start, end - start)));
    putText(text);
    putRaw("</A>");
}

// Each word of a list of ids or group names as an anchor to itself. A word ends
// at a blank or control character, or just after a ",".
void HTNews_writeRefs(std::string_view list) {
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isBlankOrControl(static_cast<unsigned char>(list[at]))) ++at;
        if (at >= list.size()) break;
        std::size_t end = at;
        while (end < list.size() && !isBlankOrControl(static_cast<unsigned char>(list[end]))) {
            // The increment comes before the break, so the comma stays in the word: "a.b,c.d"
            // gives "a.b," and "c.d". The comma is shown, but HTNews_writeAnchor leaves it out of
            // the address.
            if (list[end++] == ',') break;
        }
        const std::string_view word = list.substr(at, end - at);
        HTNews_writeAnchor(word, word);
        putRaw(" ");
        at = end;
    }
}

// Used when an answer breaks off in the middle. The connection is closed, and the message is added
// after whatever the page already holds.
void HTNews_abortSocket() {
    closeConnection();
    putText("Network Error: connection lost");
    putRaw("\n");
}

// A reader's input ended before the answer did; the rest of it is not read,
// so the connection goes. A page cut at the document bound ends as it is, and
// one the user or the time-out stopped is dropped by the caller; otherwise
// the connection was lost, and the page says so.
void cutOff() {
    if (HTTransferStop || HTInputInterrupted || HTInputTimedOut) return closeConnection();
    HTNews_abortSocket();
}

// --- reading from the server -----------------------------------------------

// The next line from the connection, without its line feed (carriage returns
// are dropped by the input), at most kLongestLine characters of it. False when
// the data ended or the read was interrupted before a line feed came.
bool readLine(std::string& line) {
    line.clear();
    for (;;) {
        const int c = HTGetCharacter();
        if (c < 0) return false;
        if (c == '\n') return true;
        if (line.size() < kLongestLine) line += static_cast<char>(c);
    }
}

// A decimal number at `text[at]` (after any blanks), clamped to the int range;
// false when there is none.
bool readNumber(std::string_view text, std::size_t& at, long long& number) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // A "-" directly before the digits is a sign, so the caller reading "81-100" must step over
    // the dash itself. On false, `number` keeps its old value, but `at` may have moved past blanks
    // and a sign.
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    long long value = 0;
    // Digits beyond the limit are still consumed but no longer added. The value is at most INT_MAX
    // before a step, so ten times that plus 9 fits a long long.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value <= INT_MAX) value = value * 10 + (text[at] - '0');
    if (value > INT_MAX) value = INT_MAX;
    number = negative ? -value : value;
    return true;
}

// A group list line: a group name, two numbers and a flag character.
bool isGroupLine(std::string_view line, std::string& group) {
    std::size_t at = 0;
    while (at < line.size() && isBlankOrControl(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !isBlankOrControl(static_cast<unsigned char>(line[at]))) ++at;
    if (at == start) return false;
    group = std::string(line.substr(start, at - start));
    long long number;
    if (!readNumber(line, at, number) || !readNumber(line, at, number)) return false;
    while (at < line.size() && isBlankOrControl(static_cast<unsigned char>(line[at]))) ++at;
    // Something must follow the second number: "comp.lang.c 1234 1 y" is a group line,
    // "comp.lang.c 1234 1" is not.
    return at < line.size();
}

// A line of a multi-line answer: "." alone ends it (false); a leading "." that
// doubles one is dropped.
bool unstuff(std::string& line) {
    // The end test must come first, since dropping the dot from "." would leave an empty line and
    // the end would be missed. "..x" becomes ".x".
    if (line == ".") return false;
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    return true;
}

void HTNews_readList() {
    startElement(HTML_H1);
    putText("Newsgroups");
    endElement(HTML_H1);
    startElement(HTML_MENU);
    std::string line, group;
    for (;;) {
        if (!readLine(line)) return cutOff();
        if (!unstuff(line)) break;
        startElement(HTML_LI);
        if (isGroupLine(line, group))
            HTNews_writeAnchor(line, group);
        else
            putText(line);
    }
    endElement(HTML_MENU);
}

// Splits at the first colon, so later colons, as in a time or "Re:", stay in the value. The blank
// after the colon is kept; callers trim where it matters.
std::string headerValue(const std::string& line) {
    const auto colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

// The list of the articles first-last of `group` (0: not given), from the GROUP
// reply in news_response. Subject and author carry over from the previous
// article when one lacks the header.
void HTNews_readGroup(const std::string& group, long long first, long long last) {
    const std::string_view reply = news_response;
    std::size_t at = 0;
    long long status = 0, count = 0, lowest = 0, highest = 0;
    if (!readNumber(reply, at, status) || !readNumber(reply, at, count) || !readNumber(reply, at, lowest) ||
        !readNumber(reply, at, highest))
        lowest = highest = 0;
    if (highest <= 0) {
        putText("\nNo articles in this group.\n");
        return;
    }
    if (first < lowest) first = lowest;
    if (last == 0 || last > highest) last = highest;
    if (first > last) {
        putText("\nNo articles in this range.\n");
        return;
    }
    if (last - first + 1 > kMaxArticlesShown) first = last - (kWindow - 1);

    startElement(HTML_TITLE);
    putText(HTSprintf("Newsgroup %s,  Articles %lld-%lld", group.c_str(), first, last));
    endElement(HTML_TITLE);

    if (lowest < first) {
        const long long earlier = lowest < first - 2 * kWindow ? first - kWindow : lowest;
        putRaw(" (");
        HTNews_startAnchor(HTSprintf("news:%s/%lld-%lld", group.c_str(), earlier, first - 1));
        putRaw("Earlier articles</A>...)\n");
    }
    putText(first == lowest && last == highest ? "\nAll available articles in " : "\nArticles in ");
    putText(group);
    startElement(HTML_MENU);

    std::string subject, author, line;
    for (long long number = first; number <= last; ++number) {
        const int status = HTNews_response(("HEAD " + std::to_string(number) + "\r\n").c_str());
        if (status < 0) return cutOff();
        if (status != 221) continue;
        std::string id;
        for (;;) {
            if (!readLine(line)) return cutOff();
            if (!unstuff(line)) break;
            if (HTNews_match(line.c_str(), "FROM:")) {
                author = HTNews_author(headerValue(line).c_str());
                if (author.empty()) author = "Unknown";
            } else if (HTNews_match(line.c_str(), "MESSAGE-ID:")) {
                const std::string value = trimmed(headerValue(line));
                id = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
            } else if (HTNews_match(line.c_str(), "SUBJECT:")) {
                subject = line.size() > 9 ? line.substr(9) : std::string();
            }
        }
        startElement(HTML_LI);
        const std::string entry = "\"" + subject + "\" - " + author;
        if (!id.empty())
            HTNews_writeAnchor(entry, id);
        else
            putText(entry);
    }
    endElement(HTML_MENU);
    startElement(HTML_P);
    if (highest > last) {
        putRaw("(");
        if (highest == last + kWindow)
            HTNews_startAnchor("news:" + group);
        else
            HTNews_startAnchor(HTSprintf("news:%s/%lld-%lld", group.c_str(), last + 1, last + kWindow));
        putRaw("Later articles</A>...)\n");
    }
}

// The end of a message id that begins with the "<" at `open`: the index of its
// ">", or npos when what follows is no "<...@...>" run without blanks.
std::size_t messageIdEnd(std::string_view line, std::size_t open) {
    bool atSign = false;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '>') return atSign && line[i - 1] != '@' ? i : std::string_view::npos;
        if (c == '<' || isBlankOrControl(c)) return std::string_view::npos;
        if (c == '@' && i > open + 1) atSign = true;
    }
    return std::string_view::npos;
}

// Writes one body line, with every "<...@...>" in it as a link to that article.
void writeBodyLine(std::string_view line) {
    std::size_t at = 0;
    for (std::size_t open = line.find('<'); open != std::string_view::npos; open = line.find('<', open + 1)) {
        const std::size_t close = messageIdEnd(line, open);
        if (close == std::string_view::npos) continue;
        putText(line.substr(at, open - at));
        HTNews_startAnchor("news:" + std::string(line.substr(open + 1, close - open - 1)));
        putText(line.substr(open, close - open + 1));
        putRaw("</A>");
        at = close + 1;
        open = close;
    }
    putText(line.substr(at));
    putRaw("\n");
}

// Reads the body up to the line "." as preformatted text.
void readBody() {
    std::string line;
    startElement(HTML_PRE);
    for (;;) {
        if (!readLine(line)) {
            endElement(HTML_PRE);
            return cutOff();
        }
        if (!unstuff(line)) break;
        writeBodyLine(line);
    }
    endElement(HTML_PRE);
}

// True for the answer's last line, for the empty line before the body, and for a line that starts
// with a control character. The empty test comes before line[0] is looked at.
bool endsHeaders(const std::string& line) {
    return line == "." || line.empty() || static_cast<unsigned char>(line[0]) < 0x20;
}

void HTNews_readArticle() {
    if (raw_article) return readBody();
    startElement(HTML_ADDRESS);
    std::string line, next, newsgroups, references;
    bool keptNewsgroups = false, keptReferences = false;
    if (!readLine(next)) return cutOff();
    for (;;) {
        line = std::move(next);
        if (!endsHeaders(line)) {
            // A header goes on over the lines that begin with a blank or a tab
            // (up to kLongestHeader; what follows is dropped).
            for (;;) {
                if (!readLine(next)) return cutOff();
                if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
                line.append(next, 0, kLongestHeader - std::min(line.size(), kLongestHeader));
            }
        }
        if (line == ".") {
            endElement(HTML_ADDRESS);
            return;
        }
        if (endsHeaders(line)) break;
        if (line[0] == '.') continue;
        if (HTNews_match(line.c_str(), "SUBJECT:")) {
            const std::string subject = line.size() > 8 ? line.substr(8) : std::string();
            endElement(HTML_ADDRESS);
            startElement(HTML_TITLE);
            putText(subject);
            endElement(HTML_TITLE);
            startElement(HTML_ADDRESS);
            startElement(HTML_H1);
            putText(subject);
            endElement(HTML_H1);
            endElement(HTML_ADDRESS);
            startElement(HTML_ADDRESS);
        } else if (HTNews_match(line.c_str(), "DATE:") || HTNews_match(line.c_str(), "FROM:") ||
                   HTNews_match(line.c_str(), "ORGANIZATION:")) {
            putText(headerValue(line));
            putRaw("\n");
        } else if (HTNews_match(line.c_str(), "NEWSGROUPS:")) {
            newsgroups = trimmed(headerValue(line));
            keptNewsgroups = true;
        } else if (HTNews_match(line.c_str(), "REFERENCES:")) {
            references = trimmed(headerValue(line));
            keptReferences = true;
        }
    }
    endElement(HTML_ADDRESS);
    if (keptNewsgroups || keptReferences) {
        startElement(HTML_DL);
        if (keptNewsgroups) {
            startElement(HTML_DT);
            putText("Newsgroups:");
            startElement(HTML_DD);
            HTNews_writeRefs(newsgroups);
        }
        if (keptReferences) {
            startElement(HTML_DT);
            putText("References:");
            startElement(HTML_DD);
            HTNews_writeRefs(references);
        }
        endElement(HTML_DL);
    }
    putRaw("\n\n\n");
    readBody();
}

// --- one load --------------------------------------------------------------

enum class Kind { List, Group, Article };

// `command` is the complete line with its CR LF. The other fields are filled only for a group, and
// 0 in `first` or `last` means not given.
struct Request {
    Kind kind = Kind::Group;
    std::string command;
    std::string group;
    long long first = 0;
    long long last = 0;
};

Request buildRequest(std::string address) {
    Request request;
    // "@" is tested before "*", so a message id that contains a "*" is still fetched as an
    // article.
    if (address.find('@') != std::string::npos)
        request.kind = Kind::Article;
    else if (address.find('*') != std::string::npos)
        request.kind = Kind::List;
    if (address.size() >= 5 && strncasecmp(address.c_str(), "news:", 5) == 0) address.erase(0, 5);
    switch (request.kind) {
        case Kind::List:
            request.command = "LIST ";
            break;
        case Kind::Group: {
            const auto slash = address.find('/');
            request.group = address.substr(0, slash);
            if (slash != std::string::npos) {
                std::size_t at = slash + 1;
                // "comp.lang.c/81-100" gives 81 and 100. "comp.lang.c/81" and "comp.lang.c/81-"
                // leave `last` at 0, which HTNews_readGroup takes as up to the newest article.
                if (readNumber(address, at, request.first) && at < address.size() && address[at] == '-') {
                    ++at;
                    if (!readNumber(address, at, request.last)) request.last = 0;
                }
            }
            request.command = "GROUP " + request.group;
            break;
        }
        case Kind::Article:
            request.command = "ARTICLE ";
            // Message ids are sent in angle brackets, and each is added only if missing: "12@host"
            // and "<12@host>" both give "ARTICLE <12@host>".
            if (address.find('<') == std::string::npos) request.command += "<";
            request.command += address;
            if (address.find('>') == std::string::npos) request.command += ">";
            break;
    }
    request.command += "\r\n";
    return request;
}

// Control characters would end or split the command line.
bool holdsControl(std::string_view address) {
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A kept connection that the server has closed, or that has something to say
// while nothing was asked, is of no further use.
bool keptConnectionIsGone() {
    pollfd entry{news_socket, POLLIN, 0};
    // A timeout of 0 only looks and does not wait. Waiting data, a hang-up and a failed poll all
    // give a nonzero result; only a quiet, open connection gives 0.
    return poll(&entry, 1, 0) != 0;
}

// A server that serves feeds and readers on one port answers a reader's command
// with "401 MODE-READER" (RFC 3977) until it is told: true when it took
// MODE READER, so that the command may be sent again.
bool switchedToReader() {
    const std::string_view reply = news_response;
    const auto label = reply.find_first_not_of(' ', 3);
    if (label == std::string_view::npos || !HTNews_match(news_response + label, "MODE-READER")) return false;
    const int status = HTNews_response("MODE READER\r\n");
    return status == 200 || status == 201;
}

// Ends and releases the page of one attempt.
void finishTarget() {
    targetClass.end_document(target);
    targetClass.free(target);
    target = nullptr;
}

// Releases the page of a failed attempt together with the text it wrote, so
// that only the next attempt's page is left.
void dropTarget(const HText* before) {
    // The stream goes first, because its free still works on the text buffer released below.
    targetClass.free(target);
    target = nullptr;
    // The page makes its buffer at its first output. If the current buffer is unchanged, nothing
    // was written, and it belongs to an earlier page that must be kept.
    if (!vl_current_htext || vl_current_htext == before) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
}

// Drops the page and the sink: HT_INTERRUPTED, or HT_ERROR for a load that its
// time-out stopped (said when it happened; the connection is gone with it).
int dropPage(HTStream* sink, int result) {
    targetClass.handle_interrupt(target);
    targetClass.free(target);
    target = nullptr;
    if (sink) {
        sink->isa->handle_interrupt(sink);
        sink->isa->free(sink);
    }
    return result;
}

int interrupted(HTStream* sink) { return dropPage(sink, HT_INTERRUPTED); }

// Ends both the page and the sink and frees them. Error pages end here too: a load that failed
// with a message to show still returns HT_LOADED.
int loaded(HTStream* sink) {
    if (target) finishTarget();
    if (sink) {
        sink->isa->end_document(sink);
        sink->isa->free(sink);
    }
    return HT_LOADED;
}

int loadNews(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    raw_article = format_out == HTAtom_for("www/source");
    if (!hostSet && !HTNews_initServer()) {
        HTProgress("Could not set up news connection.");
        return HT_NOT_LOADED;
    }
    std::string whole = address ? address : "";
    std::string bare = whole;
    if (bare.size() >= 5 && strncasecmp(bare.c_str(), "news:", 5) == 0) bare.erase(0, 5);
    if (bare.empty()) {
        HTProgress("Could not load data.");
        return HT_NOT_LOADED;
    }
    if (holdsControl(whole)) {
        HTAlert("Bad request: the news address holds a control character.");
        return HT_NOT_LOADED;
    }
    const Request request = buildRequest(whole);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        const HText* before = vl_current_htext;
        // The page's stream never frees the caller's sink: a failed attempt's
        // page is dropped, and the sink is ended once the load is done.
        target = HTML_new(anchor, format_out, nullptr);
        targetClass = *target->isa;

        if (news_socket >= 0 && keptConnectionIsGone()) closeConnection();
        const bool kept = news_socket >= 0;
        if (!kept) {
            const std::string url = "lose://" + news_host + "/";
            const int status = HTDoConnect(url.c_str(), "NNTP", 119, &news_socket);
            if (status == HT_INTERRUPTED) {
                std::fprintf(stderr, "News: Interrupted on connect; recovering cleanly.\n");
                HTProgress("Connection interrupted.");
                news_socket = -1;
                return interrupted(sink);
            }
            if (status < 0) {
                closeConnection();
                if (attempt == 1) {
                    dropTarget(before);
                    continue;
                }
                HTProgress("Could not access news host.");
                putText("\nCould not access news host " + news_host + ".  Try setting environment variable ");
                putRaw("<code>NNTPSERVER</code>");
                putText(" to the name of your news host, and restart Varlin.");
                return loaded(sink);
            }
            HTInitInput(news_socket);
            const int greeting = HTNews_response(nullptr);
            if (greeting < 0 && responseInterrupted) {
                HTProgress("Connection interrupted.");
                return interrupted(sink);
            }
            if (greeting < 0 && HTInputTimedOut) return dropPage(sink, HT_ERROR);
            if (greeting < 200 || greeting > 299) {
                closeConnection();
                startElement(HTML_TITLE);
                putText("Could Not Retrieve Information");
                endElement(HTML_TITLE);
                putText("Sorry, could not retrieve information.");
                return loaded(sink);
            }
        } else {
            HTInitInput(news_socket);
        }

        int status = HTNews_response(request.command.c_str());
        if (status == 401 && switchedToReader()) status = HTNews_response(request.command.c_str());
        if (status < 0) {
            if (responseInterrupted) return interrupted(sink);
            if (HTInputTimedOut) return dropPage(sink, HT_ERROR);
            if (attempt == 1 && kept) {
                // The server dropped the idle connection: open a new one.
                dropTarget(before);
                continue;
            }
            HTNews_abortSocket();
            return loaded(sink);
        }
        if (status >= 200 && status <= 299) {
            switch (request.kind) {
                case Kind::List:
                    HTNews_readList();
                    break;
                case Kind::Group:
                    HTNews_readGroup(request.group, request.first, request.last);
                    break;
                case Kind::Article:
                    HTNews_readArticle();
                    break;
            }
            // A click on the logo ends the load as on every protocol: the page
            // read so far is not laid out.
            if (HTInputInterrupted) {
                HTProgress("Connection interrupted.");
                return interrupted(sink);
            }
            if (HTInputTimedOut) return dropPage(sink, HT_ERROR);
            return loaded(sink);
        }
        putText(news_response);
        closeConnection();
        if (attempt == 1) {
            dropTarget(before);
            continue;
        }
        return loaded(sink);
    }
    return loaded(sink);
}

}  // namespace

int HTLoadNews(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTGuardAllocation("HTNews.cpp", "HTLoadNews",
                             [&] { return loadNews(address, anchor, format_out, sink); });
}

// Takes the host from NNTPSERVER if it is set and not empty, then from the first word of the file,
// cut to 255 characters, then "news". The old connection is closed because it may lead to another
// host.
int HTNews_initServer() {
    std::string host;
    if (const char* fromEnvironment = std::getenv("NNTPSERVER"); fromEnvironment && *fromEnvironment) {
        host = fromEnvironment;
    } else {
        std::ifstream file("/usr/local/lib/rn/server");
        std::string word;
        if (file >> word) host = word.substr(0, kServerFileWord);
    }
    if (host.empty()) host = "news";
    news_host = host;
    hostSet = true;
    closeConnection();
    return 1;
}

// Null until a host has been set; asking does not look one up. The pointer is into news_host and
// holds only until the host changes.
const char* HTGetNewsHost() { return hostSet ? news_host.c_str() : nullptr; }

void HTSetNewsHost(const char* host) {
    closeConnection();
    news_host = host ? host : "";
    // Set even for a null or empty host, so loadNews will not look for a host by itself
    // afterwards.
    hostSet = true;
}

// Sends `command`, if any, and reads one reply line into news_response, line feed included.
// Returns the status number, 0 for a line that does not start with a digit, or -1 when sending or
// reading failed; on such a failure the connection is closed.
int HTNews_response(const char* command) {
    responseInterrupted = false;
    if (command) {
        if (news_socket < 0) return -1;
        if (!HTSendAll(news_socket, command)) {
            closeConnection();
            return -1;
        }
    }
    std::size_t length = 0;
    for (;;) {
        const int c = HTGetCharacter();
        if (c < 0) {
            // Tells a user's interrupt from a lost connection, which both return -1; loadNews
            // retries or reports only the latter.
            responseInterrupted = HTInputInterrupted != 0;
            news_response[length] = '\0';
            closeConnection();
            return -1;
        }
        // A longer line keeps its first 512 characters; the rest is skipped, so
        // that it is never read as the next line.
        if (length < kResponseSize) news_response[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    news_response[length] = '\0';
    std::size_t at = 0;
    long long status = 0;
    const std::string_view line(news_response, length);
    // readNumber would also accept blanks and a sign, so the first character is checked here; a
    // line starting with "-1" thus gives 0 and is not mistaken for a failure.
    if (line.empty() || line[0] < '0' || line[0] > '9' || !readNumber(line, at, status)) return 0;
    return static_cast<int>(status);
}

const char* HTNews_lastResponse() { return news_response; }

// Tests whether `line` begins with `templ`, ignoring the case of the line only, so the template
// must be in capitals: "Subject: x" matches "SUBJECT:".
bool HTNews_match(const char* line, const char* templ) {
    if (!line || !templ) return false;
    for (; *templ; ++line, ++templ) {
        if (!*line) return false;
        if (std::toupper(static_cast<unsigned char>(*line)) != static_cast<unsigned char>(*templ))
            return false;
    }
    return true;
}

// A name in parentheses wins: "a@b (Al)" gives "Al". Otherwise the part in angle brackets is cut
// out: "Al <a@b>" gives "Al", and "a@b" stays as it is. "<a@b>" alone gives an empty string, which
// the group list shows as "Unknown".
std::string HTNews_author(const char* text) {
    const std::string value = text ? text : "";
    if (const auto open = value.find('('); open != std::string::npos) {
        if (const auto close = value.find(')', open + 1); close != std::string::npos)
            return trimmed(std::string_view(value).substr(open + 1, close - open - 1));
    }
    std::string rest = value;
    if (const auto open = rest.find('<'); open != std::string::npos) {
        if (const auto close = rest.find('>', open + 1); close != std::string::npos)
            rest.erase(open, close - open + 1);
    }
    return trimmed(rest);
}

void HTNews_adoptConnection(int socket) {
    // Has to come before the socket is stored, because HTNews_initServer closes the current
    // connection.
    if (!hostSet) HTNews_initServer();
    // Adopting the socket already in use must not close it. From here on this code owns the
    // socket, and loadNews treats it as a kept connection whose greeting has already been read.
    if (socket != news_socket) closeConnection();
    news_socket = socket;
}
