// Button rows and the modal prompts, answered by a scripted user with real
// (synthetic) key presses and button clicks while the prompt waits.
#include "XmxTesting.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace xmxtest {
namespace {

using XmxRows = XmxTest;

// Copies the child list into a vector. The array Xt hands out belongs to the widget, while the
// copy stays as it is when children come or go. A widget without children gives an empty vector.
std::vector<Widget> childrenOf(Widget w) {
    WidgetList list = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &list, XmNnumChildren, &count, nullptr);
    return std::vector<Widget>(list, list + count);
}

void noop(Widget, XtPointer, XtPointer) {}

// Measures the real layout in pixels: 8 before the first button, 8 between neighbours and 8 after
// the last.
TEST_F(XmxRows, ThreeButtonsFillTheWidthEightPixelsApart) {
    XtVaSetValues(form, XmNwidth, 400, nullptr);
    Widget row = XmxButtonRowCreateThree(form, noop, "Save", "Print", "Dismiss", 1, 2, 3);
    // Attached left and right, the row is stretched across the form, so its buttons have a width
    // to share out. The top is attached too, the bottom is not.
    XmxEdgesAttach(row, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr, nullptr,
                   nullptr);
    // Lets the pending layout events run; the geometry read below depends on them.
    pump();
    // One grid column per button, so each spans a third of the row.
    EXPECT_EQ(getResource(row, XmNfractionBase), 3);
    EXPECT_EQ(getResource(row, XmNverticalSpacing), 8);
    const auto buttons = childrenOf(row);
    ASSERT_EQ(buttons.size(), 3u);
    const int rowWidth = row->core.width;
    EXPECT_EQ(buttons[0]->core.x, 8);
    for (int i = 0; i < 2; ++i) {
        // An X window's width leaves out its border, which is drawn on both sides, so the outer
        // right edge is x + width + 2 * border.
        const int rightEdge = buttons[i]->core.x + buttons[i]->core.width + 2 * buttons[i]->core.border_width;
        EXPECT_EQ(buttons[i + 1]->core.x - rightEdge, 8) << i;
    }
    const Widget last = buttons[2];
    EXPECT_EQ(rowWidth - (last->core.x + last->core.width + 2 * last->core.border_width), 8);
    // A width need not divide evenly by three, so rounding may leave the buttons one pixel apart
    // in size.
    EXPECT_NEAR(buttons[0]->core.width, buttons[2]->core.width, 1);
    EXPECT_EQ(labelText(buttons[1]), "Print");
}

// The row has a grid of three and its button spans from 1 to 2. In a row 300 wide that is 100 to
// 200, and the offset of 8 at both ends leaves 108 to 192.
TEST_F(XmxRows, OneButtonSitsInTheMiddleThird) {
    XtVaSetValues(form, XmNwidth, 300, nullptr);
    Widget row = XmxButtonRowCreateOne(form, noop, "OK", 0);
    XmxEdgesAttach(row, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr, nullptr,
                   nullptr);
    pump();
    // With at(), a row without children throws here instead of reading past the end.
    const Widget button = childrenOf(row).at(0);
    EXPECT_EQ(getResource(button, XmNleftPosition), 1);
    EXPECT_EQ(getResource(button, XmNrightPosition), 2);
    const int third = row->core.width / 3;
    EXPECT_NEAR(button->core.x, third + 8, 1);
    EXPECT_NEAR(button->core.x + button->core.width + 2 * button->core.border_width, 2 * third - 8, 1);
}

