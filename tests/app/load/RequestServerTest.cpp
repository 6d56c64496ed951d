// Loads through the request record, against nginx on 127.0.0.1: the record is
// built once, its settings reach the access library for the load alone and are
// put back on every path, and the result record says what came back.
#include <gtest/gtest.h>

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "access/HTTP.h"
#include "access/HText.h"
#include "NginxServer.h"
#include "ServerProcess.h"
#include "ScriptedBridge.h"
#include "TempDir.h"
#include "app/vl_resources.h"
#include "app/load/vl_fetch.h"
#include "app/load/vl_request.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using testsupport::NginxServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

// Runs load requests against real local servers and compares the access library's global settings
// at three moments: as sentinels planted before the load, as a snapshot taken by the bridge at the
// first progress text, and as left afterwards. The fixture's temporary folder is both nginx's
// document root and the program's temporary directory, so a leftover transfer file shows up beside
// the served pages. The settings are process-wide globals, so setup plants them before each test
// and teardown clears the pointers among them.
const std::string kPage =
    "<html><head><title>Requested</title></head><body><p>The page itself.</p></body></html>\n";

// The access library's per-load settings at one moment.
struct Settings {
    int binary_transfer = 0;
    int save_to_file = 0;
    // The text "(null)" stands for a null pointer, which keeps a null global distinct from an
    // empty string in comparisons.
    std::string save_to_file_name = "(null)";
    int post_requested = 0;
    std::string post_content_type = "(null)";
    std::string post_data = "(null)";
    int loading_inline_images = 0;

    // The strings are copied, so a snapshot stays comparable after a load has changed or freed
    // what the globals pointed to.
    static Settings now() {
        Settings s;
        s.binary_transfer = vl_binary_transfer;
        s.save_to_file = vl_save_to_file;
        if (vl_save_to_file_name) s.save_to_file_name = vl_save_to_file_name;
        s.post_requested = HTPostRequested;
        if (HTPostContentType) s.post_content_type = HTPostContentType;
        if (HTPostData) s.post_data = HTPostData;
        s.loading_inline_images = vl_loading_inline_images;
        return s;
    }
    // Compares each member, so a new one must also be filled in by now(); otherwise both sides
    // hold its default and a difference goes unnoticed.
    bool operator==(const Settings&) const = default;
};

// Notes the settings the library sees while the load runs (at its first progress text).
class WatchingBridge : public ScriptedBridge {
public:
    // Stays empty until the first progress text; asserting that it is set therefore also proves
    // that the load reported progress.
    std::optional<Settings> during;
    void tracker_show(const char* text) override {
        if (!during) during = Settings::now();
        ScriptedBridge::tracker_show(text);
    }
};

int entries(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// Settings that no load leaves behind: the guard must put exactly these back.
char kSentinelName[] = "sentinel-file";
// The strings are non-null so that clearing them is not mistaken for restoring them: a null
// HTPostData would read "(null)" in the snapshot, not "sentinel=body".
void setSentinels() {
    vl_binary_transfer = 0;
    vl_save_to_file = 0;
    vl_save_to_file_name = kSentinelName;
    HTPostRequested = 0;
    HTPostContentType = "sentinel/type";
    HTPostData = "sentinel=body";
    vl_loading_inline_images = 0;
}

class Request : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy named in the environment would take the loads away from the local server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "WWW_http_GATEWAY"}) unsetenv(name);
        files.write("page.html", kPage);
        // The blank ends the hex escape; a "b" straight after \x03 would be read as another hex
        // digit. Three bytes, the blank and six letters make the 10.
        files.write("data.bin", std::string("\x01\x02\x03 binary", 10));
        // The interruption test finishes with this flag at 1, and it outlives the fixture.
        vl_interrupted = 0;
        vl_resources.tmpDirectory = const_cast<char*>(files.path().c_str());  // temporary files stay in here
        setSentinels();
        // Taken after the sentinels are planted, so this is what the tests expect to find again.
        before = Settings::now();
    }
    void TearDown() override {
        // A load may leave its text buffer current; the pointer is cleared with it so that the
        // next test does not meet a freed record.
        if (vl_current_htext) vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
        vl_resources.tmpDirectory = nullptr;
        vl_save_to_file_name = nullptr;
        HTPostContentType = nullptr;
        HTPostData = nullptr;
    }

    TempDir files;
    WatchingBridge bridge;
    Settings before;
};

