// The Gopher page builders on replies given whole, byte by byte: menu lines of
// every kind, CSO results, the search pages, and an interrupted reply.
#include "access/HTGopher.h"

#include "access/HTML.h"
#include "EveryByte.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using streamtest::FreshState;
using streamtest::takeCurrentText;
using testsupport::ScriptedBridge;

// A menu page starts with this text even when the reply is empty. It is 27 bytes long, and
// menuLine() cuts it off by length, so the two must stay in step.
const std::string kMenuHead = "<H1>Gopher Menu</H1>\n\n<DL>\n";
// The closing NUL is part of the page. It is appended as a one-character string because a "\0"
// inside the literal would end the conversion to std::string and be lost.
const std::string kMenuTail = "\n</DL>\n" + std::string(1, '\0');

// A byte source over `reply`, as HTGetCharacter hands bytes out.
std::function<int()> bytesOf(const std::string& reply) {
    // The position lives behind a shared pointer because std::function copies its target: every
    // copy of the source goes on reading at the same place. The reply itself is captured by value,
    // so a temporary may be passed in.
    auto at = std::make_shared<std::size_t>(0);
    return [reply, at]() -> int {
        // The position does not move at the end, so further calls keep answering -1.
        if (*at >= reply.size()) return -1;
        // Without the cast, a byte 0xFF would become -1 where char is signed, and would look like
        // the end of the data. With it the byte arrives as 255.
        return static_cast<unsigned char>(reply[(*at)++]);
    };
}

class HTGopherTest : public ::testing::Test {
protected:
    FreshState fresh;
    ScriptedBridge bridge;
    // HTInputInterrupted is a global that one of the tests sets to 1. It is cleared before and
    // after each test so that no other parse is taken for an interrupted one.
    void SetUp() override { HTInputInterrupted = 0; }
    void TearDown() override { HTInputInterrupted = 0; }

    // Runs one whole reply through the menu parser, expects the result 1 and hands back the
    // complete page, with head, tail and closing NUL.
    std::string menu(const std::string& reply) {
        EXPECT_EQ(HTGopher_parseMenu(HTML_new(nullptr, nullptr, nullptr), bytesOf(reply)), 1);
        return takeCurrentText();
    }
    // The text one menu line becomes (after its DD start).
    std::string menuLine(const std::string& line) {
        // The line gets its own line end and a lone dot after it, so the menu ends in the regular
        // way and not by running out of data.
        const std::string page = menu(line + "\r\n.\r\n");
        // The sizes are unsigned: for a page shorter than head and tail the length below would
        // wrap round, and substr could throw. The marked text makes the comparison fail with the
        // page in view instead.
        if (page.size() < kMenuHead.size() + kMenuTail.size()) return "(short page) " + page;
        // For "0Gone" with an error host the page has 46 bytes; without the 27 of the head and the
        // 8 of the tail, the 11 bytes "\n<DD> 0Gone" remain.
        return page.substr(kMenuHead.size(), page.size() - kMenuHead.size() - kMenuTail.size());
    }
    // Works like menu(), but for CSO replies, and the tests compare the page uncut.
    std::string cso(const std::string& reply) {
        EXPECT_EQ(HTGopher_parseCSO(HTML_new(nullptr, nullptr, nullptr), bytesOf(reply)), 1);
        return takeCurrentText();
    }
};

