// Fill-in forms through the real browser under Xvfb with synthetic input
// (XTest): every kind of control filled by clicks and typing and submitted by
// GET and by POST to a local echo server, radio groups, reset, Back and Forward
// keeping what was typed, an ISMAP image inside a form, and a free-hand drawing
// field drawn with the pointer.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/xt/HTMLJot.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::pressKey;
using testsupport::screenshot;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

// An XTest click reaches a widget only once this process dispatches the event it raises, because
// the browser runs inside the test program. Each helper that sends input therefore settles before
// the test looks at the result.
void settle() { testsupport::settle(5, std::chrono::milliseconds(15)); }

// The markup sets up the cases the expected queries rest on: two radios of one group both marked
// checked, options with and without a value, a checkbox without a value, an entity in a hidden
// value and two named submit buttons. The method goes into the title as well as the form tag, so a
// test can tell by title which page it is on.
std::string formPage(const std::string& method) {
    return "<html><head><title>Form " + method +
           "</title></head><body><h1>All controls</h1>"
           "<form method=\"" +
           method +
           "\" action=\"/echo\">"
           "<p>Text <input name=\"q\" value=\"start\" size=\"20\"> "
           "Password <input type=\"password\" name=\"pw\"></p>"
           "<p><input type=\"checkbox\" name=\"c1\" value=\"yes\"> one "
           "<input type=\"checkbox\" name=\"c2\" checked> two</p>"
           "<p><input type=\"radio\" name=\"r\" value=\"a\" checked> a "
           "<input type=\"radio\" name=\"r\" value=\"b\"> b "
           "<input type=\"radio\" name=\"r\" value=\"c\" checked> c</p>"
           "<p><select name=\"sm\"><option>One<option selected>Two<option value=\"3\">Three</select> "
           "<select name=\"sl\" multiple size=\"3\"><option>a<option value=\"bee\">b<option>c</select></p>"
           "<p><textarea name=\"ta\" rows=\"2\" cols=\"20\">Hello</textarea></p>"
           "<input type=\"hidden\" name=\"h\" value=\"1 &amp; 2\">"
           "<p><input type=\"jot\" name=\"sig\" size=\"120,40\"></p>"
           "<p><input type=\"submit\" name=\"go\" value=\"Send\"> "
           "<input type=\"submit\" name=\"other\" value=\"Other\"> <input type=\"reset\"></p>"
           "</form></body></html>\n";
}

// A 64x48 X bitmap: a frame and nothing else.
std::string mapBitmap() {
    std::string text = "#define map_width 64\n#define map_height 48\nstatic char map_bits[] = {\n";
    for (int row = 0; row < 48; ++row)
        for (int b = 0; b < 8; ++b) {
            const bool edge = row == 0 || row == 47;
            int byte = edge ? 0xff : 0;
            // An X bitmap keeps the leftmost pixel of a byte in its lowest bit, so 0x01 in byte 0
            // is column 0 and 0x80 in byte 7 is column 63. Rows 0 and 47 are solid, and 48 rows of
            // 8 bytes make 384 bytes.
            if (!edge && b == 0) byte |= 0x01;
            if (!edge && b == 7) byte |= 0x80;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x,", byte);
            text += hex;
        }
    text += "};\n";
    return text;
}

// One line of the echo server's log. requests() fills the members by position, so their order must
// stay the order of the tab-separated fields in the log.
struct Request {
    std::string method, path, query, type, body;
};

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline yields nothing after a final separator, so with a comma as separator "a,b," would
    // give only a and b. This adds the empty third part, and an empty last field still counts.
    if (!line.empty() && line.back() == sep) parts.push_back("");
    return parts;
}

// Undoes form encoding: a plus becomes a blank and %XX a single byte, so "a+%26" gives "a &". A
// percent sign with fewer than two characters after it is copied as it stands.
std::string urlDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// XTest input on the program's own display connection.
void pointerTo(int x, int y) {
    // Screen -1 means the screen the pointer is already on. The coordinates are relative to the
    // root window, which is why callers translate widget positions with rootOf first.
    XTestFakeMotionEvent(vl_display, -1, x, y, 0);
    XFlush(vl_display);
}

