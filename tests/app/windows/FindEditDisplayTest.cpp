// Find In Document, Edit Source with a recording editor script, and the exit
// question, in a real window.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "app/vl_child.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_find_edit.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "xmx/Xmx.h"

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testsupport::compoundText;
using testsupport::fieldText;
using testsupport::settle;
using testsupport::TempDir;

namespace {

// The text of the managed message box among the popups of `parent` ("" when
// none), which is then put away.
std::string takeMessage(Widget parent) {
    // Xt keeps popup shells in a list of their own, apart from the ordinary children, and the
    // message box is a child of such a shell.
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        auto* shell = reinterpret_cast<CompositeWidget>(parent->core.popup_list[i]);
        for (Cardinal c = 0; c < shell->composite.num_children; ++c) {
            Widget child = shell->composite.children[c];
            // A dismissed dialog can stay in the tree unmanaged, so without the second test an old
            // message would be reported again.
            if (XmIsMessageBox(child) && XtIsManaged(child)) {
                const std::string text = compoundText(child, XmNmessageString);
                // Putting the box away makes a second call return "" unless a new message has come
                // up, which the tests use to show that nothing was said.
                XtUnmanageChild(child);
                return text;
            }
        }
    }
    return "";
}

// The toolkit starts once for the suite, while each test gets a page and a window of its own.
class FindEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vl_init_child_list();  // as the program's main entry does
        testsupport::startToolkitAtPrivateHome();
    }
    void SetUp() override {
        // Without regard to case "apple" occurs three times, the last in capitals; the single
        // "pear" is there for the edit test to replace.
        page_ = pages_.write("page.html", "<title>Fruit</title><p>Apple pear apple plum APPLE fig</p>");
        window_ = vl_window_open_url(vl_app_shell, ("file://" + page_).c_str(), nullptr);
        settle();
        ASSERT_NE(window_->current_node, nullptr);
    }
    void TearDown() override {
        // A window that is the only one stays open. The next test's window then makes two, and
        // that one can be closed.
        if (vl_window_count > 1) vl_window_close(window_);
        settle();
    }
    void find(const char* text) {
        XmTextFieldSetString(window_->find_text_field, const_cast<char*>(text));
        press(0);
    }
    void press(int button) {
        // The callback gets no widget, so the window's id must be current before the token is made
        // and the callback runs. Button 0 finds, 1 resets and 2 puts the dialog away.
        XmxWindowIdSet(window_->id);
        vl_find_callback(nullptr, XmxTokenEncode(button), nullptr);
        settle();
    }
    // Returns a copy, so positions kept from earlier matches do not move with the next Find. An id
    // of 0 means there is no match.
    DocPosition at() const { return *window_->find_match_start; }

    TempDir pages_;
    std::string page_;
    vl_window* window_ = nullptr;
};

TEST_F(FindEdit, FindForwardBackwardAndNoMoreMatches) {
    ASSERT_EQ(vl_find_dialog(window_), 1);
    settle();
    EXPECT_TRUE(XmToggleButtonGetState(window_->find_caseless_toggle));
    EXPECT_FALSE(XmToggleButtonGetState(window_->find_backwards_toggle));

    find("nothing-like-it");
    // A text that is nowhere in the page gets a different message from one whose matches have run
    // out.
    EXPECT_EQ(takeMessage(window_->find_dialog), "Sorry, no matches in this document.");

    find("apple");
    const DocPosition first = at();
    ASSERT_NE(first.id, 0);
    find("apple");
    const DocPosition second = at();
    EXPECT_GT(second.pos, first.pos);
    find("apple");
    const DocPosition third = at();
    EXPECT_GT(third.pos, second.pos);
    EXPECT_EQ(takeMessage(window_->find_dialog), "");
    // The search does not wrap: a fourth Find after three matches reports the end instead of
    // returning to the first.
    find("apple");
    EXPECT_EQ(takeMessage(window_->find_dialog), "Sorry, no more matches in this document.");

    // Backwards from the start of the last match.
    XmToggleButtonSetState(window_->find_backwards_toggle, True, False);
    *window_->find_match_start = third;
    // The start was set back to the third match by hand, so going backwards must give the second,
    // not the third again.
    find("apple");
    EXPECT_EQ(at().pos, second.pos);

    // Case matters without Caseless Search: the upper-case one is skipped.
    XmToggleButtonSetState(window_->find_backwards_toggle, False, False);
    // The final False changes the toggle without calling its callbacks, so the search has to read
    // the toggle's state when Find is pressed.
    XmToggleButtonSetState(window_->find_caseless_toggle, False, False);
    press(1);  // Reset: the next Find starts at the top again
    EXPECT_EQ(fieldText(window_->find_text_field), "");
    EXPECT_EQ(at().id, 0);
    find("APPLE");
    EXPECT_EQ(at().pos, third.pos);
    press(1);
    XmToggleButtonSetState(window_->find_caseless_toggle, True, False);
    find("apple");
    EXPECT_EQ(at().pos, first.pos);
    press(2);
    EXPECT_FALSE(XtIsManaged(window_->find_dialog));
}

