// The Hotlist View of a real window: its buttons pressed as a user presses them.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "app/history/vl_hotlist.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::compoundText;
using testsupport::fieldText;
using testsupport::settle;
using testsupport::TempDir;

namespace {

// The push button (or toggle) labelled `label` anywhere below `root`, or null.
Widget findButton(Widget root, const std::string& label, bool toggle = false) {
    // The label alone does not decide: a toggle and a push button may carry the same text, so the
    // kind is tested first. Toggles are accepted as widgets or gadgets, push buttons only as
    // widgets.
    const bool kind = toggle ? XmIsToggleButton(root) || XmIsToggleButtonGadget(root) : XmIsPushButton(root);
    if (kind && compoundText(root, XmNlabelString) == label) return root;
    if (!XtIsWidget(root)) return nullptr;  // a gadget has no children or popups
    // Only a composite has a child array, so this test has to come before the cast.
    if (XtIsComposite(root)) {
        auto* composite = reinterpret_cast<CompositeWidget>(root);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            if (Widget found = findButton(composite->composite.children[i], label, toggle)) return found;
    }
    // Dialog shells are not in the child array but in the popup list of the widget they belong to,
    // so without this loop no button of a dialog would be found from its parent. Children are
    // searched first, and the first match wins.
    for (Cardinal i = 0; i < root->core.num_popups; ++i)
        if (Widget found = findButton(root->core.popup_list[i], label, toggle)) return found;
    return nullptr;
}

// Runs the activate callbacks directly, with null call data and no X event. A missing button ends
// only this helper: ASSERT_NE returns from press, and the calling test goes on. The root narrows
// the search, which matters for labels such as "Commit" that both the edit and the insert dialog
// have.
void press(Widget root, const std::string& label) {
    Widget button = findButton(root, label);
    ASSERT_NE(button, nullptr) << label;
    XtCallCallbacks(button, XmNactivateCallback, nullptr);
    settle();
}

// Reads the lines back from the list widget, so a test compares what the user sees, not the
// hotlist in memory. savedTree() does the same for the file.
std::vector<std::string> lines(vl_window* window) {
    XmStringTable items = nullptr;
    int count = 0;
    // The table still belongs to the list widget: it is read here and must not be freed.
    XtVaGetValues(window->hotlist_list, XmNitems, &items, XmNitemCount, &count, nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char* text = nullptr;
        // Motif allocates the text for each line, and the loop frees it. If the conversion fails,
        // text stays null and the line counts as empty, which keeps the number of lines right;
        // XtFree accepts null.
        XmStringGetLtoR(items[i], const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text);
        out.emplace_back(text ? text : "");
        XtFree(text);
    }
    return out;
}

// The managed message box among the popups of `parent` whose title is `title`.
Widget openQuestion(Widget parent) {
    // Neither title nor text is compared: the first managed message box wins. A test that expects
    // one of several boxes has to tell them apart itself.
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        auto* shell = reinterpret_cast<CompositeWidget>(parent->core.popup_list[i]);
        for (Cardinal c = 0; c < shell->composite.num_children; ++c) {
            Widget child = shell->composite.children[c];
            // A box that was answered can stay in the widget tree unmanaged, so being there is not
            // enough to count as open.
            if (XmIsMessageBox(child) && XtIsManaged(child)) return child;
        }
    }
    return nullptr;
}

// Positions count from 1, as in Motif. Deselecting first leaves exactly one line selected whatever
// was selected before, and False keeps the list from calling its selection callbacks.
void select(vl_window* window, int position) {
    XmListDeselectAllItems(window->hotlist_list);
    XmListSelectPos(window->hotlist_list, position, False);
}

using Lines = std::vector<std::string>;

