// The HTTP client and the load dispatcher end to end, against real servers on
// 127.0.0.1: python3's http.server, nginx, and scripted servers for the replies no
// real server sends.
#include "access/HTTP.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTInit.h"
#include "EveryByte.h"
#include "NginxServer.h"
#include "platform/Platform.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::ListenQueueFiller;
using testsupport::NginxServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::ShortWaits;
using testsupport::TempDir;

namespace {

class HTTPLoad : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "WWW_http_GATEWAY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        HTPostRequested = 0;
        HTPostContentType = nullptr;
        HTPostData = nullptr;
    }
    void TearDown() override {
        unsetenv("http_proxy");
        unsetenv("no_proxy");
        HTPostRequested = 0;
    }

    // Loads `url` for presentation and takes the text the presenters left.
    int load(const std::string& url) {
        result_ = HTLoadAbsolute(url.c_str());
        text_ = streamtest::takeCurrentText();
        return result_;
    }
    int loadIntoFile(const std::string& url, const std::string& path) {
        return streamtest::loadIntoFile(url, path);
    }
    // The presented text without the buffer's terminating NUL.
    std::string text() const {
        return text_.empty() || text_.back() ? text_ : text_.substr(0, text_.size() - 1);
    }

    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    TempDir files;
    int result_ = 0;
    std::string text_;
};

// The Accept lines of the built-in configuration without mailcap files: the
// presenters' conversions (the latest registered first), the built-in viewers in
// their table order, then the catch-all.
const std::string kAcceptLines =
    "Accept: text/plain\r\n"
    "Accept: application/x-html\r\n"
    "Accept: application/html\r\n"
    "Accept: text/x-html\r\n"
    "Accept: text/html\r\n"
    "Accept: audio/basic\r\n"
    "Accept: audio/x-aiff\r\n"
    "Accept: image/gif\r\n"
    "Accept: image/jpeg\r\n"
    "Accept: image/tiff\r\n"
    "Accept: image/x-portable-anymap\r\n"
    "Accept: image/x-portable-bitmap\r\n"
    "Accept: image/x-portable-graymap\r\n"
    "Accept: image/x-portable-pixmap\r\n"
    "Accept: image/x-rgb\r\n"
    "Accept: image/rgb\r\n"
    "Accept: image/x-xbitmap\r\n"
    "Accept: image/x-xpixmap\r\n"
    "Accept: image/xwd\r\n"
    "Accept: image/x-xwd\r\n"
    "Accept: image/x-xwindowdump\r\n"
    "Accept: video/mpeg\r\n"
    "Accept: application/postscript\r\n"
    "Accept: application/x-dvi\r\n"
    "Accept: message/rfc822\r\n"
    "Accept: application/x-latex\r\n"
    "Accept: application/x-tex\r\n"
    "Accept: application/x-texinfo\r\n"
    "Accept: application/x-troff\r\n"
    "Accept: application/x-troff-man\r\n"
    "Accept: application/x-troff-me\r\n"
    "Accept: application/x-troff-ms\r\n"
    "Accept: text/richtext\r\n"
    "Accept: text/tab-separated-values\r\n"
    "Accept: text/x-setext\r\n"
    "Accept: */*\r\n";

