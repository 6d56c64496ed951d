// The Gopher client end to end, against gophernicus and pygopherd on 127.0.0.1,
// and against a scripted server for exact menus, CSO replies (no real ph server
// exists here) and a menu that stalls.
#include "access/HTGopher.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTFWriter.h"
#include "access/HTParse.h"
#include "GopherServer.h"
#include "platform/Platform.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

using testsupport::GopherServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

// A file that can't be opened gives "", the same as an empty one, so callers compare the result
// with content they know.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary data, so a load that altered bytes on the way would show in the comparison.
const std::string kGif = std::string(VARLIN_FIXTURES) + "/images/g87-2colours-13x7.gif";

// Each test starts a server, calls load() and examines text_ through has() and linkTo(). Every
// load replaces text_, so links must be taken from a menu before the next page is loaded.
class GopherLoad : public ::testing::Test {
protected:
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    TempDir files;
    int result_ = 0;
    std::string text_;

    // With this variable set in the environment, the loads would go to a proxy instead of the
    // local test server.
    void SetUp() override { unsetenv("gopher_proxy"); }

    int load(const std::string& url) {
        result_ = HTLoadAbsolute(url.c_str());
        // The text is taken whether or not the load succeeded, so that leftovers of one load can't
        // show up in the next.
        text_ = streamtest::takeCurrentText();
        // Drops the one NUL that ends a page, so that expected pages can be written as ordinary
        // literals.
        if (!text_.empty() && text_.back() == '\0') text_.pop_back();
        return result_;
    }
    // Loads `url` straight into a file and returns its bytes ("(failed)" when the load failed).
    std::string loadIntoFile(const std::string& url) {
        // Every call uses this same name, which works because the bytes are read into the returned
        // string before another call can overwrite them.
        const std::string path = files.path() + "/saved";
        const int result = streamtest::loadIntoFile(url, path);
        return result == 1 ? fileBytes(path) : "(failed)";
    }
    bool has(const std::string& piece) const { return text_.find(piece) != std::string::npos; }
    // The absolute URL of the menu's link whose text holds `label`, or "".
    std::string linkTo(const std::string& label, const std::string& base) const {
        // Finds the first place the label occurs. Callers write it as "> name" to hit the text
        // behind the icon tag and not the same name inside an HREF.
        const auto at = text_.find(label);
        if (at == std::string::npos) return "";
        // Searches backwards from the label, since the link's start tag and its icon stand before
        // the text.
        const auto href = text_.rfind("<A HREF=\"", at);
        if (href == std::string::npos) return "";
        // 9 is the length of `<A HREF="`, so the address runs from there to the next quote.
        const auto end = text_.find('"', href + 9);
        char* absolute = HTParse(text_.substr(href + 9, end - href - 9).c_str(), base.c_str(), PARSE_ALL);
        std::string url = absolute;
        std::free(absolute);
        return url;
    }

    void writeSite() {
        files.write("root/hello.txt", "hello from gopher\n");
        files.write("root/page.html", "<TITLE>A page</TITLE><P>An HTML item\n");
        files.write("root/sub/inner.txt", "inside\n");
        files.write("root/servers.src", "(:ip-name \"wais.example\" :database-name \"servers.src\")\n");
        files.write("root/pic.gif", fileBytes(kGif));
        // A CGI script that prints one menu line for each word of the search, so a search for two
        // words must give two results. The links it prints are not followed, so their fixed port
        // does not matter.
        const std::string search = files.write("root/cgi-bin/search",
                                               "#!/bin/sh\nfor w in $SEARCHREQUEST; do printf '0Result "
                                               "%s\\t/hello.txt\\t127.0.0.1\\t70\\r\\n' \"$w\"; "
                                               "done\n");
        // The server runs the script as a program, so it needs execute permission.
        chmod(search.c_str(), 0755);
        // A hand-written menu with one line: type 7, the text to show, a tab and the selector.
        files.write("root/find/gophermap", "7Search the files\t/cgi-bin/search\n");
    }
};

