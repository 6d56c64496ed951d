// Fetching for display through the access library, against nginx on 127.0.0.1.
#include <gtest/gtest.h>

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTTP.h"
#include "access/HText.h"
#include "NginxServer.h"
#include "ScriptedBridge.h"
#include "TempDir.h"
#include "app/load/vl_fetch.h"

#include <cstdlib>
#include <string>

using testsupport::NginxServer;
using testsupport::ScriptedBridge;
using testsupport::TempDir;

namespace {

const std::string kPage =
    "<html><head><title>Fetched</title></head><body><p>A page long enough to matter.</p></body></html>\n";

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "WWW_http_GATEWAY"}) unsetenv(name);
        files.write("page.html", kPage);
        files.write("form.html", "posted");
        vl_interrupted = 0;
    }
    void TearDown() override {
        if (vl_current_htext) vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
        vl_binary_transfer = 0;
    }

    // What vl_fetch gave: the text shown, and whether the head owns it.
    struct Shown {
        std::string text;
        bool null = false;
    };
    Shown fetch(const std::string& url, char* (*how)(const char*, char**) = vl_fetch) {
        char* head = reinterpret_cast<char*>(1);
        char* text = how(url.c_str(), &head);
        Shown shown;
        shown.null = text == nullptr;
        if (text) {
            EXPECT_NE(head, nullptr);
            EXPECT_GE(text, head);
            shown.text = text;
        } else {
            EXPECT_EQ(head, nullptr);
        }
        std::free(head == reinterpret_cast<char*>(1) ? nullptr : head);
        return shown;
    }

    TempDir files;
    ScriptedBridge bridge;
};

TEST_F(Fetch, ALoadedPageIsTheDocumentsText) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    EXPECT_EQ(fetch(nginx.url("/page.html")).text, kPage);
    EXPECT_EQ(vl_interrupted, 0);
}

TEST_F(Fetch, AFailedLoadAfterARedirectionNamesTheTarget) {
    // The redirection leads to a port where nothing listens.
    NginxServer nginx(files.path(), "location = /moved { return 302 http://127.0.0.1:1/gone.html; }\n");
    ASSERT_FALSE(nginx.failed());
    const std::string page = fetch(nginx.url("/moved")).text;
    EXPECT_EQ(page.rfind("<H1>ERROR</H1> Requested document (URL http://127.0.0.1:1/gone.html)", 0), 0u)
        << page;
    EXPECT_NE(page.find(") could not be accessed.<p>The information server either is not accessible "
                        "or is refusing to serve the document to you.<p>"),
              std::string::npos);
}

TEST_F(Fetch, TheErrorPageGivesTheReasonTheLibraryNamed) {
    NginxServer nginx(files.path(), "location = /loop { return 302 /loop; }\n");
    ASSERT_FALSE(nginx.failed());
    const std::string page = fetch(nginx.url("/loop")).text;
    EXPECT_NE(page.find(") could not be accessed.<p>Too many redirections (more than 20); load abandoned.<p>"
                        "The information server either is not accessible or is refusing to serve the "
                        "document to you.<p>"),
              std::string::npos)
        << page;
    // Another reason; then a failure that names none shows none, not the last one.
    NginxServer odd(files.path(), "location = /odd { return 302 telnet://x/; }\n");
    ASSERT_FALSE(odd.failed());
    EXPECT_NE(fetch(odd.url("/odd")).text.find("<p>Redirection to a telnet: URL refused.<p>"),
              std::string::npos);
    const std::string plain = fetch("http://127.0.0.1:1/gone.html").text;
    EXPECT_NE(plain.find(") could not be accessed.<p>The information server"), std::string::npos) << plain;
}

TEST_F(Fetch, MarkupInAFailedUrlIsShownAsText) {
    const std::string page = fetch("http://127.0.0.1:1/<b>bold</b>&x").text;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt;&amp;x"), std::string::npos) << page;
}

TEST_F(Fetch, AFailedUrlIsShownWithoutItsPassword) {
    const std::string page = fetch("ftp://alice:s3cret@127.0.0.1:1/pub/a@b.txt").text;
    EXPECT_EQ(page.rfind("<H1>ERROR</H1> Requested document (URL ftp://alice@127.0.0.1:1/pub/a@b.txt)", 0),
              0u)
        << page;
    EXPECT_EQ(page.find("s3cret"), std::string::npos) << page;
    EXPECT_FALSE(bridge.said("s3cret"));
}

TEST_F(Fetch, AnInterruptedLoadGivesNothingAndIsNoted) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    bridge.interruptOnPoll = 1;
    const Shown shown = fetch(nginx.url("/page.html"));
    EXPECT_TRUE(shown.null);
    EXPECT_EQ(vl_interrupted, 1);
}

TEST_F(Fetch, APostSendsTheBodyAndClearsTheRequestAfter) {
    NginxServer nginx(files.path(),
                      "location = /echo { client_body_buffer_size 16k; default_type text/plain; "
                      "if ($request_method = POST) { return 200 \"got $request_body\"; } }\n");
    ASSERT_FALSE(nginx.failed());
    char* head = nullptr;
    char* text =
        vl_fetch_post(nginx.url("/echo").c_str(), "application/x-www-form-urlencoded", "a=1&b=2", &head);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("got"), std::string::npos) << text;
    EXPECT_EQ(HTPostRequested, 0);
    std::free(head);
}

TEST_F(Fetch, ABinaryTransferGoesToAPrivateFileForTheSaveDialog) {
    files.write("data.bin", std::string("\x01\x02\x03 binary", 10));
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    vl_binary_transfer = 1;
    fetch(nginx.url("/data.bin"), vl_fetch_for_window);
    EXPECT_EQ(vl_save_to_file, 0);
    EXPECT_EQ(vl_save_to_file_name, nullptr);
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_EQ(files.read(bridge.savedFiles[0]), std::string("\x01\x02\x03 binary", 10));
    std::remove(bridge.savedFiles[0].c_str());
}

TEST_F(Fetch, PullingIntoAFile) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    const std::string target = files.path() + "/pulled";
    EXPECT_EQ(vl_pull_er_over_virgin(nginx.url("/page.html").c_str(), target.c_str()), 1);
    EXPECT_EQ(files.read("pulled"), kPage);
    EXPECT_EQ(vl_save_to_file, 0);
}

}  // namespace