void rootOf(Widget w, int dx, int dy, int* x, int* y) {
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, static_cast<Position>(dx), static_cast<Position>(dy), &rx, &ry);
    *x = rx;
    *y = ry;
}

// Clicks `w` at dx, dy (its centre when negative), with Control held when asked.
void click(Widget w, int dx = -1, int dy = -1, bool control = false) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    int x = 0, y = 0;
    // Each coordinate falls back to the centre by itself: in a widget 100 wide and 30 high, dx -1
    // and dy 5 click at 50, 5.
    rootOf(w, dx < 0 ? width / 2 : dx, dy < 0 ? height / 2 : dy, &x, &y);
    pointerTo(x, y);
    const KeyCode ctrl = XKeysymToKeycode(vl_display, XK_Control_L);
    // Control goes down before the button and comes up after it, so both button events carry the
    // Control modifier. A list then adds the item to its selection instead of replacing the
    // selection.
    if (control) XTestFakeKeyEvent(vl_display, ctrl, True, 0);
    XTestFakeButtonEvent(vl_display, 1, True, 0);
    XTestFakeButtonEvent(vl_display, 1, False, 20);
    if (control) XTestFakeKeyEvent(vl_display, ctrl, False, 0);
    XFlush(vl_display);
    settle();
}

// Latin-1 keysyms have the same numbers as their characters, so a letter can be cast directly: 'a'
// is 0x61, and so is XK_a. Control characters do not map this way; tests send Return, End and
// BackSpace through pressKey.
void typeText(const std::string& text) {
    for (char c : text) {
        KeySym sym = NoSymbol;
        switch (c) {
            case ' ':
                sym = XK_space;
                break;
            case '&':
                sym = XK_ampersand;
                break;
            default:
                sym = static_cast<KeySym>(static_cast<unsigned char>(c));
                break;
        }
        pressKey(sym);
    }
    settle();
}