TEST_F(GopherLoad, GophernicusMenusItemsAndSearches) {
    writeSite();
    GopherServer server(GopherServer::Kind::Gophernicus, files.path() + "/root");
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string root = server.url("/");
    ASSERT_EQ(load(root), 1);
    EXPECT_TRUE(has("<H1>Gopher Menu</H1>")) << text_;
    EXPECT_TRUE(has("<IMG SRC=\"internal-gopher-menu\"> sub")) << text_;
    EXPECT_TRUE(has("<IMG SRC=\"internal-gopher-text\"> hello.txt")) << text_;
    // page.html gets the unknown icon, although it is loaded as HTML further down.
    EXPECT_TRUE(has("<IMG SRC=\"internal-gopher-unknown\"> page.html")) << text_;
    EXPECT_TRUE(has("<IMG SRC=\"internal-gopher-image\"> pic.gif")) << text_;
    EXPECT_TRUE(bridge.said("Making Gopher connection to 127.0.0.1:" + std::to_string(server.port())));

    // Every link loads.
    const std::string sub = linkTo("> sub", root), hello = linkTo("> hello.txt", root),
                      page = linkTo("> page.html", root), pic = linkTo("> pic.gif", root),
                      servers = linkTo("> servers.src", root);
    // All five links were taken from the root menu beforehand, because this load overwrites text_.
    ASSERT_EQ(load(sub), 1) << sub;
    EXPECT_TRUE(has("inner.txt")) << text_;
    ASSERT_EQ(load(hello), 1) << hello;
    EXPECT_EQ(text_, "<PLAINTEXT>\nhello from gopher\r\n");  // the server sends text lines with CR LF
    ASSERT_EQ(load(page), 1) << page;
    // Unlike the text item, an HTML item has no <PLAINTEXT> in front: its own mark-up goes through
    // unchanged.
    EXPECT_EQ(text_, "<TITLE>A page</TITLE><P>An HTML item\n");
    EXPECT_EQ(loadIntoFile(pic), fileBytes(kGif)) << pic;
    // A text item named .src is typed by its name: a WAIS source page.
    ASSERT_EQ(load(servers), 1) << servers;
    EXPECT_TRUE(has("<TITLE>servers WAIS source file</TITLE>")) << text_;
    // With the switch off the item type alone decides, so the same link now shows the source file
    // as plain text.
    tweakGopherTypes = 0;
    ASSERT_EQ(load(servers), 1);
    tweakGopherTypes = 1;
    EXPECT_EQ(text_, "<PLAINTEXT>\n(:ip-name \"wais.example\" :database-name \"servers.src\")\r\n");

    // A search item through the server's CGI.
    ASSERT_EQ(load(server.url("/1/find")), 1);
    const std::string find = linkTo("Search the files", server.url("/1/find"));
    // The selector from the gophermap is appended to the item type: 7 and /cgi-bin/search give
    // /7/cgi-bin/search.
    EXPECT_EQ(find, server.url("/7/cgi-bin/search")) << text_;
    ASSERT_EQ(load(find), 1);
    EXPECT_EQ(text_, "<H1>Searchable Gopher Index</H1> <ISINDEX>");
    // The plus sign reaches the server as a blank, so the script sees two words and prints a line
    // for each.
    ASSERT_EQ(load(find + "?apple+pear"), 1);
    EXPECT_TRUE(has("> Result apple</A>")) << text_;
    EXPECT_TRUE(has("> Result pear</A>")) << text_;
}

TEST_F(GopherLoad, PygopherdMenusAndItems) {
    writeSite();
    GopherServer server(GopherServer::Kind::Pygopherd, files.path() + "/root");
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string root = server.url("/");
    ASSERT_EQ(load(root), 1);
    // The Gopher+ marker after the port is dropped.
    const std::string port = std::to_string(server.port());
    // This server's menus show names without their extension, hence labels such as "> hello" here
    // where the other server needs "> hello.txt".
    EXPECT_TRUE(
        has("<A HREF=\"//127.0.0.1:" + port + "/0/hello.txt\"><IMG SRC=\"internal-gopher-text\"> hello"))
        << text_;
    EXPECT_TRUE(has("<A HREF=\"//127.0.0.1:" + port + "/1/sub\"><IMG SRC=\"internal-gopher-menu\"> sub"))
        << text_;
    EXPECT_TRUE(has("<IMG SRC=\"internal-gopher-image\"> pic")) << text_;
    const std::string hello = linkTo("> hello", root), sub = linkTo("> sub", root),
                      pic = linkTo("> pic", root);
    ASSERT_EQ(load(hello), 1) << hello;
    // The line ends in a bare line feed here, while Gophernicus sent CR LF: the client shows line
    // ends as it receives them.
    EXPECT_EQ(text_, "<PLAINTEXT>\nhello from gopher\n");
    ASSERT_EQ(load(sub), 1) << sub;
    EXPECT_TRUE(has("> inner")) << text_;
    EXPECT_EQ(loadIntoFile(pic), fileBytes(kGif)) << pic;
}

