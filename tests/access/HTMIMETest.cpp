/*
 * Feeds whole replies, headers and body, into the stream that HTStreamStack builds for "www/mime"
 * and checks what comes out at the other end. The results are read from the application's text
 * buffer, from a recording sink or from globals such as HTContentLength and HTMIME_location.
 * Because these globals and the buffer outlive a stream, the helpers and loops empty or reset them
 * between replies. A stream is written to, then ended or interrupted, then freed; what is asked of
 * the stream itself must be asked before the free.
 */
#include "access/HTMIME.h"
#include "RecordingStream.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using streamtest::FreshState;
using streamtest::takeCurrentText;
using testsupport::RecordingStream;
using testsupport::ScriptedBridge;
using testsupport::TempDir;

// Stands in front of a body shown as plain text; an HTML body goes into the buffer with no such
// mark. That is how the cases tell which presenter was chosen.
const std::string kPlainToken = "<PLAINTEXT>\n";

// What the application's text buffer holds after a document of this kind.
std::string asHtml(const std::string& body) { return body + std::string(1, '\0'); }
// The body "x" becomes "<PLAINTEXT>\nx" and a closing NUL.
std::string asPlain(const std::string& body) { return kPlainToken + body + std::string(1, '\0'); }

// Ways of cutting the same reply into calls. The parser's result must not depend on them, so a
// case can be run with several.
enum class Feed { Block, Characters, Pieces, Strings };

// Writes a reply into the stream in the way `feed` names.
void writeReply(HTStream* s, const std::string& reply, Feed feed) {
    switch (feed) {
        case Feed::Block:
            // The length is passed along, so NUL bytes in the reply get through.
            s->isa->put_block(s, reply.data(), static_cast<int>(reply.size()));
            break;
        case Feed::Characters:
            for (const char c : reply) s->isa->put_character(s, c);
            break;
        case Feed::Pieces:  // blocks of 3 bytes, so that CR and LF fall into different blocks
            // The last block may be shorter: 8 bytes go out as 3, 3 and 2. An empty reply makes no
            // call at all.
            for (std::size_t i = 0; i < reply.size(); i += 3)
                s->isa->put_block(s, reply.data() + i,
                                  static_cast<int>(std::min<std::size_t>(3, reply.size() - i)));
            break;
        case Feed::Strings:  // strings of 3 characters
            // put_string takes a C string, so a NUL in a piece would cut that piece off. This feed
            // suits replies without NUL bytes.
            for (std::size_t i = 0; i < reply.size(); i += 3)
                s->isa->put_string(s, reply.substr(i, 3).c_str());
            break;
    }
}

// Pushes a whole reply through the stack a protocol module builds for it and
// returns what ended in the text buffer.
std::string present(const std::string& reply, Feed feed = Feed::Block) {
    HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    // ASSERT_NE returns without a value and cannot be used in a function that gives back a string,
    // so the failure is recorded here and the next line leaves.
    EXPECT_NE(s, nullptr);
    if (!s) return "";
    writeReply(s, reply, feed);
    // The end of the document must be announced before the free: it is what makes a reply with
    // unfinished headers show the error page.
    s->isa->end_document(s);
    s->isa->free(s);
    return takeCurrentText();
}

struct ReplyCase {
    const char* what;
    std::string reply;
    std::string shown;  // the text buffer afterwards
};

class HTMIMETest : public ::testing::Test {
protected:
    FreshState fresh;
};

