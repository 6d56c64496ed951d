// The news client's parsers, and its pages for replies a peer in this process
// gives through a socket pair (the ranges of groups far larger than a test
// server holds).
#include "access/HTNews.h"

#include "access/HTAnchor.h"
#include "access/HTFormat.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testsupport::ScriptedBridge;

namespace {

// The line must hold the whole keyword, so "Subjec" fails, and it must start with it, so "X-From:"
// fails. The byte \xC6 is "F" with the top bit set; it would match if the comparison dropped that
// bit. A null line simply doesn't match.
TEST(HTNewsMatch, ComparesTheStartWithoutRegardToCase) {
    EXPECT_TRUE(HTNews_match("Subject: x", "SUBJECT:"));
    EXPECT_TRUE(HTNews_match("subject:", "SUBJECT:"));
    EXPECT_TRUE(HTNews_match("MESSAGE-ID: <a@b>", "MESSAGE-ID:"));
    EXPECT_FALSE(HTNews_match("Subjec", "SUBJECT:"));
    EXPECT_FALSE(HTNews_match("", "FROM:"));
    EXPECT_FALSE(HTNews_match("X-From: a", "FROM:"));
    EXPECT_FALSE(HTNews_match("\xC6rom: a", "FROM:"));
    EXPECT_FALSE(HTNews_match(nullptr, "FROM:"));
}

TEST(HTNewsAuthor, TheNameInAFromValue) {
    struct Case {
        const char* from;
        const char* name;
    };
    // A closed pair of parentheses wins even over a name before "<": " Q <q@x> (Q & A)" gives "Q &
    // A". Otherwise the name is the text before a closed "<...>", which may be empty. An unclosed
    // bracket of either kind counts as ordinary text, so the whole value is returned with its
    // outer blanks cut.
    for (const Case& c : {
             Case{" Ann Author <ann@example.org>", "Ann Author"},
             Case{" ann@example.org (Ann Author)", "Ann Author"},
             Case{" <ann@example.org>", ""},
             Case{" (  spaced  )", "spaced"},
             Case{" half (open", "half (open"},
             Case{" open <only", "open <only"},
             Case{" Q <q@x> (Q & A)", "Q & A"},
             Case{"", ""},
             Case{"   ", ""},
             Case{" B\xE9la <b@x>", "B\xE9la"},
         }) {
        EXPECT_EQ(HTNews_author(c.from), c.name) << c.from;
    }
    EXPECT_EQ(HTNews_author(nullptr), "");
}

// A news server in this process at the other end of a socket pair: `answer`
// turns each command line (without CR LF) into the bytes to send back.
class FakePeer {
public:
    // Starts the thread that plays the server. If the socket pair can't be made, both descriptors
    // stay -1 and no thread is started.
    explicit FakePeer(std::function<std::string(const std::string&)> answer) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        ours_ = pair[0];
        theirs_ = pair[1];
        thread_ = std::thread([this, answer] {
            // A stream keeps no line boundaries: one recv may bring half a command or several at
            // once. Bytes collect here until a CR LF is found, and the inner loop then answers
            // every complete line.
            std::string pending;
            char buffer[512];
            for (ssize_t n; (n = recv(theirs_, buffer, sizeof buffer, 0)) > 0;) {
                pending.append(buffer, static_cast<std::size_t>(n));
                for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 2);
                    // Recorded before the reply is sent, so a test that has received the answer to
                    // a command will find that command in the list.
                    commands.push_back(line);
                    const std::string reply = answer(line);
                    // The client may already have closed its end. Without MSG_NOSIGNAL that would
                    // raise SIGPIPE and end the whole test program; with it, send fails and the
                    // thread stops.
                    if (send(theirs_, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
                }
            }
        });
    }
    // The order matters. The shutdown makes a recv blocked in the thread return 0, so the join can
    // finish, and the descriptor is closed only after the join, when the thread can no longer use
    // it.
    ~FakePeer() {
        shutdown(theirs_, SHUT_RDWR);
        HTNews_adoptConnection(-1);  // closes our end
        if (thread_.joinable()) thread_.join();
        close(theirs_);
    }
    // Ownership of this end passes to the client once load() hands it over, so this class never
    // closes it itself.
    int socket() const { return ours_; }
    std::vector<std::string> commands;

private:
    int ours_ = -1;
    int theirs_ = -1;
    std::thread thread_;
};