TEST_F(GopherLoad, SelectorLinesAsSent) {
    const std::string record = files.path() + "/requests";
    // The script is given a file name and appends each request line it receives there.
    auto server = ServerProcess::scripted("gopher_scripted.py", {record});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string base = "gopher://127.0.0.1:" + std::to_string(server.port());
    for (const char* path : {"/", "/7/find?a+b", "/2/ns?name%20smith", "/0/a%0d%0ab", "/1/x%20y"})
        EXPECT_EQ(load(base + path), 1) << path;
    // A sound item, saved rather than played (its type is escaped in the URL).
    EXPECT_NE(loadIntoFile(base + "/%3c/s"), "(failed)");
    // The requests appear in the order of the loads. "/" sends an empty selector, a type 7 search
    // puts a tab before its words, and type 2 sends a query command. In /0/a%0d%0ab the CR and the
    // LF each become a blank, so one URL can't send a second line.
    EXPECT_EQ(fileBytes(record), "\r\n/find\ta b\r\nquery name smith\r\n/a  b\r\n/x y\r\n/s\r\n");
}

TEST_F(GopherLoad, ExactMenuCsoSearchesAndFailures) {
    auto server = ServerProcess::scripted("gopher_scripted.py");
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string base = "gopher://127.0.0.1:" + std::to_string(server.port());
    const std::string port = std::to_string(server.port());
    ASSERT_EQ(load(base + "/"), 1);
    // Parts of the page and not the whole, so each failure names one item. They cover gopher
    // links, sessions, a URL item whose blank and quote become %20 and %22, lines shown as text
    // only, and escaped text.
    const std::string pieces[] = {
        "<DD> <A HREF=\"//127.0.0.1:" + port + "/1/a%20b\"><IMG SRC=\"internal-gopher-menu\"> A menu with",
        "<DD> <A HREF=\"telnet://guest@127.0.0.1:2323/\"><IMG SRC=\"internal-gopher-telnet\">",
        "<DD> <A HREF=\"tn3270://127.0.0.1/\"><IMG SRC=\"internal-gopher-telnet\"> A tn3270",
        "<DD> <A HREF=\"//127.0.0.1:" + port + "/%3b/m.mpg\"><IMG SRC=\"internal-gopher-movie\">",
        "<DD> <A HREF=\"http://127.0.0.1:" + port + "/x%20y%22z\"><IMG SRC=\"internal-gopher-text\">",
        std::string("<DD> 3An error line\n"),
        std::string("<DD> 0Not found\n"),
        std::string("<DD> An information line\n"),
        std::string("Mark-up &lt;b&gt;&amp;amp; \"quotes\"</A>"),
        std::string("<A HREF=\"//evil%22host%2fx:7/1/o\">"),
    };
    for (const std::string& piece : pieces) EXPECT_TRUE(has(piece)) << piece << "\n" << text_;
    // The linked items load: a text item, an item with an escaped type.
    EXPECT_EQ(load(linkTo("A text file", base + "/")), 1);
    EXPECT_EQ(text_, "<PLAINTEXT>\nPlain text from the scripted server.\r\n");

    // A CSO item without keywords answers locally; with them, the phone book.
    ASSERT_EQ(load("gopher://127.0.0.1:1/2/ns"), 1);
    EXPECT_EQ(text_, "<H1>Searchable CSO Phonebook</H1> <ISINDEX>");
    ASSERT_EQ(load(base + "/2/ns?smith"), 1);
    EXPECT_TRUE(
        has("<H2>        name: Smith, Ann\n</H2>\n<PRE>       email: ann@example.org\n</PRE>\n"
            "<H2>        name: Smith, Bob &amp; Co\n</H2>"))
        << text_;
    // The scripted reply goes on after its closing line, and what follows must not reach the page.
    EXPECT_FALSE(has("after the end"));
    ASSERT_EQ(load(base + "/2/ns?nobody"), 1);
    EXPECT_TRUE(has("<H2>No matches to your query.</H2>")) << text_;
    ASSERT_EQ(load(base + "/2/ns?short"), 1);
    EXPECT_TRUE(has("<H2></H2>")) << text_;

    // 0xFF is a byte like any other; a long line is cut, the next one read.
    ASSERT_EQ(load(base + "/1/high"), 1);
    EXPECT_TRUE(has("After the high bytes")) << text_;
    ASSERT_EQ(load(base + "/1/long"), 1);
    EXPECT_TRUE(has("After the long line")) << text_;

    // No conversion to the wanted format: the load failed, and said why.
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress((base + "/0/text").c_str()));
    // Asks for an output that no conversion from text/plain provides, so no stream can be made for
    // the reply.
    EXPECT_EQ(HTLoadDocument((base + "/0/text").c_str(), anchor, HTAtom_for("www/nothing"), nullptr), 0);
    EXPECT_TRUE(bridge.said("Sorry, can't convert from text/plain to www/nothing."));
    // Nobody listening: not loaded.
    EXPECT_EQ(load("gopher://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/"), 0);
    // A null address and an empty one have codes of their own, apart from the 0 of a failed load.
    EXPECT_EQ(HTLoadGopher(nullptr, anchor, HTAtom_for("www/present"), nullptr), -3);
    EXPECT_EQ(HTLoadGopher("", anchor, HTAtom_for("www/present"), nullptr), -2);
}

