// WAIS source descriptions: the parser fed whole, byte by byte and in pieces,
// the page it writes, and a .src file loaded through the type tables.
#include "access/HTWSRC.h"

#include "access/HTAccess.h"
#include "access/HTML.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using streamtest::FreshState;
using streamtest::takeCurrentText;

const std::string kNul(1, '\0');

// Each value picks another entry point of the stream: put_block, put_character or put_string.
enum class Feed { Whole, ByteByByte, InPieces };

// The page a description becomes, fed in the given way.
std::string page(const std::string& description, Feed feed = Feed::Whole) {
    // Asks the converter table for the stream instead of building the parser directly, so the
    // registration is tested too; the name check below shows that the right converter was found.
    HTStream* s = HTStreamStack(HTAtom_for("application/x-wais-source"), HTAtom_for("www/present"), 0,
                                nullptr, nullptr);
    if (!s) return "(no stream)";
    EXPECT_STREQ(s->isa->name, "WSRCParser");
    switch (feed) {
        case Feed::Whole:
            s->isa->put_block(s, description.data(), static_cast<int>(description.size()));
            break;
        case Feed::ByteByByte:
            for (const char c : description) s->isa->put_character(s, c);
            break;
        case Feed::InPieces:
            // Seven bytes is shorter than a word such as ":ip-name", so words are split between
            // calls and the parser has to carry its state over. The last piece may be shorter, as
            // substr stops at the end.
            for (std::size_t at = 0; at < description.size(); at += 7)
                s->isa->put_string(s, description.substr(at, 7).c_str());
            break;
    }
    // The text is taken only after the stream has been ended and freed, so whatever either step
    // writes is part of the result.
    s->isa->end_document(s);
    s->isa->free(s);
    const std::string text = takeCurrentText();
    return text.empty() ? text : text.substr(0, text.size() - 1);  // the buffer's own NUL
}