// The edit copies in the private temporary directory.
std::vector<std::string> editCopiesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("varlin-edit-", 0) == 0) names.push_back(entry.path());
    // These are full paths in no particular order; the tests expect at most one, so the list is
    // not sorted.
    return names;
}

// Edit Source with an editor script that keeps its arguments and what it was
// given, in a temporary directory of the test's own.
class EditSource : public FindEdit {
protected:
    void SetUp() override {
        // The base class opens the window first. The folders tmp_ and scratch_ also exist already,
        // so neither is created inside the redirected TMPDIR.
        FindEdit::SetUp();
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("TMPDIR")) savedTmp_ = old;
        setenv("TMPDIR", tmp_.path().c_str(), 1);
        savedEdit_ = vl_resources.editCommand;
        savedXterm_ = vl_resources.editCommandUseXterm;
        // Without xterm the script is run directly.
        vl_resources.editCommandUseXterm = False;
    }
    void TearDown() override {
        // Put back before the members are destroyed, because the resource points into command_.
        vl_resources.editCommand = savedEdit_;
        vl_resources.editCommandUseXterm = savedXterm_;
        setenv("TMPDIR", savedTmp_.c_str(), 1);
        FindEdit::TearDown();
    }
    // Starts Edit Source with `command` (a script of `body` when it is empty,
    // given "-nw" first) and lets the program run until `done` holds.
    int edit(const std::string& body, const std::function<bool()>& done, std::string command = "") {
        // The script writes its arguments to "args", one per line. Its loop leaves the last
        // argument, the path of the copy, in $last, and the copy is saved as "seen" before the
        // body can change it.
        if (command.empty()) {
            command =
                scratch_.write("editor", "#!/bin/sh\ndir=\"" + scratch_.path() +
                                             "\"\nprintf '%s\\n' \"$@\" > \"$dir/args\"\n"
                                             "for a; do last=\"$a\"; done\ncp \"$last\" \"$dir/seen\"\n" +
                                             body);
            chmod(command.c_str(), 0755);
            command += " -nw";
        }
        // The resource holds a bare pointer, so the text lives in a member; a local string would
        // be gone once this method returns.
        command_ = command;
        vl_resources.editCommand = command_.data();
        const int started = vl_open_source_in_editor(window_);
        // The editor is a separate process whose end is noticed only while events are handled.
        // After 400 rounds the wait gives up quietly and the caller's own checks show the failure.
        for (int i = 0; i < 400 && !done(); ++i) settle(2);
        return started;
    }
    std::string urlNow() const { return window_->current_node->url; }

    TempDir tmp_, scratch_;
    std::string savedTmp_, command_;
    char* savedEdit_ = nullptr;
    Boolean savedXterm_ = False;
};

TEST_F(EditSource, TheEditedCopyIsShownAndKeptWhileItsPageIsInTheHistory) {
    const std::string before = urlNow();
    // The address changes once the edited copy is loaded, so that is the sign to wait for.
    ASSERT_EQ(edit("sed -i 's/pear/quince/' \"$last\"\n", [&] { return urlNow() != before; }), 1);

    const std::string args = scratch_.read("args");
    ASSERT_EQ(args.rfind("-nw\n", 0), 0u) << args;
    // Drops "-nw" with its newline, 4 characters, and the final newline: for a 9-character path
    // args has 14 characters, and 14 - 5 gives 9. The assertion before this ensures that the
    // prefix is there.
    const std::string copy = args.substr(4, args.size() - 5);
    EXPECT_EQ(copy.rfind(tmp_.path() + "/varlin-edit-", 0), 0u) << copy;
    EXPECT_EQ(copy.substr(copy.size() - 5), ".html");
    // Saved before sed ran, so it must equal the page as first loaded.
    EXPECT_EQ(scratch_.read("seen"), pages_.read("page.html"));
    // The edited copy is the window's new document.
    ASSERT_NE(urlNow(), before);
    EXPECT_NE(std::string(window_->current_node->text).find("quince"), std::string::npos);
    // The copy follows the original page in the history, and its link text records the address it
    // was made from.
    EXPECT_EQ(window_->current_node->position, 2);
    EXPECT_EQ(std::string(window_->current_node->link_text ? window_->current_node->link_text : ""), before);

    // Reload reads the copy again; a clone of the window shows it too.
    ASSERT_EQ(editCopiesIn(tmp_.path()), std::vector<std::string>{copy});
    vl_reload(window_, 0);
    settle();
    EXPECT_NE(std::string(window_->current_node->text).find("quince"), std::string::npos);
    EXPECT_EQ(std::string(window_->current_node->text).find("ERROR"), std::string::npos);
    // The clone has a history of its own that names the same copy, which gives the file a second
    // holder.
    vl_window* clone = vl_window_clone(window_);
    settle();

    // Back, and a new page in place of the copy's: its node goes, the clone's stays.
    vl_history_back(window_);
    vl_load_url(window_, ("file://" + page_).c_str(), nullptr);
    settle();
    EXPECT_EQ(window_->current_node->next, nullptr);
    // Loading a page after Back drops the forward node, but the clone still shows the copy, so the
    // file must remain until the clone closes.
    EXPECT_EQ(editCopiesIn(tmp_.path()), std::vector<std::string>{copy});
    vl_window_close(clone);
    settle();
    EXPECT_EQ(editCopiesIn(tmp_.path()), std::vector<std::string>{});

    // Nothing to edit in a window without a document.
    vl_history_node* node = window_->current_node;
    window_->current_node = nullptr;
    EXPECT_EQ(vl_open_source_in_editor(window_), 0);
    // Put back so that TearDown closes a window with its history intact.
    window_->current_node = node;
}

