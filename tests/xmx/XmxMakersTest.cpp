// Widget and dialog makers: names, classes, resources, the pending pairs, and
// what their buttons do.
#include "XmxTesting.h"
#include "TempDir.h"

#include <Xm/BulletinB.h>
#include <Xm/Command.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/SelectioB.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace xmxtest {
namespace {

using XmxMakers = XmxTest;

// Any non-zero value would do: a widget that was not given the pair reads back 0, the default of
// XmNuserData, so the mark and its absence can be told apart.
constexpr XtArgVal kMark = 4242;  // queued as "userData" before each maker

// One row of the table that drives the first test: how to call a maker, and what the widget it
// returns must look like.
struct MakerCase {
    // Used only as the trace text of a failure, so it may carry a remark, as in "XmxScaleCreate
    // titled".
    const char* maker;
    // The exact XtName of the returned widget. For a dialog it is also the stem of the shell's
    // name: "error" sits in "error_popup".
    const char* name;
    // The address of Motif's class variable, not its value. It is followed only while the test
    // runs, so filling the table reads no library globals during static initialization.
    WidgetClass* cls;
    // False marks a dialog, which stays unmanaged until it is shown. The test then also checks the
    // shell around it.
    bool managed;
    // False means the queued pair must not reach the returned widget; its userData then has to
    // read 0. The list must be emptied all the same.
    bool takesCallerPairs;
    // A plain function pointer, so each lambda in the table has to be captureless; everything but
    // the parent is fixed inside the lambda.
    Widget (*make)(Widget parent);
};

// Fills the callback argument where a test looks only at the widget and does not press anything.
void noop(Widget, XtPointer, XtPointer) {}

// A maker with a variant that treats the pending pairs differently needs a row for each, as the
// scale has with and without a title. The two scrolled makers are expected to return the inner
// list or text and not the scrolled window around it, so their rows name the list and text
// classes.
const MakerCase kMakers[] = {
    {"XmxButtonCreate", "pushbutton", &xmPushButtonWidgetClass, true, true,
     [](Widget p) { return XmxButtonCreate(p, "Go", noop, 1); }},
    {"XmxButtonCreateNamed", "savebutton", &xmPushButtonWidgetClass, true, true,
     [](Widget p) { return XmxButtonCreateNamed(p, "Save", "savebutton", noop, 1); }},
    {"XmxButtonCreateBlank", "blankbutton", &xmPushButtonWidgetClass, true, true,
     [](Widget p) { return XmxButtonCreateBlank(p, noop, 1); }},
    {"XmxCommandCreate", "command", &xmCommandWidgetClass, true, true,
     [](Widget p) { return XmxCommandCreate(p, "Command:", noop, 1); }},
    {"XmxListCreateScrolled", "scrolled_list", &xmListWidgetClass, true, true,
     [](Widget p) { return XmxListCreateScrolled(p, noop, 1); }},
    {"XmxDrawingAreaCreate", "drawingarea", &xmDrawingAreaWidgetClass, true, true,
     [](Widget p) { return XmxDrawingAreaCreate(p, 120, 80); }},
    {"XmxRadioBoxCreate", "radiobox", &xmRowColumnWidgetClass, true, true,
     [](Widget p) { return XmxRadioBoxCreate(p); }},
    {"XmxOptionBoxCreate", "optionbox", &xmRowColumnWidgetClass, true, true,
     [](Widget p) { return XmxOptionBoxCreate(p); }},
    {"XmxToggleCreate", "togglebutton", &xmToggleButtonWidgetClass, true, true,
     [](Widget p) { return XmxToggleCreate(p, "Toggle", noop, 1); }},
    {"XmxScaleCreate", "scale", &xmScaleWidgetClass, true, true,
     [](Widget p) { return XmxScaleCreate(p, noop, 1, nullptr, 0, 10, 5, XmxLeaveUnset); }},
    {"XmxScaleCreate titled", "scale", &xmScaleWidgetClass, true, false,
     [](Widget p) { return XmxScaleCreate(p, noop, 1, "Title", 0, 10, 5, 1); }},
    {"XmxFrameCreate", "frame", &xmFrameWidgetClass, true, true,
     [](Widget p) { return XmxFrameCreate(p, XmxShadowIn); }},
    {"XmxFormCreate", "form", &xmFormWidgetClass, true, true, [](Widget p) { return XmxFormCreate(p); }},
    {"XmxRowColumnCreate", "rowcolumn", &xmRowColumnWidgetClass, true, true,
     [](Widget p) { return XmxRowColumnCreate(p); }},
    {"XmxRowColumnCreateHorizontal", "rowcolumn", &xmRowColumnWidgetClass, true, true,
     [](Widget p) { return XmxRowColumnCreateHorizontal(p); }},
    {"XmxRowColumnCreateColumns", "rowcolumn", &xmRowColumnWidgetClass, true, true,
     [](Widget p) { return XmxRowColumnCreateColumns(p, 3); }},
    {"XmxBboardCreate", "bboard", &xmBulletinBoardWidgetClass, true, true,
     [](Widget p) { return XmxBboardCreate(p); }},
    {"XmxBboardCreateHorizontal", "bboard", &xmBulletinBoardWidgetClass, true, true,
     [](Widget p) { return XmxBboardCreateHorizontal(p); }},
    {"XmxBboardCreateWithFont", "bboard", &xmBulletinBoardWidgetClass, true, true,
     [](Widget p) { return XmxBboardCreateWithFont(p, "fixed"); }},
    {"XmxLabelCreate", "label", &xmLabelWidgetClass, true, true,
     [](Widget p) { return XmxLabelCreate(p, "Label"); }},
    {"XmxLabelCreateNamed", "title", &xmLabelWidgetClass, true, true,
     [](Widget p) { return XmxLabelCreateNamed(p, "Label", "title"); }},
    {"XmxLabelCreateBare", "label", &xmLabelWidgetClass, true, true,
     [](Widget p) { return XmxLabelCreateBare(p); }},
    {"XmxSeparatorCreate", "separator", &xmSeparatorGadgetClass, true, true,
     [](Widget p) { return XmxSeparatorCreate(p); }},
    {"XmxSpacerCreate", "label", &xmLabelGadgetClass, true, true,
     [](Widget p) { return XmxSpacerCreate(p); }},
    {"XmxDividerCreate", "label", &xmLabelGadgetClass, true, false,
     [](Widget p) { return XmxDividerCreate(p); }},
    {"XmxTextCreateScrolled", "scrolledtext", &xmTextWidgetClass, true, true,
     [](Widget p) { return XmxTextCreateScrolled(p); }},
    {"XmxTextCreate", "text", &xmTextWidgetClass, true, true, [](Widget p) { return XmxTextCreate(p); }},
    {"XmxTextFieldCreate", "textfield", &xmTextFieldWidgetClass, true, true,
     [](Widget p) { return XmxTextFieldCreate(p); }},
    {"XmxButtonRowCreateOne", "form", &xmFormWidgetClass, true, true,
     [](Widget p) { return XmxButtonRowCreateOne(p, noop, "OK", 0); }},
    {"XmxButtonRowCreateFive", "form", &xmFormWidgetClass, true, true,
     [](Widget p) { return XmxButtonRowCreateFive(p, noop, "1", "2", "3", "4", "5", 1, 2, 3, 4, 5); }},
    {"XmxDialogCreateError", "error", &xmMessageBoxWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateError(p, "Bad", "Error"); }},
    {"XmxDialogCreateInfo", "infozoid", &xmMessageBoxWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateInfo(p, "Note", "Info"); }},
    {"XmxDialogCreateQuestion", "question", &xmMessageBoxWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateQuestion(p, "Sure?", "Question", noop, 1, 0); }},
    {"XmxDialogCreateHelp", "helpdialog", &xmMessageBoxWidgetClass, false, true,
     [](Widget p) {
         // This maker takes a ready compound string instead of plain characters. The string still
         // belongs to the caller afterwards, so it is freed here, but only once the dialog has
         // been made from it.
         XmString message = XmxStringFromText("Help text");
         Widget w = XmxDialogCreateHelp(p, message, "Help");
         XmStringFree(message);
         return w;
     }},
    {"XmxDialogCreateBboard", "bbdialog", &xmBulletinBoardWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateBboard(p, "Board"); }},
    {"XmxDialogCreateForm", "formdialog", &xmFormWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateForm(p, "Form"); }},
    {"XmxDialogCreateFileSelection", "fsb", &xmFileSelectionBoxWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateFileSelection(p, "Open", "Name:", noop, 1); }},
    {"XmxDialogCreateText", "formdialog", &xmFormWidgetClass, false, true,
     [](Widget p) { return XmxDialogCreateText(p, "Some text", "Text", nullptr); }},
};

