// The "file" protocol: local files through the stream stack, directory
// listings, ".multi" variants, and refusals.
#include "access/HTAccess.h"
#include "access/HTUtils.h"
#include "access/HTAnchor.h"
#include "access/HTFile.h"
#include "access/HTInit.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "FileTestSupport.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using filetest::RecordingViewer;
using streamtest::FreshState;
using streamtest::takeCurrentText;
using testsupport::ScriptedBridge;
using testsupport::TempDir;

// Built from a count and a character, since a std::string made from the literal "\0" would be
// empty.
const std::string kNul(1, '\0');

// A path with each segment %-escaped.
std::string escapedPath(const std::string& path) {
    std::string out;
    for (const auto& part : std::filesystem::path(path)) {
        // Iterating an absolute path yields "/" as its first part. The loop puts a slash before
        // each segment itself, so keeping that part would double it: "/tmp/x" comes out as
        // "/tmp/x", while "/" alone gives "".
        if (part == "/") continue;
        out += "/" + HTTakeString(HTEscape(part.c_str()), "(null)");
    }
    return out;
}

// The bytes of a %-escaped URL path.
std::string unescaped(const std::string& text) {
    // The unescaping writes into its argument, so it gets a copy of its own rather than the
    // string's buffer.
    return HTTakeString(HTUnEscape(strdup(text.c_str())), "(null)");
}

// Loads through the file module directly, not through the dispatcher, so a test sees the module's
// own status. Temporary files go to temp and the documents to dir, which lets a test check that
// loading left nothing behind.
class HTFileLoad : public ::testing::Test {
protected:
    HTFileLoad() { bridge.tempDirectory = temp.path(); }

    // Loads a URL with the file module for presentation; the text buffer it left.
    int load(const std::string& url, std::string* shown = nullptr) {
        HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
        const int status = HTLoadFile(url.c_str(), anchor, HTAtom_for("www/present"), nullptr);
        // Taken after failures too, so no text is carried over into the next load.
        const std::string text = takeCurrentText();
        if (shown) *shown = text;
        return status;
    }
    // The host is part of the meaning: with localhost a file that cannot be opened is passed on to
    // FTP, with an empty host it is refused.
    std::string url(const std::string& path) const { return "file://localhost" + path; }
    std::string show(const std::string& path) {
        std::string text;
        EXPECT_EQ(load(url(path), &text), HT_LOADED) << path;
        return text;
    }

    FreshState fresh;
    ScriptedBridge bridge;
    TempDir temp;
    TempDir dir;
};

