#include <gtest/gtest.h>

#include "app/vl_url.h"
#include "access/HTUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(UrlHelpers, CanonicalDropsTheAnchorAndResolvesAgainstTheBase) {
    EXPECT_EQ(HTTakeString(vl_url_canonical("b.html#sec", "http://Host.Example:80/a/x.html"), "(null)"),
              "http://host.example/a/b.html");
    EXPECT_EQ(HTTakeString(vl_url_canonical("../b#x", "http://h/a/c/x.html"), "(null)"), "http://h/a/b");
    EXPECT_EQ(HTTakeString(vl_url_canonical("http://h/p#x", ""), "(null)"), "http://h/p");
}

TEST(UrlHelpers, AbsoluteKeepsTheAnchorAndIgnoresTheBasesAnchor) {
    EXPECT_EQ(HTTakeString(vl_url_absolute("c.html#part", "http://h/dir/page.html#top"), "(null)"),
              "http://h/dir/c.html#part");
    EXPECT_EQ(HTTakeString(vl_url_absolute("#only", "http://h/dir/page.html#top"), "(null)"),
              "http://h/dir/page.html#only");
}

TEST(UrlHelpers, WithoutCredentialsLeavesOutWhatComesBeforeTheHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://ann:s3cret@example.org/x.html", "http://example.org/x.html"},
        {"ftp://ann@example.org:2121/pub/", "ftp://example.org:2121/pub/"},
        {"http://ann:p@ss@example.org", "http://example.org"},
        {"http://example.org/a@b.html?to=x@y#at@", "http://example.org/a@b.html?to=x@y#at@"},
        {"news:1234@example.org", "news:1234@example.org"},
        {"mailto:ann@example.org", "mailto:ann@example.org"},
        {"//ann:pw@host/", "//host/"},
        {"", ""},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(HTTakeString(vl_url_without_credentials(url), "(null)"), shown) << url;
    EXPECT_EQ(vl_url_without_credentials(nullptr), nullptr);
}

TEST(UrlHelpers, AnchorPart) {
    EXPECT_EQ(HTTakeString(vl_url_anchor("http://h/p#frag"), "(null)"), "frag");
    EXPECT_EQ(HTTakeString(vl_url_anchor("http://h/p"), "(null)"), "");
}

TEST(UrlHelpers, StripAnchorKeepsHdfReferences) {
    EXPECT_EQ(HTTakeString(vl_url_strip_anchor("http://h/p#frag"), "(null)"), "http://h/p");
    EXPECT_EQ(HTTakeString(vl_url_strip_anchor("http://h/p#hdfref;tag=3"), "(null)"),
              "http://h/p#hdfref;tag=3");
    EXPECT_EQ(HTTakeString(vl_url_strip_anchor("http://h/p#hdfre"), "(null)"), "http://h/p");
}

TEST(UrlHelpers, PathToFileUrl) {
    EXPECT_EQ(HTTakeString(vl_path_to_file_url("/usr/doc/a.html"), "(null)"),
              "file://localhost/usr/doc/a.html");
    EXPECT_EQ(vl_path_to_file_url(nullptr), nullptr);
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(HTTakeString(vl_path_to_file_url("a.html"), "(null)"), "file://localhost/tmp/a.html");
    ASSERT_EQ(chdir(cwd), 0);
    std::free(cwd);
}

TEST(UrlHelpers, CleanTitleInPlace) {
    char title[] = " \t\n  Two\nlines \n";
    EXPECT_EQ(vl_clean_title(title), title);
    EXPECT_STREQ(title, "Two lines  ");
    EXPECT_EQ(vl_clean_title(nullptr), nullptr);
}

TEST(UrlHelpers, FormEscape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"\xE9", "%E9"},
        {"~", "%7E"},
        {"*-.@_AZaz09", "*-.@_AZaz09"},
        {"a/b=c+d\n", "a%2Fb%3Dc%2Bd%0A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTakeString(vl_form_escape(c.in), "(null)"), c.out) << c.in;
    EXPECT_EQ(vl_form_escape(nullptr), nullptr);
}

}  // namespace
