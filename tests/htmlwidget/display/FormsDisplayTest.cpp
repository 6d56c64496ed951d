// Form controls as Motif widgets on the View: what each mark makes, the clamps
// on sizes from the document, password fields keeping their real text through
// edits and resets, gathering a form's pairs, radio groups per form, a click on
// a forged form marker, and the drawing field's pads and encoding.
#include "WidgetFixture.h"

#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/xt/HTMLJot.h"
#include "htmlwidget/xt/HTMLView.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each test opens a page, finds control records by name, works their Motif widgets as a user
// would, and compares what Pairs gathers from the form with what it expects. The records belong to
// the list in hw()->html.form_controls, and a record can outlive its widget, so tests hold on to
// records and look at the widget afresh after each scroll.
class Forms : public WidgetFixture {
protected:
    void TearDown() override {
        // A test that failed before making its widget has no html_ and no controls to take back.
        if (html_) {
            // The controls are the application's: it takes them back and destroys them.
            FormControl* controls = HTMLFormControlList(html_);
            // Static and writable, because the call takes plain char pointers and the text must
            // not vanish with this block.
            static char empty[] = "";
            // The list is read before this call, since the new document leaves the View without
            // those controls. They are destroyed only afterwards, when the View no longer shows
            // them.
            HTMLShowDocument(html_, empty, nullptr, nullptr, 0, nullptr, nullptr);
            HTMLDestroyFormControls(controls);
            Settle();
        }
        WidgetFixture::TearDown();
    }
    // The text is kept in page_ rather than in a local, so it outlives the call and a test can
    // show the same page again.
    void Open(const std::string& body) {
        page_ = "<html><body>" + body + "</body></html>";
        Make(page_.c_str(), 600, 400);
        Show();
    }
    // Counts from 0 among the controls of that name. The decrement comes last in the condition, so
    // controls with other names do not use it up: Named("r", 2) passes two r controls and returns
    // the third, and null when there are fewer.
    FormControl* Named(const char* name, int nth = 0) {
        for (FormControl* c = hw()->html.form_controls; c; c = c->next)
            if (c->name && std::strcmp(c->name, name) == 0 && nth-- == 0) return c;
        return nullptr;
    }
    // Walks n records along the list and gives null when the list is shorter than that.
    FormRecord* Form(int n = 0) {
        FormRecord* f = hw()->html.form_records;
        while (f && n--) f = f->next;
        return f;
    }
    // A null value is written as "(null)" so that tests can tell it from an empty string: a text
    // field without a value gives the first, a hidden field without one gives the second. With no
    // pressed widget, no button adds a pair.
    std::vector<std::pair<std::string, std::string>> Pairs(FormRecord* form, Widget pressed = nullptr) {
        char** names = nullptr;
        char** values = nullptr;
        const int count = GatherFormValues(form, pressed, &names, &values);
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < count; ++i) out.emplace_back(names[i], values[i] ? values[i] : "(null)");
        FreeStringArray(names, count);
        FreeStringArray(values, count);
        return out;
    }
    std::string Shown(Widget w) {
        // The toolkit returns an allocated copy, which is freed here once the string holds it. For
        // a password field this is the row of stars, not the real text.
        char* text = XmTextFieldGetString(w);
        std::string copy = text ? text : "";
        XtFree(text);
        return copy;
    }
    void ScrollTo(int y) {
        ViewScrollTo(hw(), hw()->html.verticalScrollBar, y);
        Settle();
    }
    // The greatest useful scroll position: the document's last row then lies on the View's bottom
    // edge.
    void ScrollToEnd() { ScrollTo(hw()->html.doc_height - hw()->html.view_height); }
    std::string page_;
};

using PairList = std::vector<std::pair<std::string, std::string>>;