// The names cover what escaping has to handle: blanks, HTML characters, #, ? and %, and bytes
// above 0x7f both as valid UTF-8 and as a lone 0xe9. Links escape them byte by byte, while labels
// keep them and escape only for HTML.
TEST_F(HTFileLoad, ADirectoryListsEveryEntryOnceLinkedAndEscaped) {
    dir.write("sub/inner.txt", "x");
    dir.write("index.html", "<p>");
    dir.write("notes.txt", "12345");
    dir.write("picture.gif", "GIF89a");
    dir.write("paper.txt.gz", "zz");
    dir.write("with blank.txt", "b");
    dir.write("a<b&c>.html", "");
    dir.write("caf\xe9.txt", "");
    dir.write("\xc3\xa9t\xc3\xa9.txt", "");
    dir.write("hash#and?q%.txt", "");
    const std::string path = dir.path();
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string base = escapedPath(path);

    auto entry = [&](const std::string& href, const char* icon, const std::string& label) {
        return "<DD><A HREF=\"" + base + "/" + href + "\"><IMG SRC=\"" + icon + "\"> " + label + "</A>\n";
    };
    // The order is by unsigned bytes, so the name that begins with 0xc3 comes last, after "with
    // blank.txt". A directory has no size, and the parent link has no line feed after it.
    const std::string expected =
        "<H1>Local Directory " + path + "</H1>\n<DL>\n" + "<DD><A HREF=\"" + escapedPath(parent) +
        "\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>" +
        entry("a%3Cb%26c%3E.html", "internal-gopher-text", "a&lt;b&amp;c&gt;.html (0 bytes)") +
        entry("caf%E9.txt", "internal-gopher-text", "caf\xe9.txt (0 bytes)") +
        entry("hash%23and%3Fq%25.txt", "internal-gopher-text", "hash#and?q%.txt (0 bytes)") +
        entry("index.html", "internal-gopher-text", "index.html (3 bytes)") +
        entry("notes.txt", "internal-gopher-text", "notes.txt (5 bytes)") +
        entry("paper.txt.gz", "internal-gopher-binary", "paper.txt.gz (2 bytes)") +
        entry("picture.gif", "internal-gopher-image", "picture.gif (6 bytes)") +
        entry("sub", "internal-gopher-menu", "sub") +
        entry("with%20blank.txt", "internal-gopher-text", "with blank.txt (1 bytes)") +
        entry("%C3%A9t%C3%A9.txt", "internal-gopher-text", "\xc3\xa9t\xc3\xa9.txt (0 bytes)") + "</DL>\n" +
        kNul;
    EXPECT_EQ(show(path), expected);

    // Every link leads back to its entry.
    std::string listing = expected;
    std::map<std::string, int> seen;
    for (std::size_t at = 0; (at = listing.find("HREF=\"", at)) != std::string::npos;) {
        // Steps over the 6 characters of HREF=" to the start of the address, which also moves the
        // search on.
        at += 6;
        const std::string href = listing.substr(at, listing.find('"', at) - at);
        ++seen[unescaped(href)];
    }
    // Ten entries and the parent directory. A file and a subdirectory each count once, and
    // inner.txt inside sub is not listed.
    EXPECT_EQ(seen.size(), 11u);
    for (const auto& [target, count] : seen) {
        EXPECT_EQ(count, 1) << target;
        EXPECT_TRUE(filetest::fileExists(target)) << target;
    }
}

TEST_F(HTFileLoad, TheParentOfADirectoryIsFoundWithOrWithoutItsTrailingSlash) {
    dir.write("pub/x", "");
    // The trailing slash must not count as an empty last segment, or the parent of /pub/ would be
    // /pub itself.
    std::string text = show(dir.path() + "/pub/");
    EXPECT_NE(text.find("<DD><A HREF=\"" + dir.path() +
                        "\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("HREF=\"" + dir.path() + "/pub/x\""), std::string::npos) << text;  // no doubled slash

    text = show("/usr/");
    EXPECT_NE(text.find("<DD><A HREF=\"/\"><IMG SRC=\"internal-gopher-menu\"> Parent Directory</a>"),
              std::string::npos);
    EXPECT_EQ(show("/").find("Parent Directory"), std::string::npos);  // the root has none
}

// Selective access lists only a directory that contains .www_browsable. The mode without listings
// overrides that marker, so the same directory is then refused.
TEST_F(HTFileLoad, DirectoryAccessModes) {
    dir.write("open/.www_browsable", "");
    dir.write("closed/file", "");
    HTDirAccess = HT_DIR_SELECTIVE;
    EXPECT_EQ(load(url(dir.path() + "/closed")), -1);
    EXPECT_TRUE(bridge.said("Selective access is not enabled for this directory."));
    EXPECT_EQ(load(url(dir.path() + "/open")), HT_LOADED);
    HTDirAccess = HT_DIR_NO_LISTINGS;
    EXPECT_EQ(load(url(dir.path() + "/open")), -1);
    EXPECT_TRUE(bridge.said("Directory browsing is not allowed."));
    // The mode is a global, so it is put back for the tests that follow.
    HTDirAccess = HT_DIR_ALL;
}