TEST_F(GopherLoad, AnInterruptedMenuLeavesNoHalfPage) {
    testsupport::ShortWaits waits;
    auto server = ServerProcess::scripted("gopher_scripted.py");
    ASSERT_FALSE(server.failed()) << server.log();
    // Has to be set before the load, because the polling happens inside that call.
    bridge.interruptOnPoll = 2;
    EXPECT_EQ(load("gopher://127.0.0.1:" + std::to_string(server.port()) + "/1/stall"), -1);
    // The menu had begun when it was interrupted; neither its heading nor an item may be left
    // behind as a page.
    EXPECT_EQ(text_.find("One"), std::string::npos) << text_;
    EXPECT_EQ(text_.find("Gopher Menu"), std::string::npos) << text_;
    EXPECT_TRUE(bridge.said("Connection interrupted."));
}

TEST_F(GopherLoad, TheCommandLineDriverShowsMenusAndSourcePages) {
    writeSite();
    GopherServer server(GopherServer::Kind::Gophernicus, files.path() + "/root");
    ASSERT_FALSE(server.failed()) << server.log();
    // Runs the driver as a separate process and returns its status and standard output. The
    // fixture's bridge and globals play no part in it.
    auto run = [](const std::string& url) {
        // The command goes through a shell, so the URL is quoted to keep characters such as "?"
        // from being interpreted.
        const std::string command = std::string(VARLIN_BINARY_DIR) + "/tests/access/varlin_get " +
                                    platform::shellQuote(url) + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        // pclose gives the wait status, which is 0 when the program exited with 0; -1 also covers
        // a pipe that could not be opened.
        return std::make_pair(pipe ? pclose(pipe) : -1, out);
    };
    const auto [menuStatus, menu] = run(server.url("/"));
    EXPECT_EQ(menuStatus, 0);
    EXPECT_NE(menu.find("<IMG SRC=\"internal-gopher-text\"> hello.txt"), std::string::npos) << menu;
    const auto [srcStatus, src] = run(server.url("/0/servers.src"));
    EXPECT_EQ(srcStatus, 0);
    // The source file names no port, so the link gets 210, and the database name servers.src loses
    // its ending.
    EXPECT_NE(src.find("<A HREF=\"wais://wais.example:210/servers\">Direct access</A>"), std::string::npos)
        << src;
}

}  // namespace