// Serves both the one-line XmTextField and the XmText of a textarea, which have separate getters.
// Motif returns an allocated string that the caller must free, so it is copied first.
std::string fieldText(Widget w) {
    char* text = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

// Finds the nth control of that name, counting from 0 in list order. The count drops only on a
// name match, so control(window, "r", 1) is the second radio whatever stands between. Controls
// without a name are passed over, and nullptr means there are too few matches.
FormControl* control(vl_window* window, const char* name, int nth = 0) {
    for (FormControl* c = HTMLFormControlList(window->view); c; c = c->next)
        if (c->name && std::strcmp(c->name, name) == 0 && nth-- == 0) return c;
    return nullptr;
}

// The widget inside a scrolled window or a jot's frame.
Widget inner(FormControl* c) {
    // A jot's widget is its frame, which keeps the drawing area in its user data. For a list or
    // textarea the widget is a scrolled window, and the real control is its work window.
    if (c->type == ControlJot) {
        Widget area = nullptr;
        XtVaGetValues(c->widget, XmNuserData, &area, nullptr);
        return area;
    }
    Widget work = nullptr;
    XtVaGetValues(c->widget, XmNworkWindow, &work, nullptr);
    return work;
}

bool toggled(vl_window* window, const char* name, int nth = 0) {
    return XmToggleButtonGetState(control(window, name, nth)->widget);
}

// Positions count from 1. Motif allocates the array only when it returns True, so it is freed only
// there, and a list with nothing selected gives an empty vector.
std::vector<int> listSelection(Widget list) {
    int* positions = nullptr;
    int count = 0;
    std::vector<int> out;
    if (XmListGetSelectedPos(list, &positions, &count)) {
        out.assign(positions, positions + count);
        XtFree(reinterpret_cast<char*>(positions));
    }
    return out;
}

// The menu history of an option menu is the button chosen last, which is the one the closed menu
// shows.
Widget shownOption(FormControl* menu) {
    Widget shown = nullptr;
    XtVaGetValues(menu->widget, XmNmenuHistory, &shown, nullptr);
    return shown;
}

// Each test gets its own pages, home directory, log and echo server. Members are destroyed in
// reverse order, so echo, declared last, goes before the directories it was started with.
class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        site.write("get.html", formPage("get"));
        site.write("post.html", formPage("post"));
        site.write("map.xbm", mapBitmap());
        site.write("map.html",
                   "<html><head><title>Map</title></head><body><form action=\"/echo\">"
                   "<input type=\"hidden\" name=\"h\" value=\"1\"> <input type=\"submit\" name=\"go\"><br>"
                   "<img src=\"map.xbm\" ismap name=\"map\"></form></body></html>\n");
        site.write("jot.html",
                   "<html><head><title>Jot</title></head><body><form method=\"post\" action=\"/echo\">"
                   "<p>Sign: <input type=\"jot\" name=\"sig\" size=\"100,60\"></p>"
                   "<p><input type=\"submit\" name=\"go\" value=\"Send\"> <input type=\"reset\"></p>"
                   "</form></body></html>\n");
        // The log lies in a directory of its own, apart from the pages handed to the server.
        log = logs.path() + "/requests.log";
        echo = ServerProcess::scripted("form_echo.py", {site.path(), log});
        ASSERT_FALSE(echo.failed()) << echo.log();
    }

    vl_window* open(const std::string& path) {
        testsupport::startBrowser(echo.url(path), home.path());
        return current_win;
    }

    std::vector<Request> requests() const {
        std::vector<Request> out;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            auto f = split(line, '\t');
            // Guarantees five fields, so a short line gives empty strings at the end instead of an
            // index out of range.
            f.resize(5);
            out.push_back({f[0], f[1], f[2], f[3], f[4]});
        }
        return out;
    }

    // With nothing logged yet this gives an empty Request, so a test fails on a comparison rather
    // than on back() of an empty vector.
    Request last() const {
        auto all = requests();
        return all.empty() ? Request{} : all.back();
    }

    // What a user does with every control of the page.
    void fillIn(vl_window* window) {
        Widget q = control(window, "q")->widget;
        click(q);
        // The click put the cursor wherever the pointer was, in the middle of the field. End moves
        // it behind "start", so the typed text is appended.
        pressKey(XK_End);
        typeText(" & more");
        EXPECT_EQ(fieldText(q), "start & more");

        FormControl* pw = control(window, "pw");
        click(pw->widget);
        typeText("abc");
        // Three letters typed and one removed leave two. This checks that the hidden text follows
        // an edit of the asterisks and not just additions to them.
        pressKey(XK_BackSpace);
        settle();
        EXPECT_EQ(fieldText(pw->widget), "**") << "the field shows asterisks";
        ASSERT_NE(pw->password, nullptr);
        EXPECT_STREQ(pw->password, "ab") << "and keeps the real text";

        click(control(window, "c1")->widget);
        EXPECT_TRUE(toggled(window, "c1"));

        // One choice in a radio group: a click on b unsets a; another keeps b set.
        EXPECT_TRUE(toggled(window, "r", 0));
        EXPECT_FALSE(toggled(window, "r", 2)) << "only the first checked radio of a group starts set";
        click(control(window, "r", 1)->widget);
        click(control(window, "r", 1)->widget);
        EXPECT_FALSE(toggled(window, "r", 0));
        EXPECT_TRUE(toggled(window, "r", 1));
        EXPECT_FALSE(toggled(window, "r", 2));

        FormControl* sm = control(window, "sm");
        // The control's widget is the whole option menu; its button gadget is the part that opens
        // the list of choices. The pauses after this click and the next give the menu time to
        // appear and to close.
        click(XmOptionButtonGadget(sm->widget));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        settle();
        Widget pulldown = nullptr;
        XtVaGetValues(sm->widget, XmNsubMenuId, &pulldown, nullptr);
        // Option buttons are named by position from 1, so Button3 is the option Three, which is
        // submitted by its value as sm=3.
        Widget three = XtNameToWidget(pulldown, "Button3");
        ASSERT_NE(three, nullptr);
        click(three);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        settle();
        EXPECT_EQ(shownOption(sm), three);

        Widget list = inner(control(window, "sl"));
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        ASSERT_TRUE(XmListPosToBounds(list, 1, &x, &y, &w, &h));
        click(list, x + 5, y + h / 2);
        ASSERT_TRUE(XmListPosToBounds(list, 3, &x, &y, &w, &h));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // not a double click
        // The Control click keeps item 1 selected and adds item 3. The selection 1, 3 is what
        // later appears as sl=a&sl=c.
        click(list, x + 5, y + h / 2, true);
        EXPECT_EQ(listSelection(list), (std::vector<int>{1, 3}));

        Widget ta = inner(control(window, "ta"));
        click(ta, 5, 5);
        pressKey(XK_End);
        typeText(" world");
        EXPECT_EQ(fieldText(ta), "Hello world");
    }

    TempDir home, site, logs;
    std::string log;
    ServerProcess echo;
};