// The widget holds only stars, one for each character, while the record's password holds the text.
// Each edit has to be carried over by position, so the test edits in the middle, at the end and at
// the start.
TEST_F(Forms, PasswordFieldsKeepTheRealTextThroughEditsAndResets) {
    Open("<form><input type=password name=pw value=abc><input name=q></form>");
    FormControl* pw = Named("pw");
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(Shown(pw->widget), "***");
    EXPECT_STREQ(pw->password, "abc");
    // Typing over a selection replaces it.
    XmTextFieldReplace(pw->widget, 1, 2, const_cast<char*>("XY"));
    // Positions 1 to 2 cover only the b, since the end is exclusive: a, then XY, then c.
    EXPECT_STREQ(pw->password, "aXYc");
    EXPECT_EQ(Shown(pw->widget), "****");
    // An empty replacement is a deletion; it takes out position 3, the c.
    XmTextFieldReplace(pw->widget, 3, 4, const_cast<char*>(""));
    EXPECT_STREQ(pw->password, "aXY");
    XmTextFieldInsert(pw->widget, 0, const_cast<char*>("z"));
    EXPECT_STREQ(pw->password, "zaXY");
    ResetForm(Form());
    EXPECT_STREQ(pw->password, "abc") << "setting the field by the widget leaves the real text alone";
    EXPECT_EQ(Shown(pw->widget), "***");
    // The pair carries the real text, not the stars. The field q was given no value, so its pair
    // has a null one.
    EXPECT_EQ(Pairs(Form()), (PairList{{"pw", "abc"}, {"q", "(null)"}}));
}

TEST_F(Forms, WhatEachMarkMakes) {
    // Longer than a widget name may be here: the widget gets the first 99 characters, while the
    // record, and so the pair sent, keeps all 150.
    const std::string long_name(150, 'n');
    Open("<form><input name=\"" + long_name +
         "\" value=x><input type=submit><input type=reset>"
         "<input name=big size=\"40,5\"><input name=one size=40>"
         "<select name=m><option>a<option>b<option>c</select>"
         "<select name=l size=10><option>a<option>b<option>c</select>"
         "<select name=x multiple><option>a<option selected>b<option selected>c</select>"
         "<input type=radio name=r checked><input type=radio name=r value=2 checked></form>"
         "<form><input type=radio name=r checked></form>");
    FormControl* named = Named(long_name.c_str());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::string(XtName(named->widget)), long_name.substr(0, 99));
    // Following next works because the list is in document order: the long-named field, then
    // submit, then reset.
    FormControl* submit = named->next;
    EXPECT_EQ(submit->type, ControlPushButton);
    EXPECT_STREQ(submit->value, "Submit Query");
    EXPECT_STREQ(submit->next->value, "Reset");
    // Two numbers in SIZE make a text field of several lines; one number makes a single line of
    // that many columns.
    EXPECT_EQ(Named("big")->type, ControlMultiLineText);
    EXPECT_EQ(Named("one")->type, ControlText);
    short columns = 0;
    XtVaGetValues(Named("one")->widget, XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 40);
    EXPECT_EQ(Named("m")->type, ControlOptionMenu);
    EXPECT_EQ(Named("l")->type, ControlList);
    EXPECT_EQ(Named("x")->type, ControlList);
    // The submit button has no name, so pressing it adds no pair. The menu m sends its first
    // option though none was marked, the list l has nothing selected and is left out, and x sends
    // one pair for each selected item. A checked radio without a value sends "on".
    EXPECT_EQ(Pairs(Form(), submit->widget), (PairList{{long_name, "x"},
                                                       {"big", "(null)"},
                                                       {"one", "(null)"},
                                                       {"m", "a"},
                                                       {"x", "b"},
                                                       {"x", "c"},
                                                       {"r", "on"}}));
    EXPECT_TRUE(XmToggleButtonGetState(Named("r", 0)->widget));
    EXPECT_FALSE(XmToggleButtonGetState(Named("r", 1)->widget)) << "one checked radio per group";
    EXPECT_TRUE(XmToggleButtonGetState(Named("r", 2)->widget)) << "another form's group is its own";
    // Every control is shown once the View is drawn.
    for (FormControl* c = hw()->html.form_controls; c; c = c->next) EXPECT_TRUE(c->mapped);
    // Each control sits where its element was laid out, at the size it asked for.
    FormControl* menu = Named("m");
    // Records hold document coordinates and widgets hold View coordinates; the scroll offset is
    // the difference.
    EXPECT_EQ(menu->widget->core.x, menu->x - hw()->html.scroll_x);
    EXPECT_EQ(menu->widget->core.y, menu->y - hw()->html.scroll_y);
    EXPECT_EQ(menu->width, menu->widget->core.width);
    EXPECT_LE(menu->x + menu->width, Named("l")->x) << "the option menu does not overlap the list";
    Screenshot("widget-forms");
}

