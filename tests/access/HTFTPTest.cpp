// The FTP client's pieces that need no server: the reply reader, the lines of
// the listing page, and the wait for the data connection.
#include "access/HTFTP.h"

#include "access/HTTCP.h"
#include "ScriptedBridge.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::ScriptedBridge;
using testsupport::ShortWaits;

namespace {

// One server reply and what the reader must hold when it is complete. The bytes go in one at a
// time, so a case also fixes the exact byte on which the reply ends.
struct ReplyCase {
    const char* name;
    std::string bytes;     // the whole reply, carriage returns already dropped
    int code;              // the code read
    std::string lastLine;  // the line that closes it
};

// A reply opened by a code and a dash closes on the line that has the same code without a dash
// after it: after "230-Hello", "231 not the end" has another code and "230 Logged in." closes. A
// first line without a code ends the reply at once with code 0. In the last case 4 + 1020 = 1024
// characters close the line with no line feed.
const ReplyCase kReplies[] = {
    {"one line", "220 Ready.\n", 220, "220 Ready.\n"},
    {"multi-line greeting",
     "220-Welcome.\n220-This line begins like the last one\n   220 indented: no end\n220 Ready.\n", 220,
     "220 Ready.\n"},
    {"another code inside", "230-Hello\n231 not the end\n230 Logged in.\n", 230, "230 Logged in.\n"},
    {"a dash after the closing code does not close", "211-Features\n211-still\n211 End\n", 211, "211 End\n"},
    {"bytes of 0x80 and above are text", "220 Bienvenue, caf\xc3\xa9 \xff\x80\n", 220,
     "220 Bienvenue, caf\xc3\xa9 \xff\x80\n"},
    {"no code", "hello there\n", 0, "hello there\n"},
    {"a code alone with its line feed", "200\n", 200, "200\n"},
    {"a line of 1024 characters ends without a line feed", "500 " + std::string(1020, 'x'), 500,
     "500 " + std::string(1020, 'x')},
};

TEST(FTPReplyReader, ReadsEachReplyToItsClosingLineAndNoFurther) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.name);
        HTFTPReplyReader reader;
        // Counts the bytes consumed. It stays 0 if the reader never reports an end, so that
        // failure shows in the comparison below as well.
        std::size_t endedAt = 0;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // Where char is signed, 0xff would otherwise be handed over as a negative number.
            if (reader.put(static_cast<unsigned char>(c.bytes[i]))) {
                endedAt = i + 1;
                break;
            }
        }
        EXPECT_EQ(endedAt, c.bytes.size()) << "the reply ends with its last byte, not before";
        EXPECT_EQ(reader.code(), c.code);
        EXPECT_EQ(reader.line(), c.lastLine);

        // The same reader reads the next reply after a reset.
        reader.reset();
        // Overwritten for each byte, so what counts is the answer to the last one, the line feed.
        bool done = false;
        for (const char ch : std::string("226 Done.\n")) done = reader.put(static_cast<unsigned char>(ch));
        EXPECT_TRUE(done);
        EXPECT_EQ(reader.code(), 226);
    }
}

TEST(FTPReplyReader, AnUnfinishedReplyIsNotComplete) {
    HTFTPReplyReader reader;
    // The second line has the closing code and a blank, but neither a line feed nor 1024
    // characters, so nothing may end it.
    for (const char ch : std::string("220-first\n220 last without line feed"))
        EXPECT_FALSE(reader.put(static_cast<unsigned char>(ch)));
}

struct EntryCase {
    const char* path;
    std::string line;
    std::string entry;  // "" for a line that is skipped
};

