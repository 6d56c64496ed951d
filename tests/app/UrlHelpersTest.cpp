#include <gtest/gtest.h>

#include "app/vl_url.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Takes over a heap string from the helpers and gives it back as a std::string.
std::string take(char* text) {
    if (!text) return "(null)";
    std::string copy = text;
    std::free(text);
    return copy;
}

TEST(UrlHelpers, CanonicalDropsTheAnchorAndResolvesAgainstTheBase) {
    EXPECT_EQ(take(vl_url_canonical("b.html#sec", "http://Host.Example:80/a/x.html")),
              "http://host.example/a/b.html");
    EXPECT_EQ(take(vl_url_canonical("../b#x", "http://h/a/c/x.html")), "http://h/a/b");
    EXPECT_EQ(take(vl_url_canonical("http://h/p#x", "")), "http://h/p");
}

TEST(UrlHelpers, AbsoluteKeepsTheAnchorAndIgnoresTheBasesAnchor) {
    EXPECT_EQ(take(vl_url_absolute("c.html#part", "http://h/dir/page.html#top")), "http://h/dir/c.html#part");
    EXPECT_EQ(take(vl_url_absolute("#only", "http://h/dir/page.html#top")), "http://h/dir/page.html#only");
}

TEST(UrlHelpers, AnchorPart) {
    EXPECT_EQ(take(vl_url_anchor("http://h/p#frag")), "frag");
    EXPECT_EQ(take(vl_url_anchor("http://h/p")), "");
}

TEST(UrlHelpers, StripAnchorKeepsHdfReferences) {
    EXPECT_EQ(take(vl_url_strip_anchor("http://h/p#frag")), "http://h/p");
    EXPECT_EQ(take(vl_url_strip_anchor("http://h/p#hdfref;tag=3")), "http://h/p#hdfref;tag=3");
    EXPECT_EQ(take(vl_url_strip_anchor("http://h/p#hdfre")), "http://h/p");
}

TEST(UrlHelpers, PathToFileUrl) {
    EXPECT_EQ(take(vl_path_to_file_url("/usr/doc/a.html")), "file://localhost/usr/doc/a.html");
    EXPECT_EQ(vl_path_to_file_url(nullptr), nullptr);
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(take(vl_path_to_file_url("a.html")), "file://localhost/tmp/a.html");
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
    for (const auto& c : cases) EXPECT_EQ(take(vl_form_escape(c.in)), c.out) << c.in;
    EXPECT_EQ(vl_form_escape(nullptr), nullptr);
}

}  // namespace