TEST_F(XmxRows, SpacedRowsUseTheirGrid) {
    // For each maker: the grid base and the left and right grid position of each button. The
    // spaced rows keep an empty cell around and between their buttons, so n buttons need 2n + 1
    // cells: 5 for two and 7 for three.
    const struct {
        Widget (*make)(Widget);
        int base;
        std::vector<std::pair<int, int>> positions;
    } cases[] = {
        {[](Widget p) { return XmxButtonRowCreateTwo(p, noop, "a", "b", 1, 2); }, 2, {{0, 1}, {1, 2}}},
        {[](Widget p) { return XmxButtonRowCreateTwoSpaced(p, noop, "a", "b", 1, 2); }, 5, {{1, 2}, {3, 4}}},
        {[](Widget p) { return XmxButtonRowCreateThreeSpaced(p, noop, "a", "b", "c", 1, 2, 3); },
         7,
         {{1, 2}, {3, 4}, {5, 6}}},
        {[](Widget p) { return XmxButtonRowCreateFour(p, noop, "a", "b", "c", "d", 1, 2, 3, 4); },
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    };
    for (const auto& c : cases) {
        Widget row = c.make(form);
        EXPECT_EQ(getResource(row, XmNfractionBase), c.base);
        const auto buttons = childrenOf(row);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(buttons.size(), c.positions.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(getResource(buttons[i], XmNleftPosition), c.positions[i].first);
            EXPECT_EQ(getResource(buttons[i], XmNrightPosition), c.positions[i].second);
            // The outer sides get 8 and the inner ones 4, so two neighbours are 4 + 4 = 8 apart,
            // the same as the margin at the ends.
            EXPECT_EQ(getResource(buttons[i], XmNleftOffset), i == 0 ? 8 : 4);
            EXPECT_EQ(getResource(buttons[i], XmNrightOffset), i + 1 == buttons.size() ? 8 : 4);
        }
    }
}

TEST_F(XmxRows, EachButtonCallsWithItsTokenAndTheRowsWindow) {
    static std::vector<XtPointer> pressed;
    pressed.clear();
    // The row is made under window 12, and the id changes to 13 before any click. The tokens must
    // still say 12, which shows that the id is taken when the buttons are made and not when they
    // are pressed.
    XmxWindowIdSet(12);
    Widget row = XmxButtonRowCreateFive(
        form, [](Widget, XtPointer client, XtPointer) { pressed.push_back(client); }, "1", "2", "3", "4", "5",
        101, 102, 103, 104, 105);
    XmxWindowIdSet(13);
    XmxEdgesAttach(row, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr, nullptr,
                   nullptr);
    pump();
    const auto buttons = childrenOf(row);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        click(buttons[i]);
        // Waits for each press before making the next, so that pressed[i] belongs to button i.
        ASSERT_TRUE(pumpUntil([&] { return pressed.size() == i + 1; })) << i;
    }
    for (std::size_t i = 0; i < pressed.size(); ++i) {
        EXPECT_EQ(XmxTokenDecode(pressed[i]), 101 + static_cast<int>(i));
        EXPECT_EQ(XmxTokenDecodeWindowId(pressed[i]), 12);
    }
}

// ---- Modal prompts ----

class XmxPrompts : public XmxTest {
protected:
    // Steps of a scripted user.
    std::function<bool()> waitForDialog() {
        // The first step of each script. It returns false until the prompt is up and its OK button
        // can be clicked, and it fills in `dialog`, which the other helpers use. The null test
        // comes first because okButton reads from the dialog.
        return [this] {
            dialog = findPromptDialog(toplevel);
            return dialog && viewable(okButton());
        };
    }
    std::function<bool()> clickOn(std::function<Widget()> which) {
        // Takes a function and not a widget, because the script is written before the prompt
        // exists; the button is looked up only when the step runs.
        return [which] {
            click(which());
            return true;
        };
    }
    std::function<bool()> type(std::string text) {
        return [this, text] {
            // Key events are not addressed to a widget, so the pointer is first moved onto the
            // field to have them arrive there.
            moveTo(field());
            typeText(dpy, text);
            return true;
        };
    }
    std::function<bool()> key(unsigned long keysym, unsigned int modifier = 0) {
        // Does not move the pointer. A step before it, such as type(), must have brought the
        // keyboard input to the right place.
        return [this, keysym, modifier] {
            pressKey(dpy, keysym, modifier);
            return true;
        };
    }
    // Waits until the field shows `length` characters, then notes what it shows.
    std::function<bool()> fieldShows(std::size_t length) {
        // Compares only the length, because a password field shows stars instead of the text. The
        // last content seen stays in `shown`, so a test can check it after the prompt is gone.
        return [this, length] {
            char* text = XmTextFieldGetString(field());
            shown = text ? text : "";
            XtFree(text);
            return shown.size() == length;
        };
    }

