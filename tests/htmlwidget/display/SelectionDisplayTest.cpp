// Selecting with the pointer: drags in both directions, extension with the third
// button, the text another client pastes from PRIMARY and CUT_BUFFER0, and how a
// press on a link differs from a drag.
#include "WidgetFixture.h"

#include "htmlwidget/xt/HTMLActions.h"
#include "htmlwidget/xt/HTMLDraw.h"

#include <X11/Xatom.h>

#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Activated;
void NoteAnchor(Widget, XtPointer, XtPointer call) {
    auto* data = static_cast<AnchorActivateData*>(call);
    Activated.push_back(data->href);
}

InlineImage Picture{};
InlineImage* ResolvePicture(Widget, char*, int) {
    // The resolver hands out a pointer, so the image has static storage; it is reset on each call
    // to drop whatever was stored in it before.
    Picture = InlineImage{};
    Picture.width = 24;
    Picture.height = 12;
    return &Picture;
}

class Selection : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The list is shared by all tests in this program, so one test's links must not be left
        // for the next.
        Activated.clear();
    }
    void MakeShown(const char* text) {
        Arg args[1];
        // Passed at creation, because the text is given to Make as well and its images need the
        // resolver by then.
        XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(ResolvePicture));
        Make(text, 400, 200, args, 1);
        XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
        Show();
    }
    struct Point {
        int x, y;
    };
    // The View point over character `pos` of `word`, in the text element holding it.
    Point At(const char* word, int pos) {
        // Finds the pixel by asking the widget's own hit test rather than measuring fonts. For
        // character 1 of "beta" in "alpha beta" the word is found at 6, so the scan goes right
        // along the middle of the line until character 7 is reported.
        for (LayoutElement* e = hw()->html.elements; e; e = e->next) {
            const std::size_t found =
                e->type == ElementText ? ElementTextOf(e).find(word) : std::string_view::npos;
            if (found == std::string_view::npos) continue;
            const int want = static_cast<int>(found) + pos;
            const int y = ViewYOf(e) + e->line_height / 2;
            for (int x = ViewXOf(e); x < ViewXOf(e) + e->width; x++) {
                int at = -1;
                // One pixel past the first hit keeps the point off the boundary with the previous
                // character.
                if (ElementAtPoint(hw(), x, y, &at) == e && at == want) return {x + 1, y};
            }
        }
        ADD_FAILURE() << "no character " << pos << " of " << word;
        // The failure does not stop the test; it goes on with the View's corner.
        return {0, 0};
    }
    XEvent Event(int type, Point p, Time time, unsigned button) {
        XEvent event{};
        event.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = XtWindow(view());
        event.xbutton.x = p.x;
        event.xbutton.y = p.y;
        event.xbutton.time = time;
        // Motion and button events share the layout of the fields set above, so xbutton serves for
        // both. They differ here: a motion tells the held button through its state mask, a press
        // or release through its button number.
        if (type == MotionNotify)
            event.xmotion.state = button == Button2 ? Button2Mask : Button1Mask;
        else
            event.xbutton.button = button;
        return event;
    }
    void Press(Point p, Time time, unsigned button = Button1) {
        XEvent event = Event(ButtonPress, p, time, button);
        // Calls the action by name, so the tests do not depend on which translations bind the
        // buttons.
        XtCallActionProc(view(), button == Button3 ? "extend-start" : "select-start", &event, nullptr, 0);
    }
    void Move(Point p, Time time) {
        XEvent event = Event(MotionNotify, p, time, Button1);
        XtCallActionProc(view(), "extend-adjust", &event, nullptr, 0);
    }
    void Release(Point p, Time time, unsigned button = Button1) {
        XEvent event = Event(ButtonRelease, p, time, button);
        // The parameters name where the finished selection is to be exported.
        String params[] = {const_cast<String>("PRIMARY"), const_cast<String>("CUT_BUFFER0")};
        XtCallActionProc(view(), "extend-end", &event, params, 2);
        Settle();
    }
    void Drag(Point from, Point to, Time time) {
        Press(from, time);
        // A first step of 5 pixels toward the goal passes the distance at which a press becomes a
        // drag, and the release comes 900 ms after the press, too late for a click.
        Move({from.x + (to.x > from.x ? 5 : -5), from.y}, time + 50);
        Move(to, time + 100);
        Release(to, time + 900);
    }
    // What another client gets from PRIMARY (xclip), the toolkit answering meanwhile.
    std::string Primary(const char* target = "STRING") {
        int out[2];
        if (pipe(out) != 0) return "<pipe>";
        // The paste needs a separate process because this one owns the selection and has to answer
        // the request while the other waits.
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("xclip", "xclip", "-o", "-selection", "primary", "-t", target,
                   static_cast<char*>(nullptr));
            // Reached only if xclip cannot be started. _exit skips the exit handlers inherited
            // from the test, and 127 turns into the failure text below.
            _exit(127);
        }
        // Without this the parent would itself hold the pipe open for writing and never see its
        // end.
        close(out[1]);
        std::string text;
        for (;;) {
            while (XtAppPending(app_)) XtAppProcessEvent(app_, XtIMAll);
            pollfd fd{out[0], POLLIN, 0};
            // Waiting at most 10 ms lets the loop return to the toolkit's events; a plain blocking
            // read would leave xclip's request unanswered and both sides stuck.
            if (poll(&fd, 1, 10) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A failed paste gives a recognisable text, so it cannot pass for an empty selection.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<xclip failed>";
        return text;
    }
    std::string CutBuffer0() {
        int n = 0;
        char* bytes = XFetchBytes(display_, &n);
        std::string text = bytes ? std::string(bytes, static_cast<size_t>(n)) : "";
        XFree(bytes);
        return text;
    }
    int Highlighted() {
        int count = 0;
        for (LayoutElement* e = hw()->html.elements; e; e = e->next) count += e->selected ? 1 : 0;
        return count;
    }
    Window PrimaryOwner() { return XGetSelectionOwner(display_, XA_PRIMARY); }
};