// The hotlist and the list of windows are global and outlive a test. SetUp therefore renews the
// hotlist and TearDown reduces the windows to one without a Hotlist View, so the tests do not
// depend on their order.
class HotlistView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    void SetUp() override {
        pageA_ = "file://" + pages_.write("a.html", "<title>Page A</title><h1>A</h1>");
        // The entities in this title must come out as plain characters: the tests expect the line
        // "Page <B>".
        pageB_ = "file://" + pages_.write("b.html", "<title>Page &lt;B&gt;</title><h1>B</h1>");
        // Each test starts from an empty hotlist.
        std::remove(vl_hot_root_list->path);
        // The file is removed before this call, and its path is taken from the list that is
        // already there. A root list must therefore exist before the first SetUp runs.
        vl_hot_init();
    }
    void TearDown() override {
        while (vl_window_count > 1) vl_window_close(vl_window_list);
        // One window stays open from test to test. It is not closed but stripped of everything the
        // Hotlist View hung on it.
        vl_window* last = vl_window_list;
        // Destroying the view also destroys its children and the dialogs that pop up from it. The
        // window's pointers to them would then dangle, so they are all set to null below.
        if (last->hotlist_window) XtDestroyWidget(last->hotlist_window);
        last->hotlist_window = last->hotlist_list = last->hotlist_path_label = nullptr;
        last->hotlist_edit_dialog = last->hotlist_insert_dialog = last->hotlist_mail_dialog = nullptr;
        last->hotlist_save_dialog = last->hotlist_load_dialog = nullptr;
        // These two point into the hotlist, which the next SetUp sets up anew, so they must not
        // survive the test.
        last->hotlist_shown = last->hotlist_cut_buffer = nullptr;
        settle();
    }
    // The page is loaded and settled before the view opens, because "Add Current" takes whatever
    // document the window shows at that moment.
    vl_window* open(const std::string& url) {
        vl_window* window = vl_window_open_url(vl_app_shell, url.c_str(), nullptr);
        settle();
        vl_hot_view(window);
        settle();
        return window;
    }
    // A dialog carries its record as user data, and the record gives access to the dialog's fields
    // and toggles. Call it only after the button that opens the dialog was pressed, since the
    // window's dialog pointer may be null before.
    static vl_hot_entry_record* recordOf(Widget dialog) {
        XtPointer data = nullptr;
        XtVaGetValues(dialog, XmNuserData, &data, nullptr);
        return static_cast<vl_hot_entry_record*>(data);
    }
    // The hotlist file as it reads back.
    std::string savedTree() {
        // The name is handed over without the last five characters of the path. Reading the file
        // again, instead of walking the list in memory, shows that each change was also written
        // out.
        vl_hot_root* back = vl_hot_read_file(std::string(vl_hot_root_list->path)
                                                 .substr(0, std::string(vl_hot_root_list->path).size() - 5)
                                                 .c_str());
        std::string out;
        // A file that cannot be read gives the same empty string as an empty hotlist.
        for (const vl_hotlist_item* m = back ? back->first : nullptr; m; m = m->next) {
            out +=
                m->kind == vl_hot_kind::list ? "-> " + std::string(m->title) + " {" : std::string(m->title);
            // Walks one level down and no further. A list Sub holding Page A gives "-> Sub { Page
            // A <url> }; " and an empty one "-> Sub { }; ". A list inside a list would be printed
            // like an entry, without its members.
            for (const vl_hotlist_item* s = m->kind == vl_hot_kind::list ? m->first : nullptr; s; s = s->next)
                out += std::string(" ") + s->title + " <" + (s->url ? s->url : "") + ">";
            out += m->kind == vl_hot_kind::list ? " }; " : " <" + std::string(m->url) + ">; ";
        }
        vl_hot_free_root(back);
        return out;
    }
    void insertList(vl_window* window, const char* name) {
        press(window->hotlist_window, "Insert");
        vl_hot_entry_record* record = recordOf(window->hotlist_insert_dialog);
        // The last True makes the toggle run its value-changed callbacks, as a click would, so the
        // dialog learns of the choice.
        XmToggleButtonSetState(record->list_toggle, True, True);
        XmTextFieldSetString(record->title_field, const_cast<char*>(name));
        press(window->hotlist_insert_dialog, "Commit");
    }

    TempDir pages_;
    std::string pageA_, pageB_;
};