// An unreadable fixture file gives an empty string, which shows up as a failed comparison in the
// tests that use it.
std::string fixture() {
    std::ifstream in(std::string(VARLIN_FIXTURES) + "/wais/directory-of-servers.src");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the expected link line. The argument is host:port/database, already percent-escaped, for
// example "h:210/x"; both links carry the same one.
std::string links(const std::string& where) {
    return "<A HREF=\"wais://" + where + "\">Direct access</A> or <A HREF=\"http://localhost:8001/" + where +
           "\">through Telk gateway</A>";
}

class HTWSRCTest : public ::testing::Test {
protected:
    FreshState fresh;
    testsupport::ScriptedBridge bridge;
};

// Covers a description with every part of the page present. In the closing PRE block angle
// brackets and the ampersand become entities, while double quotes stay as they are.
TEST_F(HTWSRCTest, TheFixtureShowsItsPageWithBothLinks) {
    const std::string expected =
        "<TITLE>directory-of-servers WAIS source file</TITLE>\n"
        "<H1>directory-of-servers description</H1>\n"
        "\n<DL>\n"
        "\n<DT> Access links\n<DD> " +
        links("quake.think.example:210/directory-of-servers") +
        "\n<DT> Maintainer\n<DD> wais@think.example"
        "\n<DT> Host\n<DD> quake.think.example"
        "\n</DL>\n"
        "<PRE>Server created with WAIS release 8 b5 on Oct 17 1993.\n"
        "A directory of WAIS servers: search it for \"sources\" &lt;by name&gt; &amp; topic.\n"
        "</PRE>\n";
    // The same page must come out however the input is cut. A failure prints the feed as a number:
    // 0 whole, 1 byte by byte, 2 in pieces.
    for (const Feed feed : {Feed::Whole, Feed::ByteByByte, Feed::InPieces})
        EXPECT_EQ(page(fixture(), feed), expected) << static_cast<int>(feed);
}

// Values may be quoted or bare words. A missing maintainer or description leaves its part of the
// page out, whereas the Host line stays even when it is empty.
TEST_F(HTWSRCTest, EdgeCasesOfTheDescription) {
    const std::string access = "\n<DT> Access links\n<DD> ";
    // The example of a database named foo.src on h port 8000.
    EXPECT_EQ(page("(:database-name \"foo.src\" :ip-name h :tcp-port 8000)"),
              "<TITLE>foo WAIS source file</TITLE>\n<H1>foo description</H1>\n\n<DL>\n" + access +
                  links("h:8000/foo") + "\n<DT> Host\n<DD> h\n</DL>\n");
    // Without a port both links use 210; ".SRC" is cut in any case, but not a bare ".src".
    EXPECT_NE(page("(:database-name x.SRC :ip-name h)").find(links("h:210/x")), std::string::npos);
    // Cutting the ending here would leave an empty name, so the whole of ".src" is kept.
    EXPECT_NE(page("(:database-name .src :ip-name h)").find("<TITLE>.src WAIS"), std::string::npos);
    // Without an ip-name the line says what is missing.
    EXPECT_NE(
        page("(:database-name \"d b\")")
            .find(access + "ip-name NOT GIVEN in source file; database-name: d b; \n<DT> Host\n<DD> \n"),
        std::string::npos);
    // Unknown names are kept aside and never shown.
    EXPECT_EQ(page("(:colour \"red\" :ip-name h)").find("red"), std::string::npos);
    // An escaped quote stays; a ")" right after a word ends the list and is not kept.
    EXPECT_NE(page("(:maintainer \"a \\\"b\\\" c\")").find("<DD> a \"b\" c\n"), std::string::npos);
    // The value must be "h" and not "h)", and the list that follows the closing parenthesis is not
    // read, so its maintainer stays off the page.
    EXPECT_NE(page("(:ip-name h)(:maintainer late)").find("Host\n<DD> h\n"), std::string::npos);
    EXPECT_EQ(page("(:ip-name h)(:maintainer late)").find("late"), std::string::npos);
}

// The same value is escaped in two ways: "<i>&x" becomes entities in the title but %3Ci%3E%26x in
// a link. The port is treated as text too, so "1 2" turns into 1%202.
TEST_F(HTWSRCTest, ValuesAreEscapedInTextAndLinks) {
    const std::string text =
        page("(:ip-name \"h\\\"><b>\" :tcp-port \"1 2\" :database-name \"<i>&x\" :maintainer \"<m>\")");
    EXPECT_NE(text.find("<TITLE>&lt;i&gt;&amp;x WAIS source file</TITLE>"), std::string::npos) << text;
    EXPECT_NE(text.find(links("h%22%3E%3Cb%3E:1%202/%3Ci%3E%26x")), std::string::npos) << text;
    EXPECT_NE(text.find("<DD> &lt;m&gt;"), std::string::npos) << text;
    // The host value contains a literal <b>, which must not come through raw in any place it is
    // shown.
    EXPECT_EQ(text.find("<b>"), std::string::npos) << text;
}

// Of 12000 letters exactly 10000 are kept: the first check finds that many, the second rules out
// one more.
TEST_F(HTWSRCTest, LongValuesAreCutAndAnInterruptWritesNothing) {
    const std::string text = page("(:maintainer \"" + std::string(12000, 'm') + "\")");
    EXPECT_NE(text.find("<DD> " + std::string(10000, 'm') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(10001, 'm')), std::string::npos);

    // The second half stops in the middle of a list. After handle_interrupt the stream still has
    // to be freed, and freeing it must not write the page from the half-read values.
    HTStream* s = HTStreamStack(HTAtom_for("application/x-wais-source"), HTAtom_for("www/present"), 0,
                                nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    s->isa->put_string(s, "(:ip-name h :database-name d");
    s->isa->handle_interrupt(s);
    s->isa->free(s);
    EXPECT_EQ(takeCurrentText().find("Access links"), std::string::npos);
}

// The file type has to be found from the ending .src, as no type is passed. The load returns 1 for
// a document shown, and the path starts with a slash, so it can follow the host name directly.
TEST_F(HTWSRCTest, ASrcFileIsLoadedAsAPage) {
    testsupport::TempDir dir;
    const std::string path = dir.write("servers.src", fixture());
    EXPECT_EQ(HTLoadAbsolute(("file://localhost" + path).c_str()), 1);
    EXPECT_NE(takeCurrentText().find("<H1>directory-of-servers description</H1>"), std::string::npos);
}

}  // namespace