// The query or body after fillIn, in document order. A checkbox without a value sends "on", an
// option without one sends its text, and a multiple list sends a pair for each chosen item. The
// untouched jot is sent empty, and only the clicked submit button appears.
const char kFilled[] =
    "q=start+%26+more&pw=ab&c1=yes&c2=on&r=b&sm=3&sl=a&sl=c&ta=Hello+world&h=1+%26+2&sig=&go=Send";
// The same form after a reset, sent with the other button. Cleared c1 and the list without a
// selection have no pair at all, while the empty password and jot still send their names.
const char kDefaults[] = "q=start&pw=&c2=on&r=a&sm=Two&ta=Hello&h=1+%26+2&sig=&other=Other";

TEST_F(Forms, EveryControlFilledAndSubmittedByGetKeptAcrossHistoryAndReset) {
    vl_window* window = open("/get.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Form get");
    // Controls without a widget are left out of this check; there is nothing on the screen to be
    // mapped.
    for (FormControl* c = HTMLFormControlList(window->view); c; c = c->next)
        if (c->widget) {
            EXPECT_TRUE(c->mapped) << c->name << " is shown";
        }
    screenshot("form-controls");
    fillIn(window);
    screenshot("form-controls-filled");

    click(control(window, "go")->widget);
    settle();
    ASSERT_STREQ(window->current_node->title, "Echo");
    Request sent = last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/echo");
    EXPECT_EQ(sent.query, kFilled);

    // Back and Forward keep what was typed and chosen.
    for (int round = 0; round < 2; ++round) {
        // The path is Back, Forward, Back: round 0 checks the form and returns to the echo page,
        // and round 1 checks it again and stays on the form for the steps that follow.
        click(window->back_button);
        ASSERT_STREQ(window->current_node->title, "Form get");
        EXPECT_EQ(fieldText(control(window, "q")->widget), "start & more");
        EXPECT_STREQ(control(window, "pw")->password, "ab");
        EXPECT_EQ(fieldText(control(window, "pw")->widget), "**");
        EXPECT_TRUE(toggled(window, "c1"));
        EXPECT_TRUE(toggled(window, "r", 1));
        EXPECT_FALSE(toggled(window, "r", 0));
        EXPECT_EQ(listSelection(inner(control(window, "sl"))), (std::vector<int>{1, 3}));
        EXPECT_EQ(fieldText(inner(control(window, "ta"))), "Hello world");
        EXPECT_TRUE(control(window, "q")->mapped);
        if (round == 0) {
            click(window->forward_button);
            ASSERT_STREQ(window->current_node->title, "Echo");
        }
    }
    screenshot("form-controls-back");

    // Reset puts back what the document gave, and a second button submits itself only.
    click(control(window, "other")->widget, -1, -1);  // submits; then back to reset
    ASSERT_STREQ(window->current_node->title, "Echo");
    EXPECT_NE(last().query.find("&other=Other"), std::string::npos);
    EXPECT_EQ(last().query.find("go=Send"), std::string::npos) << "the other button is absent";
    click(window->back_button);
    ASSERT_STREQ(window->current_node->title, "Form get");

    FormControl* reset = nullptr;
    // The markup gives the reset button no name, so control() cannot find it. Being a push button
    // without a name sets it apart, since both submit buttons have one.
    for (FormControl* c = HTMLFormControlList(window->view); c; c = c->next)
        if (c->type == ControlPushButton && !c->name) reset = c;
    ASSERT_NE(reset, nullptr);
    EXPECT_STREQ(reset->value, "Reset");
    click(reset->widget);
    EXPECT_EQ(fieldText(control(window, "q")->widget), "start");
    // Reset drops the stored password altogether, so the pointer is null rather than an empty
    // string. The asterisks in the field must go with it.
    EXPECT_EQ(control(window, "pw")->password, nullptr);
    EXPECT_EQ(fieldText(control(window, "pw")->widget), "");
    EXPECT_FALSE(toggled(window, "c1"));
    EXPECT_TRUE(toggled(window, "c2"));
    EXPECT_TRUE(toggled(window, "r", 0));
    EXPECT_FALSE(toggled(window, "r", 1));
    EXPECT_FALSE(toggled(window, "r", 2));
    Widget pulldown = nullptr;
    XtVaGetValues(control(window, "sm")->widget, XmNsubMenuId, &pulldown, nullptr);
    // Button2 is the option Two, the one marked selected in the document, so reset must return to
    // it and not to the first option.
    EXPECT_EQ(shownOption(control(window, "sm")), XtNameToWidget(pulldown, "Button2"));
    EXPECT_TRUE(listSelection(inner(control(window, "sl"))).empty());
    EXPECT_EQ(fieldText(inner(control(window, "ta"))), "Hello");

    click(control(window, "other")->widget);
    ASSERT_STREQ(window->current_node->title, "Echo");
    EXPECT_EQ(last().query, kDefaults);
}