// One continuous story in which each step needs the result of the one before. Changes are checked
// in the list widget and again in the file.
TEST_F(HotlistView, AddEditMoveAndGoTo) {
    vl_window* window = open(pageA_);
    EXPECT_EQ(fieldText(window->hotlist_path_label), "/");
    press(window->hotlist_window, "Add Current");
    EXPECT_EQ(lines(window), (Lines{"Page A"}));
    // The second page is loaded into the same window, so the next "Add Current" must take the
    // document shown now and not the one the view was opened with.
    vl_load_url_busy(window, pageB_.c_str());
    settle();
    press(window->hotlist_window, "Add Current");
    insertList(window, "Sub");
    EXPECT_EQ(lines(window), (Lines{"Page A", "Page <B>", "-> Sub"}));
    EXPECT_EQ(savedTree(), "Page A <" + pageA_ + ">; Page <B> <" + pageB_ + ">; -> Sub { }; ");

    // Edit: the second entry gets a new title and URL.
    select(window, 2);
    press(window->hotlist_window, "Edit");
    vl_hot_entry_record* edit = recordOf(window->hotlist_edit_dialog);
    EXPECT_EQ(fieldText(edit->title_field), "Page <B>");
    EXPECT_EQ(fieldText(edit->url_field), pageB_);
    // The ampersand and the quotes have a meaning in HTML. They have to survive being written to
    // the hotlist file and read back.
    XmTextFieldSetString(edit->title_field, const_cast<char*>("B & \"quoted\""));
    XmTextFieldSetString(edit->url_field, const_cast<char*>((pageB_ + "#top").c_str()));
    press(window->hotlist_edit_dialog, "Commit");
    EXPECT_EQ(lines(window), (Lines{"Page A", "B & \"quoted\"", "-> Sub"}));
    EXPECT_EQ(savedTree(), "Page A <" + pageA_ + ">; B & \"quoted\" <" + pageB_ + "#top>; -> Sub { }; ");

    // Move the first entry into Sub: Copy, Go To Sub, Insert, Up, Remove.
    select(window, 1);
    // Copy leaves the list as it is and only fills the window's cut buffer. The move is complete
    // when the original is removed further down.
    press(window->hotlist_window, "Copy");
    select(window, 3);
    press(window->hotlist_window, "Go To");
    EXPECT_EQ(fieldText(window->hotlist_path_label), "/Sub");
    EXPECT_EQ(lines(window), Lines{});
    press(window->hotlist_window, "Insert");
    vl_hot_entry_record* insert = recordOf(window->hotlist_insert_dialog);
    // Insert opens filled in from the cut buffer. The URL toggle is on because an entry was
    // copied, although the previous use of Insert had chosen a list.
    EXPECT_EQ(fieldText(insert->title_field), "Page A");
    EXPECT_EQ(fieldText(insert->url_field), pageA_);
    EXPECT_TRUE(XmToggleButtonGetState(insert->url_toggle));
    testsupport::screenshot("hotlist-insert");
    press(window->hotlist_insert_dialog, "Commit");
    EXPECT_EQ(lines(window), (Lines{"Page A"}));
    press(window->hotlist_window, "Up");
    EXPECT_EQ(fieldText(window->hotlist_path_label), "/");
    select(window, 1);
    press(window->hotlist_window, "Remove");
    EXPECT_EQ(lines(window), (Lines{"B & \"quoted\"", "-> Sub"}));
    EXPECT_EQ(savedTree(), "B & \"quoted\" <" + pageB_ + "#top>; -> Sub { Page A <" + pageA_ + "> }; ");

    // Going to an entry loads it in the window (a double click does the same).
    select(window, 2);
    press(window->hotlist_window, "Go To");
    select(window, 1);
    testsupport::screenshot("hotlist-view");
    press(window->hotlist_window, "Go To");
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), pageA_);
    EXPECT_EQ(fieldText(window->title_field), "Page A");
}

// Without a selection, Remove has to leave the list alone and say so in a message box.
TEST_F(HotlistView, NothingSelectedIsReported) {
    vl_window* window = open(pageA_);
    press(window->hotlist_window, "Add Current");
    XmListDeselectAllItems(window->hotlist_list);
    press(window->hotlist_window, "Remove");
    Widget error = openQuestion(window->hotlist_window);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(lines(window), (Lines{"Page A"}));
    XtCallCallbacks(error, XmNokCallback, nullptr);
    settle();
}

