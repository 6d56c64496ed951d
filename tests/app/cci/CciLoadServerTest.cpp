// CCI clients and real loads: a page fetched from python3's http.server on
// 127.0.0.1 through the access library reaches the clients registered for its
// type, byte for byte, and anchor clients are told its URL.
#include "CciFixture.h"

#include "access/HText.h"
#include "ScriptedBridge.h"
#include "app/load/vl_fetch.h"
#include "app/vl_resources.h"

#include <filesystem>

using ccitest::Client;

namespace {

// Loads the way the browser does: fetch for the window, then tell the clients.
class LoadingBrowser : public VlCCIBrowser {
public:
    std::vector<std::string> shown;  // texts a window would have shown
    int vl_load_url(const char* url) override {
        char* head = nullptr;
        char* text = vl_fetch_for_window(url, &head);
        if (text) shown.emplace_back(text);
        std::free(head);
        if (vl_current_htext) vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
        vl_cci_broadcast_anchor(url);
        return 1;
    }
    bool vl_window_open_link(const char* url) override { return vl_load_url(url) == 1; }
};

class CciLoad : public ccitest::Server {
protected:
    void SetUp() override {
        Server::SetUp();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "WWW_http_GATEWAY"}) unsetenv(name);
        vl_cci_set_browser(&loading);
    }

    LoadingBrowser loading;
    testsupport::ScriptedBridge bridge;
    testsupport::TempDir site;
};

TEST_F(CciLoad, APageOfARegisteredTypeReachesBothClientsExactly) {
    std::string page = "<html><head><title>T</title></head><body>";
    for (int i = 0; i < 3000; ++i) page += "<p>line " + std::to_string(i) + "</p>\r\n";
    page += "</body></html>\n";
    site.write("page.html", page);
    site.write("note.txt", "plain words\n");
    auto server = testsupport::ServerProcess::pythonHttp(site.path());
    ASSERT_FALSE(server.failed());

    auto a = connect();
    auto b = connect();
    auto watcher = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(b->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(watcher->ask("SEND ANCHOR"), "216 Send Anchor enabled");

    const std::string url = server.url("/page.html");
    a->send("GET URL <" + url + "> OUTPUT CURRENT\r\n");
    for (Client* client : {a.get(), b.get()}) {
        EXPECT_EQ(client->line().value_or(""), "302 Send Data Output");
        EXPECT_EQ(client->line().value_or(""), "Content-Type: text/html ");
        EXPECT_EQ(client->line().value_or(""), "Content-Length: " + std::to_string(page.size()) + " ");
        EXPECT_EQ(client->bytes(page.size()), page);
    }
    EXPECT_EQ(a->line().value_or(""), "210 Got the URL");
    EXPECT_EQ(watcher->line().value_or(""), "301 ANCHOR <" + url + ">");
    for (const std::string& text : loading.shown) EXPECT_EQ(text.find("line 2999"), std::string::npos);

    // A type nobody asked for is shown; one client stopping leaves the other.
    EXPECT_EQ(a->ask("GET URL <" + server.url("/note.txt") + "> OUTPUT NEW"), "210 Got the URL");
    ASSERT_FALSE(loading.shown.empty());
    EXPECT_NE(loading.shown.back().find("plain words"), std::string::npos);
    EXPECT_EQ(b->ask("SEND OUTPUT STOP text/html"), "215 Send OUTPUT disabled");
    EXPECT_EQ(b->ask("GET URL <" + url + "> OUTPUT CURRENT"), "210 Got the URL");
    EXPECT_EQ(a->line().value_or(""), "302 Send Data Output");
    EXPECT_EQ(b->drain(), "");

    // The URL of a failed load is told too.
    watcher->drain();
    EXPECT_EQ(b->ask("GET URL <http://127.0.0.1:1/none.html> OUTPUT CURRENT"), "210 Got the URL");
    EXPECT_EQ(watcher->line().value_or(""), "301 ANCHOR <http://127.0.0.1:1/none.html>");
}

// A transfer that breaks off, by the server's reset inside the body or by the
// user's interrupt during a slow page, sends nothing to the registered client,
// leaves no file and releases its stream once (a second release aborts the
// program, or shows in the sanitizer build).
TEST_F(CciLoad, ABrokenTransferOfARegisteredTypeIsNeitherSentNorReleasedTwice) {
    testsupport::TempDir tmp;
    char* savedTmp = vl_resources.tmpDirectory;
    vl_resources.tmpDirectory = const_cast<char*>(tmp.path().c_str());
    struct Case {
        const char* mode;
        int interruptOnPoll;
    };
    for (const Case& c : {Case{"reset-mid-body", 0}, Case{"slow-body", 4}}) {
        SCOPED_TRACE(c.mode);
        auto server = testsupport::ServerProcess::scripted("odd_http.py", {c.mode, "text/html"});
        ASSERT_FALSE(server.failed());
        auto a = connect();
        EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
        bridge.polls = 0;
        bridge.interruptOnPoll = c.interruptOnPoll;
        EXPECT_EQ(a->ask("GET URL <" + server.url("/page.html") + "> OUTPUT CURRENT"), "210 Got the URL");
        EXPECT_EQ(a->drain(), "");  // no 302 transfer
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        bridge.interruptOnPoll = 0;
    }
    vl_resources.tmpDirectory = savedTmp;
}

}  // namespace