// HTML goes into the buffer as it is, while plain text gets a <PLAINTEXT> line in front. A name
// without a suffix counts as plain text here, and %20 in the address is turned back into a blank
// to find the file.
TEST_F(HTFileLoad, FilesArePresentedByTheirSuffix) {
    dir.write("page.html", "<H1>Page</H1>");
    dir.write("notes", "no suffix");
    dir.write("blank name.txt", "found");
    EXPECT_EQ(show(dir.path() + "/page.html"), "<H1>Page</H1>" + kNul);
    EXPECT_EQ(show(dir.path() + "/notes"), "<PLAINTEXT>\nno suffix" + kNul);
    EXPECT_EQ(show(dir.path() + "/blank%20name.txt"), "<PLAINTEXT>\nfound" + kNul);
}

TEST_F(HTFileLoad, CompressedPagesAreShownUncompressed) {
    const std::string page = "<TITLE>Packed</TITLE>\n<H1>Packed page</H1>\n" + std::string(2000, '.');
    dir.write("page.html.gz", filetest::compressWith(dir, "gzip", page));
    dir.write("page.html.Z", filetest::compressWith(dir, "compress", page));
    dir.write("notes.txt.gz", filetest::compressWith(dir, "gzip", "plain words"));
    // Both suffixes count: .gz or .Z tells how to unpack and the one before it gives the type, so
    // notes.txt.gz still gets its <PLAINTEXT> line. The unpacked text has no closing NUL.
    EXPECT_EQ(show(dir.path() + "/page.html.gz"), page);
    EXPECT_EQ(show(dir.path() + "/page.html.Z"), page);
    EXPECT_EQ(show(dir.path() + "/notes.txt.gz"), "<PLAINTEXT>\nplain words");
    EXPECT_TRUE(bridge.infos.empty());
    EXPECT_TRUE(filetest::namesIn(temp.path()).empty());
}

TEST_F(HTFileLoad, AnUnknownBinaryTypeGoesWhereTheTypeTablesSay) {
    const std::string types = dir.write("mime.types", "application/x-varlin-blob vlb\n");
    const RecordingViewer viewer(dir);
    const std::string mailcap = dir.write("mailcap", "application/x-varlin-blob; " + viewer.script + " %s\n");
    // The literal is split after \x7f because a hex escape runs on over hex digits and would
    // swallow the E. The length 8 is needed for the NUL in the middle.
    const std::string data(
        "\x7f"
        "ELF\0\x01\x02\xff",
        8);
    dir.write("thing.vlb", data);
    // A bare pointer into types, which has to stay alive and unchanged while the tables may be
    // read from it.
    globalExtensionMap = types.c_str();

    // No viewer configured: the catch-all hands the file to the binary-save dialog.
    std::string shown;
    EXPECT_EQ(load(url(dir.path() + "/thing.vlb"), &shown), HT_LOADED);
    EXPECT_EQ(shown, "<varlin-access-override>\n" + kNul);
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_EQ(dir.read(bridge.savedFiles[0]), data);
    EXPECT_EQ(bridge.savedFiles[0].substr(bridge.savedFiles[0].size() - 4), ".vlb");
    // The dialog owns this file now. Left in temp, it would keep the final check for an empty
    // directory from ever passing.
    std::filesystem::remove(bridge.savedFiles[0]);

    // With a mailcap entry the viewer gets it.
    globalTypeMap = mailcap.c_str();
    // The first load has already set up the type tables, so they are rebuilt to take in the
    // mailcap named just above.
    HTReinitTypes();
    EXPECT_EQ(load(url(dir.path() + "/thing.vlb"), &shown), HT_LOADED);
    EXPECT_EQ(shown, "<varlin-access-override>\n" + kNul);
    ASSERT_TRUE(viewer.ran());
    EXPECT_EQ(viewer.data(dir), data);
    // Still the one entry from the first load: with a viewer configured the dialog is not asked
    // again.
    EXPECT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_TRUE(filetest::waitUntil([&] { return filetest::namesIn(temp.path()).empty(); }));
}