TEST_F(HTGopherTest, MenuLinesBecomeLinksWithTheirIcons) {
    // Fields are split at tabs: type and display text, selector, host, port. "1Sub menu", "/a b",
    // "h", "7070" give "//h:7070/1/a%20b", the type standing between port and selector. Port 0 is
    // left out of the address, an empty selector ends it at the type, and the type ";" is itself
    // escaped as "%3b". Lines that become plain text keep their type character, except for type
    // "i", which drops it.
    const std::pair<std::string, std::string> cases[] = {
        {"0About\t/about.txt\th\t70",
         "<A HREF=\"//h:70/0/about.txt\"><IMG SRC=\"internal-gopher-text\"> About</A>"},
        {"1Sub menu\t/a b\th\t7070",
         "<A HREF=\"//h:7070/1/a%20b\"><IMG SRC=\"internal-gopher-menu\"> Sub menu</A>"},
        {"2Phones\t\th\t105", "<A HREF=\"//h:105/2\"><IMG SRC=\"internal-gopher-index\"> Phones</A>"},
        {"7Find\t/find\th\t0", "<A HREF=\"//h/7/find\"><IMG SRC=\"internal-gopher-index\"> Find</A>"},
        {"9Binary\t/b\th\t70", "<A HREF=\"//h:70/9/b\"><IMG SRC=\"internal-gopher-binary\"> Binary</A>"},
        {"gGIF\t/p.gif\th\t70", "<A HREF=\"//h:70/g/p.gif\"><IMG SRC=\"internal-gopher-image\"> GIF</A>"},
        {"sSound\t/s\th\t70", "<A HREF=\"//h:70/s/s\"><IMG SRC=\"internal-gopher-sound\"> Sound</A>"},
        {";Movie\t/m\th\t70", "<A HREF=\"//h:70/%3b/m\"><IMG SRC=\"internal-gopher-movie\"> Movie</A>"},
        {"hHTML\t/p.html\th\t70",
         "<A HREF=\"//h:70/h/p.html\"><IMG SRC=\"internal-gopher-unknown\"> HTML</A>"},
        {"zOther\t/z\th\t70\t+", "<A HREF=\"//h:70/z/z\"><IMG SRC=\"internal-gopher-unknown\"> Other</A>"},
        // Sessions: the selector is the user.
        {"8Session\t\th\t23", "<A HREF=\"telnet://h:23/\"><IMG SRC=\"internal-gopher-telnet\"> Session</A>"},
        {"8Session\tguest\th\t23",
         "<A HREF=\"telnet://guest@h:23/\"><IMG SRC=\"internal-gopher-telnet\"> Session</A>"},
        {"TMainframe\t\th\t0", "<A HREF=\"tn3270://h/\"><IMG SRC=\"internal-gopher-telnet\"> Mainframe</A>"},
        // A URL item's selector is the URL.
        {"wSite\thttp://x/a b\"c",
         "<A HREF=\"http://x/a%20b%22c\"><IMG SRC=\"internal-gopher-text\"> Site</A>"},
        // Placeholders, errors and short lines are text.
        {"3No such item\terror\terror.host\t1", "3No such item"},
        {"0Gone\t\terror.host\t1", "0Gone"},
        {"0error\terror\terror\t0", "0error"},
        {"0\t\t\t", "0"},
        {"1Three fields\t/x\th", "1Three fields"},
        {"iJust information\tfake\tnull.host\t1", "Just information"},
    };
    // The line start "\n<DD> " is common to links and plain text, so the table leaves it out.
    for (const auto& [line, link] : cases) EXPECT_EQ(menuLine(line), "\n<DD> " + link) << line;
}

TEST_F(HTGopherTest, OutsideTextIsEscapedAndNeverBreaksAnHref) {
    // Two kinds of escaping meet here. The display text gets entities, so "&amp;" turns into
    // "&amp;amp;", while selector, host and port get percent codes: the port 7"0 becomes "7%220"
    // and no quote can close the HREF early.
    EXPECT_EQ(menuLine("1<b>&amp;\t/q\"<>&#?%\th\"o/st\t7\"0"),
              "\n<DD> <A HREF=\"//h%22o%2fst:7%220/1/q%22%3c%3e%26%23%3f%25\">"
              "<IMG SRC=\"internal-gopher-menu\"> &lt;b&gt;&amp;amp;</A>");
    // A line shown as text is escaped too, with its type character 3 still in front.
    EXPECT_EQ(menuLine("3<script>\terror\terror.host\t1"), "\n<DD> 3&lt;script&gt;");
}