TEST_F(Selection, DragsInBothDirectionsExportTheSameTextOverLineEndsAndImages) {
    MakeShown("<p>alpha beta<br>gamma <img src=\"p.gif\"> delta</p><p>omega</p>");
    struct Case {
        const char *from, *to;
        // Both positions are inclusive: character 1 of "beta" to character 2 of "gamma" gives
        // "eta", the line end and "gam". An image adds nothing, leaving the blanks on both sides
        // of it, and a paragraph break counts as two line ends.
        int from_pos, to_pos;
        const char* text;
    } cases[] = {
        {"beta", "gamma", 1, 2, "eta\ngam"},
        {"gamma", "delta", 3, 1, "ma  de"},
        {"alpha", "omega", 2, 0, "pha beta\ngamma  delta\n\no"},
    };
    Time time = 1000;
    for (const Case& c : cases) {
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(c.from) + (backwards ? " <- " : " -> ") + c.to);
            Point a = At(c.from, c.from_pos), b = At(c.to, c.to_pos);
            if (backwards) std::swap(a, b);
            Drag(a, b, time);
            // Each drag lasts 900 ms of event time, so the next press always comes later than the
            // last release.
            time += 2000;
            EXPECT_EQ(Primary(), c.text);
            EXPECT_EQ(CutBuffer0(), c.text);
            EXPECT_EQ(Primary("TEXT"), c.text);
            EXPECT_GT(Highlighted(), 0);
            EXPECT_TRUE(Activated.empty());
        }
    }
    Screenshot("selection-drag");
    const std::string targets = Primary("TARGETS");
    for (const char* target : {"STRING", "TEXT", "COMPOUND_TEXT", "LENGTH", "LIST_LENGTH", "TIMESTAMP"})
        EXPECT_NE(targets.find(target), std::string::npos) << target;
}

TEST_F(Selection, TheThirdButtonExtendsTheSelectionAndAlonePicksOneCharacter) {
    MakeShown("<p>alpha beta gamma</p>");
    Press(At("alpha", 3), 1000, Button3);
    Release(At("alpha", 3), 1100, Button3);
    // With no selection to extend, the press makes one of a single character, the h at 3.
    EXPECT_EQ(Primary(), "h");
    Drag(At("beta", 1), At("beta", 2), 2000);
    EXPECT_EQ(Primary(), "et");
    Press(At("gamma", 1), 3000, Button3);
    Release(At("gamma", 1), 3100, Button3);
    // The end nearer to the press moves and the other stays: from "et" the right end goes to
    // "gamma", then the left end goes to "alpha" while "ga" is kept.
    EXPECT_EQ(Primary(), "eta ga");
    Press(At("alpha", 4), 4000, Button3);
    Release(At("alpha", 4), 4100, Button3);
    EXPECT_EQ(Primary(), "a beta ga");
}