// Opening a pipe for reading would block until someone writes, and /dev/zero never ends, so such
// names must be refused before any reading starts.
TEST_F(HTFileLoad, NamesThatAreNeitherFilesNorDirectoriesAreRefused) {
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        // A bridge for each path, so the refusal of the first cannot stand in for the others.
        ScriptedBridge local;
        EXPECT_EQ(load(url(path)), -1) << path;  // and it returns at once instead of waiting for a writer
        EXPECT_TRUE(local.said("This is neither a regular file nor a directory; it is not loaded.")) << path;
    }
}

TEST_F(HTFileLoad, FilesThatCannotBeOpenedGoToFtpAndOtherHostsToo) {
    // Without a host there is no server to ask.
    EXPECT_EQ(load("file://" + dir.path() + "/missing.html"), -1);
    EXPECT_TRUE(bridge.said("Can't open the local file " + dir.path() + "/missing.html."));

    // Otherwise the FTP client is asked with the same arguments.
    static std::string asked;
    HTProtocol* ftp = HTFindProtocol("ftp");
    ASSERT_NE(ftp, nullptr);
    // The protocol entry is shared by the whole program, so the real loader is kept here and put
    // back at the end.
    const HTLoadFunction saved = ftp->load;
    ftp->load = [](const char* address, HTParentAnchor*, HTAtom*, HTStream*) {
        asked = address;
        return HT_LOADED;
    };
    EXPECT_EQ(load(url(dir.path() + "/missing.html")), HT_LOADED);
    EXPECT_EQ(asked, url(dir.path() + "/missing.html"));
    // Another host goes to FTP with its address unchanged; the file: scheme is not rewritten.
    EXPECT_EQ(load("file://elsewhere.example/pub/x.txt"), HT_LOADED);
    EXPECT_EQ(asked, "file://elsewhere.example/pub/x.txt");
    ftp->load = saved;
}

TEST_F(HTFileLoad, AFileThatBreaksOffWhileReadIsAFailure) {
    // A directory opened as a file fails on its first read.
    std::string text;
    // On Linux, opening a directory for reading succeeds and the first read fails. That gives a
    // read error after a good open without a damaged disk.
    EXPECT_EQ(HTParseFile(HTAtom_for("text/plain"), HTAtom_for("www/present"), nullptr,
                          std::fopen(dir.path().c_str(), "r"), nullptr, 0),
              -1);
    EXPECT_TRUE(bridge.said("Error reading file; transfer aborted."));
    streamtest::dropCurrentText();
}

// The .multi name is no file itself. Files with the same stem are candidates, and the one with the
// better value wins: doc.html over doc.weird. No candidate and an unreadable directory are
// separate failures with messages of their own.
TEST_F(HTFileLoad, MultiNamesPickTheBestVariant) {
    dir.write("doc.html", "<H1>as HTML</H1>");
    dir.write("doc.weird", "as something else");  // plain text, suffix value 0.3
    dir.write("other.txt", "not a variant");
    EXPECT_EQ(show(dir.path() + "/doc.multi"), "<H1>as HTML</H1>" + kNul);
    EXPECT_EQ(load(url(dir.path() + "/none.multi")), -1);
    EXPECT_TRUE(bridge.said("Could not find suitable representation for transmission."));
    EXPECT_EQ(load(url(dir.path() + "/gone/doc.multi")), -1);
    EXPECT_TRUE(bridge.said("Multiformat: directory scan failed."));
}

TEST_F(HTFileLoad, WritableFilesMayBePut) {
    const std::string path = dir.write("mine.txt", "x");
    const std::string address = url(path);
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
    // Loaded twice on purpose: the anchor outlives a load, and the second must not add PUT again.
    load(address);
    load(address);
    int puts = 0;
    // An atom is unique for its name, so comparing pointers is enough to recognize PUT.
    for (void* method : HTListObjects{HTAnchor_methods(anchor)}) puts += method == HTAtom_for("PUT");
    EXPECT_EQ(puts, 1);

    EXPECT_TRUE(HTEditable(path.c_str()));
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(HTEditable(path.c_str()));
    // The owner has no write bit under 0446, yet the answer is yes through the bit for others. The
    // mode bits are judged one class at a time, not as the kernel would, which stops at the
    // owner's class.
    chmod(path.c_str(), 0446);
    EXPECT_TRUE(HTEditable(path.c_str()));  // anybody may write it
    EXPECT_FALSE(HTEditable((dir.path() + "/missing").c_str()));
}