// Runs each row against the same form and does not destroy the widgets in between, so the form
// gathers children as the loop goes on. SCOPED_TRACE names the row in any failure.
TEST_F(XmxMakers, EveryMakerAppliesAndClearsThePendingPairs) {
    for (const MakerCase& c : kMakers) {
        SCOPED_TRACE(c.maker);
        // Queued again for each row, because the maker of the row before is expected to have
        // emptied the list.
        XmxArgAdd(XmNuserData, kMark);
        Widget w = c.make(form);
        // Has to be an ASSERT: the checks below read from the widget, so a null one ends the whole
        // test here and the remaining rows are not run.
        ASSERT_NE(w, nullptr);
        // Holds for the rows that refuse the pair as well. A pair left behind would land on
        // whichever widget is made next.
        EXPECT_EQ(XmxArgsPending(), 0);
        // For makers that build several widgets, such as the button rows, the last widget must be
        // the outer one that was returned, not the child made last.
        EXPECT_EQ(XmxLastWidget(), w);
        EXPECT_STREQ(XtName(w), c.name);
        EXPECT_TRUE(XtIsSubclass(w, *c.cls));
        // Xt's Boolean is a char-sized integer, so it is turned into a bool before it is compared
        // with one.
        EXPECT_EQ(bool(XtIsManaged(w)), c.managed);
        // With takesCallerPairs the widget shows 4242. For the titled scale and the divider it
        // shows 0: the pair was dropped, not applied.
        EXPECT_EQ(getResource(w, XmNuserData), c.takesCallerPairs ? kMark : 0);
        // A dialog maker returns the box inside the shell, so the shell is reached through the
        // parent. Its name follows Motif's habit of adding "_popup", which turns "fsb" into
        // "fsb_popup".
        if (!c.managed) {
            EXPECT_TRUE(XmIsDialogShell(XtParent(w)));
            EXPECT_EQ(std::string(XtName(XtParent(w))), std::string(c.name) + "_popup");
        }
    }
    // A failed EXPECT does not stop the loop, so pairs may still be queued at this point. Dropping
    // them keeps them off the next widget made.
    XmxArgsClear();
}