// What each part of a menu line becomes in the link, for every byte a field can hold:
// selectors keep "$" and "/", host names and ports neither; a URL item's selector
// keeps every visible byte that cannot end the attribute.
const std::string kEscapedSelector =
    "%01%02%03%04%05%06%07%08%0b%0c%0e%0f%10%11%12%13%14%15%16%17%18%19%1a%1b%1c%1d%1e%1f%20%21%22%23"
    "$%25%26%27%28%29%2a%2b%2c-./0123456789%3a%3b%3c%3d%3e%3f%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5b%5c%5d%5"
    "e_%60abcdefghijklmnopqrstuvwxyz%7b%7c%7d%7e%7f%80%81%82%83%84%85%86%87%88%89%8a%8b%8c%8d%8e%8f%9"
    "0%91%92%93%94%95%96%97%98%99%9a%9b%9c%9d%9e%9f%a0%a1%a2%a3%a4%a5%a6%a7%a8%a9%aa%ab%ac%ad%ae%af%b"
    "0%b1%b2%b3%b4%b5%b6%b7%b8%b9%ba%bb%bc%bd%be%bf%c0%c1%c2%c3%c4%c5%c6%c7%c8%c9%ca%cb%cc%cd%ce%cf%d"
    "0%d1%d2%d3%d4%d5%d6%d7%d8%d9%da%db%dc%dd%de%df%e0%e1%e2%e3%e4%e5%e6%e7%e8%e9%ea%eb%ec%ed%ee%ef%f"
    "0%f1%f2%f3%f4%f5%f6%f7%f8%f9%fa%fb%fc%fd%fe%ff";
// Differs from the selector's string in two places: "$" is "%24" and "/" is "%2f". A slash left as
// it is would end the host part of the address.
const std::string kEscapedHost =
    "%01%02%03%04%05%06%07%08%0b%0c%0e%0f%10%11%12%13%14%15%16%17%18%19%1a%1b%1c%1d%1e%1f%20%21%22%23"
    "%24%25%26%27%28%29%2a%2b%2c-.%2f0123456789%3a%3b%3c%3d%3e%3f%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5b%5c%"
    "5d%5e_%60abcdefghijklmnopqrstuvwxyz%7b%7c%7d%7e%7f%80%81%82%83%84%85%86%87%88%89%8a%8b%8c%8d%8e%"
    "8f%90%91%92%93%94%95%96%97%98%99%9a%9b%9c%9d%9e%9f%a0%a1%a2%a3%a4%a5%a6%a7%a8%a9%aa%ab%ac%ad%ae%"
    "af%b0%b1%b2%b3%b4%b5%b6%b7%b8%b9%ba%bb%bc%bd%be%bf%c0%c1%c2%c3%c4%c5%c6%c7%c8%c9%ca%cb%cc%cd%ce%"
    "cf%d0%d1%d2%d3%d4%d5%d6%d7%d8%d9%da%db%dc%dd%de%df%e0%e1%e2%e3%e4%e5%e6%e7%e8%e9%ea%eb%ec%ed%ee%"
    "ef%f0%f1%f2%f3%f4%f5%f6%f7%f8%f9%fa%fb%fc%fd%fe%ff";
// "%" stays, so an address that already holds "%20" is not escaped a second time. "&" becomes the
// entity "&amp;" and not a percent code. The space, the double quote, "<", ">", the backslash,
// control bytes and bytes from 0x7f up are percent codes.
const std::string kEscapedUrlItem =
    "%01%02%03%04%05%06%07%08%0b%0c%0e%0f%10%11%12%13%14%15%16%17%18%19%1a%1b%1c%1d%1e%1f%20!%22#$%&a"
    "mp;'()*+,-./0123456789:;%3c=%3e?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[%5c]^_`abcdefghijklmnopqrstuvwxyz{|}"
    "~%7f%80%81%82%83%84%85%86%87%88%89%8a%8b%8c%8d%8e%8f%90%91%92%93%94%95%96%97%98%99%9a%9b%9c%9d%9"
    "e%9f%a0%a1%a2%a3%a4%a5%a6%a7%a8%a9%aa%ab%ac%ad%ae%af%b0%b1%b2%b3%b4%b5%b6%b7%b8%b9%ba%bb%bc%bd%b"
    "e%bf%c0%c1%c2%c3%c4%c5%c6%c7%c8%c9%ca%cb%cc%cd%ce%cf%d0%d1%d2%d3%d4%d5%d6%d7%d8%d9%da%db%dc%dd%d"
    "e%df%e0%e1%e2%e3%e4%e5%e6%e7%e8%e9%ea%eb%ec%ed%ee%ef%f0%f1%f2%f3%f4%f5%f6%f7%f8%f9%fa%fb%fc%fd%f"
    "e%ff";