TEST_F(HTMIMETest, TheHeadersChooseThePresenter) {
    ScriptedBridge bridge;  // takes the files handed over to the user
    const TempDir files;
    bridge.tempDirectory = files.path();
    // Far longer than a header line normally is, used once as the value of an unknown header and
    // once as the type itself.
    const std::string longLine(100000, 'x');
    // Without a usable type the body is plain text: no headers, an empty value, a misspelt name,
    // an overlong type or "www/mime" itself all end there. Replies holding a NUL are built with an
    // explicit length, since a plain literal would stop at it: 25 bytes of headers and the body
    // "a", NUL, "b" make 28.
    const std::vector<ReplyCase> cases = {
        {"html", "Content-Type: text/html\n\n<b>x</b>", asHtml("<b>x</b>")},
        {"plain with CR LF after a status line",
         "HTTP/1.0 200 OK\r\nServer: test\r\nContent-Type: text/plain\r\n\r\nline 1\r\nline 2",
         asPlain("line 1\r\nline 2")},
        {"name in small letters, value in capitals", "content-type: TEXT/HTML\n\n<p>", asHtml("<p>")},
        {"value on a continuation line", "Content-Type:\n   text/html\n\nbody", asHtml("body")},
        {"parameters are not part of the type", "Content-Type: text/html; charset=utf-8\r\n\r\nb",
         asHtml("b")},
        {"parameters without blank", "Content-Type: text/plain;charset=x\n\nb", asPlain("b")},
        {"no headers: bare empty line", "\nbody", asPlain("body")},
        {"no headers: empty line CR LF", "\r\nContent-Type: text/html\r\n\r\nbody",
         asPlain("Content-Type: text/html\r\n\r\nbody")},
        {"status line straight before the empty line", "HTTP/1.0 200 OK\r\n\r\n<h1>", asPlain("<h1>")},
        {"empty value ends its line, the empty line ends the block",
         "Content-Type:\r\n\r\nContent-Type: text/html\r\n", asPlain("Content-Type: text/html\r\n")},
        {"empty value, LF only", "Content-Type:\n\nContent-Type: text/html\n",
         asPlain("Content-Type: text/html\n")},
        {"a broken name ends at its line feed", "Conte\n\nbody", asPlain("body")},
        {"a broken name ends at its CR LF", "Content-\r\n\r\nbody", asPlain("body")},
        {"a type nobody shows is handed over as a file", "Content-Type: application/x-unheard-of\n\nabc",
         std::string("<varlin-access-override>\n") + '\0'},
        {"a misspelt header is skipped", "Content-Typo: text/html\n\nz", asPlain("z")},
        {"continuations of skipped headers are skipped with them",
         "Server: x\n Content-Type: text/html\nDate: y\n\nz", asPlain("z")},
        {"the header format itself cannot be announced",
         "Content-Type: www/mime\n\nContent-Type: text/html\n\nq", asPlain("Content-Type: text/html\n\nq")},
        {"binary bytes in a header line", std::string("\x01\xff\x80: \0\x7f\n\nbody", 13), asPlain("body")},
        {"binary bytes as the type", "Content-Type: \xff\xfe\x80\n\nx", asHtml("x")},
        {"a very long unknown header", "X-Long: " + longLine + "\nContent-Type: text/html\n\nok",
         asHtml("ok")},
        {"a very long type is dropped", "Content-Type: text/" + longLine + "\n\nok", asPlain("ok")},
        {"the body keeps NUL bytes", std::string("Content-Type: text/html\n\na\0b", 28),
         asHtml(std::string("a\0b", 3))},
    };
    for (const ReplyCase& c : cases) {
        // Feed::Strings would cut the replies that hold NUL bytes, so it has no place in this
        // loop.
        for (const Feed feed : {Feed::Block, Feed::Characters, Feed::Pieces}) {
            EXPECT_EQ(present(c.reply, feed), c.shown)
                << c.what << " (feed " << static_cast<int>(feed) << ")";
        }
    }
}

TEST_F(HTMIMETest, AReplyWhoseHeadersNeverEndShowsTheErrorPage) {
    const std::string errorPage = asHtml(HTMIME_errorPage);
    // None of these has an empty line to end its headers. The last shows that carriage returns
    // alone do not end a line, and the run of 200000 letters that a line without end is coped
    // with.
    for (const std::string& reply :
         {std::string(""), std::string("Content-Type: text/plain\nServer: x"),
          std::string("HTTP/1.0 200 OK\r\n"), std::string(200000, 'a'), std::string("\r\r\r\r")}) {
        // Only the first 40 characters go into the message, because one reply is 200000 long.
        EXPECT_EQ(present(reply), errorPage) << reply.substr(0, 40);
    }
    EXPECT_NE(std::string(HTMIME_errorPage).find("understand.  Please"), std::string::npos);
}