// A compound maker creates its children through the same argument list, so the caller's pair could
// easily end up on the first child. The row and the text dialog are two cases where the inner
// widgets must stay unmarked.
TEST_F(XmxMakers, InnerWidgetsOfCompoundMakersNeverGetTheCallerPairs) {
    XmxArgAdd(XmNuserData, kMark);
    Widget row = XmxButtonRowCreateTwo(form, noop, "A", "B", 1, 2);
    WidgetList children = nullptr;
    Cardinal count = 0;
    // XmNchildren hands out the row's own array, not a copy, so it must not be freed and is good
    // only until the row's children change.
    XtVaGetValues(row, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    ASSERT_EQ(count, 2u);
    // Reads 0 for both buttons, the default, although the mark was still pending when the row
    // maker was called.
    for (Cardinal i = 0; i < count; ++i) EXPECT_EQ(getResource(children[i], XmNuserData), 0);

    Widget text = nullptr;
    XmxArgAdd(XmNuserData, kMark);
    // The last argument receives the text widget buried in the dialog, which is how the outer and
    // the inner widget can be compared.
    Widget dialog = XmxDialogCreateText(toplevel, "body", "Title", &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(getResource(dialog, XmNuserData), kMark);
    EXPECT_EQ(getResource(text, XmNuserData), 0);
}

// Reads the labels back as plain text, with a newline between the lines, to show that text
// survives the trip through a compound string.
TEST_F(XmxMakers, LabelsBecomeCompoundStrings) {
    // With a null label no label string is set, and Motif falls back to the widget's name, here
    // "pushbutton".
    EXPECT_EQ(labelText(XmxButtonCreate(form, nullptr, noop, 0)), "pushbutton");
    EXPECT_EQ(labelText(XmxButtonCreate(form, "Save As...", noop, 0)), "Save As...");
    // The newline must become a line break inside the compound string. As an ordinary character it
    // would leave a line count of 1.
    Widget twoLines = XmxLabelCreate(form, "first\nsecond");
    EXPECT_EQ(lineCount(twoLines), 2);
    EXPECT_EQ(labelText(twoLines), "first\nsecond");
    // A spacer is a label holding one blank. With no text set it would show its own name, "label".
    EXPECT_EQ(labelText(XmxSpacerCreate(form)), " ");
    // The new text replaces the old one completely: two lines go in, one line comes out.
    XmxLabelSetText(twoLines, "changed");
    EXPECT_EQ(labelText(twoLines), "changed");
}

TEST_F(XmxMakers, MakersSetTheResourcesThatMakeTheirWidget) {
    Widget frame = XmxFrameCreate(form, XmxShadowEtchedIn);
    EXPECT_EQ(getResource(frame, XmNshadowType), XmSHADOW_ETCHED_IN);
    EXPECT_EQ(getResource(XmxFrameCreate(form, XmxShadowOut), XmNshadowType), XmSHADOW_OUT);

    // The column count has an effect only with XmPACK_COLUMN packing, so the maker has to set both
    // resources together.
    Widget columns = XmxRowColumnCreateColumns(form, 3);
    EXPECT_EQ(getResource(columns, XmNpacking), XmPACK_COLUMN);
    EXPECT_EQ(getResource(columns, XmNnumColumns), 3);
    EXPECT_EQ(getResource(XmxRowColumnCreateHorizontal(form), XmNorientation), XmHORIZONTAL);

    Widget area = XmxDrawingAreaCreate(form, 120, 80);
    EXPECT_EQ(getResource(area, XmNwidth), 120);
    EXPECT_EQ(getResource(area, XmNheight), 80);

    // The numbers are minimum 1, maximum 9 and value 4. The null title and the XmxLeaveUnset
    // decimals ask for the plain form, which does not show its value.
    Widget plain = XmxScaleCreate(form, noop, 0, nullptr, 1, 9, 4, XmxLeaveUnset);
    EXPECT_EQ(getResource(plain, XmNminimum), 1);
    EXPECT_EQ(getResource(plain, XmNmaximum), 9);
    EXPECT_EQ(getResource(plain, XmNvalue), 4);
    EXPECT_EQ(getResource(plain, XmNorientation), XmHORIZONTAL);
    EXPECT_EQ(getResource(plain, XmNprocessingDirection), XmMAX_ON_RIGHT);
    EXPECT_FALSE(getResource(plain, XmNshowValue));
    // Two decimal points only move the point in the display: the value stays the integer 50 and is
    // shown as 0.50.
    Widget decimal = XmxScaleCreate(form, noop, 0, "Size", 0, 100, 50, 2);
    EXPECT_TRUE(getResource(decimal, XmNshowValue));
    EXPECT_EQ(getResource(decimal, XmNdecimalPoints), 2);
    // Takes the raw integer as well, so 70 is stored as 70 and appears as 0.70.
    XmxScaleSetValue(decimal, 70);
    EXPECT_EQ(getResource(decimal, XmNvalue), 70);

    // A null callback is accepted here: the toggle is still made, with its margin set to 0.
    Widget toggle = XmxToggleCreate(form, "T", nullptr, 0);
    EXPECT_EQ(getResource(toggle, XmNmarginHeight), 0);
    Widget radio = XmxRadioBoxCreate(form);
    EXPECT_EQ(getResource(radio, XmNspacing), 0);
    EXPECT_TRUE(getResource(XmxOptionBoxCreate(form), XmNisHomogeneous));

    // A font that cannot be found must not stop the maker: the bulletin board still comes back
    // with its own margin setting.
    Widget bboard = XmxBboardCreateWithFont(form, "no-such-font-anywhere");
    EXPECT_EQ(getResource(bboard, XmNmarginWidth), 0);
}

// EXPECT_DEATH runs the call in a child process and matches what that writes to stderr, so this
// process and its widgets live on. The value 4 is none of the four accepted shadows. The pattern
// includes the position of the assertion in Xmx.cpp and must be changed when code above it there
// grows or shrinks.
TEST_F(XmxMakers, AFrameWithAnUnknownShadowAborts) {
    EXPECT_DEATH(XmxFrameCreate(form, 4),
                 "Failed assertion shadow == XmxShadowIn \\|\\| shadow == XmxShadowOut \\|\\| "
                 "shadow == XmxShadowEtchedIn \\|\\| shadow == XmxShadowEtchedOut at line 496 of "
                 "`Xmx.cpp'\\.");
}

TEST_F(XmxMakers, ToggleStateChangesWithoutCallingTheCallback) {
    // Static so that the callback can count without a capture; only a captureless lambda converts
    // to an Xt callback pointer.
    static int calls = 0;
    Widget toggle = XmxToggleCreate(
        form, "T", [](Widget, XtPointer, XtPointer) { ++calls; }, 3);
    // Queued after the toggle was made, so only the state change could put it on the toggle.
    XmxArgAdd(XmNuserData, 1);
    XmxToggleSetState(toggle, XmxSet);
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(XmxArgsPending(), 0);  // emptied, not applied
    EXPECT_EQ(getResource(toggle, XmNuserData), 0);
    XmxToggleSetState(toggle, XmxUnset);
    EXPECT_FALSE(XmToggleButtonGetState(toggle));
    // The value 2 is neither set nor unset. The abort happens in a child process, and the expected
    // text again depends on where the assertion stands in Xmx.cpp.
    EXPECT_DEATH(XmxToggleSetState(toggle, 2),
                 "Failed assertion set_state == XmxSet \\|\\| set_state == XmxUnset at line 439 of "
                 "`Xmx.cpp'\\.");
}

// The three calls build on each other: each one must leave alone what it was told to skip,
// including what an earlier call has set. The sides are given in the order top, bottom, left,
// right.
TEST_F(XmxMakers, EdgesAreSetOnlyWhereAsked) {
    Widget other = XmxLabelCreate(form, "other");
    Widget w = XmxLabelCreate(form, "w");
    // The top and bottom attachments are recorded, not assumed, because they depend on what the
    // form gives a new child.
    const XtArgVal top = getResource(w, XmNtopAttachment);
    const XtArgVal bottom = getResource(w, XmNbottomAttachment);
    // Top and bottom are skipped, so 1 goes to the left side and 2 to the right, and giving a
    // position also switches that side to XmATTACH_POSITION.
    XmxEdgesSetPositions(w, XmxLeaveUnset, XmxLeaveUnset, 1, 2);
    EXPECT_EQ(getResource(w, XmNleftAttachment), XmATTACH_POSITION);
    EXPECT_EQ(getResource(w, XmNleftPosition), 1);
    EXPECT_EQ(getResource(w, XmNrightAttachment), XmATTACH_POSITION);
    EXPECT_EQ(getResource(w, XmNrightPosition), 2);
    EXPECT_EQ(getResource(w, XmNtopAttachment), top);
    EXPECT_EQ(getResource(w, XmNbottomAttachment), bottom);

    // Top gets 3 and right gets 4. The skipped bottom offset still reads 0.
    XmxEdgesSetOffsets(w, 3, XmxLeaveUnset, XmxLeaveUnset, 4);
    EXPECT_EQ(getResource(w, XmNtopOffset), 3);
    EXPECT_EQ(getResource(w, XmNrightOffset), 4);
    EXPECT_EQ(getResource(w, XmNbottomOffset), 0);

    // XmATTACH_NONE means "leave this side as it is", not "detach it". The right side therefore
    // keeps the position set above, and the widget passed for the bottom is ignored because the
    // bottom itself is skipped.
    XmxEdgesAttach(w, XmATTACH_WIDGET, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_NONE, other, other, nullptr,
                   nullptr);
    EXPECT_EQ(getResource(w, XmNtopAttachment), XmATTACH_WIDGET);
    // getResource returns an integer wide enough for a pointer, so widget resources are cast back
    // before they are compared.
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(w, XmNtopWidget)), other);
    EXPECT_EQ(getResource(w, XmNbottomAttachment), bottom);
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(w, XmNbottomWidget)), nullptr);
    EXPECT_EQ(getResource(w, XmNleftAttachment), XmATTACH_FORM);
    EXPECT_EQ(getResource(w, XmNrightAttachment), XmATTACH_POSITION);  // untouched
}

