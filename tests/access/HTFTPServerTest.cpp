// The FTP client end to end through the load dispatcher, against real servers on
// 127.0.0.1 (pyftpdlib and vsftpd, the same cases on both) and a scripted server
// for the replies they never send.
#include "access/HTFTP.h"

#include "access/HTAccess.h"
#include "access/HTFile.h"
#include "access/HTTCP.h"
#include "FileTestSupport.h"
#include "FtpServers.h"
#include "platform/Platform.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using testsupport::FtpServer;
using testsupport::PyFtpdServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::ShortWaits;
using testsupport::TempDir;
using testsupport::VsftpdServer;

namespace {

// 50 × 1024 × 1024 is 52,428,800 bytes, so the file cannot arrive in a single read and the copy
// loop has to run many times.
constexpr std::size_t kBigFile = 50u * 1024 * 1024;

// The bytes come from a xorshift generator with a fixed nonzero seed, so two calls give identical
// content and a failure can be repeated. NUL, CR, LF and bytes above 127 turn up throughout, so a
// transfer that translated line ends or stopped at a NUL would change the result.
std::string bigContent() {
    std::string bytes(kBigFile, '\0');
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The cast keeps the low eight bits of the 32-bit state.
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

// The tree both servers serve.
struct Site {
    TempDir files;
    // Both link targets are relative, so they resolve beside the link inside pub whether or not
    // the server treats the served directory as its root.
    Site() {
        files.write("pub/hello.txt", "hello\n");
        files.write("pub/page.html", "<TITLE>A page</TITLE>\n<H1>Over FTP</H1>\n");
        files.write("pub/with blanks.txt", "blanks\n");
        files.write("pub/sub/inner.txt", "inner\n");
        files.write("pub/other/deeper/x.txt", "x\n");
        std::filesystem::create_symlink("hello.txt", files.path() + "/pub/greeting.txt");
        std::filesystem::create_symlink("sub", files.path() + "/pub/sublink");
        // This is mode 0755: a server process running under another account can enter and read the
        // tree, while writing stays with the owner.
        std::filesystem::permissions(
            files.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                              std::filesystem::perms::others_exec);
    }
    // Kept out of the constructor so that the 50 MB are generated and written just for the test
    // that transfers them.
    void addBigFile() const { files.write("pub/big.bin", bigContent()); }
};

// Fixture for the tests of this program's FTP loads. A test starts a server, calls load() or
// loadIntoFile(), then compares the result code, the page text and the messages the bridge
// collected. In these tests 1 stands for a loaded document, 0 for a failed load and -1 for an
// interrupted one.
class FTPLoad : public ::testing::Test {
protected:
    // A proxy or gateway variable inherited from the shell could route the ftp URLs away from the
    // test's own server, so both are removed before a load can consult them.
    void SetUp() override {
        for (const char* name : {"ftp_proxy", "WWW_ftp_GATEWAY"}) unsetenv(name);
    }
    // Messages are cleared first, so what a test compares belongs to this load alone. The page
    // text is taken over into text_, and one closing NUL is cut: "hello\n\0" becomes "hello\n".
    // After a load that leaves no page, text() is expected to be empty.
    int load(const std::string& url) {
        bridge.messages.clear();
        const int result = HTLoadAbsolute(url.c_str());
        text_ = streamtest::takeCurrentText();
        if (!text_.empty() && text_.back() == '\0') text_.pop_back();
        return result;
    }
    // Does not touch text_, so text() still returns the page of the last load() after this call.
    int loadIntoFile(const std::string& url, const std::string& path) {
        bridge.messages.clear();
        return streamtest::loadIntoFile(url, path);
    }
    const std::string& text() const { return text_; }
    std::vector<std::string> connecting(const FtpServer& server) const {
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        return {"Looking up " + host + ".", "Making FTP connection to " + host + "."};
    }
    // Searches the messages kept since the last clear. As load() clears them, the answer covers
    // the latest load and not those before it.
    bool mentions(const std::string& secret) const {
        return std::any_of(bridge.messages.begin(), bridge.messages.end(),
                           [&](const std::string& m) { return m.find(secret) != std::string::npos; });
    }

    // Members are built in declaration order and destroyed in reverse, so the state is fresh
    // before the bridge exists and outlives it.
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    std::string text_;
};

// --- pyftpdlib and vsftpd ------------------------------------------------------

enum class Kind { Pyftpdlib, Vsftpd };

std::unique_ptr<FtpServer> start(Kind kind, const std::string& root) {
    if (kind == Kind::Pyftpdlib) return std::make_unique<PyFtpdServer>(root);
    return std::make_unique<VsftpdServer>(root);
}

// Runs its tests once for each kind of server, with a new tree and a new server process per test.
// Where the two servers differ, a test asks GetParam() or serverPath() rather than fixing one
// server's answer.
class RealServer : public FTPLoad, public ::testing::WithParamInterface<Kind> {
protected:
    // The base runs first so that the environment is already cleaned when the server starts. A
    // fatal failure here makes the framework skip the test body, so no test runs against a server
    // that did not come up.
    void SetUp() override {
        FTPLoad::SetUp();
        server = start(GetParam(), site.files.path());
        ASSERT_FALSE(server->failed()) << server->log();
    }
    // Declared before the server, hence destroyed after it: the tree still exists while the server
    // shuts down.
    Site site;
    std::unique_ptr<FtpServer> server;
};

// Plain text gets a <PLAINTEXT> line in front, whereas HTML reaches the page unchanged. The byte
// count in the progress message is that of the file, 6 for "hello\n", without the added line. The
// third load needs %20 decoded before the name is sent.
TEST_P(RealServer, LoadsATextAndAnHtmlFile) {
    EXPECT_EQ(load(server->url("/pub/hello.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nhello\n");
    std::vector<std::string> expected = connecting(*server);
    expected.insert(expected.end(), {"Read 6 bytes of data.", "Data transfer complete."});
    EXPECT_EQ(bridge.messages, expected);

    EXPECT_EQ(load(server->url("/pub/page.html")), 1);
    EXPECT_EQ(text(), "<TITLE>A page</TITLE>\n<H1>Over FTP</H1>\n");
    EXPECT_EQ(load(server->url("/pub/with%20blanks.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nblanks\n");
}

TEST_P(RealServer, SavesABinaryFileByteForByte) {
    site.addBigFile();
    TempDir out;
    const std::string path = out.path() + "/big.bin";
    EXPECT_EQ(loadIntoFile(server->url("/pub/big.bin"), path), 1);
    EXPECT_TRUE(bridge.said("Data transfer complete."));
    // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both 50 MB strings when they
    // differ.
    EXPECT_TRUE(out.read(path) == site.files.read("pub/big.bin")) << "the saved file differs";
}

// The listing of /pub as the page shows it: the entries in the server's order.
std::vector<std::string> entriesOf(const std::string& page) {
    // Cuts the page at each "<DD>". An entry runs up to the next marker and the last one takes the
    // rest of the page, so "<DL><DD>a<DD>b</DL>\n" gives "<DD>a" and "<DD>b</DL>\n". Text before
    // the first marker is dropped, and a page without markers gives an empty list.
    std::vector<std::string> entries;
    for (std::size_t at = page.find("<DD>"); at != std::string::npos;) {
        // Searching from at + 1 steps past the marker just found; from at itself the loop would
        // find the same one for ever.
        const std::size_t next = page.find("<DD>", at + 1);
        entries.push_back(page.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return entries;
}

TEST_P(RealServer, ListsADirectoryWithSubdirectoriesLinksAndBlanks) {
    // The server's own name for the directory, which carries a prefix when the server does not
    // work inside the served root. The links in the page are built from this name, not from the
    // path in the URL.
    const std::string p = server->serverPath("/pub");
    EXPECT_EQ(load(server->url("/pub")), 1);
    EXPECT_EQ(bridge.messages, connecting(*server)) << "a listing shows no progress of its own";
    // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
    ASSERT_EQ(text().rfind("<H1>FTP Directory " + p + "</H1>\n<DL>\n", 0), 0u) << text();
    // Without this check a shorter page would make size() - 6 wrap around to a huge position, and
    // substr would throw.
    ASSERT_GE(text().size(), 6u);
    EXPECT_EQ(text().substr(text().size() - 6), "</DL>\n");
    std::vector<std::string> entries = entriesOf(text());
    ASSERT_FALSE(entries.empty()) << text();
    EXPECT_EQ(entries.front(), "<DD><A HREF=\"" + HTFTP_parentOf(p) +
                                   "\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>");
    // The parent link was checked above and is not part of the directory. The closing "</DL>\n"
    // must come off the last entry before the sort, since afterwards that entry can stand
    // anywhere.
    entries.erase(entries.begin());
    if (!entries.empty()) entries.back().resize(entries.back().size() - std::string("</DL>\n").size());
    std::sort(entries.begin(), entries.end());
    // Links point at their targets under their own names: greeting.txt leads to hello.txt, and
    // sublink leads to sub with the directory icon. In the address a blank is written %20, in the
    // visible name it stays a blank.
    const std::vector<std::string> expected = {
        "<DD><A HREF=\"" + p + "/hello.txt\"> <IMG SRC=\"internal-gopher-text\"> hello.txt</A>\n",
        "<DD><A HREF=\"" + p + "/hello.txt\"> <IMG SRC=\"internal-gopher-text\"> greeting.txt</A>\n",
        "<DD><A HREF=\"" + p + "/other\"> <IMG SRC=\"internal-gopher-menu\"> other</A>\n",
        "<DD><A HREF=\"" + p + "/page.html\"> <IMG SRC=\"internal-gopher-text\"> page.html</A>\n",
        "<DD><A HREF=\"" + p + "/sub\"> <IMG SRC=\"internal-gopher-menu\"> sub</A>\n",
        "<DD><A HREF=\"" + p + "/sub\"> <IMG SRC=\"internal-gopher-menu\"> sublink</A>\n",
        "<DD><A HREF=\"" + p +
            "/with%20blanks.txt\"> <IMG SRC=\"internal-gopher-text\"> with blanks.txt</A>\n",
    };
    std::vector<std::string> wanted = expected;
    // The two servers may list in different orders, so both sides are sorted and the comparison
    // ignores order.
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(entries, wanted) << text();

    // A path ending in "/" lists the same directory; its parent is still the one above.
    EXPECT_EQ(load(server->url("/pub/other/")), 1);
    EXPECT_NE(
        text().find("<DD><A HREF=\"" + p + "\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>"),
        std::string::npos)
        << text();
    EXPECT_NE(
        text().find("<A HREF=\"" + p + "/other/deeper\"> <IMG SRC=\"internal-gopher-menu\"> deeper</A>"),
        std::string::npos)
        << text();
}

TEST_P(RealServer, TheRootListsWithoutAParentLink) {
    // An empty result means the server itself sees the served directory as "/". With a prefix, the
    // heading and links expected below could not match, so the test is skipped.
    if (!server->serverPath("").empty()) GTEST_SKIP() << "this vsftpd does not work inside the root";
    EXPECT_EQ(load(server->url("/")), 1);
    // pub is the sole entry of the root, so its link must follow the opening <DL> directly, where
    // other directories have the parent link.
    EXPECT_EQ(text().rfind("<H1>FTP Directory /</H1>\n<DL>\n<DD><A HREF=\"/pub\"> ", 0), 0u) << text();
    EXPECT_EQ(text().find("Parent Directory"), std::string::npos);
}

// The list must hold the two connection messages and nothing else: a missing file adds no progress
// or completion message, and no page is left behind.
TEST_P(RealServer, AMissingFileIsNotLoaded) {
    EXPECT_EQ(load(server->url("/pub/missing.txt")), 0);
    EXPECT_EQ(bridge.messages, connecting(*server));
    EXPECT_EQ(text(), "");
}

TEST_P(RealServer, ARefusedLoginSaysWhyAndNeverShowsThePassword) {
    // The client passes on the server's reply word for word, code included, so the expected text
    // depends on which server is running.
    const std::string reply = GetParam() == Kind::Pyftpdlib ? "530 Authentication failed."
                                                            : "530 This FTP server is anonymous only.";
    // The password decodes to "wrong/pass". Looking for "wrong" further down finds it in the
    // encoded as well as the decoded form.
    EXPECT_EQ(load(server->url("/pub/hello.txt", "alice:wrong%2Fpass")), 0);
    std::vector<std::string> expected = connecting(*server);
    expected.push_back("Login refused: " + reply);
    EXPECT_EQ(bridge.messages, expected);
    EXPECT_FALSE(mentions("wrong"));
}

TEST_P(RealServer, ACompressedFileIsShownDecompressedAndAnotherTypeGoesToItsViewer) {
    site.files.write("pub/notes.txt.gz", filetest::compressWith(site.files, "gzip", "packed notes\n"));
    EXPECT_EQ(load(server->url("/pub/notes.txt.gz")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\npacked notes\n");

    TempDir viewerDir;
    filetest::RecordingViewer viewer(viewerDir);
    // The literal is split after \x7f because E is a hexadecimal digit and would be read as part
    // of the escape. The length 7 is given explicitly, as the string would otherwise end at the
    // NUL in its fifth place.
    const std::string data(
        "\x7f"
        "ELF\0\x01\xff",
        7);
    site.files.write("pub/thing.vlb", data);
    // The first table maps the ending vlb to a type and the second maps that type to the recording
    // script, where %s stands for the data file.
    const std::string types = viewerDir.write("mime.types", "application/x-varlin-blob vlb\n");
    const std::string mailcap =
        viewerDir.write("mailcap", "application/x-varlin-blob; " + viewer.script + " %s\n");
    // The globals hold bare pointers into types and mailcap, so both strings must live until the
    // loads are over. HTReinitTypes() comes after the assignments so that it works with the new
    // paths.
    globalExtensionMap = types.c_str();
    globalTypeMap = mailcap.c_str();
    HTReinitTypes();
    bridge.tempDirectory = viewerDir.path();
    EXPECT_EQ(load(server->url("/pub/thing.vlb")), 1);
    // The page receives this marker instead of the file's bytes; those must have reached the
    // viewer unchanged, NUL and 0xFF included.
    EXPECT_EQ(text(), "<varlin-access-override>\n");
    ASSERT_TRUE(viewer.ran());
    EXPECT_EQ(viewer.data(viewerDir), data);
}

TEST_P(RealServer, TheCommandLineDriverShowsAListing) {
    int status = 0;
    const std::string out = streamtest::runDriver(server->url("/pub/sub/"), &status);
    EXPECT_EQ(status, 0);
    const std::string p = server->serverPath("/pub/sub/");
    // Here p ends in "/", so the file name follows it directly and the link has no double slash.
    // The directory holds one file, which allows the whole output to be compared without regard to
    // order.
    EXPECT_EQ(out, "<H1>FTP Directory " + p + "</H1>\n<DL>\n<DD><A HREF=\"" + HTFTP_parentOf(p) +
                       "\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a><DD><A HREF=\"" + p +
                       "inner.txt\"> <IMG SRC=\"internal-gopher-text\"> inner.txt</A>\n</DL>\n");
}

TEST_P(RealServer, AFileUrlNamingTheServerIsLoadedOverFTP) {
    const std::string url = server->url("/pub/hello.txt");
    EXPECT_EQ(load("file" + url.substr(3)), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nhello\n");
}

// A new descriptor gets the lowest free number, so with 0 closed the load's first one becomes 0.
// Code that took 0 for "no connection" would fail here.
TEST_P(RealServer, DescriptorZeroServesAsTheControlConnection) {
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    const int result = load(server->url("/pub/hello.txt"));
    // Standard input is put back straight after the load, before anything is checked, so later
    // tests find it as it was.
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nhello\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::Values(Kind::Pyftpdlib, Kind::Vsftpd),
                         [](const auto& info) {
                             // The name becomes the end of the test's name, as in
                             // Servers/RealServer.AMissingFileIsNotLoaded/pyftpdlib. The framework
                             // accepts letters, digits and underscores here, and names must
                             // differ.
                             return std::string(info.param == Kind::Pyftpdlib ? "pyftpdlib" : "vsftpd");
                         });

TEST_F(FTPLoad, AUserLogsInWithPasswordWhichIsNeverShown) {
    Site site;
    PyFtpdServer server(site.files.path(), "alice", "s3cret");
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/pub/sub/inner.txt", "alice:s3cret")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\ninner\n");
    EXPECT_EQ(load(server.url("/pub/sub", "alice:s3cret")), 1);
    EXPECT_NE(text().find("<A HREF=\"/pub/sub/inner.txt\"> <IMG SRC=\"internal-gopher-text\"> inner.txt</A>"),
              std::string::npos)
        << text();
    EXPECT_FALSE(mentions("s3cret"));
    // The server's log proves that the named user logged in; the file's content alone would not
    // rule out an anonymous login.
    EXPECT_NE(server.log().find("USER 'alice' logged in."), std::string::npos) << server.log();

    // The description is allocated for the caller, who releases it with free(). It is built from a
    // URL holding the password and must leave that out.
    char* description = HTDescribeURL(server.url("/pub/sub/inner.txt", "alice:s3cret").c_str());
    EXPECT_EQ(std::string(description).find("s3cret"), std::string::npos) << description;
    std::free(description);
}

// --- the scripted server ---------------------------------------------------------

class ScriptedServer : public FTPLoad {
protected:
    std::string url(const ServerProcess& server, const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    std::string host(const ServerProcess& server) const {
        return "127.0.0.1:" + std::to_string(server.port());
    }
    // Hides the base class's connecting(), which takes an FtpServer; a scripted server is a plain
    // ServerProcess and needs its own helpers.
    std::vector<std::string> connecting(const ServerProcess& server) const {
        return {"Looking up " + host(server) + ".", "Making FTP connection to " + host(server) + "."};
    }
};

// The first argument selects how the script behaves. If the client took the greeting's first line
// for the whole reply, the remaining lines would be read as answers to its next commands and the
// load would go wrong.
TEST_F(ScriptedServer, AMultiLineGreetingIsOneReply) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"multiline-greeting"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\na file from the scripted server\n");
}

// Where char is signed, such bytes are negative, and 0xFF equals -1, the usual mark for the end of
// input. The path itself decodes to two bytes above 127, C3 and A9.
TEST_F(ScriptedServer, RepliesWithBytesAbove127AreText) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"eight-bit"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/caf%C3%A9.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\na file from the scripted server\n");
}

TEST_F(ScriptedServer, A421ReplyEndsTheLoad) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"closing-421"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    EXPECT_EQ(bridge.messages, connecting(server));
}

// A second attempt would repeat the two connection messages, so one pair proves that a refusal is
// final. A lost reply is treated differently: the next test expects a retry.
TEST_F(ScriptedServer, ARefusedPortCommandEndsTheLoadAtOnce) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"refuse-port"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    EXPECT_EQ(bridge.messages, connecting(server)) << "one attempt only";
}

TEST_F(ScriptedServer, APortReplyLostTwiceEndsTheLoadAfterASecondLogin) {
    TempDir dir;
    const std::string record = dir.path() + "/commands";
    auto server = ServerProcess::scripted("odd_ftp.py", {"drop-at-port", record});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    std::vector<std::string> expected = connecting(server);
    // The copy is needed because a vector must not be given a range of its own elements to insert:
    // growing could invalidate the iterators being read.
    const std::vector<std::string> once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(bridge.messages, expected);
    const std::string commands = dir.read(record);
    int ports = 0;
    // Counts the PORT commands over both logins. Two shows that the client tried again once and
    // then gave up.
    for (auto at = commands.find("PORT "); at != std::string::npos; at = commands.find("PORT ", at + 1))
        ++ports;
    EXPECT_EQ(ports, 2) << commands;
}

TEST_F(ScriptedServer, AServerThatNeverConnectsBackCannotFreezeTheLoad) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"no-data"});
    ASSERT_FALSE(server.failed()) << server.log();
    // Waits are cut into slices of about 100 ms with a poll in between. The 600 ms limit therefore
    // allows around six polls, and asking for three leaves room for a slow machine.
    ShortWaits waits(100, 100);
    const int saved = HTFTPDataTimeoutMs;
    HTFTPDataTimeoutMs = 600;
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    HTFTPDataTimeoutMs = saved;
    std::vector<std::string> expected = connecting(server);
    expected.push_back("No data connection from the server; load abandoned.");
    EXPECT_EQ(bridge.messages, expected);
    EXPECT_GE(bridge.polls, 3) << "the interrupt was polled during the wait";

    // And a click ends the wait at once.
    bridge.polls = 0;
    bridge.interruptOnPoll = 2;
    EXPECT_EQ(load(url(server, "/file.txt")), -1);
    EXPECT_TRUE(bridge.said("Connection interrupted."));
}

// The server's data connection comes from another address and is refused; the
// load ends at its final reply, not after the data connection's time-out.
TEST_F(ScriptedServer, ARefusedDataConnectionEndsAtTheServersFinalReply) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"foreign-data"});
    ASSERT_FALSE(server.failed()) << server.log();
    // The test means something only with the 60 s limit in force: with a short one, the load could
    // end by time-out and not at the server's reply.
    ASSERT_EQ(HTFTPDataTimeoutMs, 60000);
    ShortWaits waits(100, 100);
    bridge.interruptOnPoll = 30;  // a wait for the time-out gives up after some 3 s as interrupted
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    EXPECT_EQ(text(), "");
    const std::string reason =
        "The server ended the transfer without a data connection from it (226 Transfer complete.); load "
        "abandoned.";
    EXPECT_EQ(HTLoadOutcome(), reason);
    EXPECT_EQ(bridge.messages.back(), reason);
}

TEST_F(ScriptedServer, AReplyLineOfMegabytesIsNamedAsTheReason) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"long-reply"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    // The reason is read from HTLoadOutcome(), which keeps the text for the caller apart from the
    // messages shown.
    EXPECT_EQ(std::string(HTLoadOutcome()), "The FTP server's reply is longer than 1 MB; load abandoned.");
}