// Text fields, toggles and push buttons have widgets only near the View: what
// was done to them stays in their records while they have none, and submit,
// reset and radio groups work on the records.
TEST_F(Forms, ControlsFarFromTheViewKeepTheirStateWithoutWidgets) {
    // Three hundred line breaks make the page far taller than the 400 pixel View, so what follows
    // them starts out of reach.
    std::string gap;
    for (int i = 0; i < 300; ++i) gap += "<br>";
    Open(
        "<form><input name=t value=a><input type=checkbox name=c><input type=radio name=r value=1 checked>"
        "<input type=password name=pw value=ab>" +
        gap + "<input type=radio name=r value=2></form>");
    FormControl *t = Named("t"), *c = Named("c"), *r1 = Named("r"), *pw = Named("pw"), *r2 = Named("r", 1);
    ASSERT_TRUE(t && c && r1 && pw && r2);
    ASSERT_NE(t->widget, nullptr);
    EXPECT_EQ(r2->widget, nullptr) << "far below the View: not made";
    EXPECT_GT(r2->width, 0) << "but measured";
    // These three changes go through the widgets alone. They must reach the records before
    // scrolling takes the widgets away.
    XmTextFieldSetString(t->widget, const_cast<char*>("typed"));
    // The last argument is False, so no callback runs: the state has to be found in the toggle
    // itself, not learned from a notice.
    XmToggleButtonSetState(c->widget, True, False);
    XmTextFieldInsert(pw->widget, 2, const_cast<char*>("c"));

    ScrollToEnd();
    for (FormControl* gone : {t, c, r1, pw}) EXPECT_EQ(gone->widget, nullptr) << gone->name;
    ASSERT_NE(r2->widget, nullptr);
    EXPECT_TRUE(r2->mapped);
    EXPECT_EQ(r2->widget->core.y, r2->y - hw()->html.scroll_y);
    // Four of these five controls have no widget now. The pairs come from their records, still in
    // document order.
    EXPECT_EQ(Pairs(Form()), (PairList{{"t", "typed"}, {"c", "on"}, {"r", "1"}, {"pw", "abc"}}));
    // Here the callback is asked for, because it is what lets the rest of the radio group know; r1
    // has only its record to be unset in.
    XmToggleButtonSetState(r2->widget, True, True);
    EXPECT_EQ(Pairs(Form()), (PairList{{"t", "typed"}, {"c", "on"}, {"pw", "abc"}, {"r", "2"}}))
        << "a radio without a widget is unset by another of its group";

    // Another document and back with the list, as the window history does: the
    // records come back with what was done to them.
    FormControl* saved = HTMLFormControlList(html_);
    static char other[] = "<p>another page</p>";
    HTMLShowDocument(html_, other, nullptr, nullptr, 0, nullptr, nullptr);
    Settle();
    HTMLShowDocument(html_, page_.data(), nullptr, nullptr, 0, nullptr, saved);
    Settle();
    // The very same record, not a new one with equal contents, so the pointers taken at the start
    // still hold.
    EXPECT_EQ(Named("t"), t);
    ASSERT_TRUE(t->widget && c->widget && r1->widget && pw->widget);
    // The page is back at its top, so the last radio is out of sight again.
    EXPECT_FALSE(r2->mapped);
    EXPECT_EQ(Shown(t->widget), "typed");
    EXPECT_TRUE(XmToggleButtonGetState(c->widget));
    EXPECT_FALSE(XmToggleButtonGetState(r1->widget));
    EXPECT_EQ(Shown(pw->widget), "***");
    EXPECT_EQ(t->widget->core.width, t->width) << "made at the size the layout gave it";

    ScrollToEnd();
    // Reset from the bottom of the page, where only r2 has a widget, so the other four are reset
    // in their records alone.
    ResetForm(Form());
    // The checkbox was not checked in the document, so after the reset it sends no pair at all.
    EXPECT_EQ(Pairs(Form()), (PairList{{"t", "a"}, {"r", "1"}, {"pw", "ab"}}));
    EXPECT_FALSE(XmToggleButtonGetState(r2->widget));
    // Back at the top the widgets are made anew, and must show the reset state rather than what
    // was typed.
    ScrollTo(0);
    EXPECT_EQ(Shown(t->widget), "a");
    EXPECT_FALSE(XmToggleButtonGetState(c->widget));
    EXPECT_TRUE(XmToggleButtonGetState(r1->widget));
    EXPECT_EQ(XErrors(), 0);
}