// The remove question and the edit dialog act on the member they were opened
// for, whatever another window did to the list meanwhile.
TEST_F(HotlistView, QuestionsAndEditsFollowTheirMemberAcrossWindows) {
    vl_window* first = open(pageA_);
    insertList(first, "Doomed");
    vl_window* second = open(pageB_);
    select(second, 1);
    press(second->hotlist_window, "Go To");
    EXPECT_EQ(fieldText(second->hotlist_path_label), "/Doomed");
    // This entry gives Doomed a member, which the second window's cut buffer will later point to.
    press(second->hotlist_window, "Add Current");
    press(second->hotlist_window, "Up");

    // The first window asks about Doomed (line 1) ...
    select(first, 1);
    press(first->hotlist_window, "Remove");
    Widget question = openQuestion(first->hotlist_window);
    ASSERT_NE(question, nullptr);
    // ... while the second puts an entry before it, and goes back into it.
    press(second->hotlist_window, "Insert");
    vl_hot_entry_record* insert = recordOf(second->hotlist_insert_dialog);
    XmToggleButtonSetState(insert->url_toggle, True, True);
    XmToggleButtonSetState(insert->insert_toggle, True, True);
    XmTextFieldSetString(insert->title_field, const_cast<char*>("Keeper"));
    XmTextFieldSetString(insert->url_field, const_cast<char*>("http://127.0.0.1:9/keeper"));
    select(second, 1);
    press(second->hotlist_insert_dialog, "Commit");
    EXPECT_EQ(lines(first), (Lines{"Keeper", "-> Doomed"}));
    select(second, 2);
    press(second->hotlist_window, "Go To");
    select(second, 1);
    press(second->hotlist_window, "Copy");  // the cut buffer points inside Doomed

    // The first window's edit dialog is open on Keeper when the answer comes.
    select(first, 1);
    press(first->hotlist_window, "Edit");
    XtCallCallbacks(question, XmNokCallback, nullptr);
    settle();
    EXPECT_EQ(lines(first), (Lines{"Keeper"}));
    // The second window was showing the list that has just gone, so it must fall back to the top
    // level. Its cut buffer pointed to a member of that list and has to be cleared as well.
    EXPECT_EQ(fieldText(second->hotlist_path_label), "/");
    EXPECT_EQ(lines(second), (Lines{"Keeper"}));
    EXPECT_EQ(second->hotlist_cut_buffer, nullptr);
    EXPECT_EQ(savedTree(), "Keeper <http://127.0.0.1:9/keeper>; ");

    // The second window removes Keeper; the first window's edit then changes nothing.
    select(second, 1);
    press(second->hotlist_window, "Remove");
    // The edit dialog is still open although its member no longer exists. Commit must notice this
    // and neither bring the entry back nor write to the removed one.
    vl_hot_entry_record* edit = recordOf(first->hotlist_edit_dialog);
    XmTextFieldSetString(edit->title_field, const_cast<char*>("Ghost"));
    press(first->hotlist_edit_dialog, "Commit");
    EXPECT_EQ(lines(first), Lines{});
    EXPECT_EQ(vl_hot_root_list->first, nullptr);
    EXPECT_EQ(savedTree(), "");
}

TEST_F(HotlistView, RenamesAndUrlLinesReachEveryView) {
    vl_window* first = open(pageA_);
    insertList(first, "Outer");
    select(first, 1);
    press(first->hotlist_window, "Go To");
    insertList(first, "Inner");
    vl_window* second = open(pageB_);
    select(second, 1);
    press(second->hotlist_window, "Go To");
    select(second, 1);
    press(second->hotlist_window, "Go To");
    EXPECT_EQ(fieldText(second->hotlist_path_label), "/Outer/Inner");

    // Renaming Outer in the first window rewrites the second's path.
    press(first->hotlist_window, "Up");
    select(first, 1);
    press(first->hotlist_window, "Edit");
    XmTextFieldSetString(recordOf(first->hotlist_edit_dialog)->title_field, const_cast<char*>("Renamed"));
    press(first->hotlist_edit_dialog, "Commit");
    EXPECT_EQ(lines(first), (Lines{"-> Renamed"}));
    // The second window is two levels down, inside Inner. Its own list did not change, but its
    // path contains the title of the renamed list.
    EXPECT_EQ(fieldText(second->hotlist_path_label), "/Renamed/Inner");

    // With displayURLsNotTitles the lines are URLs, and an edit shows the new one.
    vl_resources.displayURLsNotTitles = True;
    press(first->hotlist_window, "Add Current");
    // A list has no URL to show, so its line keeps the title.
    EXPECT_EQ(lines(first), (Lines{"-> Renamed", pageA_}));
    select(first, 2);
    press(first->hotlist_window, "Edit");
    XmTextFieldSetString(recordOf(first->hotlist_edit_dialog)->url_field,
                         const_cast<char*>("http://127.0.0.1:9/new"));
    press(first->hotlist_edit_dialog, "Commit");
    // The resource is global and is put back before the last check. The line was built when Commit
    // ran, so it still shows the URL.
    vl_resources.displayURLsNotTitles = False;
    EXPECT_EQ(lines(first), (Lines{"-> Renamed", "http://127.0.0.1:9/new"}));
}