TEST_F(ScriptedServer, ATransferTheServerAbortsIsAFailure) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"abort-426"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(url(server, "/file.txt")), 0);
    EXPECT_TRUE(bridge.said("Transfer failed: 426 Connection closed; transfer aborted."))
        << bridge.messages.back();

    // The same abort while saving to disk: a file cut short must not stay behind, where it could
    // be taken for the whole one.
    TempDir out;
    EXPECT_EQ(loadIntoFile(url(server, "/file.txt"), out.path() + "/cut.txt"), 0);
    EXPECT_FALSE(std::filesystem::exists(out.path() + "/cut.txt")) << "the partial file is removed";
}

TEST_F(ScriptedServer, AListingTheServerAbortsIsAFailureAndLeavesNoPage) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"abort-listing"});
    ASSERT_FALSE(server.failed()) << server.log();
    bridge.messages.clear();
    // Calls the loader directly, because load() would take the current text away and the test
    // could no longer see whether a page was left. The messages are cleared by hand for the same
    // reason.
    EXPECT_EQ(HTLoadAbsolute(url(server, "/dir").c_str()), 0);
    EXPECT_EQ(vl_current_htext, nullptr);
    std::vector<std::string> expected = connecting(server);
    expected.push_back("Listing failed: 451 Local error in processing.");
    EXPECT_EQ(bridge.messages, expected);
}