// A SELECT is made when it is drawn or its form gathered, at the size measured
// on a stand-in of its look.
TEST_F(Forms, SelectsFarFromTheViewAreMadeWhenGatheredOrDrawn) {
    std::string gap;
    for (int i = 0; i < 300; ++i) gap += "<br>";
    Open("<form><input type=reset>" + gap +
         "<select name=m><option>short<option selected value=9>a much longer option<option>mid</select>"
         "<select name=l multiple size=2><option>x<option selected>wide item here<option selected>z</select>"
         "<select name=e></select></form>");
    FormControl *m = Named("m"), *l = Named("l"), *e = Named("e");
    ASSERT_TRUE(m && l && e);
    for (FormControl* c : {m, l, e}) EXPECT_EQ(c->widget, nullptr) << c->name << ": not made yet";
    EXPECT_EQ(m->type, ControlOptionMenu);
    EXPECT_EQ(l->type, ControlList);
    // The reset comes while none of the SELECTs has a widget, and the defaults must still be
    // gathered afterwards.
    ResetForm(Form());
    // The selected option of m sends its value, 9, while those of l have none and send their
    // labels. The empty SELECT sends its name with a null value.
    EXPECT_EQ(Pairs(Form()), (PairList{{"m", "9"}, {"l", "wide item here"}, {"l", "z"}, {"e", "(null)"}}));
    for (FormControl* c : {m, l, e}) {
        ASSERT_NE(c->widget, nullptr) << c->name << ": made to be gathered";
        // Gathering makes the widget but does not show it; that waits until the control is drawn.
        EXPECT_FALSE(c->mapped);
    }

    ScrollToEnd();
    for (FormControl* c : {m, l, e}) {
        EXPECT_TRUE(c->mapped) << c->name;
        EXPECT_EQ(c->widget->core.y, c->y - hw()->html.scroll_y) << c->name;
        XtWidgetGeometry preferred{};
        // Asks the real widget what size it would like, to compare with the size measured before
        // it existed. A difference would mean the page was laid out around the wrong box.
        XtQueryGeometry(c->widget, nullptr, &preferred);
        EXPECT_EQ(preferred.width, c->width) << c->name << ": the stand-in's width is its own";
        EXPECT_EQ(preferred.height, c->height) << c->name;
    }
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Forms, HugeSizesAreClampedToWhatTheToolkitHolds) {
    Open(
        "<form><input name=t size=99999999 maxlength=2000000000>"
        "<textarea name=ta rows=100000 cols=100000>v</textarea>"
        "<input type=jot name=j0 size=\"0,-5\"><input type=jot name=j1 size=\"999999,999999\">"
        "<select name=s size=99999><option>a</select></form>");
    // The variable must be a short, the type of this resource, as the toolkit writes through the
    // pointer without knowing its size.
    short columns = 0;
    int max_length = 0;
    XtVaGetValues(Named("t")->widget, XmNcolumns, &columns, XmNmaxLength, &max_length, nullptr);
    EXPECT_LE(columns, 1000);
    EXPECT_LE(max_length, 1000000);
    for (const char* name : {"t", "ta", "j0", "j1", "s"}) {
        FormControl* c = Named(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->width, 0) << name;
        // Widget positions and window coordinates are signed 16 bit numbers, so 32767 is the bound
        // for sizes that can still be placed.
        EXPECT_LT(c->width, 32767) << name;
        EXPECT_LT(c->height, 32767) << name;
    }
    // The control's widget encloses the drawing area and keeps it as its user data. Pads are
    // looked up by that inner area.
    Widget area0 = nullptr, area1 = nullptr;
    XtVaGetValues(Named("j0")->widget, XmNuserData, &area0, nullptr);
    XtVaGetValues(Named("j1")->widget, XmNuserData, &area1, nullptr);
    ASSERT_NE(JotLookup(area0), nullptr);
    // The size asked for was "0,-5"; both sides are raised to 1, so a pad never has an empty or
    // negative side.
    EXPECT_EQ(JotLookup(area0)->width, 1);
    EXPECT_EQ(JotLookup(area0)->height, 1);
    EXPECT_EQ(JotLookup(area1)->width, kJotMaxSide);
    EXPECT_EQ(JotLookup(area1)->height, kJotMaxSide);
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Forms, ListsSendEverySelectedItemThroughItsReturnValueAndResetToTheirDefaults) {
    Open(
        "<form><select name=sl multiple><option value=1>a<option selected>b<option selected>c</select>"
        "<input type=hidden name=h></form>");
    FormControl* sl = Named("sl");
    ASSERT_NE(sl, nullptr);
    Widget list = nullptr;
    // The record's widget is the scrolled window; the list itself is its work window.
    XtVaGetValues(sl->widget, XmNworkWindow, &list, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Pairs(Form()), (PairList{{"sl", "b"}, {"sl", "c"}, {"h", ""}}));
    XmListDeselectAllItems(list);
    // Under the extended policy a second XmListSelectPos would replace the first selection. The
    // policy is switched to multiple while both items are picked, then put back.
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    XmListSelectPos(list, 1, False);
    XmListSelectPos(list, 2, False);
    XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    EXPECT_EQ(Pairs(Form()), (PairList{{"sl", "1"}, {"sl", "b"}, {"h", ""}}));
    ResetForm(Form());
    EXPECT_EQ(Pairs(Form()), (PairList{{"sl", "b"}, {"sl", "c"}, {"h", ""}}));
}

