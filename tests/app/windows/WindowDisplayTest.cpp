// Document windows as the resources shape them.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "TempDir.h"
#include "ViewClick.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Intrinsic.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::settle;
using testsupport::TempDir;

namespace {

// The toolkit is started once for the suite, and the windows of all tests share it. The resource
// flags shape a window as it is opened, so a test sets them before calling open().
class Windows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    // The one window left over carries into the next test, so tests compare vl_window_count with a
    // value taken at their start, not with a fixed number. The flags are cleared for the same
    // reason: they are global.
    void TearDown() override {
        // Keep one window open so that closing never ends the test program.
        while (vl_window_count > 1) vl_window_close(vl_window_list);
        vl_resources.kiosk = vl_resources.kioskNoExit = vl_resources.simpleInterface = False;
    }
    vl_window* open() {
        vl_window* window = vl_window_open_url(vl_app_shell, vl_default_home_document(), nullptr);
        settle();
        return window;
    }
    // A button the window was made without is a null field. Labels and order come from this table,
    // not from the widgets, so a comparison tells which buttons exist, not what they show or where
    // they stand.
    static std::vector<std::string> buttons(vl_window* w) {
        std::vector<std::string> labels;
        const std::pair<Widget, const char*> all[] = {
            {w->back_button, "Back"},     {w->forward_button, "Forward"}, {w->home_button, "Home"},
            {w->reload_button, "Reload"}, {w->open_button, "Open..."},    {w->save_button, "Save As..."},
            {w->clone_button, "Clone"},   {w->new_button, "New Window"},  {w->close_button, "Close Window"}};
        for (const auto& [widget, label] : all)
            if (widget) labels.emplace_back(label);
        return labels;
    }
};

using Labels = std::vector<std::string>;

TEST_F(Windows, TheButtonRowFollowsKioskAndSimpleInterface) {
    EXPECT_EQ(buttons(open()), (Labels{"Back", "Forward", "Home", "Reload", "Open...", "Save As...", "Clone",
                                       "New Window", "Close Window"}));
    // Drops Reload, Open... and New Window, which takes the row from nine buttons to six.
    vl_resources.simpleInterface = True;
    EXPECT_EQ(buttons(open()), (Labels{"Back", "Forward", "Home", "Save As...", "Clone", "Close Window"}));
    // Cleared so that the next row is the work of kiosk alone.
    vl_resources.simpleInterface = False;
    vl_resources.kiosk = True;
    vl_window* kiosk = open();
    EXPECT_EQ(buttons(kiosk), (Labels{"Back", "Forward", "Home", "Close Window"}));
    // In kiosk mode the two fields are hidden: they are asked whether they are managed, where a
    // button left out is a null pointer.
    EXPECT_FALSE(XtIsManaged(kiosk->url_field));
    EXPECT_FALSE(XtIsManaged(kiosk->title_field));
    vl_resources.kiosk = False;
    // Works without kiosk being set: the same short row, less Close Window, so three buttons.
    vl_resources.kioskNoExit = True;
    EXPECT_EQ(buttons(open()), (Labels{"Back", "Forward", "Home"}));
}

TEST_F(Windows, ANewWindowOpensNearItsParentAndBecomesCurrent) {
    vl_window* parent = open();
    XtVaSetValues(parent->shell, XtNx, 100, XtNy, 120, nullptr);
    settle();
    vl_window* near = vl_window_open_near(parent);
    settle();
    EXPECT_EQ(current_win, near);
    Dimension pw = 0, ph = 0, nw = 0, nh = 0;
    XtVaGetValues(parent->shell, XtNwidth, &pw, XtNheight, &ph, nullptr);
    XtVaGetValues(near->shell, XtNwidth, &nw, XtNheight, &nh, nullptr);
    EXPECT_EQ(nw, pw);
    EXPECT_EQ(nh, ph);
    // Opening near a parent loads nothing: the window takes the parent's size but has no document
    // until one is asked for.
    EXPECT_EQ(near->current_node, nullptr);
    EXPECT_NE(vl_window_by_id(near->id), nullptr);
    EXPECT_NE(near->id, parent->id);
}