std::string randomBytes(std::size_t size) {
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// --- python3's http.server -------------------------------------------------

TEST_F(HTTPLoad, LoadsAPageAndAPlainText) {
    files.write("index.html", "<TITLE>Hello</TITLE>\n<H1>Hello</H1> world\n");
    files.write("notes.txt", "plain\ntext\n");
    auto server = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(server.failed()) << server.log();

    EXPECT_EQ(load(server.url("/index.html")), 1);
    EXPECT_EQ(text(), "<TITLE>Hello</TITLE>\n<H1>Hello</H1> world\n");
    EXPECT_EQ(HTRedirectedURL, nullptr);
    EXPECT_TRUE(bridge.said("Sending HTTP request."));
    EXPECT_TRUE(bridge.said("Data transfer complete."));

    EXPECT_EQ(load(server.url("/notes.txt")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nplain\ntext\n");
}

TEST_F(HTTPLoad, TheCommandLineDriverWritesThePresentedText) {
    files.write("d.html", "<P>from the driver\n");
    auto server = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(server.failed()) << server.log();
    int status = 0;
    const std::string out = streamtest::runDriver(server.url("/d.html"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "<P>from the driver\n");
}

TEST_F(HTTPLoad, ANotFoundReplyIsShownLikeAnyDocument) {
    auto server = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/missing.html")), 1);
    EXPECT_NE(text().find("404"), std::string::npos) << text();
}

TEST_F(HTTPLoad, FallsBackToAnHttp09RequestWhenTheServerBreaksTheConnection) {
    files.write("old.html", "<P>served to an HTTP/0.9 request\n");
    auto python = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(python.failed()) << python.log();
    // Resets every HTTP/1.0 request; hands HTTP/0.9 requests to python3's server.
    auto server = ServerProcess::scripted("odd_http.py", {"reset-http10", std::to_string(python.port())});
    ASSERT_FALSE(server.failed()) << server.log();

    EXPECT_EQ(load(server.url("/old.html")), 1);
    EXPECT_TRUE(bridge.said("Retrying as HTTP0 request."));
    EXPECT_EQ(text(), "<P>served to an HTTP/0.9 request\n");
}

// --- nginx ---------------------------------------------------------------------

TEST_F(HTTPLoad, FollowsARedirectChainFromNginx) {
    files.write("www/final.html", "<P>the end of the chain\n");
    NginxServer nginx(files.path() + "/www",
                      "absolute_redirect off;\n"
                      "location = /start { return 302 /middle; }\n"
                      "location = /middle { return 301 final.html; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();

    EXPECT_EQ(load(nginx.url("/start")), 1);
    EXPECT_EQ(text(), "<P>the end of the chain\n");
    ASSERT_NE(HTRedirectedURL, nullptr);
    EXPECT_EQ(std::string(HTRedirectedURL), nginx.url("/final.html"));
}

TEST_F(HTTPLoad, ARedirectLoopEndsWithAClearFailure) {
    NginxServer nginx(files.path(), "location = /loop { return 302 /loop; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    EXPECT_EQ(load(nginx.url("/loop")), 0);
    EXPECT_TRUE(bridge.said("Too many redirections"));
    EXPECT_STREQ(HTLoadOutcome(), "Too many redirections (more than 20); load abandoned.");
    const std::string log = nginx.accessLogOf(21);
    int requests = 0;
    for (auto at = log.find("GET /loop"); at != std::string::npos; at = log.find("GET /loop", at + 1))
        ++requests;
    EXPECT_EQ(requests, 21);
}

TEST_F(HTTPLoad, ARedirectToALocalFileIsRefused) {
    NginxServer nginx(files.path(), "location = /sneaky { return 302 file:///etc/passwd; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    EXPECT_EQ(load(nginx.url("/sneaky")), 0);
    EXPECT_TRUE(bridge.said("Redirection to a file: URL refused."));
}

TEST_F(HTTPLoad, ARedirectionsOwnBodyIsNeverTheDocument) {
    auto server = ServerProcess::scripted("odd_http.py", {"redirect-with-body", "application/postscript"});
    ASSERT_FALSE(server.failed()) << server.log();
    // PostScript is handed to the user as a file (no viewer is started by a test).
    const std::string mailcap = files.write("mailcap", "application/postscript; varlin-internal-dump\n");
    personalTypeMap = mailcap.c_str();
    bridge.tempDirectory = files.path();

    EXPECT_EQ(load(server.url("/start.ps")), 1);
    EXPECT_EQ(text(), "<PLAINTEXT>\nthe final document\n");
    EXPECT_TRUE(bridge.savedFiles.empty()) << bridge.savedFiles.front();
    ASSERT_NE(HTRedirectedURL, nullptr);
    EXPECT_EQ(std::string(HTRedirectedURL), server.url("/final"));

    // In binary-transfer mode (the application names the download's file) only
    // the final document is saved, and handed to the user once.
    const std::string download = files.path() + "/download";
    vl_binary_transfer = 1;
    EXPECT_EQ(loadIntoFile(server.url("/start.ps"), download), 1);
    vl_binary_transfer = 0;
    EXPECT_EQ(bridge.savedFiles, std::vector<std::string>{download});
    EXPECT_EQ(files.read(download), "the final document\n");
}

TEST_F(HTTPLoad, NoContentKeepsThePageShown) {
    NginxServer nginx(files.path(), "location = /nothing { return 204; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    EXPECT_EQ(load(nginx.url("/nothing")), 1);
    EXPECT_EQ(text(), "<varlin-access-override>\n");
    EXPECT_TRUE(bridge.said("And silence filled the night."));
}

TEST_F(HTTPLoad, ABasicAuthChallengeIsShownAsItsPage) {
    files.write("www/private/index.html", "secret\n");
    files.write("htpasswd", "user:$apr1$abcdefgh$0123456789abcdefghijk/\n");
    NginxServer nginx(
        files.path() + "/www",
        "location /private { auth_basic \"Staff\"; auth_basic_user_file " + files.path() + "/htpasswd; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    EXPECT_EQ(load(nginx.url("/private/index.html")), 1);
    EXPECT_NE(text().find("401"), std::string::npos) << text();
    EXPECT_EQ(text().find("secret"), std::string::npos);
}

TEST_F(HTTPLoad, ALargeBinaryBodyArrivesByteForByte) {
    const std::string body = randomBytes(8 * 1024 * 1024 + 17);
    files.write("www/big.bin", body);
    NginxServer nginx(files.path() + "/www");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    const std::string out = files.path() + "/copy.bin";
    EXPECT_EQ(loadIntoFile(nginx.url("/big.bin"), out), 1);
    EXPECT_TRUE(files.read("copy.bin") == body) << "the copy differs from the file served";
    EXPECT_TRUE(bridge.said("Read ")) << "progress is shown while copying";
}

TEST_F(HTTPLoad, HighBytesAreDataNeverTheEnd) {
    auto server = ServerProcess::scripted("odd_http.py", {"high-bytes"});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string out = files.path() + "/bytes.bin";
    EXPECT_EQ(loadIntoFile(server.url("/bytes"), out), 1);
    std::string expected;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
    EXPECT_TRUE(files.read("bytes.bin") == expected);
}

TEST_F(HTTPLoad, UsesTheProxyFromTheEnvironment) {
    files.write("page.html", "<P>through the proxy\n");
    auto origin = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(origin.failed()) << origin.log();
    NginxServer proxy(files.path(),
                      "location / { proxy_pass http://127.0.0.1:" + std::to_string(origin.port()) + "; }\n");
    ASSERT_FALSE(proxy.failed()) << proxy.errorLog();
    // The usual setting has no "/" at its end; both forms name the proxy.
    const std::string withSlash = proxy.url("/");
    for (const std::string& setting : {withSlash, withSlash.substr(0, withSlash.size() - 1)}) {
        setenv("http_proxy", setting.c_str(), 1);
        // The origin's name means nothing here: only the proxy can reach it.
        EXPECT_EQ(load("http://origin.invalid/page.html"), 1) << setting;
        EXPECT_EQ(text(), "<P>through the proxy\n") << setting;
    }
    const std::string log = proxy.accessLog();
    const std::string line = "\"GET http://origin.invalid/page.html HTTP/1.0\"";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(HTTPLoad, HostsNamedInNoProxyAreReachedDirectly) {
    files.write("page.html", "<P>straight from the origin\n");
    auto origin = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(origin.failed()) << origin.log();
    const std::string recorded = files.path() + "/proxied";
    auto proxy = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(proxy.failed()) << proxy.log();
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);

    EXPECT_EQ(load(origin.url("/page.html")), 1);
    EXPECT_EQ(text(), "<P>straight from the origin\n");
    EXPECT_EQ(files.read(recorded), "");  // the proxy saw nothing
}

TEST_F(HTTPLoad, NumericHostFormsReachTheSameServer) {
    files.write("page.html", "<P>numbers\n");
    auto server = ServerProcess::pythonHttp(files.path());
    ASSERT_FALSE(server.failed()) << server.log();
    for (const char* host : {"127.0.0.1", "127.1", "2130706433", "0x7f.1", "0177.0.0.1"}) {
        EXPECT_EQ(load("http://" + std::string(host) + ":" + std::to_string(server.port()) + "/page.html"), 1)
            << host;
        EXPECT_EQ(text(), "<P>numbers\n") << host;
    }
}

// --- scripted servers --------------------------------------------------------------

TEST_F(HTTPLoad, TheRequestBytesOfAGet) {
    const std::string recorded = files.path() + "/request";
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());

    EXPECT_EQ(load("http://" + host + "/a dir/page\t\x7f.html?q=1#part"), 1);
    EXPECT_EQ(files.read(recorded), "GET /a%20dir/page%09%7F.html?q=1 HTTP/1.0\r\n" + kAcceptLines +
                                        "User-Agent:  Varlin/2.5  vlaccess/2.12 modified\r\n"
                                        "Host: " +
                                        host +
                                        "\r\n"
                                        "\r\n");
}

// Every byte a path can bring to the request line but CR and LF, which refuse the
// request, and "#", which ends the path.
TEST_F(HTTPLoad, EveryByteOfThePathInTheRequestLine) {
    const std::string recorded = files.path() + "/request";
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();

    EXPECT_EQ(
        load("http://127.0.0.1:" + std::to_string(server.port()) + "/" + testsupport::everyByteBut("\r\n#")),
        1);
    const std::string request = files.read(recorded);
    EXPECT_EQ(
        request.substr(0, request.find("\r\n")),
        "GET /"
        "%01%02%03%04%05%06%07%08%09%0B%0C%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F%20!\"$%&"
        "'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~%7F\x80"
        "\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98"
        "\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0"
        "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8"
        "\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xE0"
        "\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8"
        "\xF9\xFA\xFB\xFC\xFD\xFE\xFF"
        " HTTP/1.0");
}

TEST_F(HTTPLoad, TheRequestBytesOfAPost) {
    const std::string recorded = files.path() + "/request";
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());

    HTPostRequested = 1;
    HTPostContentType = "application/x-www-form-urlencoded";
    HTPostData = "name=Ann+Lee&topic=a%26b";
    EXPECT_EQ(load("http://" + host + "/cgi-bin/form"), 1);
    EXPECT_EQ(HTPostRequested, 0);
    EXPECT_EQ(files.read(recorded), "POST /cgi-bin/form HTTP/1.0\r\n" + kAcceptLines +
                                        "User-Agent:  Varlin/2.5  vlaccess/2.12 modified\r\n"
                                        "Host: " +
                                        host +
                                        "\r\n"
                                        "Content-type: application/x-www-form-urlencoded\r\n"
                                        "Content-length: 24\r\n"
                                        "\r\n"
                                        "name=Ann+Lee&topic=a%26b\r\n");
}

TEST_F(HTTPLoad, CredentialsInTheUrlGoNowhere) {
    const std::string recorded = files.path() + "/request";
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load("http://ann:pa55word@127.0.0.1:" + std::to_string(server.port()) + "/x.html"), 1);
    const std::string request = files.read(recorded);
    EXPECT_NE(request.find("Host: 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(request.find("pa55word"), std::string::npos) << request;
    EXPECT_EQ(request.find("ann"), std::string::npos) << request;
    for (const auto& message : bridge.messages)
        EXPECT_EQ(message.find("pa55word"), std::string::npos) << message;
}

TEST_F(HTTPLoad, LineBreaksNeverReachTheRequest) {
    const std::string recorded = files.path() + "/request";
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string base = server.url("/");

    EXPECT_EQ(load(base + "a\r\nX-Injected: 1"), 0);
    EXPECT_TRUE(bridge.said("line break"));

    HTPostRequested = 1;
    HTPostContentType = "text/plain\r\nX-Injected: 1";
    HTPostData = "x";
    EXPECT_EQ(load(base + "form"), 0);
    EXPECT_EQ(HTPostRequested, 0);

    EXPECT_EQ(files.read(recorded), "");  // nothing was sent
}

TEST_F(HTTPLoad, AnHttp09DocumentIsPassedOnWhole) {
    auto server = ServerProcess::scripted("odd_http.py", {"no-status-line"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/old.html")), 1);
    EXPECT_TRUE(text().starts_with("<TITLE>Old</TITLE>\nA document from a server that predates")) << text();
    EXPECT_TRUE(text().ends_with("More text. \n")) << text();
}

TEST_F(HTTPLoad, AShortReplyWithoutLineFeedIsAWholeHttp09Document) {
    auto server = ServerProcess::scripted("odd_http.py", {"short-09"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/short")), 1);
    EXPECT_EQ(text(), "Short and sweet");
}

TEST_F(HTTPLoad, AnUnknownStatusClassIsAlertedAndShown) {
    auto server = ServerProcess::scripted("odd_http.py", {"odd-status"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/odd")), 1);
    EXPECT_TRUE(bridge.said("Unknown status reply from server!"));
    EXPECT_EQ(text(), "<P>odd but shown\n");
}

// A body that breaks off, by the server's reset or by the user's interrupt, goes
// through every kind of stream the reply can end in (the MIME parser over the
// HTML and plain-text presenters and over the file writer of the catch-all
// hand-over): each is told of the interrupt, released once, and leaves neither a
// partial document nor a file.
TEST_F(HTTPLoad, ABodyThatBreaksOffLeavesNothingInAnyStream) {
    TempDir tmp;
    bridge.tempDirectory = tmp.path();
    struct Case {
        const char* mode;
        int interruptOnPoll;  // 0: the server resets the connection
        int result;
        const char* said;
    };
    const Case cases[] = {
        {"reset-mid-body", 0, 0, "Unexpected network read error; connection aborted."},
        {"slow-body", 4, -1, "Data transfer interrupted."},  // the copy polls before every read
    };
    for (const Case& c : cases) {
        for (const char* type : {"text/plain", "text/html", "application/x-varlin-test-unknown"}) {
            SCOPED_TRACE(std::string(c.mode) + " " + type);
            auto server = ServerProcess::scripted("odd_http.py", {c.mode, type});
            ASSERT_FALSE(server.failed()) << server.log();
            bridge.polls = 0;
            bridge.interruptOnPoll = c.interruptOnPoll;
            bridge.messages.clear();
            EXPECT_EQ(load(server.url("/doc")), c.result);
            EXPECT_TRUE(bridge.said(c.said));
            EXPECT_EQ(text().find("xxx"), std::string::npos) << "no partial document is left behind";
            EXPECT_EQ(text().find("still coming"), std::string::npos) << "no partial document is left behind";
            EXPECT_TRUE(bridge.savedFiles.empty());
            EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        }
    }
}

// 10 GB announced, 30 bytes sent, then the server closes: the page is shown with
// a notice that says so, the load reports itself incomplete, and a file is not
// kept for the whole.
TEST_F(HTTPLoad, ABodyShorterThanItsContentLengthIsReportedIncomplete) {
    const std::string said =
        "The server sent only 30 of the 10737418240 bytes it announced; the document is incomplete.";
    const std::string notice =
        "\n\n[Telk Varlin shows an incomplete document here: The server sent only 30 of the "
        "10737418240 bytes it announced.]\n";
    for (const char* type : {"text/plain", "text/html"}) {
        SCOPED_TRACE(type);
        auto server = ServerProcess::scripted("odd_http.py", {"short-body", type});
        ASSERT_FALSE(server.failed()) << server.log();
        bridge.messages.clear();
        EXPECT_EQ(load(server.url("/doc")), 1);
        const std::string body = "the first 30 bytes of 10 GB.\n\n";
        EXPECT_EQ(text(), (std::string(type) == "text/plain" ? "<PLAINTEXT>\n" : "") + body + notice);
        ASSERT_FALSE(bridge.messages.empty());
        EXPECT_EQ(bridge.messages.back(), said);
        EXPECT_TRUE(HTLoadIncomplete());
        EXPECT_EQ(HTLoadOutcome(), said);
    }

    auto server = ServerProcess::scripted("odd_http.py", {"short-body", "application/octet-stream"});
    ASSERT_FALSE(server.failed()) << server.log();
    TempDir out;
    EXPECT_EQ(loadIntoFile(server.url("/big.bin"), out.path() + "/big.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists(out.path() + "/big.bin")) << "the part is not kept as the file";
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    EXPECT_EQ(
        std::string(HTLoadOutcome()),
        "The server sent only 30 of the 10737418240 bytes it announced; the incomplete file was not kept.");

    // The binary-transfer mode: the save dialog is never offered the part.
    TempDir tmp;
    bridge.tempDirectory = tmp.path();
    vl_binary_transfer = 1;
    EXPECT_EQ(loadIntoFile(server.url("/big.bin"), tmp.path() + "/transfer"), 0);
    vl_binary_transfer = 0;
    EXPECT_TRUE(bridge.savedFiles.empty());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    // Shown, the catch-all hand-over is never offered the part either.
    bridge.savedFiles.clear();
    EXPECT_EQ(load(server.url("/big.bin")), 0);
    EXPECT_TRUE(bridge.savedFiles.empty());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    int status = 0;
    auto page = ServerProcess::scripted("odd_http.py", {"short-body", "text/plain"});
    ASSERT_FALSE(page.failed()) << page.log();
    streamtest::runDriver(page.url("/doc"), &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

TEST_F(HTTPLoad, AServerThatAlwaysResetsGetsOneHttp09RetryThenFails) {
    auto server = ServerProcess::scripted("odd_http.py", {"reset-at-once"});
    ASSERT_FALSE(server.failed()) << server.log();
    EXPECT_EQ(load(server.url("/x.html")), 0);
    int retries = 0;
    for (const auto& message : bridge.messages) retries += message == "Retrying as HTTP0 request.";
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(bridge.messages.back(), "Unexpected network read error; connection aborted.");
}

TEST_F(HTTPLoad, APostToAServerThatHangsUpNeitherRetriesNorEndsTheProgram) {
    // No SIGPIPE handler is installed in this test program: a broken pipe would end it.
    struct sigaction previous {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &deflt, &previous);
    auto server = ServerProcess::scripted("odd_http.py", {"reset-at-once"});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string big(4 * 1024 * 1024, 'a');
    HTPostRequested = 1;
    HTPostContentType = "text/plain";
    HTPostData = big.c_str();
    EXPECT_EQ(load(server.url("/form")), 0);
    EXPECT_FALSE(bridge.said("Retrying as HTTP0 request."));
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(HTTPLoad, AnInterruptDuringConnect) {
    auto server = ServerProcess::scripted("odd_http.py", {"no-accept"});
    ASSERT_FALSE(server.failed()) << server.log();
    // Fill the listener's queue so that our connection hangs.
    ListenQueueFiller fillers(server.port());
    ShortWaits waits;
    bridge.interruptOnPoll = 2;
    EXPECT_EQ(load(server.url("/x")), -1);
    EXPECT_TRUE(bridge.said("Connection interrupted."));
}

TEST_F(HTTPLoad, ASilentServerIsInterruptedWhileWaitingForTheReply) {
    auto server = ServerProcess::scripted("odd_http.py", {"silent"});
    ASSERT_FALSE(server.failed()) << server.log();
    ShortWaits waits;
    bridge.interruptOnPoll = 3;
    EXPECT_EQ(load(server.url("/x")), -1);
    EXPECT_TRUE(bridge.said("Connection interrupted."));
}

// A server that keeps silent is waited for in short slices, each of which polls
// the interrupt (and so lets the application redraw): a click acts at once,
// however long the server waits. The overall time-out of a load ends the wait
// for good.
TEST_F(HTTPLoad, SilentServersAreWaitedForInShortSlicesUntilTheLoadTimesOut) {
    auto late = ServerProcess::scripted("odd_http.py", {"late"});
    ASSERT_FALSE(late.failed()) << late.log();
    EXPECT_EQ(load(late.url("/late.html")), 1);
    EXPECT_EQ(text(), "<TITLE>Late</TITLE>at last\n");
    EXPECT_GE(bridge.polls, 8) << "1.5 s of silence is polled every 100 ms or so";

    struct Timeout {
        ~Timeout() { HTLoadTimeout = 0; }
    } restore;
    HTLoadTimeout = 1;
    auto silent = ServerProcess::scripted("odd_http.py", {"silent"});
    ASSERT_FALSE(silent.failed()) << silent.log();
    EXPECT_EQ(load(silent.url("/never")), 0);
    EXPECT_TRUE(bridge.said("The load took longer than 1 seconds and was stopped."));
    // The late server is too late for 1 s and in time for 5 s.
    EXPECT_EQ(load(late.url("/late.html")), 0) << "1.5 s is more than the 1 s allowed";
    HTLoadTimeout = 5;
    EXPECT_EQ(load(late.url("/late.html")), 1);
}

TEST_F(HTTPLoad, UnreachableHostsAndEmptyAddresses) {
    EXPECT_EQ(load("http://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/"), 0);
    EXPECT_TRUE(bridge.said("Unable to connect to remote host."));
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("http://h/"));
    EXPECT_EQ(HTLoadHTTP(nullptr, anchor, HTAtom_for("www/present"), nullptr), -3);
    EXPECT_EQ(HTLoadHTTP("", anchor, HTAtom_for("www/present"), nullptr), -2);
    EXPECT_TRUE(bridge.said("Bad request."));
}

}  // namespace