// A value or label longer than one X request draws is shown cut and sent whole.
TEST_F(Forms, ValuesAndLabelsLongerThanALineDrawsAreShownCutAndSentWhole) {
    const std::string text(300000, 't'), secret(300000, 's'), label(300000, 'l'), other(300000, 'k');
    Open("<form><input name=t value=\"" + text + "\"><input type=password name=p value=\"" + secret +
         "\"><select name=m multiple><option selected>" + label + "<option value=v selected>" + other +
         "<option>short</select><select name=o><option>a<option selected>" + label +
         "</select><input type=submit name=go value=\"" + label + "\"></form>");
    FormControl* t = Named("t");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->widget, nullptr);
    // The field shows the first 16384 characters, so the widget's text alone is not enough to send
    // the value from.
    EXPECT_EQ(Shown(t->widget), text.substr(0, 16384));
    const PairList whole{{"t", text}, {"p", secret}, {"m", label}, {"m", "v"}, {"o", label}};
    // No button was pressed, so go is not among the pairs. The second option of m sends its short
    // value, not its long label.
    EXPECT_EQ(Pairs(Form()), whole);
    ResetForm(Form());
    EXPECT_EQ(Pairs(Form()), whole);
    // Once the field is edited, the long text kept beside it no longer counts and the widget's own
    // text is sent.
    XmTextFieldSetString(t->widget, const_cast<char*>("typed"));
    EXPECT_EQ(Pairs(Form()).front(), (std::pair<std::string, std::string>{"t", "typed"}));
}

// SELECTs of up to a hundred thousand options load, submit and reset like
// small ones.
std::string ManyOptions(int count, const std::function<std::string(int)>& attributes) {
    std::string options;
    for (int i = 0; i < count; ++i) options += "<option" + attributes(i) + ">o" + std::to_string(i);
    return options;
}

