// Without a display: the text a form submits, titles made from URLs, the font
// names of the font choices, and the documents menu read from its file.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "access/HTUtils.h"
#include "xmx/Xmx2.h"
#include "app/windows/vl_menubar.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window_history.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

TEST(FormQuery, GetAndPostBodies) {
    struct Case {
        const char* what;
        const char* action;
        bool post;
        std::vector<const char*> names, values;
        const char* expected;
    };
    const Case cases[] = {
        {"the action's query and fragment are dropped",
         "http://h/cgi?old=1#frag",
         false,
         {"q"},
         {"a b&c"},
         "http://h/cgi?q=a+b%26c"},
        {"an ISINDEX form submits only the value",
         "http://h/find",
         false,
         {"isindex"},
         {"two words"},
         "http://h/find?two+words"},
        {"a field without a name leaves two '&' in a row",
         "http://h/f",
         false,
         {"a", nullptr, "c"},
         {"1", "2", "3"},
         "http://h/f?a=1&&c=3"},
        {"a field without a value keeps its '='",
         "http://h/f",
         false,
         {"a", "b"},
         {nullptr, "x"},
         "http://h/f?a=&b=x"},
        {"POST sends the fields alone",
         "http://h/post",
         true,
         {"name", "note"},
         {"Ann", "hi there"},
         "name=Ann&note=hi+there"},
        {"an action ending in '?' gets no second one", "http://h/f?", false, {"a"}, {"1"}, "http://h/f?a=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl_form_query(c.action, c.post, c.names, c.values), c.expected) << c.what;
}

TEST(DefaultTitle, MadeFromTheUrlAndNeverReadsPastAShortOne) {
    struct Case {
        const char* url;
        const char* hint;
        const char* expected;
    };
    const Case cases[] = {
        {"gopher://gopher.example.org:70/1", nullptr, "Gopher server at gopher.example.org"},
        {"gopher://gopher.example.org:70/1", "  Word", "Word"},
        {"gopher://hostonly", nullptr, "Gopher server"},
        // Shorter than the scheme and its slashes: nothing past the end is read.
        {"gopher:", nullptr, "Gopher server"},
        {"gopher:/", nullptr, "Gopher server"},
        {"wais:", nullptr, "WAIS server"},
        {"wais:/", nullptr, "WAIS server"},
        {"wais://wais.example.org:210/db", nullptr, "WAIS server at wais.example.org"},
        {"wais://x:1/", "  kept as given", "  kept as given"},
        {"news:comp.lang.c", nullptr, "USENET newsgroup comp.lang.c"},
        {"news:1234@example.org", nullptr, "USENET article 1234@example.org"},
        {"file:///tmp/a.html", nullptr, "Local file /tmp/a.html"},
        {"file://localhost/tmp/a.html", nullptr, "Local file /tmp/a.html"},
        {"file://H/tmp/a.html", nullptr, "Remote file H/tmp/a.html"},
        {"ftp://ftp.example.org/pub", nullptr, "Remote file ftp.example.org/pub"},
        {"ftp://alice:s3cret@ftp.example.org/pub", nullptr, "Remote file ftp.example.org/pub"},
        {"http://h/x", nullptr, "Untitled, URL http://h/x"},
        // Credentials never reach a title.
        {"http://ann:s3cret@h/x", nullptr, "Untitled, URL http://h/x"},
        {"ftp://ann:s3cret@ftp.example.org/pub", nullptr, "Remote file ftp.example.org/pub"},
        {"gopher://ann@gopher.example.org:70/1", nullptr, "Gopher server at gopher.example.org"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTakeString(vl_default_title_for_url(c.url, c.hint), "(null)"), c.expected) << c.url;
}

TEST(FontNames, TheSeventeenFontsOfAChoice) {
    // Resource order: font, italic, bold, fixed, fixedbold, fixeditalic, h1..h6,
    // address, plain, plainbold, plainitalic, supSub.
    EXPECT_EQ(vl_font_name(35, 0), "-adobe-helvetica-medium-r-normal-*-14-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(35, 16), "-adobe-helvetica-medium-r-normal-*-8-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(35, 1), "-adobe-helvetica-medium-o-normal-*-14-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(30, 6), "-adobe-times-bold-r-normal-*-25-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(37, 0), "-adobe-new century schoolbook-medium-r-normal-*-18-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(39, 2), "-b&h-lucidabright-demibold-r-normal-*-20-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(39, 13), "-b&h-lucidatypewriter-medium-r-normal-*-18-*-*-*-*-*-*-*");
    // Lucida keeps Courier for its oblique fixed faces.
    EXPECT_EQ(vl_font_name(39, 15), "-adobe-courier-medium-o-normal-*-18-*-*-*-*-*-*-*");
    // Lucida Bright Regular's fixed italic is 18 pixels; its other body faces 17.
    EXPECT_EQ(vl_font_name(40, 5), "-adobe-courier-medium-o-normal-*-18-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(40, 3), "-b&h-lucidatypewriter-medium-r-normal-*-17-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(41, 10), "-b&h-lucidabright-demibold-r-normal-*-11-*-*-*-*-*-*-*");
    EXPECT_EQ(vl_font_name(29, 0), "");
    EXPECT_EQ(vl_font_name(42, 0), "");
    EXPECT_EQ(vl_font_name(31, 17), "");
}

// The entries of the documents table, as "label=code" or "----".
std::vector<std::string> documentEntries() {
    std::vector<std::string> entries;
    for (const XmxMenuItemSpec* e = vl_documents_table(); e->label; ++e) {
        if (std::strcmp(e->label, "----") == 0)
            entries.emplace_back("----");
        else
            entries.push_back(std::string(e->label) + "=" + std::to_string(e->token));
    }
    return entries;
}

struct DocumentsMenu : ::testing::Test {
    TempDir dir;
    void TearDown() override { vl_forget_documents_menu(); }
};

TEST_F(DocumentsMenu, PairsOfLinesWithSeparatorsBetween) {
    const std::string path = dir.write("menu", "First\nhttp://h/one\n-- a rule\nSecond\nhttp://h/two\n");
    EXPECT_EQ(vl_read_documents_menu(path.c_str()), 3);
    EXPECT_EQ(documentEntries(), (std::vector<std::string>{"First=5000", "----", "Second=5002"}));
    EXPECT_STREQ(vl_documents_url(0), "http://h/one");
    EXPECT_STREQ(vl_documents_url(1), "");
    EXPECT_STREQ(vl_documents_url(2), "http://h/two");
    EXPECT_STREQ(vl_documents_url(200), "");
}

TEST_F(DocumentsMenu, ALabelWithoutItsUrlIsLeftOutWithAMessage) {
    const std::string path = dir.write("menu", "First\nhttp://h/one\nDangling\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl_read_documents_menu(path.c_str()), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(documentEntries(), (std::vector<std::string>{"First=5000"}));
    EXPECT_NE(errors.find("documents menu " + path), std::string::npos) << errors;
    EXPECT_NE(errors.find("the label \"Dangling\" on line 3 has no URL line"), std::string::npos) << errors;
}

TEST_F(DocumentsMenu, EmptyOrMissingFilesGiveNoMenuAndNoMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl_read_documents_menu(dir.write("empty", "").c_str()), 0);
    EXPECT_EQ(vl_read_documents_menu((dir.path() + "/missing").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(documentEntries().empty());
    EXPECT_FALSE(vl_path_exists((dir.path() + "/missing").c_str()));
    EXPECT_TRUE(vl_path_exists(dir.path().c_str()));
}

TEST_F(DocumentsMenu, ALongerFileStopsAtTheTableWithAMessage) {
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "Entry " + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
    const std::string path = dir.write("menu", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl_read_documents_menu(path.c_str()), vl_documents_max_entries);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("more than 119 entries"), std::string::npos) << errors;
    const auto entries = documentEntries();
    ASSERT_EQ(entries.size(), 119u);
    EXPECT_EQ(entries.back(), "Entry 118=5118");
    EXPECT_STREQ(vl_documents_url(118), "http://h/118");
}

TEST_F(DocumentsMenu, ALineLongerThanTheBufferIsReadAsSeveralLines) {
    // A label of 2047 + 3 characters is a label piece, then a "URL" piece of the
    // rest; the real URL line then is a label that lacks its URL.
    const std::string longLabel(2050, 'x');
    const std::string path = dir.write("menu", longLabel + "\nhttp://h/one\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl_read_documents_menu(path.c_str()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::strlen(vl_documents_table()[0].label), 2047u);
    EXPECT_STREQ(vl_documents_url(0), "xxx");
}

}  // namespace
