// The news client against INN started on 127.0.0.1 with a private spool, and
// against a scripted server for the replies INN does not give on demand.
#include "access/HTNews.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "InnServer.h"
#include "platform/Platform.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testsupport::InnServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

// Puts together an article as it is posted. "more" holds further header lines, each with its own
// line feed; the single "\n" after it is the empty line that separates headers and body.
std::string article(const std::string& id, const std::string& subject, const std::string& groups,
                    const std::string& body, const std::string& more = "") {
    return "From: Ann Author <ann@varlin.test>\nNewsgroups: " + groups + "\nSubject: " + subject +
           "\nMessage-ID: <" + id + ">\n" + more + "\n" + body;
}

// Counts places that do not overlap, going on behind each find. The text looked for must not be
// empty, or the position would not advance.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class NewsLoad : public ::testing::Test {
protected:
    // Gives up the connection the news client keeps between loads. Without this the next test
    // could be served over it, and its count of connections would be wrong.
    void TearDown() override { HTNews_adoptConnection(-1); }

    // Loads an address the way the application does and keeps the page for text(), without its
    // closing NUL so that tests can compare plain literals. Each load replaces the page of the one
    // before.
    int load(const std::string& url) {
        const int result = HTLoadAbsolute(url.c_str());
        text_ = streamtest::takeCurrentText();
        if (!text_.empty() && text_.back() == '\0') text_.pop_back();
        return result;
    }
    const std::string& text() const { return text_; }
    // Counts the messages that start with this text; rfind with position 0 looks at the start
    // alone. The bridge belongs to the fixture, so the count covers one test.
    int connections() const {
        int n = 0;
        for (const auto& m : bridge.messages) n += m.rfind("Making NNTP connection", 0) == 0;
        return n;
    }

    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    std::string text_;
};

