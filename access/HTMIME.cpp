#include "access/HTMIME.h"

#include "access/HTAlert.h"
#include "access/HTString.h"
#include "access/HTUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

char* HTMIME_location = nullptr;

const char* const HTMIME_errorPage =
    "<H1>ERROR IN HTTP/1.0 RESPONSE</H1> The remote server returned a HTTP/1.0 response that "
    "Varlin's MIME parser could not understand.  Please contact the server maintainer.<P> Sorry "
    "for the inconvenience,<P> <ADDRESS>The Management</ADDRESS>";

namespace {

const char* const kUnit = "HTMIME.cpp";

// Header values longer than this are dropped whole (never cut): no header the
// parser reads is legitimately this long, and it bounds what a hostile reply
// can make the parser keep.
constexpr std::size_t kMaxValueLength = 64 * 1024;
// A header block that has not ended after this many bytes never will: the
// reply is refused.
constexpr std::size_t kMaxHeaderBlock = 1 << 20;

enum MIME_state {
    AT_LINE_START,
    CONTENT_,
    CONTENT_T,
    GOT_TRANSFER_ENCODING,
    GOT_CONTENT_TYPE,
    GOT_CONTENT_ENCODING,
    GOT_CONTENT_LENGTH,
    GOT_LOCATION,
    BEFORE_VALUE,
    IN_VALUE,
    SKIP_LINE,
    AFTER_NEWLINE,
    MATCHING,
    MIME_TRANSPARENT,
    MIME_IGNORE,
    // A carriage return at the start of a line: with a line feed after it the
    // line is the empty line that ends the header block.
    LINE_START_CR,
};

struct HTMIME : HTStream {
    MIME_state state = AT_LINE_START;
    MIME_state next_state = AT_LINE_START;    // entered when the expected text is matched
    MIME_state header_kind = AT_LINE_START;   // the header whose value is being read
    MIME_state resume_state = AT_LINE_START;  // where a continuation line goes on
    MIME_state cr_resume = SKIP_LINE;         // where a CR at line start goes when no LF follows
    const char* match = "";                   // the rest of the header name still expected
    std::string value;
    bool value_too_long = false;
    HTParentAnchor* anchor = nullptr;
    HTStream* sink = nullptr;
    HTAtom* transfer_encoding = nullptr;
    char* content_encoding = nullptr;
    long long content_length = -1;
    long long body_received = 0;  // bytes after the header block
    HTAtom* content_type = nullptr;
    HTStream* target = nullptr;
    const HTStreamClass* targetClass = nullptr;
    HTAtom* wanted_output = nullptr;
    char* location = nullptr;
    bool interrupted = false;
    bool headers_only = false;  // a redirection's reply: the body goes nowhere
    std::size_t header_bytes = 0;
};

HTMIME* self(HTStream* me) { return static_cast<HTMIME*>(me); }

bool isBlank(unsigned char c) { return c <= 32 && c != '\n'; }

unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

void expect(HTMIME* me, const char* rest, MIME_state then) {
    me->match = rest;
    me->next_state = then;
    me->state = MATCHING;
}

// Compression kind from the content encoding; the names are case-insensitive.
int compressionOf(const char* encoding) {
    if (!encoding) return 0;
    if (!HTStrCaseComp(encoding, "x-compress") || !HTStrCaseComp(encoding, "compress")) return 1;
    if (!HTStrCaseComp(encoding, "x-gzip") || !HTStrCaseComp(encoding, "gzip")) return 2;
    return 0;
}

// The leading decimal digits, saturating instead of overflowing.
long long decimalPrefix(const std::string& text) {
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        if (n > (LLONG_MAX - (c - '0')) / 10) return LLONG_MAX;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A Content-Type is its media type alone: parameters after ";" are dropped.
// The reply cannot announce the pseudo format of its own headers, which would
// nest a parser per header block.
void storeContentType(HTMIME* me, const std::string& value) {
    std::string type = value.substr(0, value.find(';'));
    for (char& c : type) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    if (type.empty() || type == "www/mime") return;
    me->content_type = HTAtom_for(type.c_str());
}

void storeValue(HTMIME* me) {
    const std::string& value = me->value;
    switch (me->header_kind) {
        case GOT_TRANSFER_ENCODING:
            me->transfer_encoding = HTAtom_for(value.c_str());
            break;
        case GOT_CONTENT_TYPE:
            storeContentType(me, value);
            break;
        case GOT_CONTENT_ENCODING:
            HTSACopy(&me->content_encoding, value.c_str());
            break;
        case GOT_CONTENT_LENGTH:
            me->content_length = decimalPrefix(value);
            HTContentLength = me->content_length;
            break;
        case GOT_LOCATION:
            HTSACopy(&me->location, value.c_str());
            HTSACopy(&HTMIME_location, value.c_str());
            break;
        default:
            break;
    }
}

void dropTooLongValue(HTMIME* me) {
    if (me->header_kind == GOT_LOCATION) {
        // The redirection must not go to a shortened address, nor to one an
        // earlier reply gave.
        std::free(me->location);
        me->location = nullptr;
        std::free(HTMIME_location);
        HTMIME_location = nullptr;
        HTAlert("The server's Location header is too long; it is ignored.");
    }
    me->value.clear();
    me->state = SKIP_LINE;
}

// The rest of the reply goes nowhere: it is not even read.
void ignoreRest(HTMIME* me) {
    me->state = MIME_IGNORE;
    HTTransferStop = HT_STOP_ENOUGH;
}

void endOfHeaders(HTMIME* me) {
    if (me->headers_only) return ignoreRest(me);
    const int compressed = compressionOf(me->content_encoding);
    me->target = HTStreamStack(me->content_type, me->wanted_output, compressed, me->sink, me->anchor);
    if (!me->target)
        me->target =
            HTStreamStack(HTAtom_for("text/html"), me->wanted_output, compressed, me->sink, me->anchor);
    if (!me->target) return ignoreRest(me);
    me->targetClass = me->target->isa;
    me->state = MIME_TRANSPARENT;
}

void atLineStart(HTMIME* me, unsigned char c) {
    switch (c) {
        case '\n':
            endOfHeaders(me);
            break;
        case '\r':
            me->cr_resume = SKIP_LINE;
            me->state = LINE_START_CR;
            break;
        case 'C':
        case 'c':
            expect(me, "ontent-", CONTENT_);
            break;
        case 'L':
        case 'l':
            expect(me, "ocation:", GOT_LOCATION);
            break;
        default:
            me->state = SKIP_LINE;
    }
}

void step(HTMIME* me, unsigned char c);

// Any character that does not fit ignores the rest of its line; a line feed that
// does not fit ends the line at once, so it is never lost inside an ignored line.
void skipLine(HTMIME* me, unsigned char c) {
    if (c == '\n') {
        me->resume_state = SKIP_LINE;
        me->state = AFTER_NEWLINE;
    } else {
        me->state = SKIP_LINE;
    }
}

void beforeValue(HTMIME* me, unsigned char c) {
    if (c == '\n') {
        me->resume_state = BEFORE_VALUE;
        me->state = AFTER_NEWLINE;
    } else if (!isBlank(c)) {
        me->value.clear();
        me->state = IN_VALUE;
        step(me, c);
    }
}

void inValue(HTMIME* me, unsigned char c) {
    if (c == '\n') {
        storeValue(me);
        // A continuation of a value line is never read as a header of its own.
        me->resume_state = SKIP_LINE;
        me->state = AFTER_NEWLINE;
    } else if (c > 32) {
        if (me->value.size() >= kMaxValueLength) return dropTooLongValue(me);
        me->value.push_back(static_cast<char>(c));
    }
    // Blanks end a word; the words of a value are kept run together.
}

void step(HTMIME* me, unsigned char c) {
    switch (me->state) {
        case AT_LINE_START:
            atLineStart(me, c);
            break;
        case CONTENT_:
            if (c == 'E' || c == 'e')
                expect(me, "ncoding:", GOT_CONTENT_ENCODING);
            else if (c == 'L' || c == 'l')
                expect(me, "ength:", GOT_CONTENT_LENGTH);
            else if (c == 'T' || c == 't')
                me->state = CONTENT_T;
            else
                skipLine(me, c);
            break;
        case CONTENT_T:
            if (c == 'R' || c == 'r')
                expect(me, "ansfer-encoding:", GOT_TRANSFER_ENCODING);
            else if (c == 'Y' || c == 'y')
                expect(me, "pe:", GOT_CONTENT_TYPE);
            else
                skipLine(me, c);
            break;
        case MATCHING:
            if (lowerAscii(c) != static_cast<unsigned char>(*me->match)) {
                skipLine(me, c);
            } else if (*++me->match == '\0') {
                me->state = me->next_state;
            }
            break;
        case GOT_TRANSFER_ENCODING:
        case GOT_CONTENT_TYPE:
        case GOT_CONTENT_ENCODING:
        case GOT_CONTENT_LENGTH:
        case GOT_LOCATION:
            me->header_kind = me->state;
            me->state = BEFORE_VALUE;
            beforeValue(me, c);
            break;
        case BEFORE_VALUE:
            beforeValue(me, c);
            break;
        case IN_VALUE:
            inValue(me, c);
            break;
        case SKIP_LINE:
            // The continuation lines of a skipped header are skipped with it.
            if (c == '\n') skipLine(me, c);
            break;
        case AFTER_NEWLINE:
            if (c == '\r') {
                me->cr_resume = me->resume_state;
                me->state = LINE_START_CR;
            } else if (c == '\n' || c > 32) {
                me->state = AT_LINE_START;
                atLineStart(me, c);
            } else {
                me->state = me->resume_state;
            }
            break;
        case LINE_START_CR:
            if (c == '\n') {
                endOfHeaders(me);
            } else {
                me->state = me->cr_resume;
                step(me, c);
            }
            break;
        case MIME_TRANSPARENT:
            ++me->body_received;
            me->targetClass->put_character(me->target, static_cast<char>(c));
            break;
        case MIME_IGNORE:
            ++me->body_received;
            break;
    }
}

bool headersDone(const HTMIME* me) { return me->state == MIME_TRANSPARENT || me->state == MIME_IGNORE; }

// Counts `n` more header bytes; a block past its bound is refused.
void countHeaderBytes(HTMIME* me, std::size_t n) {
    me->header_bytes += n;
    if (headersDone(me) || me->header_bytes <= kMaxHeaderBlock) return;
    me->state = MIME_IGNORE;
    me->interrupted = true;  // no page stands for a refused reply
    HTTransferStop = HT_STOP_REFUSED;
    HTAlert("The server's reply headers are longer than 1 MB; load abandoned.");
}

void HTMIME_put_character(HTStream* me, char c) {
    HTMIME* mime = self(me);
    const bool header = !headersDone(mime);
    HTGuardAllocation(kUnit, "HTMIME_put_character", [&] { step(mime, static_cast<unsigned char>(c)); });
    if (header) countHeaderBytes(mime, 1);
}

// Header bytes go through the state machine one by one; once the header block
// has ended, the rest goes to the target as one block.
void HTMIME_write(HTStream* stream, const char* bytes, int length) {
    HTMIME* me = self(stream);
    int i = 0;
    HTGuardAllocation(kUnit, "HTMIME_write", [&] {
        while (i < length && !headersDone(me)) step(me, static_cast<unsigned char>(bytes[i++]));
    });
    countHeaderBytes(me, static_cast<std::size_t>(i));
    if (i < length) me->body_received += length - i;
    if (i < length && me->state == MIME_TRANSPARENT)
        me->targetClass->put_block(me->target, bytes + i, length - i);
}

void HTMIME_put_string(HTStream* stream, const char* s) {
    HTMIME* me = self(stream);
    if (!s) return;
    const char* start = s;
    HTGuardAllocation(kUnit, "HTMIME_put_string", [&] {
        while (*s && !headersDone(me)) step(me, static_cast<unsigned char>(*s++));
    });
    countHeaderBytes(me, static_cast<std::size_t>(s - start));
    if (*s) me->body_received += static_cast<long long>(std::strlen(s));
    if (*s && me->state == MIME_TRANSPARENT) me->targetClass->put_string(me->target, s);
}

void HTMIME_end_document(HTStream* stream) {
    HTMIME* me = self(stream);
    if (me->target) me->targetClass->end_document(me->target);
}

void HTMIME_handle_interrupt(HTStream* stream) {
    HTMIME* me = self(stream);
    me->interrupted = true;
    if (me->target) me->targetClass->handle_interrupt(me->target);
}

// A reply that ended before its header block did is answered with an error page.
void writeErrorPage(HTMIME* me) {
    me->content_type = HTAtom_for("text/html");
    HTStream* page = HTStreamStack(me->content_type, me->wanted_output, 0, me->sink, me->anchor);
    if (!page) return;
    page->isa->put_string(page, HTMIME_errorPage);
    page->isa->end_document(page);
    page->isa->free(page);
}

void HTMIME_free(HTStream* stream) {
    HTMIME* me = self(stream);
    if (me->target)
        me->targetClass->free(me->target);
    else if (!me->interrupted && !me->headers_only)
        writeErrorPage(me);
    std::free(me->content_encoding);
    std::free(me->location);
    delete me;
}

const HTStreamClass HTMIMEClass = {
    "MIMEParser",      HTMIME_free,  HTMIME_end_document,     HTMIME_put_character,
    HTMIME_put_string, HTMIME_write, HTMIME_handle_interrupt,
};

}  // namespace

HTStream* HTMIMEConvert(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* /*format_in*/,
                        int /*compressed*/) {
    auto* me = new (std::nothrow) HTMIME;
    if (!me) HTOutOfMemory(kUnit, "HTMIMEConvert");
    me->isa = &HTMIMEClass;
    me->anchor = anchor;
    me->sink = sink;
    me->content_type = HTAtom_for("text/plain");
    me->wanted_output = pres ? pres->rep_out : HTAtom_for("www/present");
    std::free(HTMIME_location);
    HTMIME_location = nullptr;
    return me;
}

bool HTMIME_cameShort(const HTStream* stream, long long* received, long long* announced) {
    if (!stream || stream->isa != &HTMIMEClass) return false;
    const auto* me = static_cast<const HTMIME*>(stream);
    if (!headersDone(me) || me->content_length < 0 || me->body_received >= me->content_length) return false;
    if (received) *received = me->body_received;
    if (announced) *announced = me->content_length;
    return true;
}

HTStream* HTMIME_target(HTStream* stream) {
    if (!stream || stream->isa != &HTMIMEClass) return nullptr;
    return static_cast<HTMIME*>(stream)->target;
}

HTStream* HTMIMEHeadersOnly(HTParentAnchor* anchor) {
    auto* me = static_cast<HTMIME*>(HTMIMEConvert(nullptr, anchor, nullptr, HTAtom_for("www/mime"), 0));
    me->headers_only = true;
    return me;
}