TEST_F(Request, ALoadIsResolvedOnceAndComesBackAsTheDocument) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    // The base only serves to resolve the address and need not exist on the server: "../" from
    // /dir/ gives /page.html. The url keeps the fragment, while address leaves it out.
    const vl_load_request request =
        vl_request_for_window("../page.html#part", nginx.url("/dir/index.html").c_str(), 0);
    EXPECT_EQ(request.url, nginx.url("/page.html") + "#part");
    EXPECT_EQ(request.address, nginx.url("/page.html"));
    EXPECT_EQ(request.anchor, "part");

    const vl_load_result result = vl_request_run(request);
    EXPECT_EQ(result.status, vl_load_status::Loaded);
    ASSERT_NE(result.text, nullptr);
    EXPECT_EQ(std::string(result.text), kPage);
    // The text is expected at or beyond the start of the buffer held by head, so it is read while
    // the result is still alive.
    EXPECT_GE(result.text, result.head.get());
    EXPECT_TRUE(result.redirected_url.empty());
    ASSERT_TRUE(bridge.during);
    EXPECT_EQ(bridge.during->save_to_file, 0);
    EXPECT_EQ(bridge.during->post_requested, 0);
    EXPECT_EQ(Settings::now(), before);
}

TEST_F(Request, APostSendsItsBodyWhileItRunsAndPutsThePostSettingsBack) {
    const std::string recorded = files.path() + "/request";
    // In this mode the script writes the request it receives to the given path, where the test
    // reads it back.
    auto server = ServerProcess::scripted("odd_http.py", {"record", recorded});
    ASSERT_FALSE(server.failed()) << server.log();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cgi-bin/form";
    vl_load_request request = vl_request_for_window(url.c_str(), nullptr, 0);
    request.post = true;
    request.content_type = "application/x-www-form-urlencoded";
    request.body = "a=1&b=2";

    const vl_load_result result = vl_request_run(request);
    EXPECT_EQ(result.status, vl_load_status::Loaded);
    EXPECT_NE(result.text, nullptr);
    const std::string sent = files.read(recorded);
    EXPECT_EQ(sent.rfind("POST /cgi-bin/form HTTP/1.0\r\n", 0), 0u) << sent;
    // The length 7 counts "a=1&b=2" alone; the line end sent after the body is not included.
    EXPECT_NE(sent.find("\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: 7\r\n\r\n"
                        "a=1&b=2\r\n"),
              std::string::npos)
        << sent;
    ASSERT_TRUE(bridge.during);
    EXPECT_EQ(bridge.during->post_content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(bridge.during->post_data, "a=1&b=2");
    EXPECT_EQ(Settings::now(), before);
}

TEST_F(Request, ABinaryTransferGoesToAPrivateTemporaryFileForTheSaveDialog) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    const vl_load_request request = vl_request_for_window(nginx.url("/data.bin").c_str(), "", 1);
    EXPECT_TRUE(request.binary_transfer);

    vl_request_run(request);
    ASSERT_TRUE(bridge.during);
    EXPECT_EQ(bridge.during->binary_transfer, 1);
    EXPECT_EQ(bridge.during->save_to_file, 1);
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    // The save dialog is handed the very file the transfer wrote to, under the same name.
    EXPECT_EQ(bridge.during->save_to_file_name, bridge.savedFiles[0]);
    EXPECT_EQ(files.read(bridge.savedFiles[0]), std::string("\x01\x02\x03 binary", 10));
    std::remove(bridge.savedFiles[0].c_str());
    EXPECT_EQ(Settings::now(), before);
}