// One INN for the tests that only read: 45 articles in varlin.test, one in
// varlin.small, none in varlin.empty, and articles with References and 8-bit
// bodies in varlin.eight (one of them cross-posted to varlin.other).
class NewsFromInn : public NewsLoad {
protected:
    // Runs once for all tests of this fixture, because starting a server and posting the articles
    // is slow work that reading tests can share. Nothing is asserted here: SetUp reports a failure
    // in each test.
    static void SetUpTestSuite() {
        InnServer::Options options;
        options.groups = {"varlin.test", "varlin.small", "varlin.empty", "varlin.eight", "varlin.other"};
        inn = new InnServer(options);
        if (inn->failed()) return;
        bool ok = true;
        // The order of posting decides the article numbers: "n1" becomes article 1 and "n45"
        // article 45, which the window tests rely on.
        for (int n = 1; n <= 45; ++n)
            ok &= inn->post(article("n" + std::to_string(n) + "@varlin.test", "Number " + std::to_string(n),
                                    "varlin.test", "Body of " + std::to_string(n) + ".\n"));
        ok &= inn->post(article("only@varlin.test", "The only one", "varlin.small", "alone\n"));
        ok &= inn->post(article("latin1@varlin.test", "Latin-1", "varlin.eight",
                                "Caf\xE9 cr\xE8me, \xFF\xFE at the end\n"));
        // The literal is split because a hex escape takes in as many hex digits as follow: "\x9F"
        // directly before "e" would be read as one longer number.
        ok &= inn->post(article("utf8@varlin.test", "UTF-8", "varlin.eight",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC 5\n"));
        // Refers to the two articles posted before it. Its body has an id in angle brackets,
        // characters that need escaping, a line starting with a dot and Latin-1 bytes, so one page
        // shows them all.
        ok &= inn->post(article("refs@varlin.test", "Re: A <b> & c", "varlin.eight,varlin.other",
                                "As <latin1@varlin.test> said, 1 < 2 & 3 > 2.\n"
                                ".a line that began with a dot\n\xE9t\xE9\n",
                                "References: <latin1@varlin.test> <utf8@varlin.test>\n"
                                "Organization: Varlin & Co\n"));
        posted = ok;
    }
    static void TearDownTestSuite() {
        delete inn;
        inn = nullptr;
    }
    // A fatal failure here keeps the test body from running, so the tests need not check the
    // server themselves.
    void SetUp() override {
        ASSERT_FALSE(inn->failed()) << inn->log();
        ASSERT_TRUE(posted) << inn->log();
        HTSetNewsHost(inn->hostAndPort().c_str());
    }

    static InnServer* inn;
    static bool posted;
};

// Shared by all tests of the fixture and null outside their run; TearDownTestSuite deletes the
// server and resets the pointer.
InnServer* NewsFromInn::inn = nullptr;
bool NewsFromInn::posted = false;

TEST_F(NewsFromInn, TheGroupListLinksEveryGroup) {
    ASSERT_EQ(load("news:*"), 1);
    EXPECT_NE(text().find("<H1>Newsgroups</H1>"), std::string::npos) << text();
    // The link text is the server's line as it came, with the highest number 45 before the lowest
    // 1; the address holds just the name.
    EXPECT_NE(text().find("<A HREF=\"news:varlin.test\">varlin.test 0000000045 0000000001 y</A>"),
              std::string::npos)
        << text();
    EXPECT_NE(text().find("<A HREF=\"news:varlin.empty\">"), std::string::npos);
    EXPECT_NE(text().find("\n</MENU>\n"), std::string::npos);
    // A pattern is not sent: the whole list comes.
    ASSERT_EQ(load("news:varlin.s*"), 1);
    // "varlin.test" does not match "varlin.s*", so finding it shows that the list was not
    // narrowed.
    EXPECT_NE(text().find("news:varlin.test"), std::string::npos);
}

TEST_F(NewsFromInn, AGroupShowsAWindowOfItsArticlesWithEarlierAndLaterLinks) {
    struct Case {
        const char* url;
        const char* title;
        const char* earlier;  // "" none
        const char* later;    // "" none
        int first, last;
    };
    // Without a range the last 20 articles are shown: 45 - 20 + 1 = 26. A range within the group
    // is kept, and "44-" runs to the end. "2-60" reaches past the last article and gets the same
    // page as no range. Links before the window go from 1-25 when it starts at 26, and from 24-43
    // when it starts at 44. After 20-25 the rest is exactly 26-45, so the later link is the plain
    // group name.
    for (const Case& c : {
             Case{"news:varlin.test", "Newsgroup varlin.test,  Articles 26-45", "news:varlin.test/1-25", "",
                  26, 45},
             Case{"news:varlin.test/10-20", "Articles 10-20", "news:varlin.test/1-9",
                  "news:varlin.test/21-40", 10, 20},
             Case{"news:varlin.test/20-25", "Articles 20-25", "news:varlin.test/1-19", "news:varlin.test", 20,
                  25},
             Case{"news:varlin.test/2-60", "Articles 26-45", "news:varlin.test/1-25", "", 26, 45},
             Case{"news:varlin.test/44-", "Articles 44-45", "news:varlin.test/24-43", "", 44, 45},
         }) {
        SCOPED_TRACE(c.url);
        ASSERT_EQ(load(c.url), 1);
        // Titles in the table that begin with "Articles" are short forms and get the group's name
        // put in front; the first entry is written out in full.
        EXPECT_NE(text().find(std::string("<TITLE>") + (c.title[0] == 'A' ? "Newsgroup varlin.test,  " : "") +
                              c.title + "</TITLE>"),
                  std::string::npos)
            << text();
        if (*c.earlier)
            EXPECT_NE(text().find(" (<A HREF=\"" + std::string(c.earlier) + "\">Earlier articles</A>...)\n"),
                      std::string::npos)
                << text();
        else
            EXPECT_EQ(text().find("Earlier articles"), std::string::npos);
        if (*c.later)
            EXPECT_NE(text().find("(<A HREF=\"" + std::string(c.later) + "\">Later articles</A>...)\n"),
                      std::string::npos)
                << text();
        else
            EXPECT_EQ(text().find("Later articles"), std::string::npos);
        EXPECT_NE(text().find("\nArticles in varlin.test\n<MENU>"), std::string::npos) << text();
        // Both ends belong to the window: 26 to 45 makes 45 - 26 + 1 = 20 entries.
        EXPECT_EQ(count(text(), "<LI> "), static_cast<std::size_t>(c.last - c.first + 1));
        // Checking the first and the last entry ties the window to the right articles, not just to
        // the right number of them.
        for (int n : {c.first, c.last})
            EXPECT_NE(text().find("<LI> <A HREF=\"news:n" + std::to_string(n) + "@varlin.test\">\"Number " +
                                  std::to_string(n) + "\" - Ann Author</A>"),
                      std::string::npos)
                << n << "\n"
                << text();
    }
}

TEST_F(NewsFromInn, SmallEmptyAndOutOfRangeGroups) {
    ASSERT_EQ(load("news:varlin.small"), 1);
    EXPECT_NE(text().find("<TITLE>Newsgroup varlin.small,  Articles 1-1</TITLE>"), std::string::npos)
        << text();
    // With the whole group in the window, the heading says so and does not use the "Articles in"
    // of the larger group.
    EXPECT_NE(text().find("All available articles in varlin.small"), std::string::npos);
    EXPECT_EQ(count(text(), "<LI> "), 1u) << text();

    ASSERT_EQ(load("news:varlin.empty"), 1);
    // The whole page is this one sentence, without title or list.
    EXPECT_EQ(text(), "\nNo articles in this group.\n");
    // 50-60 lies wholly behind the last article, 45. A range that at least begins inside the
    // group, such as 2-60 above, still shows articles.
    ASSERT_EQ(load("news:varlin.test/50-60"), 1);
    EXPECT_EQ(text(), "\nNo articles in this range.\n");
}

TEST_F(NewsFromInn, AnArticleWithReferencesAndAnEightBitBody) {
    // The id may come with or without its angle brackets; both forms must give the same page.
    for (const char* url : {"news:refs@varlin.test", "news:<refs@varlin.test>"}) {
        SCOPED_TRACE(url);
        ASSERT_EQ(load(url), 1);
        const std::string& page = text();
        // The blank after "Subject:" is kept, which is why title and heading start with a space.
        EXPECT_NE(page.find("<TITLE> Re: A &lt;b&gt; &amp; c</TITLE>"), std::string::npos) << page;
        EXPECT_NE(page.find("<H1> Re: A &lt;b&gt; &amp; c</H1>"), std::string::npos);
        EXPECT_NE(page.find(" Ann Author &lt;ann@varlin.test&gt;\n"), std::string::npos) << page;
        EXPECT_NE(page.find(" Varlin &amp; Co\n"), std::string::npos);
        // The comma stays in the text of the link but is not part of the address.
        EXPECT_NE(page.find("<DT> Newsgroups:\n<DD> <A HREF=\"news:varlin.eight\">varlin.eight,</A> "
                            "<A HREF=\"news:varlin.other\">varlin.other</A>"),
                  std::string::npos)
            << page;
        // The brackets are shown as entities in the text and left out of the address.
        EXPECT_NE(
            page.find("<DT> References:\n<DD> <A HREF=\"news:latin1@varlin.test\">&lt;latin1@varlin.test&gt;"
                      "</A> <A HREF=\"news:utf8@varlin.test\">&lt;utf8@varlin.test&gt;</A>"),
            std::string::npos)
            << page;
        // An id in the body becomes a link, while the other angle brackets are just escaped. NNTP
        // doubles a dot at the start of a line on its way; the page shows the single one again.
        EXPECT_NE(page.find("<PRE>As <A HREF=\"news:latin1@varlin.test\">&lt;latin1@varlin.test&gt;</A>"
                            " said, 1 &lt; 2 &amp; 3 &gt; 2.\n"
                            ".a line that began with a dot\n\xE9t\xE9\n</PRE>"),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("connection lost"), std::string::npos);
    }
    ASSERT_EQ(load("news:latin1@varlin.test"), 1);
    // The bytes come out as they were posted, with no change of character set. 0xFF in the middle
    // does not end the article.
    EXPECT_NE(text().find("<PRE>Caf\xE9 cr\xE8me, \xFF\xFE at the end\n</PRE>"), std::string::npos) << text();
    ASSERT_EQ(load("news:utf8@varlin.test"), 1);
    EXPECT_NE(text().find("<PRE>Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC 5\n</PRE>"),
              std::string::npos)
        << text();
}

TEST_F(NewsFromInn, TheSourceOfAnArticleIsShownWhole) {
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("news:utf8@varlin.test"));
    // Called directly because load() has no way to ask for an output format.
    ASSERT_EQ(HTLoadNews("news:utf8@varlin.test", anchor, HTAtom_for("www/source"), nullptr), HT_LOADED);
    const std::string page = streamtest::takeCurrentText();
    // The page begins with the headers inside PRE, with no title or address block made from them.
    // Ids are turned into links here as well.
    EXPECT_EQ(page.rfind("<PRE>", 0), 0u) << page;
    EXPECT_NE(page.find("Subject: UTF-8\n"), std::string::npos) << page;
    EXPECT_NE(page.find("Message-ID: <A HREF=\"news:utf8@varlin.test\">&lt;utf8@varlin.test&gt;</A>\n"),
              std::string::npos)
        << page;
    // The empty line between headers and body is still there.
    EXPECT_NE(page.find("\n\nGr\xC3\xBC"), std::string::npos);
    EXPECT_EQ(page.find("<TITLE>"), std::string::npos);
}

TEST_F(NewsFromInn, AMissingGroupOrArticleShowsTheServersReply) {
    ASSERT_EQ(load("news:no.such.group"), 1);
    // The server's own line becomes the page, and the load counts as done: it returns 1 and not an
    // error.
    EXPECT_EQ(text(), "411 No such group no.such.group\n");
    ASSERT_EQ(load("news:gone@varlin.test"), 1);
    EXPECT_EQ(text(), "430 No such article\n");
    // Refused commands close the connection; the next load opens a new one.
    ASSERT_EQ(load("news:varlin.small"), 1);
    EXPECT_NE(text().find("The only one"), std::string::npos);
}

TEST_F(NewsFromInn, OneConnectionServesLoadAfterLoad) {
    ASSERT_EQ(load("news:varlin.small"), 1);
    ASSERT_EQ(load("news:only@varlin.test"), 1);
    ASSERT_EQ(load("news:*"), 1);
    // The bridge collects messages over the whole test, so this covers the group, the article and
    // the list together.
    EXPECT_EQ(connections(), 1);
}

TEST_F(NewsFromInn, AnAddressWithAControlCharacterIsRefused) {
    // An NNTP command ends at the line break, so the first address would otherwise send GROUP and
    // then QUIT as a command of its own. Control characters that break no line, 0x01 and 0x7F, are
    // refused too.
    for (const char* url : {"news:varlin.small\r\nQUIT", "news:only@varlin.test>\nQUIT",
                            "news:varlin.\x01small", "news:a\x7F@b"}) {
        SCOPED_TRACE(url);
        // The anchor is made from a well-formed address and the bad one goes straight to
        // HTLoadNews, so it is the loader's own check that is tested.
        HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("news:varlin.small"));
        EXPECT_EQ(HTLoadNews(url, anchor, HTAtom_for("www/present"), nullptr), HT_NOT_LOADED);
        EXPECT_TRUE(bridge.said("Bad request: the news address holds a control character."));
    }
    // The refusal comes before a connection is made.
    EXPECT_EQ(connections(), 0);
    // An address with nothing after "news:" is not loaded either; no anchor is needed to find that
    // out.
    EXPECT_EQ(HTLoadNews("news:", nullptr, HTAtom_for("www/present"), nullptr), HT_NOT_LOADED);
    EXPECT_TRUE(bridge.said("Could not load data."));
}

