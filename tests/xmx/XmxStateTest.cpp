// Pending arguments, window ids, callback tokens, event handlers, showing and
// sensitivity.
#include "XmxTesting.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <cstdint>

namespace xmxtest {
namespace {

std::intptr_t word(XtPointer data) { return reinterpret_cast<std::intptr_t>(data); }
XtPointer data(std::intptr_t w) { return reinterpret_cast<XtPointer>(w); }

// The layer's token state is global and one-way (encoding, once on, stays on),
// so checks of the state a program starts in run in a fresh process.
class XmxFreshProcess : public ::testing::Test {
protected:
    // The "threadsafe" style runs the test program again for a death test instead of only forking,
    // so the child does not inherit token state that earlier tests left in the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Failures recorded in the child do not reach the parent's results, so they are turned into exit
// status 1. The explicit exit is needed because a child that runs off the end of the statement
// counts as not having died. The checks come as a named lambda because commas inside braces, as in
// the case table below, would split the macro's arguments.
#define EXPECT_IN_FRESH_PROCESS(checks)                       \
    EXPECT_EXIT(                                              \
        {                                                     \
            checks();                                         \
            std::exit(::testing::Test::HasFailure() ? 1 : 0); \
        },                                                    \
        ::testing::ExitedWithCode(0), "")

TEST_F(XmxFreshProcess, WindowIdsCountUpFromOne) {
    const auto checks = [] {
        EXPECT_EQ(XmxWindowIdNew(), 1);
        EXPECT_EQ(XmxWindowIdNew(), 2);
        EXPECT_EQ(XmxWindowIdNew(), 3);
    };
    EXPECT_IN_FRESH_PROCESS(checks);
}

TEST_F(XmxFreshProcess, TokensArePlainBeforeAnyWindowIdIsSet) {
    const auto checks = [] {
        EXPECT_EQ(word(XmxTokenEncode(7)), 7);
        EXPECT_EQ(XmxTokenDecode(data(7)), 7);
        EXPECT_EQ(XmxTokenDecodeWindowId(data(7)), 0);
        // Plain tokens made before still decode the same once encoding is on.
        XmxWindowIdSet(4);
        EXPECT_EQ(XmxTokenDecode(data(7)), 7);
        EXPECT_EQ(XmxTokenDecodeWindowId(data(7)), 0);
    };
    EXPECT_IN_FRESH_PROCESS(checks);
}

TEST_F(XmxFreshProcess, TokenAndWindowIdComeBackExactly) {
    const auto checks = [] {
        XmxWindowIdSet(3);
        // 3 * 65536 + 55 = 196663: the token fills the low 16 bits and the window id sits above
        // them.
        EXPECT_EQ(word(XmxTokenEncode(55)), 196663);
        EXPECT_EQ(XmxTokenDecode(data(196663)), 55);
        EXPECT_EQ(XmxTokenDecodeWindowId(data(196663)), 3);
        // The pairs go to the edges: zero tokens, the largest signed 16-bit value in both halves,
        // and -1, which must come back negative rather than as 65535 and must not disturb the id 2
        // above it.
        const struct {
            int id, token;
        } cases[] = {{3, 5118}, {3, 0}, {1, 64}, {32767, 32767}, {32767, 0}, {1, 5000}, {2, -1}};
        for (const auto& c : cases) {
            XmxWindowIdSet(c.id);
            XtPointer packed = XmxTokenEncode(c.token);
            EXPECT_EQ(XmxTokenDecode(packed), c.token) << c.id << "/" << c.token;
            EXPECT_EQ(XmxTokenDecodeWindowId(packed), c.id) << c.id << "/" << c.token;
        }
        XmxWindowIdClear();
        // With no window current the upper part is 0, so the word is the token itself even though
        // encoding is on.
        XtPointer cleared = XmxTokenEncode(12);
        EXPECT_EQ(word(cleared), 12);
        EXPECT_EQ(XmxTokenDecode(cleared), 12);
        EXPECT_EQ(XmxTokenDecodeWindowId(cleared), 0);
    };
    EXPECT_IN_FRESH_PROCESS(checks);
}

using XmxState = XmxTest;

TEST_F(XmxState, MakerPairsWinOverCallerPairsOthersStay) {
    XmString callerLabel = XmxStringFromText("from the caller");
    XmxArgAdd(XmNlabelString, reinterpret_cast<XtArgVal>(callerLabel));
    XmxArgAdd(XmNuserData, 4242);
    Widget label = XmxLabelCreate(form, "from the maker");
    // The pending pair carries the string as a bare pointer, so the string has to live until the
    // label has been created.
    XmStringFree(callerLabel);
    EXPECT_EQ(labelText(label), "from the maker");
    EXPECT_EQ(getResource(label, XmNuserData), 4242);
    EXPECT_EQ(XmxArgsPending(), 0);
    EXPECT_EQ(XmxLastWidget(), label);
}

TEST_F(XmxState, ApplyingSetsPairsInOrderAndEmptiesTheList) {
    Widget label = XmxLabelCreate(form, "x");
    XmxArgsApply(label);  // nothing pending: nothing changes
    EXPECT_EQ(labelText(label), "x");
    XmxArgAdd(XmNuserData, 1);
    XmxArgAdd(XmNuserData, 2);
    XmxArgsApply(label);
    EXPECT_EQ(getResource(label, XmNuserData), 2);
    EXPECT_EQ(XmxArgsPending(), 0);
}

TEST_F(XmxState, TheListNeverGrowsPastThirtyPairs) {
    // The values run from 0 to the limit minus one, so the last accepted pair can be recognized:
    // had 999 replaced or followed it, the label would read 999 at the end.
    for (int i = 0; i < XmxMaxPendingArgs; ++i) XmxArgAdd(XmNuserData, i);
    testing::internal::CaptureStderr();
    XmxArgAdd(XmNuserData, 999);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(XmxArgsPending(), XmxMaxPendingArgs);
    EXPECT_NE(diagnostic.find("userData"), std::string::npos) << diagnostic;
    Widget label = XmxLabelCreate(form, "x");
    EXPECT_EQ(getResource(label, XmNuserData), XmxMaxPendingArgs - 1);
}

struct Seen {
    int calls = 0;
    XtPointer data = nullptr;
};
Seen handlerSeen;

void countingHandler(Widget, XtPointer clientData, XEvent*, Boolean*) {
    ++handlerSeen.calls;
    handlerSeen.data = clientData;
}

// Hands the event straight to Xt without going through the server, so the handlers have run when
// this returns and no pumping is needed. Xt finds the widget by display and window, so the widget
// must be realized first.
void dispatchButtonPress(Widget w) {
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = XtDisplay(w);
    event.xbutton.window = XtWindow(w);
    event.xbutton.button = 1;
    XtDispatchEvent(&event);
}

TEST_F(XmxState, RemovingAHandlerWorksWhateverWindowIsCurrentNow) {
    Widget button = XmxButtonCreate(form, "target", nullptr, 0);
    pump();
    handlerSeen = {};
    XmxWindowIdSet(3);
    XmxEventHandlerAdd(button, ButtonPressMask, countingHandler, 42);
    dispatchButtonPress(button);
    EXPECT_EQ(handlerSeen.calls, 1);
    EXPECT_EQ(XmxTokenDecode(handlerSeen.data), 42);
    EXPECT_EQ(XmxTokenDecodeWindowId(handlerSeen.data), 3);

    // Xt matches a handler by function and client data. Adding under window 3 registered 3 * 65536
    // + 42 = 196650, while packing 42 under window 5 gives 327722, so removal has to find the data
    // as it was registered.
    XmxWindowIdSet(5);  // another window is being built by the time it goes
    XmxEventHandlerRemove(button, ButtonPressMask, countingHandler, 42);
    dispatchButtonPress(button);
    EXPECT_EQ(handlerSeen.calls, 1);
}

TEST_F(XmxState, HandlersOfTwoWindowsOnOneWidgetGoSeparately) {
    Widget button = XmxButtonCreate(form, "target", nullptr, 0);
    pump();
    handlerSeen = {};
    // One function is registered twice with different client data, 65545 (window 1, token 9) and
    // 131080 (window 2, token 8), which Xt keeps as two handlers. A single call after the removal
    // shows that just one of them went.
    XmxWindowIdSet(1);
    XmxEventHandlerAdd(button, ButtonPressMask, countingHandler, 9);
    XmxWindowIdSet(2);
    XmxEventHandlerAdd(button, ButtonPressMask, countingHandler, 8);
    XmxWindowIdClear();
    XmxEventHandlerRemove(button, ButtonPressMask, countingHandler, 9);
    dispatchButtonPress(button);
    EXPECT_EQ(handlerSeen.calls, 1);
    EXPECT_EQ(XmxTokenDecode(handlerSeen.data), 8);
    EXPECT_EQ(XmxTokenDecodeWindowId(handlerSeen.data), 2);
}

TEST_F(XmxState, CallbacksCarryTheWindowIdCurrentWhenAdded) {
    static XtPointer received = nullptr;
    XmxWindowIdSet(6);
    Widget button = XmxButtonCreate(
        form, "Go", [](Widget, XtPointer client, XtPointer) { received = client; }, 77);
    // Changing the id before the click shows when the data is packed: had that happened at the
    // call, the id would decode as 9.
    XmxWindowIdSet(9);
    pump();
    click(button);
    ASSERT_TRUE(pumpUntil([] { return received != nullptr; }));
    EXPECT_EQ(XmxTokenDecode(received), 77);
    EXPECT_EQ(XmxTokenDecodeWindowId(received), 6);
}

TEST_F(XmxState, ShowPopsUpAHiddenDialogAndBringsBackAnUnmappedOne) {
    Widget dialog = XmxDialogCreateInfo(toplevel, "Shown", "Info");
    EXPECT_FALSE(XtIsManaged(dialog));
    XmxWidgetShow(dialog);
    ASSERT_TRUE(pumpUntil([&] { return viewable(dialog); }));

    // Still managed but its shell's window gone from the screen (iconified or
    // unmapped): showing it again maps the shell.
    XUnmapWindow(dpy, XtWindow(XtParent(dialog)));
    // The unmapping has to be seen before showing again, or the next check could pass on the old
    // state.
    ASSERT_TRUE(pumpUntil([&] { return !viewable(dialog); }));
    XmxWidgetShow(dialog);
    EXPECT_TRUE(pumpUntil([&] { return viewable(dialog); }));

    XmxWidgetShow(dialog);  // visible already: raised, still there
    pump();
    EXPECT_TRUE(viewable(dialog));
    XmxWidgetShow(toplevel);  // a shell is raised, never managed
    pump();
    EXPECT_TRUE(viewable(toplevel));
}

TEST_F(XmxState, SensitivityFollowsTheState) {
    Widget button = XmxButtonCreate(form, "b", nullptr, 0);
    XmxWidgetSetSensitive(button, XmxUnsensitive);
    EXPECT_FALSE(XtIsSensitive(button));
    XmxWidgetSetSensitive(button, XmxSensitive);
    EXPECT_TRUE(XtIsSensitive(button));
}

TEST_F(XmxState, SensitivityOutsideTheTwoStatesAborts) {
    Widget button = XmxButtonCreate(form, "b", nullptr, 0);
    // The pattern is matched against the child's stderr and includes the line number the assertion
    // prints, so it has to change whenever that number does. The bars are escaped because a plain
    // one means "or" in a regular expression.
    EXPECT_DEATH(XmxWidgetSetSensitive(button, 2),
                 "Failed assertion state == XmxSensitive \\|\\| state == XmxUnsensitive at line "
                 "266 of `Xmx.cpp'\\.");
}

}  // namespace
}  // namespace xmxtest