// A form with one SELECT named s of `count` options o0, o1 ..., the one at
// `picked` selected and returning "picked"; its control.
class ManyOptionForms : public Forms {
protected:
    FormControl* OpenSelect(int count, int picked) {
        Open("<form><select name=s>" +
             ManyOptions(count, [picked](int i) { return i == picked ? " selected value=picked" : ""; }) +
             "</select></form>");
        return Named("s");
    }
    // The picked option is sent; after `choose_o5` o5 is; a reset brings back
    // the picked one.
    void ExpectSentAndReset(const std::function<void()>& choose_o5) {
        EXPECT_EQ(Pairs(Form()), (PairList{{"s", "picked"}}));
        choose_o5();
        EXPECT_EQ(Pairs(Form()), (PairList{{"s", "o5"}}));
        ResetForm(Form());
        EXPECT_EQ(Pairs(Form()), (PairList{{"s", "picked"}}));
    }
};

TEST_F(ManyOptionForms, AnOptionMenuOfTheMostOptionsItHoldsShowsAndSendsTheSelectedOne) {
    FormControl* s = OpenSelect(kMaxMenuOptions, 30000);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type, ControlOptionMenu);
    EXPECT_TRUE(s->mapped);
    Widget pulldown = nullptr;
    // The option menu is only the visible button; the options are the children of its pulldown, in
    // document order.
    XtVaGetValues(s->widget, XmNsubMenuId, &pulldown, nullptr);
    ASSERT_NE(pulldown, nullptr);
    // The toolkit hands out its own array of children here, not a copy, so it is read but not
    // freed.
    WidgetList buttons = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &buttons, XmNnumChildren, &count, nullptr);
    ASSERT_EQ(count, static_cast<Cardinal>(kMaxMenuOptions));
    EXPECT_STREQ(XtName(buttons[kMaxMenuOptions - 1]), "Button32767");
    Cardinal managed = 0;
    for (Cardinal i = 0; i < count; ++i) managed += XtIsManaged(buttons[i]) ? 1 : 0;
    EXPECT_EQ(managed, count);
    // The menu history is the chosen button; index 5 is o5, as the options count from 0.
    ExpectSentAndReset([&] { XtVaSetValues(s->widget, XmNmenuHistory, buttons[5], nullptr); });
}

constexpr int kManyOptions = 100000;

TEST_F(ManyOptionForms, ASelectOfAHundredThousandOptionsIsAListThatSendsTheSelectedOne) {
    FormControl* s = OpenSelect(kManyOptions, 77777);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type, ControlList) << "more than an option menu holds";
    EXPECT_TRUE(s->mapped);
    Widget list = nullptr;
    XtVaGetValues(s->widget, XmNworkWindow, &list, nullptr);
    ASSERT_NE(list, nullptr);
    int items = 0;
    unsigned char policy = 0;
    XtVaGetValues(list, XmNitemCount, &items, XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(items, kManyOptions);
    EXPECT_EQ(policy, XmBROWSE_SELECT);
    // List positions count from 1, so 6 is o5.
    ExpectSentAndReset([&] { XmListSelectPos(list, 6, False); });
}

// Filled by the callback and shared between tests, so a test clears it before it submits.
PairList Submitted;
// Copies the strings while the call lasts, marking null values as Pairs does so the two kinds of
// result compare alike.
void NoteSubmission(Widget, XtPointer, XtPointer call) {
    auto* data = static_cast<FormSubmitData*>(call);
    for (int i = 0; i < data->field_count; ++i)
        Submitted.emplace_back(data->field_names[i],
                               data->field_values[i] ? data->field_values[i] : "(null)");
}

