/*
 * Checks how file names and URLs are turned into types, encodings, quality values, suffixes, local
 * paths, descriptions and cache names. The type tests work on one shared suffix table, which
 * HTSetSuffix extends and the lookups read. A lookup such as HTFileValue("") fills in the built-in
 * records first, so that a registration made after it counts as the later one and wins. The URL
 * tests further down compare returned strings, which HTTakeString converts with "(null)" standing
 * for a null result.
 */
#include "access/HTFile.h"
#include "access/HTUtils.h"
#include "access/HTTCP.h"
#include "StreamTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using streamtest::FreshState;

// GoogleTest builds a new fixture object for each test, so a FreshState is set up and torn down
// around every one of them.
class HTFileTest : public ::testing::Test {
protected:
    FreshState fresh;
};

// In compressed, 0 stands for a name without a packing suffix, 1 for .Z and 2 for .gz or .z, so
// case matters here although LOGO.GIF is still found as a GIF.
struct GuessCase {
    const char* name;
    const char* type;
    const char* encoding;
    int compressed;
};

TEST_F(HTFileTest, TypesAreGuessedFromTheSuffix) {
    // For a packed name the type comes from the suffix underneath: paper.ps.gz loses .gz and is
    // then looked up as .ps. The .gif inside a query string does not count, so that name gets the
    // default type.
    const GuessCase cases[] = {
        {"/doc/paper.ps", "application/postscript", "binary", 0},
        {"/doc/paper.ps.Z", "application/postscript", "binary", 1},
        {"/doc/paper.ps.gz", "application/postscript", "binary", 2},
        {"/doc/paper.ps.z", "application/postscript", "binary", 2},
        {"/pics/LOGO.GIF", "image/gif", "binary", 0},
        {"/cgi/search?q=x.gif", "text/x-default", "8bit", 0},
        {"/readme", "text/x-default", "8bit", 0},
        {"/notes.unknownsuffix", "text/x-default", "8bit", 0},
        {"http://host/a/index.html", "text/html", "binary", 0},
        {"/src/main.c++", "text/plain", "binary", 0},
    };
    for (const GuessCase& c : cases) {
        HTAtom* encoding = nullptr;
        // Starts at a value no case expects, so a 0 afterwards shows that the call has written it.
        int compressed = -1;
        HTAtom* type = HTFileFormat(c.name, &encoding, HTAtom_for("text/x-default"), &compressed);
        EXPECT_STREQ(HTAtom_name(type), c.type) << c.name;
        EXPECT_STREQ(HTAtom_name(encoding), c.encoding) << c.name;
        EXPECT_EQ(compressed, c.compressed) << c.name;
    }
    // A null name gives a null type, and both output pointers may be null as well.
    EXPECT_EQ(HTFileFormat(nullptr, nullptr, HTAtom_for("text/plain"), nullptr), nullptr);
}

TEST_F(HTFileTest, ALaterRegistrationWins) {
    EXPECT_STREQ(HTFileTypeName("/a.html", "text/plain"), "text/html");
    HTSetSuffix(".html", "text/x-mine", "Binary", 0.5f);
    EXPECT_STREQ(HTFileTypeName("/a.html", "text/plain"), "text/x-mine");
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("text/x-mine")), ".html");
    // The new owner of .html does not displace the old record in this direction: text/html still
    // finds .html, while names ending in .html now get text/x-mine.
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("text/html")), ".html");  // registered after ".htm"
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("image/never")), "");
    HTAtom* encoding = nullptr;
    HTFileFormat("/a.html", &encoding, nullptr, nullptr);
    EXPECT_STREQ(HTAtom_name(encoding), "binary");  // lower-cased when registered
}

TEST_F(HTFileTest, AnEncodingSuffixTakesTheTypeOfTheSuffixBeforeIt) {
    HTFileValue("");  // the built-in table first
    // A null type makes this a pure encoding suffix. For photo.jpg.uue the encoding comes from
    // .uue and the type from .jpg; blob.uue has nothing before it, so the caller's default x/y is
    // returned.
    HTSetSuffix(".uue", nullptr, "x-uuencode", 1.0f);
    HTAtom* encoding = nullptr;
    EXPECT_STREQ(HTAtom_name(HTFileFormat("/t/photo.jpg.uue", &encoding, nullptr, nullptr)), "image/jpeg");
    EXPECT_STREQ(HTAtom_name(encoding), "x-uuencode");
    EXPECT_STREQ(HTAtom_name(HTFileFormat("/t/blob.uue", &encoding, HTAtom_for("x/y"), nullptr)), "x/y");
    EXPECT_STREQ(HTAtom_name(encoding), "x-uuencode");
}