// Past some 65,000 text fields Motif's drop-site table overflowed when every
// field had its widget: now only those near the View have one.
TEST_F(Forms, AHundredThousandTextFieldsLoadScrollAndSubmit) {
    constexpr int kFields = 100000;
    std::string page = "<html><head><title>Many</title></head><body><form method=\"post\" action=\"/echo\">";
    for (int i = 0; i < kFields; ++i) page += "<input name=\"f" + std::to_string(i) + "\" size=\"6\">\n";
    page += "<input type=\"submit\" name=\"go\" value=\"Send\"></form></body></html>\n";
    site.write("many.html", page);
    vl_window* window = open("/many.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Many");
    const auto madeWidgets = [&] {
        int made = 0;
        for (FormControl* c = HTMLFormControlList(window->view); c; c = c->next) made += c->widget != nullptr;
        return made;
    };
    EXPECT_GT(madeWidgets(), 0);
    EXPECT_LT(madeWidgets(), 2000) << "only the fields near the View have widgets";

    Widget bar = reinterpret_cast<HTMLWidget>(window->view)->html.verticalScrollBar;
    // The highest value of the bar is its maximum less the slider size. With maximum 1000 and
    // slider 100, a fraction of 0.5 gives 450 and 1.0 gives 900. The final True calls the bar's
    // callbacks, as a user's scrolling would; without it only the bar would move.
    const auto scrollTo = [&](double fraction) {
        int maximum = 0, slider = 0;
        XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        XmScrollBarSetValues(bar, static_cast<int>((maximum - slider) * fraction), slider, 0, 0, True);
        settle();
    };
    scrollTo(0.5);
    // A field wholly inside the View.
    HTMLWidget hw = reinterpret_cast<HTMLWidget>(window->view);
    FormControl* middle = nullptr;
    // Control positions are in document coordinates, so they are compared with the scroll offset.
    // The field must start at least 20 pixels below the top of the View and end within it, so that
    // a click at its centre lands on it.
    for (FormControl* c = HTMLFormControlList(window->view); c && !middle; c = c->next)
        if (c->widget && c->mapped && c->y >= hw->html.scroll_y + 20 &&
            c->y + c->height <= hw->html.scroll_y + hw->html.view_height)
            middle = c;
    ASSERT_NE(middle, nullptr);
    const std::string middleName = middle->name;
    click(middle->widget);
    typeText("mid");
    scrollTo(1.0);
    // Scrolling to the end removes the widget but not the FormControl, so the pointer stays
    // usable. The "mid" typed there must outlive the widget, which the submitted body proves
    // below.
    EXPECT_EQ(middle->widget, nullptr) << "gone far from the View";
    EXPECT_LT(madeWidgets(), 2000);
    FormControl* end = control(window, ("f" + std::to_string(kFields - 1)).c_str());
    ASSERT_NE(end, nullptr);
    ASSERT_NE(end->widget, nullptr);
    click(end->widget);
    typeText("end");
    screenshot("form-many-fields-end");

    click(control(window, "go")->widget);
    settle();
    ASSERT_STREQ(window->current_node->title, "Echo");
    const std::string body = last().body;
    // 100,000 fields and the button make 100,001 pairs, joined by 100,000 ampersands. Fields that
    // never had a widget must therefore be sent too.
    EXPECT_EQ(std::count(body.begin(), body.end(), '&'), kFields) << "every field and the button";
    EXPECT_NE(body.find("&" + middleName + "=mid&"), std::string::npos);
    EXPECT_NE(body.find("&f" + std::to_string(kFields - 1) + "=end&go=Send"), std::string::npos);
}

