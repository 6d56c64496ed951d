// The one-letter commands of a document view that open dialogs, typed with XTest
// into a real window: each opens what it names in either case, the e key edits
// the source with the configured editor, and in the kiosk modes none acts.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "app/vl_child.h"
#include "app/vl_resources.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <string>

using testsupport::pointAtView;
using testsupport::pressKey;
using testsupport::settle;
using testsupport::TempDir;

namespace {

// The dialog is a pointer to member, so the table can name a field before any window exists; a
// test applies it to its own window with window_->*c.dialog.
struct LetterCase {
    KeySym key;
    Widget vl_window::*dialog;
    const char* name;
};

const LetterCase kLetters[] = {
    {XK_d, &vl_window::source_dialog, "Document Source"},
    {XK_l, &vl_window::open_local_dialog, "Open Local"},
    {XK_m, &vl_window::mail_dialog, "Mail Document"},
    {XK_o, &vl_window::open_dialog, "Open Document"},
    {XK_p, &vl_window::print_dialog, "Print"},
    {XK_s, &vl_window::find_dialog, "Find"},
};

// SetUp opens a new window for each test, so its dialog fields start null and its document starts
// at position 1. The kiosk test depends on both.
class ViewKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vl_init_child_list();  // as the program's main entry does
        testsupport::startToolkitAtPrivateHome();
    }
    void SetUp() override {
        page_ = pages_.write("page.html", "<title>Keys</title><h1>Keys</h1><p>Typed into the view.</p>\n");
        window_ = vl_window_open_url(vl_app_shell, ("file://" + page_).c_str(), nullptr);
        settle();
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(window_->current_node, nullptr);
    }
    // These resources are global to the program and outlast a test. editCommand must be put back
    // because the tests point it into a local std::string, which is gone by the time this runs.
    void TearDown() override {
        vl_resources.kiosk = vl_resources.kioskNoExit = False;
        vl_resources.editCommand = savedEdit_;
    }
    // XTest names no target widget for a key, so the pointer is put on the view again before each
    // one; a dialog opened in between may have taken the keys.
    void type(KeySym key, bool shift) {
        pointAtView(window_);
        pressKey(key, shift);
    }

    TempDir pages_;
    std::string page_;
    vl_window* window_ = nullptr;
    // Read when the fixture is constructed, before a test body can replace the command.
    char* savedEdit_ = vl_resources.editCommand;
};

TEST_F(ViewKeys, EachLetterOpensItsDialogInEitherCase) {
    for (const bool shift : {false, true})
        for (const LetterCase& c : kLetters) {
            SCOPED_TRACE(std::string(c.name) + (shift ? " (upper case)" : ""));
            type(c.key, shift);
            Widget dialog = window_->*c.dialog;
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(XtIsManaged(dialog));
            if (!shift) testsupport::screenshot(std::string("view-keys-") + XKeysymToString(c.key));
            // Taken down before the next key, and so that in the upper case pass XtIsManaged can
            // be true only if that key opened the dialog again.
            XtUnmanageChild(dialog);
            settle();
        }
}

TEST_F(ViewKeys, TheEKeyEditsTheSourceInEitherCase) {
    TempDir scratch;
    std::string editor =
        scratch.write("editor", "#!/bin/sh\necho \"$@\" >> \"" + scratch.path() + "/runs\"\n");
    chmod(editor.c_str(), 0755);
    // The resource takes a plain char*, hence data(); editor has to stay unchanged and in scope
    // while the keys are typed.
    vl_resources.editCommand = editor.data();
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "E" : "e");
        const int before = window_->current_node->position;
        type(XK_e, shift);
        // The editor is a separate process, so its end is polled for, up to 200 rounds. The
        // position goes from 1 to 2 for e and from 2 to 3 for E.
        for (int i = 0; i < 200 && window_->current_node->position == before; ++i) settle(2);
        EXPECT_EQ(window_->current_node->position, before + 1) << "the edited copy is shown";
    }
    // The script appends one line per run, so two lines mean that each key started the editor
    // exactly once.
    EXPECT_EQ(testsupport::splitLines(scratch.read("runs")).size(), 2u);
}

TEST_F(ViewKeys, NoLetterActsInTheKioskModes) {
    TempDir scratch;
    std::string editor = scratch.write("editor", "#!/bin/sh\ntouch \"" + scratch.path() + "/ran\"\n");
    chmod(editor.c_str(), 0755);
    vl_resources.editCommand = editor.data();
    for (Boolean vl_resources_t::*mode : {&vl_resources_t::kiosk, &vl_resources_t::kioskNoExit}) {
        // Both flags are cleared first, so that each mode is tested alone and the second pass does
        // not inherit the first.
        vl_resources.kiosk = vl_resources.kioskNoExit = False;
        vl_resources.*mode = True;
        for (const LetterCase& c : kLetters) {
            SCOPED_TRACE(c.name);
            type(c.key, false);
            // Null is stricter than unmanaged: the dialog was not even created.
            EXPECT_EQ(window_->*c.dialog, nullptr);
        }
        type(XK_e, false);
        settle(20);
        EXPECT_EQ(scratch.read("ran"), "");
        // An edit that went through would have moved the position to 2, as in the test above.
        EXPECT_EQ(window_->current_node->position, 1);
    }
}

}  // namespace
