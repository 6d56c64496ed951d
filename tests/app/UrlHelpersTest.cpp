#include <gtest/gtest.h>

#include "app/vl_url.h"
#include "access/HTUtils.h"
#include "EveryByte.h"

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
    EXPECT_EQ(
        HTTakeString(vl_form_escape(testsupport::everyByteBut().c_str()), "(null)"),
        "%01%02%03%04%05%06%07%08%09%0A%0B%0C%0D%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F+%2"
        "1%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%"
        "5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E%7F%80%81%82%83%84%85%86%87%88%89%8A%8B%8C%8D%"
        "8E%8F%90%91%92%93%94%95%96%97%98%99%9A%9B%9C%9D%9E%9F%A0%A1%A2%A3%A4%A5%A6%A7%A8%A9%AA%AB%AC%AD%"
        "AE%AF%B0%B1%B2%B3%B4%B5%B6%B7%B8%B9%BA%BB%BC%BD%BE%BF%C0%C1%C2%C3%C4%C5%C6%C7%C8%C9%CA%CB%CC%CD%"
        "CE%CF%D0%D1%D2%D3%D4%D5%D6%D7%D8%D9%DA%DB%DC%DD%DE%DF%E0%E1%E2%E3%E4%E5%E6%E7%E8%E9%EA%EB%EC%ED%"
        "EE%EF%F0%F1%F2%F3%F4%F5%F6%F7%F8%F9%FA%FB%FC%FD%FE%FF");
}

}  // namespace