TEST_F(EditSource, AnEditorThatCannotRunOrFailsShowsNothingNew) {
    struct Case {
        const char* name;
        // An empty command means the recording script with this body; told is the part of the
        // error output to look for.
        std::string body, command, told;
    } cases[] = {
        {"missing", "", "varlin-no-such-editor -nw", "Couldn't execute:\nvarlin-no-such-editor -nw "},
        {"failing", "exit 1\n", "", "ended with status 1; the copy is not shown."},
        {"killed", "kill -9 $$\n", "", "was ended by a signal; the copy is not shown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = urlNow();
        testing::internal::CaptureStderr();
        // The address never changes here, so the wait is for the copy to disappear. The result is
        // 1 even for the missing editor, whose failure is only reported on stderr.
        ASSERT_EQ(edit(
                      c.body, [&] { return editCopiesIn(tmp_.path()).empty(); }, c.command),
                  1);
        settle();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(urlNow(), before);
        // Still the first page: a failed edit adds nothing to the history.
        EXPECT_EQ(window_->current_node->position, 1);
        EXPECT_EQ(editCopiesIn(tmp_.path()), std::vector<std::string>{});
    }
}

TEST_F(EditSource, NoCopyIsLeftAfterTheProgramEnds) {
    const std::string before = urlNow();
    // With an empty body the copy is left as it was, and it is shown all the same.
    ASSERT_EQ(edit("", [&] { return urlNow() != before; }), 1);
    ASSERT_EQ(editCopiesIn(tmp_.path()).size(), 1u);
    // A copy of this process ends the program: the copy it shows goes with it.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fast style forks this process, so the child inherits the window and the history that
    // names the copy. The parent then checks the shared directory for what the child removed.
    EXPECT_EXIT(vl_exit_program(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(editCopiesIn(tmp_.path()), std::vector<std::string>{});
}

TEST_F(FindEdit, HelpersExpandTildesAndNameErrors) {
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("HOME", "/home/alice", 1);
    std::string out;
    // The result is 1 when a tilde was expanded, 0 when the text was passed on unchanged, and -1
    // when there is nowhere to put the answer.
    EXPECT_EQ(vl_expand_tilde(&out, "~/x"), 1);
    EXPECT_EQ(out, "/home/alice/x");
    EXPECT_EQ(vl_expand_tilde(&out, "~"), 1);
    EXPECT_EQ(out, "/home/alice");
    // A named user's home does not come from HOME, which is /home/alice at this point.
    EXPECT_EQ(vl_expand_tilde(&out, "~root/x"), 1);
    EXPECT_EQ(out, "/root/x");
    EXPECT_EQ(vl_expand_tilde(&out, "~no-such-user-here/x"), 0);
    EXPECT_EQ(out, "~no-such-user-here/x");
    EXPECT_EQ(vl_expand_tilde(&out, "plain"), 0);
    EXPECT_EQ(out, "plain");
    EXPECT_EQ(vl_expand_tilde(nullptr, "~"), -1);
    setenv("HOME", home.c_str(), 1);
    EXPECT_STREQ(vl_errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(vl_errno_text(100000), nullptr);
}

// Without a fixture folder of its own: the runs that end the program leave nothing behind.
class ExitQuestion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
};

TEST_F(ExitQuestion, AnsweredBothWays) {
    const Boolean saved = vl_resources.confirmExit;
    vl_resources.confirmExit = True;
    vl_exit_confirm();
    settle();
    // Taking the message only hides the box without answering it, so the question is asked again
    // before "No" is given.
    EXPECT_EQ(takeMessage(vl_app_shell), "Are you sure you want to exit Telk Varlin?");
    vl_exit_confirm();
    settle();
    vl_exit_confirm_callback(nullptr, XmxTokenEncode(0), nullptr);  // "No"
    settle();
    EXPECT_EQ(takeMessage(vl_app_shell), "");
    vl_resources.confirmExit = saved;

    // "Yes", and Exit without confirmation, end the program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program afresh and repeats this test up to here, so the
    // child has its own toolkit and display connection.
    EXPECT_EXIT(vl_exit_confirm_callback(nullptr, XmxTokenEncode(1), nullptr), ::testing::ExitedWithCode(0),
                "");
    // The block runs in the child, so the changed resource does not reach this process.
    EXPECT_EXIT(
        {
            vl_resources.confirmExit = False;
            vl_exit_confirm();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