// When two replies arrive in one read, the client must keep the second for its next wait. File and
// listing are both tried, as both end with a final reply.
TEST_F(ScriptedServer, AFinalReplyThatCameWithTheOneBeforeIsNotLost) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"eager-replies"});
    ASSERT_FALSE(server.failed()) << server.log();
    ShortWaits waits(100, 100);
    bridge.interruptOnPoll = 100;  // a lost reply would wait for ever: give up after some 10 s
    EXPECT_EQ(load(url(server, "/file.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\na file from the scripted server\n");
    EXPECT_EQ(load(url(server, "/dir")), 1);
    EXPECT_NE(
        text().find("<A HREF=\"/dir/two.txt\"> <IMG SRC=\"internal-gopher-text\"> two.txt</A>\n</DL>\n"),
        std::string::npos)
        << text();
}

TEST_F(ScriptedServer, AClickInterruptsALongTransfer) {
    auto server = ServerProcess::scripted("odd_ftp.py", {"trickle"});
    ASSERT_FALSE(server.failed()) << server.log();
    // The eighth poll falls within the transfer, as the expected message shows. An earlier one
    // could hit the connection phase, which reports "Connection interrupted." instead.
    bridge.interruptOnPoll = 8;
    EXPECT_EQ(load(url(server, "/endless.txt")), -1);
    EXPECT_TRUE(bridge.said("Data transfer interrupted."));
}

TEST_F(ScriptedServer, CommandsCarryTheDecodedPathAndTheAnonymousPassword) {
    TempDir dir;
    const std::string record = dir.path() + "/commands";
    auto server = ServerProcess::scripted("odd_ftp.py", {"record", record});
    ASSERT_FALSE(server.failed()) << server.log();
    const char* user = std::getenv("USER");
    // Copied because the pointer from getenv() may not survive unsetenv(); afterwards user serves
    // just to tell whether the variable was set.
    const std::string savedUser = user ? user : "";
    unsetenv("USER");
    const int result = load(url(server, "/with%20a%20blank.txt"));
    if (user) setenv("USER", savedUser.c_str(), 1);
    EXPECT_EQ(result, 1);
    const std::string host = HTHostName();
    const std::string password = std::string("visitor@") + (host.find('.') != std::string::npos ? host : "");
    const std::string commands = dir.read(record);
    // The comparison stops before PORT, whose argument changes from run to run.
    EXPECT_EQ(commands.substr(0, commands.find("PORT ")), "USER anonymous\nPASS " + password + "\n");
    EXPECT_NE(commands.find("\nTYPE I\nRETR /with a blank.txt\n"), std::string::npos) << commands;
}

// Decoded, the first URL would hold a line end followed by "DELE b.txt", which a server would read
// as a second command. The others put control characters into the path, the user name or the
// password.
TEST_F(ScriptedServer, AUrlWithAControlCharacterIsRefusedBeforeAnyConnection) {
    TempDir dir;
    const std::string record = dir.path() + "/commands";
    auto server = ServerProcess::scripted("odd_ftp.py", {"record", record});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string at = host(server);
    for (const std::string& url :
         {"ftp://" + at + "/a.txt%0D%0ADELE%20b.txt", "ftp://" + at + "/a%0A.txt",
          "ftp://" + at + "/a%00.txt", "ftp://" + at + "/a%7F.txt", "ftp://us%0Der:pw@" + at + "/a.txt",
          "ftp://user:p%0Aw@" + at + "/a.txt", "ftp://user:p%09w@" + at + "/a.txt"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(load(url), 0);
        // Exact equality shows that not even "Looking up" was said, so the refusal comes before
        // the connection begins.
        EXPECT_EQ(bridge.messages,
                  std::vector<std::string>{"This FTP URL holds a control character; it is not loaded."});
    }
    EXPECT_EQ(dir.read(record), "") << "no command reached the server";
}

}  // namespace