TEST_F(Request, ARedirectionReportsItsTargetAndTheTargetsAnchor) {
    // {PORT} is replaced by the server's own port, which is not known when this text is written.
    NginxServer nginx(files.path(),
                      "location = /moved { return 302 http://127.0.0.1:{PORT}/page.html#there; }\n");
    ASSERT_FALSE(nginx.failed());
    // The two anchors differ, "here" and "there", so the test can tell the target's from the one
    // asked for.
    const vl_load_request request = vl_request_for_window(nginx.url("/moved#here").c_str(), "", 0);
    EXPECT_EQ(request.anchor, "here");

    const vl_load_result result = vl_request_run(request);
    EXPECT_EQ(result.status, vl_load_status::Loaded);
    ASSERT_NE(result.text, nullptr);
    EXPECT_EQ(std::string(result.text), kPage);
    EXPECT_EQ(result.redirected_url, nginx.url("/page.html") + "#there");
    EXPECT_EQ(result.redirected_anchor, "there");
    EXPECT_EQ(Settings::now(), before);
}

TEST_F(Request, TheSettingsComeBackAfterAFailureAndAnInterruption) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    struct Case {
        const char* what;
        std::string url;
        // With 0 the bridge lets the load run; with 1 it interrupts at the first poll.
        int interruptOnPoll;
        vl_load_status status;
    } cases[] = {
        {"failed", "http://127.0.0.1:1/gone.html", 0, vl_load_status::Failed},
        {"interrupted", nginx.url("/page.html"), 1, vl_load_status::Interrupted},
    };
    for (const Case& c : cases) {
        bridge.interruptOnPoll = c.interruptOnPoll;
        // Both cases share the bridge, so the count restarts for the poll number to refer to this
        // load.
        bridge.polls = 0;
        vl_interrupted = 0;
        // Binary transfer and a POST together change the file settings and the post settings at
        // once, so one run checks that both groups are restored.
        vl_load_request request = vl_request_for_window(c.url.c_str(), "", 1);
        request.post = true;
        request.content_type = "text/plain";
        request.body = "x";
        const vl_load_result result = vl_request_run(request);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(Settings::now(), before) << c.what;
        if (c.status == vl_load_status::Failed) {
            // A failed load still carries a text, an error page naming the address, whereas an
            // interrupted one has neither text nor head.
            ASSERT_NE(result.text, nullptr);
            EXPECT_NE(std::string(result.text).find("(URL http://127.0.0.1:1/gone.html)"), std::string::npos);
        } else {
            EXPECT_EQ(result.text, nullptr);
            EXPECT_EQ(result.head.get(), nullptr);
            EXPECT_EQ(vl_interrupted, 1);
        }
        EXPECT_TRUE(bridge.savedFiles.empty()) << c.what;
        // The two entries are page.html and data.bin.
        EXPECT_EQ(entries(files.path()), 2) << c.what << ": the temporary file of the transfer is gone";
    }
}

TEST_F(Request, ALoadIntoAFileLeavesTheCurrentTextBufferAlone) {
    NginxServer nginx(files.path());
    ASSERT_FALSE(nginx.failed());
    // The new record becomes the current one by being created, which the comparison after the load
    // relies on.
    HText* shown = vl_htext_new();
    vl_load_request request = vl_request_for_url(nginx.url("/page.html").c_str());
    request.save_to_file = files.path() + "/image";
    request.inline_image = true;
    EXPECT_EQ(vl_request_run(request).status, vl_load_status::Loaded);
    EXPECT_EQ(files.read("image"), kPage);
    EXPECT_EQ(vl_current_htext, shown);
    ASSERT_TRUE(bridge.during);
    EXPECT_EQ(bridge.during->loading_inline_images, 1);
    EXPECT_EQ(Settings::now(), before);
    vl_htext_free_record(shown);
    // Cleared here because TearDown would otherwise free the same record again.
    vl_current_htext = nullptr;
}

}  // namespace