// The link is the directory, exactly one slash and the escaped name, so "/pub" and "/pub/" give
// the same entry. The name is whatever follows the first date: in "Dec 27 17:32 Jan 1 12:00 x" it
// is "Jan 1 12:00 x". Lines without the expected columns, such as one with "x" for the link count,
// give "". A relative link target is appended to the directory as it stands, so "../README" stays
// unresolved.
const EntryCase kEntries[] = {
    {"/pub", "-rw-r--r--   1 owner    group           6 Dec 27 17:32 hello.txt",
     "<DD><A HREF=\"/pub/hello.txt\"> <IMG SRC=\"internal-gopher-text\"> hello.txt</A>\n"},
    {"/pub/", "-rw-r--r--    1 0        0               6 Dec 27 17:32 hello.txt",
     "<DD><A HREF=\"/pub/hello.txt\"> <IMG SRC=\"internal-gopher-text\"> hello.txt</A>\n"},
    {"/", "drwxr-xr-x    2 0        0            4096 Dec 27 17:32 sub",
     "<DD><A HREF=\"/sub\"> <IMG SRC=\"internal-gopher-menu\"> sub</A>\n"},
    {"/pub", "total 12", ""},
    {"/pub", "", ""},
    {"/pub", "hello world", ""},
    {"/pub", "-rw-r--r-- x owner group 6 Dec 27 17:32 count.txt", ""},
    // A file name with blanks is linked whole, escaped in the link and the text.
    {"/pub", "-rw-r--r--   1 owner group 0 Dec 27 17:32 with  two blanks.txt",
     "<DD><A HREF=\"/pub/with%20%20two%20blanks.txt\"> <IMG SRC=\"internal-gopher-text\"> with  two "
     "blanks.txt</A>\n"},
    {"/pub", "-rw-r--r--   1 owner group 0 Dec 27  2020 a<b>&\"c\".html",
     "<DD><A HREF=\"/pub/a%3Cb%3E%26%22c%22.html\"> <IMG SRC=\"internal-gopher-text\"> "
     "a&lt;b&gt;&amp;\"c\".html</A>\n"},
    {"/pub", "-rw-r--r--   1 owner group 9 Jan 01  2020 old.gif",
     "<DD><A HREF=\"/pub/old.gif\"> <IMG SRC=\"internal-gopher-image\"> old.gif</A>\n"},
    {"/pub", "-rw-r--r--   1 owner group 9 Jan 01  2020 caf\xc3\xa9.txt",
     "<DD><A HREF=\"/pub/caf%C3%A9.txt\"> <IMG SRC=\"internal-gopher-text\"> caf\xc3\xa9.txt</A>\n"},
    {"/pub", "-rw-r--r--   1 owner group 6 Dec 27 17:32 Jan 1 12:00 x",
     "<DD><A HREF=\"/pub/Jan%201%2012%3A00%20x\"> <IMG SRC=\"internal-gopher-text\"> Jan 1 12:00 x</A>\n"},
    // Listings without a group column, or with an access-control mark.
    {"/pub", "-rw-r--r--   1 owner 6 Dec 27 17:32 no group.txt",
     "<DD><A HREF=\"/pub/no%20group.txt\"> <IMG SRC=\"internal-gopher-text\"> no group.txt</A>\n"},
    {"/pub", "-rw-r--r--.  1 owner group 6 Dec 27 17:32 marked.txt",
     "<DD><A HREF=\"/pub/marked.txt\"> <IMG SRC=\"internal-gopher-text\"> marked.txt</A>\n"},
    {"/pub", "-rw-r--r--   1 owner group 77 Dec 27 17:32 notes.tar.gz",
     "<DD><A HREF=\"/pub/notes.tar.gz\"> <IMG SRC=\"internal-gopher-binary\"> notes.tar.gz</A>\n"},
    // A link points at its target and shows its own name.
    {"/", "lrwxrwxrwx 1 u g 7 Jan 1 12:00 doc -> /usr/doc",
     "<DD><A HREF=\"/usr/doc\"> <IMG SRC=\"internal-gopher-menu\"> doc</A>\n"},
    {"/pub", "lrwxrwxrwx 1 u g 9 Dec 27 17:32 my link -> hello world.txt",
     "<DD><A HREF=\"/pub/hello%20world.txt\"> <IMG SRC=\"internal-gopher-menu\"> my link</A>\n"},
    {"/pub", "lrwxrwxrwx 1 u g 9 Dec 27 17:32 read.txt -> ../README",
     "<DD><A HREF=\"/pub/../README\"> <IMG SRC=\"internal-gopher-text\"> read.txt</A>\n"},
    {"/pub", "lrwxrwxrwx 1 u g 9 Dec 27 17:32 news.Z -> news-1.Z",
     "<DD><A HREF=\"/pub/news-1.Z\"> <IMG SRC=\"internal-gopher-text\"> news.Z</A>\n"},
    // Any other kind of entry shows its whole line.
    {"/dev", "brw-rw----   1 root disk 8, 0 Jan  1 12:00 sda",
     "<DD><A HREF=\"/dev/sda\"> <IMG SRC=\"internal-gopher-unknown\"> brw-rw----   1 root disk 8, 0 Jan  1 "
     "12:00 sda</A>\n"},
    {"/dev", "prw-r--r--   1 root root 0 Jan  1 12:00 a<pipe>",
     "<DD><A HREF=\"/dev/a%3Cpipe%3E\"> <IMG SRC=\"internal-gopher-unknown\"> prw-r--r--   1 root root 0 Jan "
     " "
     "1 12:00 a&lt;pipe&gt;</A>\n"},
};