TEST_F(ManyOptionForms, AMultipleListOfAHundredThousandOptionsSendsAndResetsHalfOfThemSelected) {
    // Every other option selected; every third has a return value of its own.
    Open("<form><select name=m multiple>" +
         ManyOptions(kManyOptions,
                     [](int i) {
                         // For example, 0 and 6 are selected with values v0 and v6, 2 and 4 are
                         // selected with only their labels, 3 has a value but is not selected, and
                         // 1 has neither.
                         std::string a = i % 2 == 0 ? " selected" : "";
                         if (i % 3 == 0) a += " value=v" + std::to_string(i);
                         return a;
                     }) +
         "</select><input type=submit name=go value=Send></form>");
    XtAddCallback(html_, HTMLNsubmitFormCallback, NoteSubmission, nullptr);
    FormControl* m = Named("m");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->type, ControlList);
    PairList expected;
    for (int i = 0; i < kManyOptions; i += 2)
        expected.emplace_back("m", (i % 3 == 0 ? "v" : "o") + std::to_string(i));
    // Sent by its submit button, the button's own pair last.
    Submitted.clear();
    // Runs the button's callbacks directly, with no event behind them, in place of a click.
    XmAnyCallbackStruct activate{XmCR_ACTIVATE, nullptr};
    XtCallCallbacks(Named("go")->widget, XmNactivateCallback, &activate);
    PairList sent = expected;
    sent.emplace_back("go", "Send");
    EXPECT_EQ(Submitted, sent);
    Widget list = nullptr;
    XtVaGetValues(m->widget, XmNworkWindow, &list, nullptr);
    ASSERT_NE(list, nullptr);
    XmListDeselectAllItems(list);
    // Position 2 is o1, an odd option and so not selected by default. The reset that follows has
    // to drop it as well as bring back the other fifty thousand.
    XmListSelectPos(list, 2, False);
    EXPECT_EQ(Pairs(Form()), (PairList{{"m", "o1"}}));
    ResetForm(Form());
    EXPECT_EQ(Pairs(Form()), expected);
    Settle();
    Screenshot("widget-many-options");
}

int Submissions = 0;
void CountSubmission(Widget, XtPointer, XtPointer) { ++Submissions; }

TEST_F(Forms, AForgedFormMarkerSubmitsNothing) {
    // The counter is shared by the whole program, so it starts from zero here.
    Submissions = 0;
    Open("<p><a href=\"ISMAP Form\"><img src=\"nothing.gif\" ismap>forged</a></p>");
    XtAddCallback(html_, HTMLNsubmitFormCallback, CountSubmission, nullptr);
    LayoutElement* e = TextElement("forged");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->marker, MarkerNone) << "a document's own href is never a marker";
    // With null for both of its first arguments there is no form to submit, and the callback must
    // not run.
    SubmitFormByImage(nullptr, nullptr, "map", 1, 2);
    EXPECT_EQ(Submissions, 0);
}

TEST_F(Forms, JotPadsEncodeTheirPointsAndGoAwayWithTheirWidgets) {
    Open("<p>pads</p>");
    Widget area = XtVaCreateManagedWidget("pad", xmDrawingAreaWidgetClass, view(), XmNwidth, 200, XmNheight,
                                          200, nullptr);
    JotPad* pad = JotRegister(area, 200, 200);
    ASSERT_NE(pad, nullptr);
    // A pad without points encodes to an allocated empty string, which the caller frees; null is
    // kept for an area that has no pad, as at the end of this test.
    char* empty = JotEncodeValue(area);
    EXPECT_STREQ(empty, "");
    std::free(empty);
    // 111 is the code of the letter o, which the encoding uses as its escape, so both coordinates
    // test that case.
    JotAppendPoint(pad, JotPoint{0, 111, 111}, 1);
    char* oo = JotEncodeValue(area);
    ASSERT_NE(oo, nullptr);
    // A zero byte goes out as oO and a letter o as oo, each two characters: 7 times 2 and 2 times
    // 2 make 18.
    EXPECT_EQ(std::strlen(oo), 18u) << "7 zero bytes and 2 letters o among 9";
    EXPECT_EQ(std::string(oo), "oOoOoOoooOoOoOoooO");
    std::free(oo);
    EXPECT_EQ(pad->min_x, 111);
    EXPECT_EQ(pad->max_y, 111);
    JotErase(html_, area, 200, 200);
    EXPECT_EQ(pad->point_count, 0);
    // Erasing sets the smallest x back to the width, so the next point, whatever it is, becomes
    // the new smallest.
    EXPECT_EQ(pad->min_x, 200);
    XtDestroyWidget(area);
    Settle();
    EXPECT_EQ(JotLookup(area), nullptr) << "a later widget at the same address finds no old pad";
    EXPECT_EQ(JotEncodeValue(area), nullptr);
}

}  // namespace