TEST_F(NewsFromInn, TheCommandLineDriverReadsTheServerFromNNTPSERVER) {
    int status = 0;
    // The driver gets the server's address through the environment variable, and must print the
    // same page that load() gives.
    const std::string out =
        streamtest::runDriver("news:varlin.small", &status, "NNTPSERVER=" + inn->hostAndPort() + " ");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("<TITLE>Newsgroup varlin.small,  Articles 1-1</TITLE>"), std::string::npos) << out;
    EXPECT_NE(out.find("\"The only one\" - Ann Author"), std::string::npos) << out;
}

// --- INN closing an idle connection ------------------------------------------

TEST_F(NewsLoad, ALoadAfterTheServerDroppedTheIdleConnectionReconnects) {
    InnServer::Options options;
    // One second of silence is enough for this server to hang up, which is why the test starts an
    // INN of its own.
    options.clientTimeoutSeconds = 1;
    InnServer inn(options);
    ASSERT_FALSE(inn.failed()) << inn.log();
    ASSERT_TRUE(inn.post(article("idle@varlin.test", "Still here", "varlin.test", "body\n"))) << inn.log();
    HTSetNewsHost(inn.hostAndPort().c_str());

    ASSERT_EQ(load("news:varlin.test"), 1);
    EXPECT_NE(text().find("Still here"), std::string::npos) << text();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the server's idle limit
    ASSERT_EQ(load("news:idle@varlin.test"), 1);
    EXPECT_NE(text().find("<TITLE> Still here</TITLE>"), std::string::npos) << text();
    EXPECT_NE(text().find("<PRE>body\n</PRE>"), std::string::npos);
    // One connection for the group and one for the article, opened after the first had been
    // dropped. The user sees the article and no error.
    EXPECT_EQ(connections(), 2);
}