TEST_F(HotlistView, SaveAndLoadOtherFiles) {
    vl_window* window = open(pageA_);
    press(window->hotlist_window, "Add Current");
    const std::string saved = pages_.path() + "/saved.html";
    ASSERT_EQ(vl_hot_save_list_to(vl_hot_root_list, saved.c_str()), 1);
    // Cleared first, so that the value checked afterwards comes from this call and not from an
    // earlier one.
    errno = 0;
    EXPECT_EQ(vl_hot_save_list_to(vl_hot_root_list, (pages_.path() + "/none/x.html").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Writes to a buffered stream may fail only when the buffer is flushed, so success can't be
    // judged by the opening or by the first writes.
    EXPECT_EQ(vl_hot_save_list_to(vl_hot_root_list, "/dev/full"), 0);  // opens, but the write fails
    EXPECT_EQ(errno, ENOSPC);
    // The Save dialog says so.
    press(window->hotlist_window, "Save");
    testsupport::chooseFile(window->hotlist_save_dialog, "/dev/full");
    Widget report = openQuestion(window->hotlist_window);
    ASSERT_NE(report, nullptr);
    XmString message = nullptr;
    XtVaGetValues(report, XmNmessageString, &message, nullptr);
    // No parse table is given, so a separator between lines yields no character: "/dev/full" and
    // "Save Error:" run together.
    char* text = static_cast<char*>(
        XmStringUnparse(message, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    // (the text without its line breaks)
    EXPECT_EQ(std::string(text ? text : ""),
              "Unable to Save Hotlist:   /dev/fullSave Error:   No space left on device");
    XtFree(text);
    XmStringFree(message);
    XtCallCallbacks(report, XmNokCallback, nullptr);
    settle();
    // A sendmail that fails makes the mail fail.
    char* sendmail = vl_resources.sendmailCommand;
    // The command "false" exits with a non-zero status. The saved pointer goes back right after
    // the call, before any check could use the wrong command.
    vl_resources.sendmailCommand = const_cast<char*>("false");
    EXPECT_EQ(vl_hot_mail_list(vl_hot_root_list, "someone@127.0.0.1", "s"), 0);
    vl_resources.sendmailCommand = sendmail;

    // Loading a page of links with "Create new hotlist" makes a list named by its title.
    const std::string links = pages_.write(
        "links.html",
        "<title>Links</title><a href=\"http://127.0.0.1:9/x\">X</a> <a href=\"http://127.0.0.1:9/y\">Y</a>");
    press(window->hotlist_window, "Load");
    XmString name = XmStringCreateLocalized(const_cast<char*>(links.c_str()));
    // Stands for what Motif passes when a file is chosen. The same structure serves three loads,
    // so name may be freed only after the second and value must then be replaced.
    XmFileSelectionBoxCallbackStruct chosen{};
    chosen.reason = XmCR_OK;
    chosen.value = name;
    XtCallCallbacks(window->hotlist_load_dialog, XmNokCallback, &chosen);
    settle();
    EXPECT_EQ(lines(window), (Lines{"Page A", "-> Links"}));
    Widget intoCurrent = findButton(window->hotlist_load_dialog, "Load in current hotlist", true);
    ASSERT_NE(intoCurrent, nullptr);
    // The two choices exclude each other: setting this one, with its callbacks, must switch off
    // the create toggle, which is checked next.
    XmToggleButtonSetState(intoCurrent, True, True);
    EXPECT_FALSE(XmToggleButtonGetState(window->hotlist_create_toggle));
    XtCallCallbacks(window->hotlist_load_dialog, XmNokCallback, &chosen);
    XmStringFree(name);
    settle();
    // The same file loaded again adds its links directly to the shown list, after the members that
    // are there. That X and Y already stand in Links does not matter.
    EXPECT_EQ(lines(window), (Lines{"Page A", "-> Links", "X", "Y"}));
    EXPECT_EQ(savedTree(), "Page A <" + pageA_ +
                               ">; -> Links { X <http://127.0.0.1:9/x> Y <http://127.0.0.1:9/y> }; X "
                               "<http://127.0.0.1:9/x>; Y <http://127.0.0.1:9/y>; ");

    // A file that cannot be opened is reported and changes nothing.
    XmString missing = XmStringCreateLocalized(const_cast<char*>("/nonexistent/hotlist.html"));
    chosen.value = missing;
    XtCallCallbacks(window->hotlist_load_dialog, XmNokCallback, &chosen);
    XmStringFree(missing);
    settle();
    EXPECT_NE(openQuestion(window->hotlist_window), nullptr);
    // The four lines from before: Page A, Links, X and Y.
    EXPECT_EQ(lines(window).size(), 4u);
}

}  // namespace