namespace {

// A drawing field wider than what is left of its line, in a document shown on a
// View already on the screen: it keeps the size its SIZE asks for, on a line of
// its own when it does not fit beside the text before it.
struct WideJot {
    int side;
    int window;
    bool own_line;
};

// GoogleTest finds this by its name and prints the case with it when a test fails.
void PrintTo(const WideJot& c, std::ostream* out) {
    *out << "SIZE " << c.side << " in " << c.window << " px";
}

class WideJots : public Forms, public ::testing::WithParamInterface<WideJot> {};

TEST_P(WideJots, KeepTheirSizeOnALineOfTheirOwnWhenTheyMust) {
    const WideJot& c = GetParam();
    // A first page puts the View on the screen, so the drawing field arrives in a window that
    // already has its size.
    Make("<p>first</p>", c.window, 400);
    Show();
    page_ = "<html><body><form>Draw <input type=jot name=j size=\"" + std::to_string(c.side) +
            ",40\"></form></body></html>";
    HTMLShowDocument(html_, page_.data(), nullptr, nullptr, 0, nullptr, nullptr);
    Settle();
    FormControl* jot = Named("j");
    ASSERT_NE(jot, nullptr);
    Widget area = nullptr;
    XtVaGetValues(jot->widget, XmNuserData, &area, nullptr);
    ASSERT_NE(area, nullptr);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // Asks the server for the window's size, since the widget's own record could differ from what
    // is really on the screen.
    ASSERT_TRUE(XGetGeometry(display_, XtWindow(area), &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, static_cast<unsigned>(c.side)) << "the window that takes the strokes";
    EXPECT_EQ(height, 40u);
    // At least, not exactly: the control's box encloses the drawing area.
    EXPECT_GE(jot->width, c.side);
    LayoutElement* text = TextElement("Draw");
    ASSERT_NE(text, nullptr);
    if (c.own_line) {
        EXPECT_GE(jot->y, text->y + text->line_height) << "below the text";
        EXPECT_EQ(jot->x, hw()->html.marginWidth + 2) << "at the left margin";
    } else {
        EXPECT_LT(jot->y, text->y + text->line_height) << "beside the text";
        EXPECT_GT(jot->x, text->x + text->width);
    }
    // A stroke across the whole field, from its left end to its right end.
    XEvent press{};
    // Only the fields set here are filled in. Dispatch finds the widget by the display and window,
    // so the press reaches the area's own handlers.
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display_;
    press.xbutton.window = XtWindow(area);
    press.xbutton.x = 5;
    press.xbutton.y = 20;
    XtDispatchEvent(&press);
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.display = display_;
    motion.xmotion.window = XtWindow(area);
    // The held button in the state makes this motion a drag.
    motion.xmotion.state = Button1Mask;
    motion.xmotion.x = c.side - 5;
    motion.xmotion.y = 20;
    XtDispatchEvent(&motion);
    Settle();
    // The stroke's far end is recorded uncut: for the 1999 wide field that is 1994, past the edge
    // of its 1200 pixel View.
    EXPECT_EQ(JotLookup(area)->max_x, c.side - 5);
    if (c.side == 600) Screenshot("widget-wide-jot");
}

// The first field would fit the View but not beside the text, the second is wider than the View
// itself, and the third fits on the text's line.
INSTANTIATE_TEST_SUITE_P(Forms, WideJots,
                         ::testing::Values(WideJot{600, 640, true}, WideJot{1999, 1200, true},
                                           WideJot{100, 640, false}));

}  // namespace