TEST_F(XmxMakers, ErrorAndQuestionDialogsShowTheirButtons) {
    Widget error = XmxDialogCreateError(toplevel, "Unable to save", "Save Error");
    // Motif creates all the buttons of a message box and hides the unwanted ones by unmanaging
    // them, so the managed state is what tells which are shown.
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_CANCEL_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(error, XmDIALOG_HELP_BUTTON)));
    EXPECT_EQ(labelText(error, XmNmessageString), "Unable to save");
    EXPECT_EQ(labelText(error, XmNdialogTitle), "Save Error");

    // Static for the captureless callback, and cleared because a static outlives one run of the
    // test.
    static std::vector<XtPointer> answers;
    answers.clear();
    // Set before the dialog is made, because the window id is packed into the client data together
    // with the token; it is unpacked again at the end.
    XmxWindowIdSet(2);
    // The two numbers are the tokens for yes and no, in that order: 11 comes back from the first
    // button and 10 from the second.
    Widget question = XmxDialogCreateQuestion(
        toplevel, "Really?", "Question",
        [](Widget, XtPointer client, XtPointer) { answers.push_back(client); }, 11, 10);
    Widget yes = XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON);
    Widget no = XmMessageBoxGetChild(question, XmDIALOG_CANCEL_BUTTON);
    EXPECT_EQ(labelText(yes), "Yes");
    EXPECT_EQ(labelText(no), "No");
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(question, XmDIALOG_HELP_BUTTON)));

    XmxWidgetShow(question);
    // A click needs a window that is really on the screen, and mapping takes a few turns of the
    // event loop, so the test pumps events until the button is viewable.
    ASSERT_TRUE(pumpUntil([&] { return viewable(yes); }));
    screenshot(dpy, "question-dialog");
    click(yes);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
    // Shown again so that the no button can be clicked even if the first answer took the dialog
    // down.
    XmxWidgetShow(question);
    ASSERT_TRUE(pumpUntil([&] { return viewable(no); }));
    click(no);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(XmxTokenDecode(answers[0]), 11);
    EXPECT_EQ(XmxTokenDecode(answers[1]), 10);
    // The same client data yields both the token 10 and the window id 2.
    EXPECT_EQ(XmxTokenDecodeWindowId(answers[1]), 2);
}