    // The yes/no prompt is a message box and the string and password prompts are selection boxes,
    // and Motif has a separate lookup function for each. Needs `dialog` to be set.
    Widget okButton() const {
        return XmIsMessageBox(dialog) ? XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON)
                                      : XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON);
    }
    Widget cancelButton() const {
        return XmIsMessageBox(dialog) ? XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON)
                                      : XmSelectionBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON);
    }
    // Only for the string and password prompts; a message box has no text field.
    Widget field() const { return XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT); }

    std::function<Widget()> ok() {
        return [this] { return okButton(); };
    }
    std::function<Widget()> cancel() {
        return [this] { return cancelButton(); };
    }

    // Starts a new script that already waits for the dialog, and drops the one before it. The test
    // adds its steps and calls start() before it opens the prompt, because the prompt does not
    // return until it is answered.
    ScriptedUser& user() {
        user_ = std::make_unique<ScriptedUser>(app, toplevel);
        user_->then(waitForDialog());
        return *user_;
    }

    // To be called after a prompt has returned, with the script made by user() still in place. It
    // also checks that the script ran to its end.
    void expectDialogGone() {
        EXPECT_TRUE(user_->finished());
        EXPECT_EQ(findPromptDialog(toplevel), nullptr);
        // Xt destroys in two phases, so a shell may still be on the popup list for a while; being
        // marked for destruction is enough.
        for (Cardinal i = 0; i < toplevel->core.num_popups; ++i)
            EXPECT_TRUE(toplevel->core.popup_list[i]->core.being_destroyed);
    }

    // Takes over the answer and frees it. Null turns into "(null)", so a cancelled prompt is not
    // mistaken for an empty answer.
    std::string answerText(char* answer) {
        std::string out = answer ? answer : "(null)";
        std::free(answer);
        return out;
    }

    // Set by the first step of each script and out of date once that prompt has returned.
    Widget dialog = nullptr;
    std::string shown;
    std::unique_ptr<ScriptedUser> user_;
};

// The script's steps run inside the prompt's own event loop, which is why the dialog can be
// inspected in a step while the call further down is still waiting.
TEST_F(XmxPrompts, YesNoQuestionAnsweredByClicks) {
    user()
        .then([this] {
            EXPECT_EQ(labelText(okButton()), "Follow");
            EXPECT_EQ(labelText(cancelButton()), "Stay");
            EXPECT_EQ(labelText(dialog, XmNmessageString), "Follow this link?");
            EXPECT_EQ(labelText(dialog, XmNdialogTitle), "Prompt");
            EXPECT_EQ(getResource(dialog, XmNdialogStyle), XmDIALOG_FULL_APPLICATION_MODAL);
            EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON)));
            EXPECT_EQ(getResource(dialog, XmNuserData), 31);
            EXPECT_EQ(XmxArgsPending(), 0);  // emptied before the loop
            screenshot(dpy, "yes-no-prompt");
            return true;
        })
        .then(clickOn(ok()))
        .start();
    // The value 31 is read back from the dialog inside the script, while the list itself must
    // already be empty by then.
    XmxArgAdd(XmNuserData, 31);  // the caller's pair goes onto the dialog
    EXPECT_EQ(XmxDialogAskYesNo(toplevel, app, "Follow this link?", "Follow", "Stay"), 1);
    expectDialogGone();

    // Asks again with a fresh script, which also shows that a second prompt works after the first
    // was destroyed.
    user().then(clickOn(cancel())).start();
    EXPECT_EQ(XmxDialogAskYesNo(toplevel, app, "Follow this link?", "Follow", "Stay"), 0);
    expectDialogGone();
}