// A click on the anchor to `href` in the window's view, with `button`.
void click(vl_window* window, const char* href, unsigned button) {
    HTMLWidget hw = reinterpret_cast<HTMLWidget>(window->view);
    // Walks the laid-out elements in order and stops at the first whose anchor matches exactly;
    // elements outside a link have a null anchor_href, which must be tested before strcmp.
    const LayoutElement* e = hw->html.elements;
    while (e && !(e->anchor_href && std::strcmp(e->anchor_href, href) == 0)) e = e->next;
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_NE(e, nullptr) << href;
    testsupport::clickElement(window, e, button, 5000);
    settle();
}

TEST_F(Windows, TheMiddleButtonOpensALinkInANewWindow) {
    vl_window* start = open();
    const int before = vl_window_count;
    click(start, "varlin-docs.html", Button2);
    EXPECT_EQ(vl_window_count, before + 1);
    ASSERT_NE(current_win, start);
    ASSERT_NE(current_win->current_node, nullptr);
    const std::string opened = current_win->current_node->url;
    // The last 16 characters are the length of "varlin-docs.html"; the part before them depends on
    // where the documentation lies.
    EXPECT_EQ(opened.substr(opened.size() - 16), "varlin-docs.html");
    EXPECT_EQ(start->current_node->position, 1);  // the first window stays where it was

    // The first window still shows the start page, so the same link can be found again. The left
    // button follows it in place: the window count holds and the position goes from 1 to 2.
    click(start, "varlin-docs.html", Button1);
    EXPECT_EQ(vl_window_count, before + 1);
    EXPECT_EQ(start->current_node->position, 2);
}

TEST_F(Windows, TheBundledPagesSayWhatTheUrlFieldDoes) {
    vl_window* window = open();
    ASSERT_NE(window->current_node, nullptr);
    ASSERT_NE(window->current_node->text, nullptr);
    const std::string page = window->current_node->text;
    EXPECT_NE(page.find("<title>Welcome to Telk Varlin</title>"), std::string::npos);
    // The field only shows the address, and the start page says so.
    for (Widget field : {window->url_field, window->title_field}) {
        Boolean editable = True;
        XtVaGetValues(field, XmNeditable, &editable, nullptr);
        EXPECT_FALSE(editable);
    }
    EXPECT_NE(page.find("it cannot be typed into"), std::string::npos);
    // ... and names the ways to open another document instead.
    for (const char* way : {"<b>Open...</b> button", "<b>Open URL...</b> in the File menu", "<b>o</b> key"})
        EXPECT_NE(page.find(way), std::string::npos) << way;
    XtVaSetValues(window->shell, XmNwidth, 760, XmNheight, 720, nullptr);
    settle();
    testsupport::screenshot("start-page");
    // No bundled page asks the user to type into it.
    for (const char* name : {"index.html", "help-on-docview-window.html", "varlin-docs.html"}) {
        // These are read from the source tree, not through the browser, so pages that are not open
        // are covered too.
        std::ifstream in(std::string(VARLIN_SOURCE_DIR) + "/docs/" + name);
        std::stringstream text;
        text << in.rdbuf();
        // A page that could not be read would give an empty string, and the two searches below
        // would then pass without having looked at anything.
        ASSERT_FALSE(text.str().empty()) << name;
        EXPECT_EQ(text.str().find("press Return"), std::string::npos) << name;
        EXPECT_EQ(text.str().find("Type a"), std::string::npos) << name;
    }
}

TEST_F(Windows, BusyCursorCallsNest) {
    open();
    // Both busy calls come before the first normal one, so that one ends the inner call while the
    // outer is still open. Each call returns 1 at either depth.
    EXPECT_EQ(vl_cursor_busy(), 1);
    EXPECT_EQ(vl_cursor_busy(), 1);
    EXPECT_EQ(vl_cursor_normal(), 1);
    EXPECT_EQ(vl_cursor_normal(), 1);
    settle();
}

}  // namespace