TEST(FTPListing, EachLineBecomesOneEntry) {
    streamtest::FreshState fresh;
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(HTFTP_listingEntry(c.line, c.path), c.entry);
    }
}

// The path arrives %-escaped. The heading unescapes it first and then escapes it for HTML, so
// "%3Cb%3E" becomes "<b>" and then "&lt;b&gt;".
TEST(FTPListing, TheHeadingAndTheParentLink) {
    EXPECT_EQ(HTFTP_listingHead("/"), "<H1>FTP Directory /</H1>\n<DL>\n");
    EXPECT_EQ(HTFTP_listingHead("/pub/with%20blanks/"), "<H1>FTP Directory /pub/with blanks/</H1>\n<DL>\n");
    EXPECT_EQ(HTFTP_listingHead("/a%3Cb%3E"), "<H1>FTP Directory /a&lt;b&gt;</H1>\n<DL>\n");

    // The root has no parent, so it gets no entry at all rather than a link to itself.
    EXPECT_EQ(HTFTP_parentEntry("/"), "");
    EXPECT_EQ(HTFTP_parentEntry("/pub"),
              "<DD><A HREF=\"/\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>");
    // The last segment is cut off and a trailing slash does not count as one: "/pub/sub/" gives
    // "/pub", as "/pub/sub" does. The result stays %-escaped, ready for use in a link.
    const struct {
        const char* path;
        const char* parent;
    } parents[] = {{"/", ""},
                   {"//", ""},
                   {"/pub", "/"},
                   {"/pub/", "/"},
                   {"/pub/sub", "/pub"},
                   {"/pub/sub/", "/pub"},
                   {"/a%20b/c", "/a%20b"}};
    for (const auto& p : parents) EXPECT_EQ(HTFTP_parentOf(p.path), p.parent) << p.path;
}

// A listening socket on 127.0.0.1 and a connection to it.
struct Listener {
    // Opened by the member initializer, which runs before the constructor body, so bind already
    // has a descriptor to work on.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    Listener() {
        // The port stays 0 from the initializer, which lets the system choose a free one, so tests
        // running side by side do not collide.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The backlog completes a connection before anyone accepts it. That is why one thread can
        // connect first and call HTDoAccept afterwards.
        listen(fd, 4);
        // Writes the chosen port back into address; connectToIt would otherwise aim at port 0. It
        // has to follow bind.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Listener() { close(fd); }
    // The caller owns the returned descriptor and closes it.
    int connectToIt() const {
        const int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return c;
    }
};

sockaddr_in peerAt(const char* dotted) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    inet_pton(AF_INET, dotted, &peer.sin_addr);
    return peer;
}

TEST(FTPDataConnection, IsAcceptedOnlyFromTheControlConnectionsPeer) {
    ScriptedBridge bridge;
    ShortWaits waits(100, 50);
    Listener listener;
    const int client = listener.connectToIt();
    // A peer at another address (only compared, never contacted): the connection
    // from 127.0.0.1 is closed unseen and the wait runs out.
    const sockaddr_in other = peerAt("127.0.0.2");
    // The foreign connection is already queued, so the call must take it, drop it and go on
    // waiting instead of returning early with an error.
    EXPECT_EQ(HTDoAccept(listener.fd, &other, 300), HTAcceptTimedOut);
    char byte;
    // A result of 0 means the other side closed the connection in order. Had it stayed open, this
    // blocking read would hang.
    EXPECT_EQ(recv(client, &byte, 1, 0), 0) << "the foreign connection was closed";
    close(client);

    // The first connection was used up by the refusal, so the matching peer needs a new one.
    const int second = listener.connectToIt();
    const sockaddr_in local = peerAt("127.0.0.1");
    const int accepted = HTDoAccept(listener.fd, &local, 1000);
    EXPECT_GE(accepted, 0);
    // Negative results are status codes, not descriptors, and must not be closed.
    if (accepted >= 0) close(accepted);
    close(second);
}

TEST(FTPDataConnection, TheWaitPollsTheInterruptAndEndsOnAClick) {
    ScriptedBridge bridge;
    ShortWaits waits(100, 50);
    Listener listener;
    const sockaddr_in local = peerAt("127.0.0.1");
    // Nobody connects and the limit of 60000 is far off, so the third poll is what ends the wait.
    // The exact count below also shows that polling stops after the click.
    bridge.interruptOnPoll = 3;
    EXPECT_EQ(HTDoAccept(listener.fd, &local, 60000), HT_INTERRUPTED);
    EXPECT_EQ(bridge.polls, 3);
}

}  // namespace
