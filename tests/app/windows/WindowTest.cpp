/*
 * Checks the parts of the window code that need no display: the list of open windows, the
 * addresses of documentation pages, the font choice, the placement of a new window and the links
 * that open in place. The list tests work on bare records and go through the global list, count
 * and current window, which outlast a test. Removing the last window exits the process, so that
 * step runs only inside a death test, in a child process. The other tests call functions with
 * plain values and compare the results.
 */
#include <gtest/gtest.h>

#include "app/vl_resources.h"
#include "access/HTUtils.h"
#include "app/windows/vl_window.h"

#include <cstdlib>
#include <string>

namespace {

// Zeroed memory stands in for a window: its widget fields are null and only the id is set, which
// is enough for the list.
vl_window* newWindow(int id) {
    auto* win = static_cast<vl_window*>(std::calloc(1, sizeof(vl_window)));
    win->id = id;
    return win;
}

TEST(WindowList, NewestFirstFoundByIdAndUnlinked) {
    vl_window* a = newWindow(1);
    vl_window* b = newWindow(2);
    vl_window* c = newWindow(3);
    for (vl_window* w : {a, b, c}) vl_window_register(w);
    EXPECT_EQ(vl_window_count, 3);
    // Null asks for the head of the list. Registered as 1, 2, 3, the windows are walked as 3, 2,
    // 1, and null follows the oldest.
    EXPECT_EQ(vl_window_next(nullptr), c);
    EXPECT_EQ(vl_window_next(c), b);
    EXPECT_EQ(vl_window_next(a), nullptr);
    EXPECT_EQ(vl_window_by_id(2), b);
    EXPECT_EQ(vl_window_by_id(99), nullptr);

    vl_window_set_current(b);
    EXPECT_EQ(current_win, b);
    // Removes from the middle while b is current: its neighbours are joined, and current_win
    // becomes null instead of moving to one of them.
    vl_window_unregister(b);
    EXPECT_EQ(vl_window_count, 2);
    EXPECT_EQ(vl_window_by_id(2), nullptr);
    EXPECT_EQ(current_win, nullptr);
    EXPECT_EQ(vl_window_next(c), a);
    vl_window_unregister(c);
    EXPECT_EQ(vl_window_list, a);
    // Closing the last one ends the program: see the death test below.
}

TEST(WindowListDeathTest, ClosingTheLastWindowEndsTheProgramInOrder) {
    GTEST_FLAG_SET(death_test_style, "fast");
    vl_resources_set_defaults();
    vl_resources.useGlobalHistory = False;
    // The exit comes from within the last unregister call. Were it to return, the loop would end
    // with an empty list and the death test would fail because the statement did not exit.
    EXPECT_EXIT(
        {
            vl_window_register(newWindow(7));
            while (vl_window_list) vl_window_unregister(vl_window_list);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DocsUrl, PageUnderTheDocumentationBase) {
    vl_resources_set_defaults();
    static char plain[] = "file://localhost/usr/share/varlin";
    static char slashed[] = "http://docs.example/varlin/";
    vl_resources.docsDirectory = plain;
    // The base without a final slash gets one; the base below that already has it does not get a
    // second.
    EXPECT_EQ(HTTakeString(vl_docs_url("help-about.html"), "(null)"),
              "file://localhost/usr/share/varlin/help-about.html");
    vl_resources.docsDirectory = slashed;
    EXPECT_EQ(HTTakeString(vl_docs_url("index.html"), "(null)"), "http://docs.example/varlin/index.html");
    EXPECT_EQ(HTTakeString(vl_docs_url(nullptr), "(null)").find(".invalid/"),
              std::string("http://no-such-page").size());
    // Takes the global resource off this test's arrays again.
    vl_resources_set_defaults();
}

TEST(FontChoice, FamilyAndSizeFromTheWords) {
    const struct {
        const char* choice;
        int code, family;
    } cases[] = {
        {"TimesRegular", 31, 0},      {"TimesLarge", 30, 0},
        {"timessmall", 32, 0},        {"HelveticaSmall", 35, 1},
        {"HELVETICA", 34, 1},         {"HelveticaLarge", 33, 1},
        {"NewCenturyLarge", 36, 2},   {"NewCenturySmall", 38, 2},
        {"NewCenturyRegular", 37, 2}, {"LucidaRegularSmall", 40, 3},
        {"LucidaSmall", 41, 3},       {"LucidaLarge", 39, 3},
        {"Courier", 31, 0},           {"", 31, 0},
    };
    // Each family has three codes in the order large, regular, small, such as 33, 34, 35 for
    // Helvetica. Case does not count, a missing size means regular, and "Regular" wins over
    // "Small", so LucidaRegularSmall is 40. An unknown or empty choice falls back to 31, regular
    // Times.
    for (const auto& c : cases) {
        // No family has the value -1, so a call that left it unset would show.
        int family = -1;
        EXPECT_EQ(vl_font_choice_code(c.choice, &family), c.code) << c.choice;
        EXPECT_EQ(family, c.family) << c.choice;
    }
}

TEST(Placement, NearTheParentAndOnTheScreen) {
    // The offset from the parent is 40, and 140 + 600 fits in 1024. From 500 the first try, 540,
    // would end at 1140, so it steps back by 80 until 380 + 600 = 980 fits. A window as wide as
    // the screen or wider is put at 0.
    EXPECT_EQ(vl_near_position(100, 600, 1024), 140);
    EXPECT_EQ(vl_near_position(500, 600, 1024), 380);  // 540, 460, 380
    EXPECT_EQ(vl_near_position(0, 1024, 1024), 0);
    EXPECT_EQ(vl_near_position(0, 2000, 1024), 0);
}

TEST(OpenLink, TerminalSessionsStayInTheirWindow) {
    EXPECT_TRUE(vl_url_opens_in_place("rlogin://host"));
    EXPECT_TRUE(vl_url_opens_in_place("telnet://host"));
    EXPECT_TRUE(vl_url_opens_in_place("tn3270://host"));
    EXPECT_TRUE(vl_url_opens_in_place("TELNET://host"));  // schemes compare without case
    EXPECT_TRUE(vl_url_opens_in_place("RLogin://host"));
    // Only the scheme at the start counts, not the same word later in the address; a bare word
    // without a colon is no scheme, and null is accepted and answered with false.
    EXPECT_FALSE(vl_url_opens_in_place("http://host/telnet:"));
    EXPECT_FALSE(vl_url_opens_in_place("telnet"));
    EXPECT_FALSE(vl_url_opens_in_place(nullptr));
}

}  // namespace