TEST_F(Selection, AClickOnALinkFollowsItAndLeavesTheExportedSelection) {
    MakeShown("<p>plain words <a href=\"next.html\">the link</a> after</p>");
    Drag(At("plain", 0), At("plain", 4), 1000);
    ASSERT_EQ(Primary(), "plain");
    const Point link = At("the link", 2);
    Press(link, 5000);
    // 499 ms after the press is the last moment that still counts as a click; the release at 500
    // below does not.
    Release(link, 5499);
    EXPECT_EQ(Activated, std::vector<std::string>{"next.html"});
    EXPECT_EQ(Primary(), "plain");
    EXPECT_EQ(CutBuffer0(), "plain");
    // Held too long: no click, the anchor's own colours again, and still the same export.
    const std::vector<unsigned long> before = ViewPixels();
    Press(link, 7000);
    Release(link, 7500);
    const std::vector<unsigned long> after = ViewPixels();
    int changed = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); i++) changed += before[i] != after[i];
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Primary(), "plain");
    // A drag that starts on the link selects and follows nothing.
    // Three pixels of movement are still a click; four start a drag.
    Press(link, 9000);
    Move({link.x + 3, link.y - 3}, 9050);
    // Three pixels on both axes is more than four in a straight line, yet still a click: the limit
    // applies to each axis separately.
    Release({link.x + 3, link.y - 3}, 9100);
    EXPECT_EQ(Activated.size(), 2u);
    Press(link, 10000);
    Move({link.x + 4, link.y}, 10050);
    Release({link.x + 4, link.y}, 10100);
    EXPECT_EQ(Activated.size(), 2u);
    Drag(link, At("after", 2), 11000);
    EXPECT_EQ(Activated.size(), 2u);
    EXPECT_EQ(Primary(), "e link aft");
}

TEST_F(Selection, ClickTimesAreComparedAcrossAWrapOfTheServerClock) {
    // Server times are 32 bits wide and wrap, so the difference has to be taken in 32 bits: 0x50 -
    // 0xFFFFFF00 is 0x150, or 336 ms, and 0x200 gives 768.
    EXPECT_TRUE(ShortClick(0xFFFFFF00ul, 0x50ul));
    EXPECT_FALSE(ShortClick(0xFFFFFF00ul, 0x200ul));
    EXPECT_TRUE(ShortClick(1000, 1499));
    EXPECT_FALSE(ShortClick(1000, 1500));
    // A release earlier than its press wraps to a huge difference and is no click.
    EXPECT_FALSE(ShortClick(1500, 1000));
    MakeShown("<p><a href=\"wrapped\">link</a></p>");
    const Point link = At("link", 1);
    Press(link, 0xFFFFFF00ul);
    // The same limit through real events: 0xF0 is 496 ms after the press, 0x100 below is 512.
    Release(link, 0xF0ul);
    EXPECT_EQ(Activated, std::vector<std::string>{"wrapped"});
    Press(link, 0xFFFFFF00ul);
    Release(link, 0x100ul);
    EXPECT_EQ(Activated.size(), 1u);
}

TEST_F(Selection, IsmapCoordinatesAreRelativeToTheImage) {
    MakeShown("<p>see <a href=\"/map\"><img src=\"m.gif\" ismap></a></p>");
    LayoutElement* image = ElementOfType(ElementImage);
    ASSERT_NE(image, nullptr);
    // Both measured from the element's place: its left edge and its line's top.
    const Point p{ViewXOf(image) + 11, ViewYOf(image) + image->y_offset + 7};
    Press(p, 1000);
    Release(p, 1200);
    // The coordinates are appended to the href as "?x,y". As y counts from the top of the line,
    // the image's own offset within the line is part of it.
    EXPECT_EQ(Activated, std::vector<std::string>{"/map?11," + std::to_string(image->y_offset + 7)});
}

TEST_F(Selection, ClearingOrLosingTheSelectionGivesUpPrimary) {
    MakeShown("<p>alpha beta</p>");
    Drag(At("alpha", 0), At("beta", 1), 1000);
    // The owner is the outer widget's window, although the events went to the View's.
    ASSERT_EQ(PrimaryOwner(), XtWindow(html_));
    HTMLDropSelection(html_);
    Settle();
    EXPECT_EQ(PrimaryOwner(), None);
    EXPECT_EQ(Highlighted(), 0);

    // Another client takes PRIMARY: the highlight goes, and a paste asks that client.
    Drag(At("alpha", 0), At("beta", 1), 3000);
    ASSERT_EQ(PrimaryOwner(), XtWindow(html_));
    // A second connection is a different client to the server, so its claim takes the selection
    // away just as another program would.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, XA_PRIMARY, window, CurrentTime);
    // Makes sure the server has handled the claim before the widget's events are processed.
    XSync(other, False);
    Settle();
    EXPECT_EQ(Highlighted(), 0);
    EXPECT_EQ(hw()->html.select_start, nullptr);
    XDestroyWindow(other, window);
    XCloseDisplay(other);
    Settle();
}

}  // namespace