TEST_F(HTMIMETest, TheBodyPassesToTheStackUnchangedAndIsEndedThrough) {
    RecordingStream sink;
    // The sink is the end of the stack when the wanted output is the source.
    HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/source"), 0, &sink, nullptr);
    // The stack is the sink itself: no parser is put in front, so the headers would reach it too.
    ASSERT_EQ(s, &sink);  // "www/source" asks for the reply as it is

    // Registers the parser for any wanted output, so that the next call, which asks for
    // "image/gif", gets a parser and not the bare sink.
    HTSetConversion("www/mime", "*", HTMIMEConvert, 1.0f, 0.0f, 0.0f);
    s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("image/gif"), 0, &sink, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->isa->name, "MIMEParser");
    // The headers take 47 bytes and the body 10, which matches the announced length; the explicit
    // 57 keeps the NUL in it.
    const std::string reply("Content-Type: image/gif\r\nContent-Length: 10\r\n\r\nGIF89a\r\n\0\x01", 57);
    s->isa->put_block(s, reply.data(), static_cast<int>(reply.size()));
    EXPECT_EQ(HTContentLength, 10);
    // Goes past the announced 10 bytes. The parser passes it on all the same, so the sink ends up
    // with 14.
    s->isa->put_string(s, "tail");
    s->isa->end_document(s);
    s->isa->free(s);
    EXPECT_EQ(sink.data, std::string("GIF89a\r\n\0\x01tail", 14));
    // The rest of the block that ended the headers arrives as one block.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"put_block", "put_string", "end_document", "free"}));
}

// Records the compression kind the MIME parser hands on.
int lastCompression = -1;
// Takes the presenter's place for "text/html". It returns the sink unchanged, so the parser has
// somewhere to send the body.
HTStream* compressionProbe(HTPresentation*, HTParentAnchor*, HTStream* sink, HTAtom*, int compressed) {
    lastCompression = compressed;
    return sink;
}

TEST_F(HTMIMETest, GzipAndCompressAreKnownWithAndWithoutTheirXPrefix) {
    RecordingStream sink;
    HTSetConversion("www/mime", "*", HTMIMEConvert, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/html", "www/present", compressionProbe, 1.0f, 0.0f, 0.0f);
    // 2 is expected for gzip, 1 for compress, 0 for an encoding that is not known or not given.
    // Case does not matter, as "GZip" shows. The null entry sends no Content-Encoding line at all.
    const std::pair<const char*, int> cases[] = {
        {"x-gzip", 2},   {"gzip", 2},    {"GZip", 2},  {"x-compress", 1},
        {"compress", 1}, {"deflate", 0}, {nullptr, 0},
    };
    for (const auto& [encoding, kind] : cases) {
        // -1 is none of the expected kinds. Without this reset, a probe that was not called could
        // pass with the value of the case before, as with two gzip spellings in a row.
        lastCompression = -1;
        std::string reply = "Content-Type: text/html\r\n";
        if (encoding) reply += std::string("Content-Encoding: ") + encoding + "\r\n";
        reply += "\r\n";
        HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, &sink, nullptr);
        s->isa->put_block(s, reply.data(), static_cast<int>(reply.size()));
        // The probe has been called by the time the headers end, so the document need not be ended
        // first.
        s->isa->free(s);
        EXPECT_EQ(lastCompression, kind) << (encoding ? encoding : "none");
    }
}

TEST_F(HTMIMETest, ContentLengthIsReadAndNeverOverflows) {
    // Digits are read up to the first other character: "12abc" gives 12, "abc" gives 0. A number
    // too large for long long stops at LLONG_MAX and does not wrap to a negative length.
    const std::pair<std::string, long long> cases[] = {
        {"1234", 1234},
        {"12abc", 12},
        {"abc", 0},
        {"10737418240", 10737418240LL},  // 10 GB: past what 32 bits hold
        {"9223372036854775807", LLONG_MAX},
        {"99999999999999999999", LLONG_MAX},
    };
    for (const auto& [value, length] : cases) {
        // Makes the 0 expected for "abc" different from a header that was never looked at.
        HTContentLength = -1;
        present("Content-Length: " + value + "\n\nx");
        EXPECT_EQ(HTContentLength, length) << value;
    }
}