TEST_F(XmxPrompts, YesNoQuestionAnsweredFromTheKeyboard) {
    // Return presses the default button, which is the yes button.
    user()
        .then([this] {
            // Nothing is typed before the Return key here, so this step brings the pointer onto
            // the dialog.
            moveTo(okButton());
            return true;
        })
        .then(key(XK_Return))
        .start();
    EXPECT_EQ(XmxDialogAskYesNo(toplevel, app, "Go on?", "Yes", "No"), 1);
    expectDialogGone();
}

TEST_F(XmxPrompts, ClosingTheQuestionThroughTheWindowManagerAnswersNo) {
    user()
        .then([this] {
            // The close request belongs to the shell, which is the parent of the message box.
            sendDeleteWindow(XtParent(dialog));
            return true;
        })
        .start();
    EXPECT_EQ(XmxDialogAskYesNo(toplevel, app, "Go on?", "Yes", "No"), 0);
    expectDialogGone();
}

TEST_F(XmxPrompts, StringPromptReturnsWhatWasTyped) {
    user()
        .then(type("telk42"))
        .then(fieldShows(6))
        .then([this] {
            screenshot(dpy, "string-prompt");
            return true;
        })
        .then(clickOn(ok()))
        .start();
    EXPECT_EQ(answerText(XmxPromptForString(toplevel, app, "User name:", "OK", "Cancel")), "telk42");
    expectDialogGone();
    // The string prompt shows the text itself, unlike the password prompt, which shows stars.
    EXPECT_EQ(shown, "telk42");

    // The second round ends with Return in the field, which must count as OK.
    user().then(type("again")).then(fieldShows(5)).then(key(XK_Return)).start();
    EXPECT_EQ(answerText(XmxPromptForString(toplevel, app, "User name:", "OK", "Cancel")), "again");
    expectDialogGone();
}

TEST_F(XmxPrompts, StringPromptCancelIsNoAnswerWhateverWasTyped) {
    user().then(type("typed")).then(fieldShows(5)).then(clickOn(cancel())).start();
    // Compared with null directly: there is no string, so there is nothing to free.
    EXPECT_EQ(XmxPromptForString(toplevel, app, "Search for:", "OK", "Cancel"), nullptr);
    expectDialogGone();
}

TEST_F(XmxPrompts, NoTypedTextCountsAsCancel) {
    // The very text the layer once used to mark Cancel is an answer like any other.
    const std::string sentinel = "-*-no answer, dammit, but Xmx rules, yo yo yo-*-";
    user()
        .then([this, sentinel] {
            // Put into the field in one go instead of key by key. The cast is there because
            // Motif's function takes a non-const pointer.
            XmTextFieldSetString(field(), const_cast<char*>(sentinel.c_str()));
            return true;
        })
        .then(clickOn(ok()))
        .start();
    EXPECT_EQ(answerText(XmxPromptForString(toplevel, app, "Text:", "OK", "Cancel")), sentinel);

    // OK on an untouched field is an answer too, the empty string, and so differs from the null of
    // Cancel.
    user().then(clickOn(ok())).start();
    EXPECT_EQ(answerText(XmxPromptForString(toplevel, app, "Text:", "OK", "Cancel")), "");
}

TEST_F(XmxPrompts, ClosingTheStringPromptIsNoAnswer) {
    user()
        .then(type("half"))
        .then(fieldShows(4))
        .then([this] {
            sendDeleteWindow(XtParent(dialog));
            return true;
        })
        .start();
    EXPECT_EQ(XmxPromptForString(toplevel, app, "Text:", "OK", "Cancel"), nullptr);
    expectDialogGone();
}