TEST_F(HTGopherTest, EveryByteOfAFieldInTheLink) {
    // Tab separates the fields and CR and LF end the line, so these three cannot stand inside a
    // field. The strings above skip %09, %0a and %0d accordingly.
    const std::string bytes = testsupport::everyByteBut("\t\r\n");
    const std::string menuIcon = "\"><IMG SRC=\"internal-gopher-menu\"> T</A>";
    // The selector has no slash of its own here, and none is put in: its first byte follows the
    // type directly.
    EXPECT_EQ(menuLine("1T\t" + bytes + "\th\t7"), "\n<DD> <A HREF=\"//h:7/1" + kEscapedSelector + menuIcon);
    // Host and port go through the same escaping, and the empty selector lets the address end at
    // "/1".
    EXPECT_EQ(menuLine("1T\t\t" + bytes + "\t" + bytes),
              "\n<DD> <A HREF=\"//" + kEscapedHost + ":" + kEscapedHost + "/1" + menuIcon);
    // As the user name of a session the selector is still escaped by the selector's rule, so "$"
    // and "/" stay. Port 0 leaves "@h/" without a number.
    EXPECT_EQ(menuLine("8T\t" + bytes + "\th\t0"), "\n<DD> <A HREF=\"telnet://" + kEscapedSelector +
                                                       "@h/\"><IMG SRC=\"internal-gopher-telnet\"> T</A>");
    EXPECT_EQ(menuLine("wT\t" + bytes),
              "\n<DD> <A HREF=\"" + kEscapedUrlItem + "\"><IMG SRC=\"internal-gopher-text\"> T</A>");
}

TEST_F(HTGopherTest, TheMenuEndsAtALoneDotOrTheEndOfTheData) {
    const std::string two = "0A\t/a\th\t70\r\n0B\t/b\th\t70\r\n";
    const std::string page =
        kMenuHead + "\n<DD> <A HREF=\"//h:70/0/a\"><IMG SRC=\"internal-gopher-text\"> A</A>" +
        "\n<DD> <A HREF=\"//h:70/0/b\"><IMG SRC=\"internal-gopher-text\"> B</A>" + kMenuTail;
    // The data ends without a dot here, and the page is still closed properly with its tail.
    EXPECT_EQ(menu(two), page);
    // The third item comes after the dot and must not appear.
    EXPECT_EQ(menu(two + ".\r\n0C\t/c\th\t70\r\n"), page);
    EXPECT_EQ(menu(two + ".\n"), page);  // a bare line feed ends a line too
    EXPECT_TRUE(bridge.said("Retrieving Gopher menu."));
    EXPECT_TRUE(bridge.said("Retrieved Gopher menu."));
    EXPECT_EQ(menu(""), kMenuHead + kMenuTail);
    // A lone type character is written as it is.
    EXPECT_EQ(menu("Q\r\n"), kMenuHead + "Q" + kMenuTail);
}

TEST_F(HTGopherTest, EveryByteIsTextAndLongLinesAreCut) {
    // The same byte 0xFF goes two ways: raw in the display text, "%ff" in the selector.
    const std::string high = menuLine("0\xff\x80 ok\t/\xff\th\t70");
    EXPECT_EQ(high, "\n<DD> <A HREF=\"//h:70/0/%ff\"><IMG SRC=\"internal-gopher-text\"> \xff\x80 ok</A>");
    // A 0xFF byte ends nothing: the next line is still read.
    EXPECT_NE(menu("0\xff\t/a\th\t70\r\n0Next\t/n\th\t70\r\n").find("Next"), std::string::npos);
    // Of a long line 1023 bytes are kept: here the type and the display text alone.
    const std::string longLine = menuLine("0" + std::string(3000, 'L') + "\t/l\th\t70");
    // The cut takes the tabs away with the rest, so selector, host and port are gone and the line
    // is shown as text, type character included: 1 + 1022 bytes.
    EXPECT_EQ(longLine, "\n<DD> 0" + std::string(1022, 'L'));
}