TEST_F(NewsLoad, AKeptConnectionThatBrokeIsOpenedAgainForTheSameLoad) {
    InnServer inn;
    ASSERT_FALSE(inn.failed()) << inn.log();
    ASSERT_TRUE(inn.post(article("again@varlin.test", "Again", "varlin.test", "body\n"))) << inn.log();
    HTSetNewsHost(inn.hostAndPort().c_str());
    // The first load opens a real connection, which the adopted one below then replaces.
    ASSERT_EQ(load("news:varlin.test"), 1);
    // The connection looks alive until the command is sent: the server's side of
    // it is gone without a word.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The news client now holds this end of the pair and takes it for its connection to the
    // server; the test closes just the other end.
    HTNews_adoptConnection(pair[0]);
    std::thread peer([&] {
        char c;
        // Waiting for one byte makes sure that the sending succeeds and the loss shows up while
        // the reply is read.
        recv(pair[1], &c, 1, 0);  // the command arrives; the server hangs up
        close(pair[1]);
    });
    ASSERT_EQ(load("news:again@varlin.test"), 1);
    peer.join();
    // The real article can have come only over a new connection to INN, with the command sent once
    // more.
    EXPECT_NE(text().find("<TITLE> Again</TITLE>"), std::string::npos) << text();
    EXPECT_EQ(text().find("connection lost"), std::string::npos);
}