TEST_F(XmxPrompts, PasswordFieldShowsStarsAndReturnsTheTypedText) {
    user()
        .then(type("abc"))
        .then(fieldShows(3))
        .then([this] {
            screenshot(dpy, "password-prompt");
            return true;
        })
        .then(clickOn(ok()))
        .start();
    // The field held three stars when OK was clicked, so the answer must come from somewhere other
    // than the field's own text.
    EXPECT_EQ(answerText(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel")), "abc");
    EXPECT_EQ(shown, "***");
    expectDialogGone();
}

TEST_F(XmxPrompts, PasswordEditsFollowTheStars) {
    // Four typed, the last one deleted.
    user()
        .then(type("abcd"))
        .then(fieldShows(4))
        .then(key(XK_BackSpace))
        .then(fieldShows(3))
        .then(clickOn(ok()))
        .start();
    EXPECT_EQ(answerText(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel")), "abc");
    EXPECT_EQ(shown, "***");

    // Four typed, the middle two selected and typed over.
    user()
        .then(type("abcd"))
        .then(fieldShows(4))
        .then(key(XK_Left))
        .then(key(XK_Left, XK_Shift_L))
        .then(key(XK_Left, XK_Shift_L))
        .then(type("x"))
        .then(fieldShows(3))
        .then(clickOn(ok()))
        .start();
    // Left puts the cursor between c and d, and two shifted Lefts select "bc". Typing x replaces
    // both, so "abcd" becomes "axd" and the field goes from four stars to 4 - 2 + 1 = 3.
    EXPECT_EQ(answerText(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel")), "axd");
    EXPECT_EQ(shown, "***");
}

TEST_F(XmxPrompts, PasswordCancelledOrEmptyIsNoAnswerAndTheNextStartsEmpty) {
    user().then(type("secret")).then(fieldShows(6)).then(clickOn(cancel())).start();
    EXPECT_EQ(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel"), nullptr);

    user().then(clickOn(ok())).start();
    // Unlike the string prompt, an empty password counts as no answer and gives null.
    EXPECT_EQ(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel"), nullptr);

    // Waits for exactly two stars, so anything left over from "secret" would show up here or in
    // the answer.
    user().then(type("zq")).then(fieldShows(2)).then(clickOn(ok())).start();
    EXPECT_EQ(answerText(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel")), "zq");
    expectDialogGone();
}

TEST_F(XmxPrompts, ThePasswordIsWipedOnceHandedOver) {
    user()
        .then(type("hunter2"))
        .then(fieldShows(7))
        .then([this] {
            std::size_t capacity = 0;
            const char* held = XmxPasswordStorage(&capacity);
            // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this step
            // has to return a bool.
            EXPECT_NE(held, nullptr);
            EXPECT_EQ(std::string(held, 7), "hunter2");
            return true;
        })
        .then(clickOn(ok()))
        .start();
    EXPECT_EQ(answerText(XmxPromptForPassword(toplevel, app, "Password:", "OK", "Cancel")), "hunter2");
    // Asked for again after the prompt has returned. While it was open the same storage held
    // "hunter2" in the clear; now each byte of the full capacity must be zero, not just the seven
    // that were typed.
    std::size_t capacity = 0;
    const char* held = XmxPasswordStorage(&capacity);
    ASSERT_NE(held, nullptr);
    // Without this a capacity of zero would let the loop below pass without looking at anything.
    ASSERT_GT(capacity, 0u);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(held[i], '\0') << "byte " << i;
}

TEST_F(XmxPrompts, CallbacksRunInsideTheWaitStartFromAnEmptyList) {
    // -1 means the timer has not run yet; a count of pending pairs cannot be negative.
    static int pendingSeen = -1;
    // Only an event loop fires the timer, and the next one to run is the prompt's, so the callback
    // looks at the list while the prompt waits.
    XtAppAddTimeOut(
        app, 10, [](XtPointer, XtIntervalId*) { pendingSeen = XmxArgsPending(); }, nullptr);
    // The script holds back its click until the timer has run; otherwise the prompt could end
    // before the callback had its turn.
    user().then([] { return pendingSeen != -1; }).then(clickOn(ok())).start();
    // Two pairs are waiting when the prompt is called. Were they still queued during the wait, the
    // timer would see 2, and a widget made in a callback could pick them up.
    XmxArgAdd(XmNuserData, 1);
    XmxArgAdd(XmNuserData, 2);
    EXPECT_EQ(XmxDialogAskYesNo(toplevel, app, "Timers run while I wait?", "Yes", "No"), 1);
    EXPECT_EQ(pendingSeen, 0);
}

}  // namespace
}  // namespace xmxtest