// Presses Cancel first and OK second on the same box, so the token list must be empty after the
// first press and hold one entry after the second.
TEST_F(XmxMakers, FileSelectionCancelOnlyHidesOkCallsWithTheToken) {
    static std::vector<int> tokens;
    tokens.clear();
    Widget fsb = XmxDialogCreateFileSelection(
        toplevel, "Open Local", "Name of local document to open:",
        [](Widget, XtPointer client, XtPointer) { tokens.push_back(XmxTokenDecode(client)); }, 5);
    EXPECT_EQ(labelText(XmFileSelectionBoxGetChild(fsb, XmDIALOG_SELECTION_LABEL)),
              "Name of local document to open:");
    EXPECT_FALSE(XtIsManaged(XmFileSelectionBoxGetChild(fsb, XmDIALOG_HELP_BUTTON)));

    XmxWidgetShow(fsb);
    Widget cancel = XmFileSelectionBoxGetChild(fsb, XmDIALOG_CANCEL_BUTTON);
    ASSERT_TRUE(pumpUntil([&] { return viewable(cancel); }));
    click(cancel);
    // Waiting for the box to be unmanaged shows that the click was handled; only then does an
    // empty token list prove that Cancel stays silent.
    ASSERT_TRUE(pumpUntil([&] { return !XtIsManaged(fsb); }));
    EXPECT_TRUE(tokens.empty());

    XmxWidgetShow(fsb);
    Widget ok = XmFileSelectionBoxGetChild(fsb, XmDIALOG_OK_BUTTON);
    ASSERT_TRUE(pumpUntil([&] { return viewable(ok); }));
    click(ok);
    ASSERT_TRUE(pumpUntil([&] { return !tokens.empty(); }));
    // Compares the whole list, so a second call for the same click would fail too. The braces make
    // a list of one element, 5, not five elements.
    EXPECT_EQ(tokens, std::vector<int>{5});
}