TEST_F(HTGopherTest, CsoEntriesBecomeHeadingsInsidePreformattedText) {
    // The number after "-200:" tells the entries apart. When it changes from 1 to 2, the open PRE
    // is closed and the line becomes a new H2; a line with the same number, such as the email,
    // goes into the PRE. Lines with too few colons write nothing, and "200:" ends the reply, so
    // entry 4 is not shown.
    const std::string reply =
        "102:There were 2 matches.\r\n"
        "-200:1:  name: Smith, Ann\r\n"
        "-200:1: email: ann@x\r\n"
        "-200:2:  name: Smith & <Bob>\r\n"
        "no colon\r\n-200\r\n-200:3\r\n"
        "200:Ok.\r\n"
        "-200:4:  name: after the end\r\n";
    EXPECT_EQ(cso(reply),
              "<H1>CSO Search Results</H1>\n<PRE></PRE>\n<H2>  name: Smith, Ann\n</H2>\n<PRE> email: ann@x\n"
              "</PRE>\n<H2>  name: Smith &amp; &lt;Bob&gt;\n</H2>\n<PRE>\n</PRE>\n" +
                  std::string(1, '\0'));
    EXPECT_TRUE(bridge.said("Retrieved CSO search results."));
}

TEST_F(HTGopherTest, CsoErrorsBecomeAHeadingAndShortLinesAreNeverReadPast) {
    const std::string nul(1, '\0');
    // A code starting with 5 puts its message into a heading and ends the page: the entry after it
    // is not shown.
    EXPECT_EQ(cso("502:No matches <here>.\r\n-200:1:x: y\r\n"),
              "<H1>CSO Search Results</H1>\n<PRE><H2>No matches &lt;here&gt;.</H2>\n\n</PRE>\n" + nul);
    // The leading 5 is enough to make a line an error. With no text after the code, the heading
    // stays empty.
    for (const std::string line : {"5", "50", "502", "502:"})
        EXPECT_EQ(cso(line + "\r\n"), "<H1>CSO Search Results</H1>\n<PRE><H2></H2>\n\n</PRE>\n" + nul)
            << line;
    // An empty line, a bare line feed, a lone "-" and a last line without a line end leave just
    // the frame of the page.
    EXPECT_EQ(cso("\r\n\n-\r\n2"), "<H1>CSO Search Results</H1>\n<PRE>\n</PRE>\n" + nul);
}

TEST_F(HTGopherTest, AnInterruptedReplyLeavesNoPage) {
    // Sets the interrupt flag at the very moment the data ends. The parser gets the same -1 as at
    // a normal end, so the flag alone makes the difference between a finished page and
    // HT_INTERRUPTED.
    auto interruptedAfter = [](const std::string& reply) {
        auto source = bytesOf(reply);
        return [source]() {
            const int c = source();
            if (c < 0) HTInputInterrupted = 1;
            return c;
        };
    };
    // What is left of the page is empty (at most its terminating NUL).
    auto leftOver = [] {
        std::string text = takeCurrentText();
        // Without a NUL, find gives npos and the whole text is kept, so anything left over would
        // show.
        return text.substr(0, text.find('\0'));
    };
    // A complete line arrives before the interrupt, so the page is not empty merely because
    // nothing had come.
    EXPECT_EQ(HTGopher_parseMenu(HTML_new(nullptr, nullptr, nullptr), interruptedAfter("0A\t/a\th\t70\r\n")),
              HT_INTERRUPTED);
    EXPECT_EQ(leftOver(), "");
    EXPECT_EQ(HTGopher_parseCSO(HTML_new(nullptr, nullptr, nullptr), interruptedAfter("-200:1:a: b\r\n")),
              HT_INTERRUPTED);
    EXPECT_EQ(leftOver(), "");
}

TEST_F(HTGopherTest, SearchPagesAskForKeywords) {
    HTGopher_displayIndex(HTML_new(nullptr, nullptr, nullptr));
    // No line feed follows "</H1>" or "<ISINDEX>" here, unlike the output of the H1 and ISINDEX
    // elements.
    EXPECT_EQ(takeCurrentText(), "<H1>Searchable Gopher Index</H1> <ISINDEX>" + std::string(1, '\0'));
    HTGopher_displayCSO(HTML_new(nullptr, nullptr, nullptr));
    EXPECT_EQ(takeCurrentText(), "<H1>Searchable CSO Phonebook</H1> <ISINDEX>" + std::string(1, '\0'));
}

}  // namespace
