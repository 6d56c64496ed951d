// Documents of other types over HTTP, end to end through the real nginx: data
// sent compressed is shown uncompressed, and a type nobody shows goes to a viewer
// or to the binary-save dialog as the type tables say.
#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTInit.h"
#include "FileTestSupport.h"
#include "NginxServer.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using filetest::RecordingViewer;
using testsupport::NginxServer;
using testsupport::ScriptedBridge;
using testsupport::TempDir;

// Built by count, since a std::string made from the literal "\0" stops at the terminator and comes
// out empty.
const std::string kNul(1, '\0');

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Masking with
// 0xFF keeps the low eight bits of each number, which lets NUL and bytes above 0x7F into the data.
std::string randomBytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Keeps two directories apart: site holds what nginx serves and temp is the one handed to the
// bridge, so a test can look for leftovers in temp without meeting its own pages.
class HTTPTypes : public ::testing::Test {
protected:
    HTTPTypes() {
        // Set in the body because bridge is declared before temp and so is built before temp has a
        // path.
        bridge.tempDirectory = temp.path();
        // A proxy named in the environment could otherwise draw the loads away from the local
        // nginx.
        unsetenv("http_proxy");
    }
    std::string load(const std::string& url) {
        EXPECT_EQ(HTLoadAbsolute(url.c_str()), 1) << url;
        return streamtest::takeCurrentText();
    }

    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    TempDir temp;
    TempDir site;
};

TEST_F(HTTPTypes, CompressedPagesAreShownUncompressed) {
    // The 20000 repeated letters make the page far longer than its packed form, so text cut off at
    // the compressed length would fail the comparison.
    const std::string page = "<TITLE>Zipped</TITLE>\n<H1>Sent compressed</H1>\n" + std::string(20000, 'w');
    site.write("page.html.gz", filetest::compressWith(site, "gzip", page));
    site.write("page.html.Z", filetest::compressWith(site, "compress", page));
    site.write("notes.txt.gz", filetest::compressWith(site, "gzip", "plain\nwords\n"));
    // An empty types block switches off nginx's own suffix table, so default_type decides the
    // Content-Type, and add_header announces the packing that the file on disk already has.
    NginxServer nginx(
        site.path(),
        "location ~ \\.html\\.gz$ { types {} default_type text/html; add_header Content-Encoding gzip; }\n"
        "location ~ \\.html\\.Z$ { types {} default_type text/html; add_header Content-Encoding x-compress; "
        "}\n"
        "location ~ \\.txt\\.gz$ { types {} default_type text/plain; add_header Content-Encoding gzip; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    EXPECT_EQ(load(nginx.url("/page.html.gz")), page);
    EXPECT_EQ(load(nginx.url("/page.html.Z")), page);
    // Plain text arrives with a <PLAINTEXT> line put before it, whereas the two HTML pages compare
    // equal as they are.
    EXPECT_EQ(load(nginx.url("/notes.txt.gz")), "<PLAINTEXT>\nplain\nwords\n");
    EXPECT_TRUE(bridge.infos.empty());
    EXPECT_TRUE(filetest::namesIn(temp.path()).empty());
}

TEST_F(HTTPTypes, AnUnknownBinaryTypeIsSavedOrViewedAsTheTablesSay) {
    const std::string data = randomBytes(300000);
    site.write("blob.bin", data);
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();

    // application/octet-stream has no viewer: the file goes to the binary-save dialog.
    EXPECT_EQ(load(nginx.url("/blob.bin")), "<varlin-access-override>\n" + kNul);
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_EQ(site.read(bridge.savedFiles[0]), data);
    // Removed so that the closing check for an empty temp directory cannot trip over this file.
    std::filesystem::remove(bridge.savedFiles[0]);

    // A mailcap entry for it starts the viewer on the data instead.
    const RecordingViewer viewer(site);
    const std::string mailcap = site.write("mailcap", "application/octet-stream; " + viewer.script + " %s\n");
    // The pointer leads into the local string mailcap, which has to outlive the loads that follow.
    // It is set before HTReinitTypes so that the rebuilt tables take in the new entry.
    globalTypeMap = mailcap.c_str();
    HTReinitTypes();
    // The returned text is the same as for the save dialog, so the viewer's record and the count
    // of saved files have to tell the two outcomes apart.
    EXPECT_EQ(load(nginx.url("/blob.bin")), "<varlin-access-override>\n" + kNul);
    ASSERT_TRUE(viewer.ran());
    EXPECT_EQ(viewer.data(site), data);
    EXPECT_EQ(bridge.savedFiles.size(), 1u);
    // Polled rather than checked once, because the data file may still be there for a moment after
    // the viewer has run.
    EXPECT_TRUE(filetest::waitUntil([&] { return filetest::namesIn(temp.path()).empty(); }));
}

TEST_F(HTTPTypes, ABinaryTransferStoresTheDataAsItCame) {
    const std::string packed = filetest::compressWith(site, "gzip", "inside");
    site.write("archive.txt.gz", packed);
    NginxServer nginx(
        site.path(),
        "location ~ \\.gz$ { types {} default_type text/plain; add_header Content-Encoding gzip; }\n");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();
    const std::string name = temp.path() + "/download";
    vl_binary_transfer = 1;
    vl_save_to_file = 1;
    // Points into name, which must stay alive and unchanged until the load is over.
    vl_save_to_file_name = const_cast<char*>(name.c_str());
    EXPECT_EQ(load(nginx.url("/archive.txt.gz")), "<varlin-access-override>\n" + kNul);
    // The same header made the first test's pages come out unpacked; with the binary transfer set,
    // the stored file must equal the gzip bytes and not "inside".
    EXPECT_EQ(temp.read(name), packed);
    EXPECT_EQ(bridge.savedFiles, std::vector<std::string>{name});
}

}  // namespace