TEST_F(HTFileTest, TheFallbackRecordsServeNamesWithoutAKnownSuffix) {
    // "*.*" answers for names with an unknown suffix, such as x.weird, and "*" for names with
    // none, such as README. Both take precedence over the default the caller passes in.
    HTSetSuffix("*.*", "application/octet-stream", "binary", 1.0f);
    HTSetSuffix("*", "text/plain", nullptr, 1.0f);
    EXPECT_STREQ(HTFileTypeName("/x.weird", "text/html"), "application/octet-stream");
    EXPECT_STREQ(HTFileTypeName("/README", "text/html"), "text/plain");
}

TEST_F(HTFileTest, ValueComparesTheSuffixExactly) {
    HTFileValue("");
    HTSetSuffix(".gif", "image/gif", "binary", 0.7f);
    EXPECT_FLOAT_EQ(HTFileValue("/a.gif"), 0.7f);
    // Unlike the type lookup, this one is case-sensitive: .GIF misses the 0.7 record and gets the
    // same 0.3 as a name without a suffix.
    EXPECT_FLOAT_EQ(HTFileValue("/A.GIF"), 0.3f);
    EXPECT_FLOAT_EQ(HTFileValue("/a"), 0.3f);
}

TEST_F(HTFileTest, LocalNamesKeepPlusSignsAndRefuseOtherHosts) {
    EXPECT_EQ(HTTakeString(HTLocalName("file:///tmp/a%20b+c.txt"), "(null)"), "/tmp/a b+c.txt");
    EXPECT_EQ(HTTakeString(HTLocalName("file://localhost/etc/x"), "(null)"), "/etc/x");
    // The machine's own host name counts as local, just like localhost or an empty host.
    EXPECT_EQ(HTTakeString(HTLocalName((std::string("file://") + HTHostName() + "/y").c_str()), "(null)"),
              "/y");
    EXPECT_EQ(HTTakeString(HTLocalName("file://elsewhere.example/etc/x"), "(null)"), "(null)");
    EXPECT_EQ(HTTakeString(HTLocalName("http://localhost/etc/x"), "(null)"), "(null)");
    EXPECT_EQ(HTTakeString(HTLocalName("file:///a%00b"), "(null)"), "/a%00b");  // a NUL never cuts the path
    // The opposite direction writes the host name into the URL, in the form that HTLocalName
    // accepts above.
    EXPECT_EQ(HTTakeString(WWW_nameOfFile("/p/q"), "(null)"), std::string("file://") + HTHostName() + "/p/q");
}

TEST_F(HTFileTest, DescriptionsNameTypeHostAndScheme) {
    // Without a telling suffix the scheme decides: the bare HTTP directory is described as html,
    // the gopher, news and wais entries as plain. A news URL has no host, which leaves the gap
    // before the comma.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example/pic.gif", "Image, type gif, on host www.example, via HTTP."},
        {"ftp://ftp.example/pub/paper.ps",
         "Application data, type postscript, on host ftp.example, via FTP."},
        {"ftp://ftp.example/pub/doc.dvi", "Application data, type dvi, on host ftp.example, via FTP."},
        {"gopher://g.example/11/menu", "Text, type plain, on host g.example, via Gopher."},
        {"news:comp.misc", "Text, type plain, on host , via News."},
        {"wais://w.example/db?x*", "Text, type plain, on host w.example, via Wais."},
        {"http://www.example/", "Text, type html, on host www.example, via HTTP."},
        {"", "Completely content-free."},
    };
    for (const auto& [url, text] : cases) EXPECT_EQ(HTTakeString(HTDescribeURL(url), "(null)"), text) << url;
    EXPECT_EQ(HTTakeString(HTDescribeURL(nullptr), "(null)"), "Completely content-free.");
    // Far longer than a usual host name, to show that the description grows with its parts instead
    // of cutting them off.
    const std::string longHost(2000, 'h');
    const std::string longText =
        HTTakeString(HTDescribeURL(("http://" + longHost + "/a.gif").c_str()), "(null)");
    EXPECT_NE(longText.find(longHost), std::string::npos);
}

TEST_F(HTFileTest, CacheNamesStayInsideTheCacheDirectory) {
    // In the second case the first ".." removes "a" and the others find nothing left to remove, so
    // the path stays below the host directory. A host that is empty or ".." becomes "_", and
    // doubled slashes collapse into one.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example/a/b.html", "/tmp/W3_Cache_/WWW/http/www.example/a/b.html"},
        {"http://www.example/a/../../../../etc/passwd", "/tmp/W3_Cache_/WWW/http/www.example/etc/passwd"},
        {"http://../x", "/tmp/W3_Cache_/WWW/http/_/x"},
        {"file:///./.././x", "/tmp/W3_Cache_/WWW/file/_/x"},
        {"ftp://h//double//slash", "/tmp/W3_Cache_/WWW/ftp/h/double/slash"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(HTTakeString(HTCacheFileName(url), "(null)"), name) << url;
}

}  // namespace