// The same input as the GET test must give the same encoded string, here in the body with the
// query left empty.
TEST_F(Forms, EveryControlFilledAndSubmittedByPostWithTheExactBody) {
    vl_window* window = open("/post.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Form post");
    fillIn(window);
    click(control(window, "go")->widget);
    settle();
    ASSERT_STREQ(window->current_node->title, "Echo");
    Request sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/echo");
    EXPECT_EQ(sent.query, "");
    EXPECT_EQ(sent.type, "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.body, kFilled);
}

TEST_F(Forms, ReturnInAFormsOnlyTextFieldSubmitsItWithoutAButton) {
    site.write("one.html",
               "<html><head><title>One</title></head><body><form action=\"/echo\">"
               "<input name=\"q\"> <input type=\"checkbox\" name=\"c\"><input type=\"submit\" name=\"go\">"
               "</form><form action=\"/echo\"><input name=\"a\"><input name=\"b\"></form></body></html>\n");
    vl_window* window = open("/one.html");
    ASSERT_NE(window, nullptr);
    // The form with two fields comes first because Return leaves the page in place there.
    // Submitting the other form replaces the page with the echo.
    click(control(window, "a")->widget);
    typeText("x");
    pressKey(XK_Return);
    settle();
    EXPECT_STREQ(window->current_node->title, "One") << "Return does nothing with two fields";
    click(control(window, "q")->widget);
    typeText("cats");
    pressKey(XK_Return);
    settle();
    ASSERT_STREQ(window->current_node->title, "Echo");
    // Neither the unchecked box nor the submit button is sent: Return submitted the form, so no
    // button was clicked.
    EXPECT_EQ(last().query, "q=cats");
}

TEST_F(Forms, AnIsmapImageSubmitsItsFormWithTheClickPositionOnly) {
    vl_window* window = open("/map.html");
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->current_node->title, "Map");
    click(control(window, "go")->widget);
    ASSERT_STREQ(window->current_node->title, "Echo");
    // The button has a name but no value, so its default label is sent, with the blank as a plus.
    EXPECT_EQ(last().query, "h=1&go=Submit+Query");
    click(window->back_button);
    ASSERT_STREQ(window->current_node->title, "Map");

    const LayoutElement* image = testsupport::imageElement(window->view, "map.xbm");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->marker, MarkerFormMap);
    HTMLWidget hw = reinterpret_cast<HTMLWidget>(window->view);
    // Subtracting the scroll offset turns document coordinates into positions in the work area,
    // and y_offset moves from the top of the line to the top of the image. The 10 and 20 added are
    // the position inside the image, which must come back as map.x and map.y.
    click(window->view_work_area, image->x - hw->html.scroll_x + 10,
          image->y + image->y_offset - hw->html.scroll_y + 20);
    settle();
    ASSERT_STREQ(window->current_node->title, "Echo");
    EXPECT_EQ(last().query, "h=1&map.x=10&map.y=20") << "no button of the earlier submission";
}