// Answers GROUP with the numbers given and HEAD n with a short header.
std::function<std::string(const std::string&)> group(long lowest, long highest) {
    // The numbers are captured by value, because the returned function is used after group() has
    // ended.
    return [=](const std::string& command) -> std::string {
        // The reply gives count, lowest, highest and name: group(1, 500) answers "GROUP comp.foo"
        // with "211 500 1 500 comp.foo".
        if (command.rfind("GROUP ", 0) == 0)
            return "211 " + std::to_string(highest - lowest + 1) + " " + std::to_string(lowest) + " " +
                   std::to_string(highest) + " " + command.substr(6) + "\r\n";
        if (command.rfind("HEAD ", 0) == 0) {
            const std::string n = command.substr(5);
            return "221 " + n + " <" + n + "@x> head\r\nSubject: S" + n +
                   "\r\nFrom: F <f@x>\r\nMessage-ID: <" + n + "@x>\r\n.\r\n";
        }
        return "500 what\r\n";
    };
}

class NewsPage : public ::testing::Test {
protected:
    // Nothing listens on the discard port of this machine: a reconnection fails at once.
    void SetUp() override { HTSetNewsHost("127.0.0.1:9"); }
    // Hands the client the peer's socket as if it were a connection kept from an earlier load, so
    // no greeting is exchanged and the first line the peer sees is the command itself. The
    // loader's result goes to result_, and the page is returned without its closing NUL.
    std::string load(FakePeer& peer, const std::string& url) {
        HTNews_adoptConnection(peer.socket());
        HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
        result_ = HTLoadNews(url.c_str(), anchor, HTAtom_for("www/present"), nullptr);
        std::string text = streamtest::takeCurrentText();
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    int result_ = 0;
};

TEST_F(NewsPage, TheWindowOfAGroupAndItsNeighbours) {
    struct Case {
        const char* url;
        long lowest, highest;
        const char* title;    // "" none
        const char* earlier;  // "" none
        const char* later;    // "" none
        int shown;
    };
    // 100-200 asks for 101 articles, so only its last 20 are shown, 181-200. Forty are still shown
    // whole, while 41 are cut to 22-41; going back 20 from there would strand article 1, so
    // Earlier is 1-21. For 480-500 the default window would leave out article 480 alone, so all 21
    // appear. In the last case a start below the group and an end too large for 32 bits are both
    // limited to 1-3.
    for (const Case& c : {
             Case{"news:comp.foo/100-200", 1, 500, "Articles 181-200", "news:comp.foo/161-180",
                  "news:comp.foo/201-220", 20},
             Case{"news:comp.foo", 1, 500, "Articles 481-500", "news:comp.foo/461-480", "", 20},
             Case{"news:comp.foo", 7, 7, "Articles 7-7", "", "", 1},
             Case{"news:comp.foo", 480, 500, "Articles 480-500", "", "", 21},
             Case{"news:comp.foo/1-40", 1, 60, "Articles 1-40", "", "news:comp.foo", 40},
             Case{"news:comp.foo/1-41", 1, 60, "Articles 22-41", "news:comp.foo/1-21", "news:comp.foo/42-61",
                  20},
             Case{"news:comp.foo/100-200", 300, 500, "", "", "", 0},
             Case{"news:comp.foo/-5-99999999999", 1, 3, "Articles 1-3", "", "", 3},
         }) {
        SCOPED_TRACE(c.url);
        FakePeer peer(group(c.lowest, c.highest));
        const std::string page = load(peer, c.url);
        EXPECT_EQ(result_, HT_LOADED);
        // 100-200 lies wholly below the lowest article, 300, so only the message is expected and
        // the remaining checks don't apply.
        if (!*c.title) {
            EXPECT_EQ(page, "\nNo articles in this range.\n");
            continue;
        }
        EXPECT_NE(page.find("<TITLE>Newsgroup comp.foo,  " + std::string(c.title) + "</TITLE>"),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("Earlier articles") != std::string::npos, *c.earlier != '\0') << page;
        if (*c.earlier) {
            EXPECT_NE(page.find("<A HREF=\"" + std::string(c.earlier) + "\">Earlier"), std::string::npos);
        }
        EXPECT_EQ(page.find("Later articles") != std::string::npos, *c.later != '\0') << page;
        if (*c.later) {
            EXPECT_NE(page.find("<A HREF=\"" + std::string(c.later) + "\">Later"), std::string::npos);
        }
        int items = 0;
        for (auto at = page.find("<LI> "); at != std::string::npos; at = page.find("<LI> ", at + 1)) ++items;
        EXPECT_EQ(items, c.shown);
        // One GROUP command and one HEAD for each article shown. Headers outside the window must
        // not be fetched, which matters in a large group.
        EXPECT_EQ(peer.commands.size(), static_cast<std::size_t>(c.shown + 1));
    }
}

// Missing numbers count as none, so a bare status line reads as an empty group and not as an
// error.
TEST_F(NewsPage, AGroupReplyWithoutNumbersHasNoArticles) {
    FakePeer peer([](const std::string&) { return std::string("211\r\n"); });
    EXPECT_EQ(load(peer, "news:comp.foo"), "\nNo articles in this group.\n");
}

TEST_F(NewsPage, ReplyLinesOfAnyBytesAndAnyLength) {
    // The line is 4 + 700 = 704 characters long, more than the client keeps of a reply.
    const std::string longLine = "220 " + std::string(700, 'x') + "\r\n";
    FakePeer peer([&](const std::string& command) -> std::string {
        if (command == "ARTICLE <long@x>") return longLine + "Subject: after\r\n\r\nbody\r\n.\r\n";
        return "220 \xE9\xFF\x80 ok\r\nSubject: \xE9t\xE9\r\n\r\n\x80\xFF\r\n.\r\n";
    });
    std::string page = load(peer, "news:eight@x");
    EXPECT_NE(page.find("<TITLE> \xE9t\xE9</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<PRE>\x80\xFF\n</PRE>"), std::string::npos) << page;
    EXPECT_EQ(page.find("connection lost"), std::string::npos);
    // The rest of an overlong reply line is never read as a header.
    page = load(peer, "news:long@x");
    EXPECT_NE(page.find("<TITLE> after</TITLE>"), std::string::npos) << page;
    EXPECT_EQ(page.find("xxx"), std::string::npos);
    // Of the 704 characters, 512 are kept. The other 192 must still be read from the connection
    // and dropped, or they would appear as the first header line.
    EXPECT_EQ(std::string(HTNews_lastResponse()).size(), 512u);
}

TEST_F(NewsPage, ABodyLineWithMessageIdsInIt) {
    FakePeer peer([](const std::string&) -> std::string {
        return "220 ok\r\nSubject: s\r\n\r\n"
               "see <a@b> and <c:d/e@f> but not <g> or <h@i\r\n"
               "<x> <y@z>\r\n"
               "<notanid> and <x@y> end\r\n"
               "<a b@c> <@d> <e@> <<f@g> <h@i<j>\r\n"
               ".\r\n";
    });
    const std::string page = load(peer, "news:s@x");
    EXPECT_NE(page.find("<PRE>see <A HREF=\"news:a@b\">&lt;a@b&gt;</A> and "
                        "<A HREF=\"news:c:d/e@f\">&lt;c:d/e@f&gt;</A> but not &lt;g&gt; or &lt;h@i\n"
                        "&lt;x&gt; <A HREF=\"news:y@z\">&lt;y@z&gt;</A>\n"
                        "&lt;notanid&gt; and <A HREF=\"news:x@y\">&lt;x@y&gt;</A> end\n"
                        "&lt;a b@c&gt; &lt;@d&gt; &lt;e@&gt; &lt;<A HREF=\"news:f@g\">&lt;f@g&gt;</A> "
                        "&lt;h@i&lt;j&gt;\n</PRE>"),
              std::string::npos)
        << page;
}

}  // namespace