TEST_F(HTFileLoad, TheDispatcherLoadsFileUrls) {
    dir.write("page.html", "<p>via the dispatcher");
    // The dispatcher answers with plain 1 for success, not with the module's status.
    EXPECT_EQ(HTLoadAbsolute(url(dir.path() + "/page.html").c_str()), 1);
    EXPECT_EQ(takeCurrentText(), "<p>via the dispatcher" + kNul);
}

// A known major type wins over the kind, so image/gif with "text" still gets the image icon. With
// no format, or a major type without an icon such as www, the kind decides: "text" gives the text
// icon. If neither is known, the icon is the unknown one.
TEST(HTFileIcons, IconsFollowTheMajorTypeThenTheKind) {
    const struct {
        const char* format;
        const char* kind;
        const char* icon;
    } cases[] = {
        {"image/gif", "text", "internal-gopher-image"},
        {"video/mpeg", nullptr, "internal-gopher-movie"},
        {"message/news", "x", "internal-gopher-text"},
        {"www/source", "text", "internal-gopher-text"},
        {nullptr, "directory", "internal-gopher-menu"},
        {nullptr, "application", "internal-gopher-binary"},
        {"x-odd/thing", "nothing", "internal-gopher-unknown"},
        {nullptr, "EOFEOF", "internal-gopher-unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(HTIconForFormat(c.format ? HTAtom_for(c.format) : nullptr, c.kind), c.icon)
            << (c.format ? c.format : "(none)");
}

TEST(HTFileSort, SortsByteWiseAndGrows) {
    std::vector<std::string> names;
    // Added in descending order, so the input is far from sorted. With the two names below, 250 +
    // 2 = 252 entries also make the list grow.
    for (int i = 249; i >= 0; --i) names.push_back("n" + std::to_string(i));
    names.push_back("\xe9");
    names.push_back("Z");
    HTSort_init();
    // Pointers are taken only now, when names has stopped growing, because growth would move the
    // strings.
    for (std::string& name : names) HTSort_add(name.data());
    HTSort_sort();
    ASSERT_EQ(HTSort_count(), 252);
    // Bytes are compared as unsigned: Z (0x5a) comes before n (0x6e), and 0xe9 last. Digits are
    // not read as numbers, so n10 follows n1 directly.
    EXPECT_STREQ(HTSort_get(0), "Z");
    EXPECT_STREQ(HTSort_get(1), "n0");
    EXPECT_STREQ(HTSort_get(2), "n1");
    EXPECT_STREQ(HTSort_get(3), "n10");
    EXPECT_STREQ(HTSort_get(251), "\xe9");
    // The valid indexes run from 0 to 251; outside them the answer is null instead of a stray
    // read.
    EXPECT_EQ(HTSort_get(252), nullptr);
    EXPECT_EQ(HTSort_get(-1), nullptr);
    HTSort_init();
    EXPECT_EQ(HTSort_count(), 0);
}

TEST(HTFileStructured, ListingPiecesAreEscaped) {
    FreshState fresh;
    TempDir dir;
    dir.write("README", "a & b <c>\n");
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("file://localhost/pub/my%20dir/"));
    HTStructured* target = HTML_new(anchor, nullptr, nullptr);
    // Title, heading and the link upwards all come from the anchor's address: the last segment is
    // unescaped for display but stays escaped in the link "my%20dir/..".
    DirRead(target, anchor);
    HTFile_dirEntry(target, "/pub", "a b<c>");
    // The README text is escaped with numeric references, &#38; and &#60;, whereas the directory
    // entry above uses named ones.
    HTFile_copyReadme(target, dir.path().c_str());
    target->isa->end_document(target);
    target->isa->free(target);
    EXPECT_EQ(takeCurrentText(),
              "<TITLE>my dir directory</TITLE>\n<H1>my dir</H1>\n"
              "<A HREF=\"my%20dir/..\">Up to pub</A>"
              "<A HREF=\"/pub/a%20b%3Cc%3E\">a b&lt;c&gt;</A>"
              "<PRE>a &#38; b &#60;c&#62;\n</PRE>\n" +
                  kNul);
}

// A local file far larger than one document may be (sparse, so it costs no
// disk) is shown up to the bound with a notice, never read whole into memory;
// the catch-all hand-over of such a file keeps nothing; a gzip file that
// unpacks beyond the bound is not unpacked further; and a click on the logo
// during the copy interrupts it.
TEST_F(HTFileLoad, ALocalFileBeyondTheDocumentBoundIsShownUpToItAndCanBeInterrupted) {
    // The destructor restores the bound even when a failed ASSERT leaves the test early, so later
    // tests do not run with 1 MB.
    struct Limit {
        long long saved = HTDocumentLimit;
        ~Limit() { HTDocumentLimit = saved; }
    } limit;
    HTDocumentLimit = 1 << 20;
    const auto sparse = [&](const std::string& name, long long size) {
        const std::string path = dir.write(name, "first line\n");
        // Growing a file this way leaves a hole that reads as NUL bytes, so only the first line is
        // really stored.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        return path;
    };

    std::string text;
    ASSERT_EQ(load(url(sparse("big.txt", 64LL << 20)), &text), HT_LOADED);
    EXPECT_EQ(text.rfind("<PLAINTEXT>\nfirst line\n", 0), 0u);
    // The 512 bytes leave room for the <PLAINTEXT> line and the notice, which come on top of the
    // document's own 1 MB.
    EXPECT_LE(text.size(), (1u << 20) + 512);
    EXPECT_NE(text.find("stopped reading this document here"), std::string::npos);
    EXPECT_TRUE(bridge.said("larger than the limit of 1 MB for one document; only its first part is shown."));

    // Both messages begin alike, so the first one is cleared away before the second is looked for.
    bridge.messages.clear();
    const std::string types = dir.write("mime.types", "application/x-varlin-blob vlb\n");
    globalExtensionMap = types.c_str();
    HTReinitTypes();
    EXPECT_EQ(load(url(sparse("big.vlb", 8LL << 20)), &text), HT_LOADED);
    EXPECT_TRUE(bridge.said("larger than the limit of 1 MB for one document; it was not kept."));
    EXPECT_TRUE(bridge.savedFiles.empty());
    EXPECT_TRUE(filetest::namesIn(temp.path()).empty());

    // 8 MB of one letter pack into a file well below the bound, so only the unpacking can cross
    // it.
    dir.write("bomb.txt.gz", filetest::compressWith(dir, "gzip", std::string(8 << 20, 'z')));
    EXPECT_EQ(load(url(dir.path() + "/bomb.txt.gz"), &text), HT_LOADED);
    EXPECT_EQ(bridge.infos.size(), 1u);  // "Unable to uncompress compressed data; ..."
    EXPECT_LE(text.size(), (1u << 20) + 512);
    EXPECT_TRUE(filetest::namesIn(temp.path()).empty());

    // The polls of the loads above are dropped from the count, so the third poll falls within this
    // copy.
    bridge.polls = 0;
    bridge.interruptOnPoll = 3;
    EXPECT_EQ(load(url(dir.path() + "/big.txt"), &text), HT_INTERRUPTED);
    EXPECT_TRUE(bridge.said("Data transfer interrupted."));
    // An interrupted load leaves no partial page, unlike one that stops at the bound.
    EXPECT_EQ(text, "");
}

}  // namespace