TEST_F(XmxMakers, TextDialogShowsItsTextReadOnlyAndOkHidesIt) {
    Widget text = nullptr;
    Widget dialog = XmxDialogCreateText(toplevel, "line one\nline two", "Source", &text);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(XmTextGetEditable(text));
    // The content is a copy that belongs to the caller and is released with free.
    char* content = XmxTextGetContent(text);
    EXPECT_STREQ(content, "line one\nline two");
    free(content);
    EXPECT_EQ(getResource(text, XmNrows), 20);
    EXPECT_EQ(getResource(text, XmNcolumns), 60);

    XmxWidgetShow(dialog);
    ASSERT_TRUE(pumpUntil([&] { return viewable(text); }));
    screenshot(dpy, "text-dialog");
    WidgetList rows = nullptr;
    Cardinal count = 0;
    // Two steps up from the text: the first is the scrolled window around it, the second the
    // container that also holds the button row.
    Widget inner = XtParent(XtParent(text));
    XtVaGetValues(inner, XmNchildren, &rows, XmNnumChildren, &count, nullptr);
    Widget ok = nullptr;
    // The button row is itself a form, which tells it from the scrolled window beside it. The
    // button is then found by the maker's default name.
    for (Cardinal i = 0; i < count; ++i)
        if (XtIsSubclass(rows[i], xmFormWidgetClass)) ok = XtNameToWidget(rows[i], "pushbutton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(labelText(ok), "OK");
    click(ok);
    EXPECT_TRUE(pumpUntil([&] { return !XtIsManaged(dialog); }));
}

TEST_F(XmxMakers, TextContentRoundTrips) {
    // The same pair of functions is used on a text field here and on a text widget below, which
    // are different Motif classes.
    Widget field = XmxTextFieldCreate(form);
    XmxTextSetContent(field, "http://example.org/");
    char* got = XmxTextGetContent(field);
    EXPECT_STREQ(got, "http://example.org/");
    free(got);
    Widget text = XmxTextCreate(form);
    // Null content clears the widget, and reading it back gives an empty string, not null, which
    // has to be freed like any other.
    XmxTextSetContent(text, nullptr);
    got = XmxTextGetContent(text);
    EXPECT_STREQ(got, "");
    free(got);
}

TEST_F(XmxMakers, PixmapFromBitsGoesOnALabel) {
    // One bit per pixel: 16 across takes 2 bytes a row, and 2 rows make the 4 bytes. They are
    // character literals because an int such as 0xf0 may not fit a char inside braces.
    static const char bits[] = {'\x0f', '\xf0', '\x0f', '\xf0'};
    Widget label = XmxLabelCreate(form, "icon");
    XmxArgAdd(XmNuserData, 1);  // dropped: the pixmap maker empties the list first
    XmxLabelSetBitmap(label, bits, 16, 2);
    EXPECT_EQ(getResource(label, XmNlabelType), XmPIXMAP);
    // XmUNSPECIFIED_PIXMAP is what Motif holds when there is no pixmap, so anything else shows
    // that one was made and set.
    EXPECT_NE(static_cast<Pixmap>(getResource(label, XmNlabelPixmap)), XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(getResource(label, XmNuserData), 0);
}

// Gives each test files with known content and removes them afterwards, and reads compound strings
// back as plain text.
class XmxStringFromFileTest : public XmxTest {
protected:
    // Creates a file with exactly this content and returns its path. mkstemp fills in the pattern
    // in place, so the name is final only after that call. The descriptor is closed at once
    // because the stream opens the file again by name.
    std::string write(const std::string& content) {
        std::string name = testsupport::temporaryPattern("xmx-file-");
        const int fd = mkstemp(name.data());
        EXPECT_GE(fd, 0);
        close(fd);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is on disk before the path is returned.
        std::ofstream(name, std::ios::binary) << content;
        files.push_back(name);
        return name;
    }
    void TearDown() override {
        for (const auto& f : files) std::remove(f.c_str());
        XmxTest::TearDown();
    }
    // Takes over the string and frees it, so a test must finish its other checks on it first. Null
    // is not freed.
    static std::string textOf(XmString s) {
        std::string out = compoundText(s);
        if (s) XmStringFree(s);
        return out;
    }
    std::vector<std::string> files;
};

TEST_F(XmxStringFromFileTest, LinesBecomeOneMultiLineString) {
    // The path returned by write is a temporary that lives until the end of the full expression,
    // long enough for the call that reads the file.
    XmString s = XmxStringFromFile(write("one\ntwo\nthree\n").c_str());
    ASSERT_NE(s, nullptr);
    // Three newlines give three lines: the last one ends "three" and does not start an empty
    // fourth. The count comes before textOf, which frees the string.
    EXPECT_EQ(XmStringLineCount(s), 3);
    EXPECT_EQ(textOf(s), "one\ntwo\nthree");
    EXPECT_EQ(textOf(XmxStringFromFile(write("no newline at the end").c_str())), "no newline at the end");
    // An empty file gives null, not an empty string, so a caller has to be ready for that.
    EXPECT_EQ(XmxStringFromFile(write("").c_str()), nullptr);
}

// A line of 100 characters comes out as 79 and 21 on lines of their own, and the next line of the
// file follows as usual.
TEST_F(XmxStringFromFileTest, LongLinesAreCutIntoPiecesOf79) {
    const std::string hundred(100, 'x');
    EXPECT_EQ(textOf(XmxStringFromFile(write(hundred + "\nend\n").c_str())),
              std::string(79, 'x') + "\n" + std::string(21, 'x') + "\nend");
    // A line that ends right at a cut makes no empty line of its own.
    const std::string exact(79, 'y');
    EXPECT_EQ(textOf(XmxStringFromFile(write(exact + "\nend\n").c_str())), exact + "\nend");
}

TEST_F(XmxStringFromFileTest, AMissingFileGivesAClearErrorNotAnAbort) {
    // The process id makes it unlikely that a file of this name exists.
    const std::string path = "/tmp/xmx-no-such-file-" + std::to_string(getpid());
    // Only what is written between this call and the matching Get is captured, so the pair sits
    // tightly around the one call under test.
    testing::internal::CaptureStderr();
    XmString s = XmxStringFromFile(path.c_str());
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
    const std::string shown = textOf(s);
    // The returned string stands in place of the file's text and must name both the path and the
    // system's reason; stderr must name the path too.
    EXPECT_NE(shown.find(path), std::string::npos) << shown;
    EXPECT_NE(shown.find("No such file or directory"), std::string::npos) << shown;
    EXPECT_NE(diagnostic.find(path), std::string::npos) << diagnostic;

    // The text can go into a dialog like any other.
    Widget dialog = XmxDialogCreateInfo(toplevel, shown.c_str(), "Help");
    EXPECT_NE(labelText(dialog, XmNmessageString).find(path), std::string::npos);
}

}  // namespace
}  // namespace xmxtest