TEST_F(HTMIMETest, ABodyShorterThanItsContentLengthIsKnownToBeShort) {
    struct Case {
        std::string reply;
        Feed feed;
        bool isShort;
        long long received;
    };
    // Short means that a length was announced, the headers ended and fewer body bytes came: 10
    // announced and 5 received is short by any feed. Extra bytes, no length or unfinished headers
    // are not. The count covers the body alone, without the header bytes.
    for (const Case& c : {
             Case{"Content-Length: 10\r\n\r\n0123456789", Feed::Block, false, 0},
             Case{"Content-Length: 10\r\n\r\n01234", Feed::Block, true, 5},
             Case{"Content-Length: 10\r\n\r\n01234", Feed::Characters, true, 5},
             Case{"Content-Length: 10\r\n\r\n01234", Feed::Pieces, true, 5},
             Case{"Content-Length: 10\r\n\r\n01234", Feed::Strings, true, 5},
             Case{"Content-Length: 10737418240\r\n\r\nthirty bytes of a huge body...", Feed::Block, true, 30},
             Case{"Content-Length: 3\r\n\r\nmore than three", Feed::Block, false, 0},
             Case{"Content-Type: text/html\r\n\r\nno length announced", Feed::Block, false, 0},
             Case{"Content-Length: 10\r\n", Feed::Block, false, 0},  // the headers never ended
         }) {
        SCOPED_TRACE(c.reply);
        HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        writeReply(s, c.reply, c.feed);
        long long received = -1, announced = -1;
        // Asked while the stream is still alive and before its document is ended.
        EXPECT_EQ(HTMIME_cameShort(s, &received, &announced), c.isShort);
        // The count is compared just for short replies; the 0 in the other cases is a filler.
        if (c.isShort) {
            EXPECT_EQ(received, c.received);
        }
        s->isa->end_document(s);
        s->isa->free(s);
        takeCurrentText();
    }
    // A stream of another class is answered with false, and null is accepted for both results.
    RecordingStream notMime;
    EXPECT_FALSE(HTMIME_cameShort(&notMime, nullptr, nullptr));
}

std::string locationOf(const std::string& reply) {
    takeCurrentText();
    HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    s->isa->put_block(s, reply.data(), static_cast<int>(reply.size()));
    // Copied into a string before the stream is ended and freed, so the result does not depend on
    // what these do to the global.
    std::string location = HTMIME_location ? HTMIME_location : "(none)";
    s->isa->end_document(s);
    s->isa->free(s);
    takeCurrentText();
    return location;
}

TEST_F(HTMIMETest, TheLocationBelongsToTheReplyThatCarriedIt) {
    EXPECT_EQ(locationOf("HTTP/1.0 302 Found\r\nLocation: http://a.example/x\r\n\r\n"), "http://a.example/x");
    // The order matters: the reply before this one left a location behind, which must not be taken
    // for this reply's own.
    EXPECT_EQ(locationOf("HTTP/1.0 302 Found\r\n\r\n"), "(none)");
    const std::string longUrl = "http://b.example/" + std::string(300, 'p');
    // 317 characters are kept whole. The header's name may be in small letters, and the blanks
    // before the value are dropped.
    EXPECT_EQ(locationOf("location:   " + longUrl + "\n\n"), longUrl);
}

TEST_F(HTMIMETest, AnOverlongLocationIsDroppedWholeAndSaidSo) {
    ScriptedBridge bridge;
    const std::string hugeUrl = "http://c.example/" + std::string(70000, 'q');
    // The overlong second line also does away with the good first one. The result is no location
    // at all, neither the earlier address nor a shortened one.
    EXPECT_EQ(locationOf("Location: http://first.example/\nLocation: " + hugeUrl + "\n\n"), "(none)");
    EXPECT_TRUE(bridge.said("Location"));
}

TEST_F(HTMIMETest, AnInterruptEmptiesTheBufferAndWritesNoErrorPage) {
    HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    s->isa->put_string(s, "Content-Type: text/html\n\n<p>half");
    s->isa->handle_interrupt(s);
    // The body had begun, so the buffer exists already; the interrupt empties it but does not
    // remove it.
    ASSERT_NE(vl_current_htext, nullptr);
    EXPECT_EQ(vl_htext_length(vl_current_htext), 0);
    s->isa->free(s);
    // Takes the buffer away, so that the null check at the end speaks for the second stream alone.
    takeCurrentText();

    s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    // Breaks off inside the headers, before a presenter is chosen. An ended document would show
    // the error page here; an interrupted one creates no buffer.
    s->isa->put_string(s, "Content-Type: text/ht");
    s->isa->handle_interrupt(s);
    s->isa->free(s);
    EXPECT_EQ(vl_current_htext, nullptr);
}

}  // namespace