// The value of a drawing: 9 bytes a point, zero bytes as "oO", letters o as "oo".
std::string jotValue(const std::vector<JotPoint>& points) {
    std::string raw;
    for (const JotPoint& p : points) {
        // Each coordinate is written as four bytes, highest first, and the pen as one. The point
        // {1, 60, 40} gives 00 00 00 3c, 00 00 00 28 and 01. Doubling a real letter o keeps it
        // distinct from an escaped zero byte.
        for (int v : {p.x, p.y})
            for (int shift = 24; shift >= 0; shift -= 8) raw += static_cast<char>((v >> shift) & 0xff);
        raw += static_cast<char>(p.pen);
    }
    std::string out;
    for (char c : raw)
        out += c == '\0' ? std::string("oO") : c == 'o' ? std::string("oo") : std::string(1, c);
    return out;
}

TEST_F(Forms, AJotFieldDrawnWithThePointerIsSubmittedAndReset) {
    vl_window* window = open("/jot.html");
    ASSERT_NE(window, nullptr);
    FormControl* sig = control(window, "sig");
    ASSERT_NE(sig, nullptr);
    Widget area = inner(sig);
    ASSERT_NE(JotLookup(area), nullptr);
    int x = 0, y = 0;
    rootOf(area, 10, 10, &x, &y);
    pointerTo(x, y);
    // Settling after each step lets the area handle the press at 10, 10 before the pointer moves
    // on. The single jump to 60, 40 then gives one motion point.
    settle();
    XTestFakeButtonEvent(vl_display, 1, True, 0);
    XFlush(vl_display);
    settle();
    rootOf(area, 60, 40, &x, &y);
    pointerTo(x, y);
    settle();
    XTestFakeButtonEvent(vl_display, 1, False, 0);
    XFlush(vl_display);
    settle();
    screenshot("form-jot-drawn");

    // The line is drawn in the area.
    XImage* shot = XGetImage(vl_display, XtWindow(area), 35, 25, 1, 1, AllPlanes, ZPixmap);
    // The stroke runs from 10, 10 to 60, 40, so its midpoint is 35, 25. That one pixel is enough
    // to show that the line was drawn.
    ASSERT_NE(shot, nullptr);
    const Pixel background = reinterpret_cast<HTMLWidget>(window->view)->core.background_pixel;
    EXPECT_NE(XGetPixel(shot, 0, 0), background);
    XDestroyImage(shot);

    click(control(window, "go")->widget);
    ASSERT_STREQ(window->current_node->title, "Echo");
    const std::string body = last().body;
    ASSERT_EQ(body.rfind("sig=", 0), 0u) << body;
    // The value starts after the four characters of "sig=" and ends at "&go=". An ampersand inside
    // the value would be percent-encoded, so the first match is the real separator.
    const std::string value = urlDecode(body.substr(4, body.find("&go=") - 4));
    // The points are the press with pen 0, then the motion and the release with pen 1. The release
    // is recorded even though the pointer has not moved, hence the same point twice.
    EXPECT_EQ(value, jotValue({{0, 10, 10}, {1, 60, 40}, {1, 60, 40}}));
    EXPECT_EQ(body.substr(body.find("&go=")), "&go=Send");

    click(window->back_button);
    ASSERT_STREQ(window->current_node->title, "Jot");
    FormControl* reset = nullptr;
    for (FormControl* c = HTMLFormControlList(window->view); c; c = c->next)
        if (c->type == ControlPushButton && !c->name) reset = c;
    ASSERT_NE(reset, nullptr);
    click(reset->widget);
    EXPECT_EQ(JotLookup(inner(control(window, "sig")))->point_count, 0);
    click(control(window, "go")->widget);
    ASSERT_STREQ(window->current_node->title, "Echo");
    // An empty drawing still sends its name, as an empty text field does.
    EXPECT_EQ(last().body, "sig=&go=Send");
}

}  // namespace