// INN as Debian installs it serves feeds and readers on one port: a host that is
// also a peer is answered "401 MODE-READER" until it says MODE READER.
TEST_F(NewsLoad, InnForAReaderThatIsAlsoAPeer) {
    InnServer::Options options;
    options.localHostFeeds = true;
    InnServer inn(options);
    ASSERT_FALSE(inn.failed()) << inn.log();
    ASSERT_TRUE(inn.post(article("peer@varlin.test", "From a peer", "varlin.test", "body\n"))) << inn.log();
    HTSetNewsHost(inn.hostAndPort().c_str());
    ASSERT_EQ(load("news:varlin.test"), 1);
    EXPECT_NE(text().find("\"From a peer\" - Ann Author"), std::string::npos) << text();
    ASSERT_EQ(load("news:peer@varlin.test"), 1);
    EXPECT_NE(text().find("<PRE>body\n</PRE>"), std::string::npos) << text();
    // The change to reader mode happens on the open connection, so neither load needs a second
    // one.
    EXPECT_EQ(connections(), 1);
}

// --- a scripted server ---------------------------------------------------------

TEST_F(NewsLoad, AGreetingOutside200To299ClosesTheConnection) {
    auto server = ServerProcess::scripted("odd_nntp.py", {"greeting-400"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_EQ(load("news:any.group"), 1);
    EXPECT_EQ(text(),
              "<TITLE>Could Not Retrieve Information</TITLE>\nSorry, could not retrieve information.");
    // The first connection was given up after its greeting, so this load has to make its own.
    ASSERT_EQ(load("news:any.group"), 1);
    EXPECT_EQ(connections(), 2);
}

TEST_F(NewsLoad, AnInterruptWhileWaitingForTheGreeting) {
    auto server = ServerProcess::scripted("odd_nntp.py", {"silent"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    // Nothing will arrive from this server, so the load ends through the poll that reports the
    // interrupt.
    testsupport::ShortWaits waits;
    bridge.interruptOnPoll = 2;
    // An interrupted load gives -1 and leaves no page, unlike a failed one, which gives 1 and an
    // error text.
    EXPECT_EQ(load("news:any.group"), -1);
    EXPECT_TRUE(bridge.said("Connection interrupted."));
    EXPECT_EQ(text(), "");
}

TEST_F(NewsLoad, ANewsHostThatCannotBeReachedIsNamed) {
    const int port = testsupport::freePort();  // nothing listens there
    const std::string host = "127.0.0.1:" + std::to_string(port);
    HTSetNewsHost(host.c_str());
    ASSERT_EQ(load("news:any.group"), 1);
    // The address is named with its port, exactly as it was set.
    EXPECT_EQ(text(),
              "\nCould not access news host " + host +
                  ".  Try setting environment variable <code>NNTPSERVER</code> to the name of your news "
                  "host, and restart Varlin.");
    EXPECT_TRUE(bridge.said("Could not access news host."));
    // A single load tries the connection twice before it gives up.
    EXPECT_EQ(connections(), 2);
}

TEST_F(NewsLoad, ShortEmptyAndMissingHeadersInAGroupList) {
    auto server = ServerProcess::scripted("odd_nntp.py", {"malformed"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_EQ(load("news:odd.group"), 1);
    // An article without a usable id gets no link, without a subject it gets empty quotes, and
    // without a sender it is from "Unknown".
    EXPECT_NE(text().find("<LI> \"\" - Unknown\n"), std::string::npos) << text();
    EXPECT_NE(text().find("<LI> \"x\" - (\n"), std::string::npos) << text();
    EXPECT_NE(text().find("<LI> <A HREF=\"news:3@odd\">\"Third &amp; &lt;last&gt;\" - Q &amp; A</A>"),
              std::string::npos)
        << text();

    ASSERT_EQ(load("news:*"), 1);
    EXPECT_NE(text().find("<LI> <A HREF=\"news:odd.group\">odd.group 3 1 y</A>"), std::string::npos)
        << text();
    // A line that does not have the form of a group entry is written as text, without a link.
    EXPECT_NE(text().find("<LI> no-numbers here"), std::string::npos);
    // A name starting with a dot must not be taken for the lone dot that ends the list.
    EXPECT_NE(text().find("<LI> <A HREF=\"news:.dotted\">.dotted 1 1 y</A>"), std::string::npos);
    EXPECT_NE(text().find("\">&lt;b&gt;bold&lt;/b&gt; 1 1 y</A>"), std::string::npos) << text();
}

TEST_F(NewsLoad, ShortAndEmptyHeadersInAnArticle) {
    auto server = ServerProcess::scripted("odd_nntp.py", {"malformed"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_EQ(load("news:x@odd"), 1);
    // The page is compared whole, since the point is what empty headers leave behind: empty
    // address, title and heading elements, and a References entry without links. "<unclosed@" has
    // no closing bracket, so it stays text, and a single dot is shown as a line of the body.
    EXPECT_EQ(
        text(),
        "<ADDRESS></ADDRESS>\n<TITLE></TITLE>\n<ADDRESS><H1></H1>\n</ADDRESS>\n<ADDRESS> A &lt;a@b&gt;\n"
        "</ADDRESS>\n\n<DL>\n\n<DT> Newsgroups:\n<DD> <A HREF=\"news:odd.group\">odd.group,</A> \n"
        "<DT> References:\n<DD> \n</DL>\n\n\n\n"
        "<PRE>a &lt; b &amp; c &gt; d\n&lt;unclosed@\n.\n</PRE>\n");
}

TEST_F(NewsLoad, AnArticleThatBreaksOffEndsWithConnectionLost) {
    auto server = ServerProcess::scripted("odd_nntp.py", {"cut-article"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_EQ(load("news:c@odd"), 1);
    // The lines that did arrive are kept, and the PRE is closed before the note, so the note is
    // not part of the article.
    EXPECT_NE(text().find("<PRE>first line\n</PRE>\nNetwork Error: connection lost\n"), std::string::npos)
        << text();
    ASSERT_EQ(load("news:c@odd"), 1);
    // A connection that broke off is not kept for the next load.
    EXPECT_EQ(connections(), 2);
}

// A server that takes feeds as well answers "401 MODE-READER" until it is told
// the client reads: MODE READER goes once, and the command is sent again.
TEST_F(NewsLoad, AServerThatSwitchesModesIsToldModeReaderOnce) {
    TempDir dir;
    const std::string log = dir.path() + "/commands";
    auto server = ServerProcess::scripted("odd_nntp.py", {"mode-switching", log});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_EQ(load("news:*"), 1);
    EXPECT_NE(text().find("<A HREF=\"news:odd.group\">odd.group 3 1 y</A>"), std::string::npos) << text();
    // The 401 reply is dealt with on the way and never becomes the page, unlike other refusals.
    EXPECT_EQ(text().find("MODE-READER"), std::string::npos) << text();
    ASSERT_EQ(load("news:x@odd"), 1);
    EXPECT_NE(text().find("<PRE>a &lt; b &amp; c &gt; d\n"), std::string::npos) << text();
    // The log has one line per command received, with its line end written out. LIST goes out, is
    // refused, and is repeated after MODE READER.
    EXPECT_EQ(dir.read(log),
              "b'LIST \\r\\n'\nb'MODE READER\\r\\n'\nb'LIST \\r\\n'\n"
              "b'ARTICLE <x@odd>\\r\\n'\n");  // the kept connection reads already
    EXPECT_EQ(connections(), 1);
}

TEST_F(NewsLoad, TheCommandsSent) {
    TempDir dir;
    const std::string log = dir.path() + "/commands";
    auto server = ServerProcess::scripted("odd_nntp.py", {"record", log});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    for (const char* url : {"news:*", "news:comp.*", "news:comp.foo/100-200", "news:a@b", "news:<a@b>"})
        EXPECT_EQ(load(url), 1);
    // Five loads make ten commands. Neither the pattern "comp.*" nor the range "100-200" reaches
    // the server: they become a plain LIST and a GROUP with just the name. Both spellings of the
    // id send the same ARTICLE command.
    EXPECT_EQ(dir.read(log),
              "b'LIST \\r\\n'\nb'LIST \\r\\n'\n"  // each refused: sent twice, on two connections
              "b'LIST \\r\\n'\nb'LIST \\r\\n'\n"
              "b'GROUP comp.foo\\r\\n'\nb'GROUP comp.foo\\r\\n'\n"
              "b'ARTICLE <a@b>\\r\\n'\nb'ARTICLE <a@b>\\r\\n'\n"
              "b'ARTICLE <a@b>\\r\\n'\nb'ARTICLE <a@b>\\r\\n'\n");
    // After the second refusal the server's reply is shown. text() holds the page of the last load
    // only.
    EXPECT_EQ(text(), "500 not here\n");
}

}  // namespace
