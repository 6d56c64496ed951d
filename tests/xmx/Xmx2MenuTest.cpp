// Menus from tables: a menu bar from nested tables with toggles, separators,
// cascades and a help menu; option menus; radio and option boxes of toggles.
#include "XmxTesting.h"

#include "xmx/Xmx2.h"

#include <Xm/CascadeBG.h>
#include <Xm/LabelG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>

namespace xmxtest {
namespace {

// The raw client data of each onMenu call, oldest first. It outlives a single test, so a test that
// looks at the calls has to start from an empty list.
std::vector<XtPointer> menuCalls;

void onMenu(Widget, XtPointer client, XtPointer) { menuCalls.push_back(client); }

// The columns are label, mnemonic, callback, token and submenu, and a row with a null label ends
// the table. The first row has neither callback nor submenu and becomes a plain label.
const XmxMenuItemSpec kMoreMenu[] = {
    {"Nested label", 0, nullptr, 0, nullptr},
    {"Deep Button", 'D', onMenu, 7, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};
// Nothing but the end row: the cascade that uses it still gets a pull-down, one without children.
const XmxMenuItemSpec kEmptyMenu[] = {{nullptr, 0, nullptr, 0, nullptr}};
// The shape of a row picks its widget: "----" a separator, '#' a toggle, '<' a toggle with a
// one-of-many indicator, a submenu without a callback a cascade, and a plain label with a callback
// a push button. The tests index the children by row (More is 6, Empty 7, Help 8), so a row put in
// earlier shifts those numbers.
const XmxMenuItemSpec kFileMenu[] = {
    {"Open...", 'O', onMenu, 1, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"#Fancy Selections", 'S', onMenu, 55, nullptr},
    {"<Times Small", 'T', onMenu, 60, nullptr},
    {"<Times Large", 'L', onMenu, 61, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"More", 'M', nullptr, 0, kMoreMenu},
    {"Empty", 'E', nullptr, 0, kEmptyMenu},
    {"Help", 'H', onMenu, 70, kMoreMenu},  // a button: its submenu is ignored
    {nullptr, 0, nullptr, 0, nullptr},
};
const XmxMenuItemSpec kHelpMenu[] = {
    {"On Version...", 'V', onMenu, 90, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};
// Two cascades, the second labelled "Help". The File menu has a "Help" row too, so the tests can
// tell the bar's help cascade from an ordinary item with that label.
const XmxMenuItemSpec kMenuBar[] = {
    {"File", 'F', nullptr, 0, kFileMenu},
    {"Help", 'H', nullptr, 0, kHelpMenu},
    {nullptr, 0, nullptr, 0, nullptr},
};

// The array XmNchildren gives belongs to the widget and may change as children come and go, so it
// is copied and not freed. The order is that of the table rows.
std::vector<Widget> childrenOf(Widget w) {
    WidgetList list = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &list, XmNnumChildren, &count, nullptr);
    return std::vector<Widget>(list, list + count);
}

// getResource hands the value back as an integer, hence the cast to a widget.
Widget subMenuOf(Widget cascade) { return reinterpret_cast<Widget>(getResource(cascade, XmNsubMenuId)); }

// Follows the list from its head, so the result shows the order in which lookups meet the entries.
std::vector<int> tokensOf(const XmxMenuHandle* handle) {
    std::vector<int> tokens;
    for (const XmxMenuEntryNode* node = handle->entries; node; node = node->next)
        tokens.push_back(node->token);
    return tokens;
}

// The token in the form a callback receives it, together with a window id, narrowed to the int
// that the entry functions take. Set the window id before calling this.
int encoded(int token) { return static_cast<int>(reinterpret_cast<std::intptr_t>(XmxTokenEncode(token))); }

class XmxMenus : public XmxTest {
protected:
    // Builds the bar under window id 4 with one argument pair pending; the tests check where both
    // of them end up.
    void SetUp() override {
        XmxTest::SetUp();
        menuCalls.clear();
        XmxWindowIdSet(4);
        XmxArgAdd(XmNuserData, 4242);
        handle = XmxMenuBarBuild(form, kMenuBar);
        // A different id once the bar is built: the click test still decodes 4, which shows that
        // the id is fixed at build time and not read at the click.
        XmxWindowIdSet(8);
        XmxEdgesAttach(handle->base, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, nullptr,
                       nullptr, nullptr, nullptr);
        const auto cascades = childrenOf(handle->base);
        // A fatal failure here leaves SetUp before the indexing below, and googletest then skips
        // the test body.
        ASSERT_EQ(cascades.size(), 2u);
        fileCascade = cascades[0];
        helpCascade = cascades[1];
        fileMenu = subMenuOf(fileCascade);
        pump();
    }

    // Posts the File menu with a click on its cascade.
    void openFileMenu() {
        click(fileCascade);
        // Posting takes a round of events through the X server, so events are pumped until the
        // menu can be seen; a click on an item before that would miss it.
        ASSERT_TRUE(pumpUntil([&] { return viewable(fileMenu); }));
    }

    XmxMenuHandle* handle = nullptr;
    Widget fileCascade = nullptr;
    Widget helpCascade = nullptr;
    Widget fileMenu = nullptr;
};

TEST_F(XmxMenus, TheBarIsBuiltWithTheCallersPairsAndClearsThem) {
    EXPECT_STREQ(XtName(handle->base), "menubar");
    EXPECT_EQ(XmxLastWidget(), handle->base);
    EXPECT_EQ(XmxArgsPending(), 0);
    EXPECT_EQ(getResource(handle->base, XmNuserData), 4242);
    // The pending pair went to the bar and was used up there; had it leaked into the children,
    // this would be 4242 as well.
    EXPECT_EQ(getResource(fileCascade, XmNuserData), 0);
    EXPECT_TRUE(XtIsManaged(handle->base));
}

TEST_F(XmxMenus, ItemsOfTheWholeTreeAreEnteredNewestFirst) {
    // The tables are walked depth first, entering 1, 55, 60, 61, then 7 from More, then 70 and 90,
    // and each new entry goes in at the head. Labels, separators and cascades get no entry. A
    // second 7 would mean that the submenu of the File menu's Help row had been built.
    EXPECT_EQ(tokensOf(handle), (std::vector<int>{90, 70, 7, 61, 60, 55, 1}));
}

TEST_F(XmxMenus, EachKindOfEntryMakesItsWidget) {
    EXPECT_STREQ(XtName(fileCascade), "cascadebutton");
    EXPECT_TRUE(XmIsCascadeButtonGadget(fileCascade));
    EXPECT_EQ(labelText(fileCascade), "File");
    EXPECT_EQ(static_cast<KeySym>(getResource(fileCascade, XmNmnemonic)), KeySym('F'));
    EXPECT_STREQ(XtName(fileMenu), "pulldownmenu");

    const auto items = childrenOf(fileMenu);
    // One child for each row before the end row, separators included.
    ASSERT_EQ(items.size(), 9u);
    for (Widget item : items) EXPECT_TRUE(XtIsManaged(item)) << XtName(item);

    Widget open = XmxMenuEntryGetWidget(handle, 1);
    EXPECT_EQ(open, items[0]);
    EXPECT_TRUE(XmIsPushButtonGadget(open));
    EXPECT_STREQ(XtName(open), "pushbutton");
    EXPECT_EQ(labelText(open), "Open...");
    EXPECT_EQ(static_cast<KeySym>(getResource(open, XmNmnemonic)), KeySym('O'));

    // The two "----" rows.
    for (int i : {1, 5}) {
        EXPECT_TRUE(XmIsSeparatorGadget(items[i]));
        EXPECT_STREQ(XtName(items[i]), "separator");
    }

    Widget fancy = XmxMenuEntryGetWidget(handle, 55);
    EXPECT_TRUE(XmIsToggleButtonGadget(fancy));
    EXPECT_STREQ(XtName(fancy), "togglebutton");
    EXPECT_EQ(labelText(fancy), "Fancy Selections");
    // Without this an unset toggle in a menu would show no indicator and look like a push button.
    EXPECT_TRUE(getResource(fancy, XmNvisibleWhenOff));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(fancy));

    Widget small = XmxMenuEntryGetWidget(handle, 60);
    EXPECT_TRUE(XmIsToggleButtonGadget(small));
    EXPECT_EQ(labelText(small), "Times Small");
    // This resource sets the look of the indicator; in Motif it is the parent's radio behaviour
    // that makes toggles exclude each other.
    EXPECT_EQ(getResource(small, XmNindicatorType), XmONE_OF_MANY);

    Widget more = items[6];
    EXPECT_TRUE(XmIsCascadeButtonGadget(more));
    const auto moreItems = childrenOf(subMenuOf(more));
    ASSERT_EQ(moreItems.size(), 2u);
    EXPECT_TRUE(XmIsLabelGadget(moreItems[0]));
    EXPECT_STREQ(XtName(moreItems[0]), "label");
    EXPECT_EQ(labelText(moreItems[0]), "Nested label");
    EXPECT_EQ(XmxMenuEntryGetWidget(handle, 7), moreItems[1]);

    EXPECT_TRUE(childrenOf(subMenuOf(items[7])).empty());  // an empty table: an empty pull-down

    Widget helpButton = XmxMenuEntryGetWidget(handle, 70);
    EXPECT_EQ(helpButton, items[8]);
    EXPECT_TRUE(XmIsPushButtonGadget(helpButton));
}

TEST_F(XmxMenus, TheHelpCascadeGoesToTheRightEndOfTheBar) {
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(handle->base, XmNmenuHelpWidget)), helpCascade);
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(fileMenu, XmNmenuHelpWidget)), nullptr);
    // Cascades laid out side by side would nearly touch, so a gap of more than 100 pixels shows
    // that Motif moved this one to the far end. Gadgets can be read through core here because
    // their position and size lie at the same place as in a widget's core part.
    EXPECT_GT(helpCascade->core.x, fileCascade->core.x + fileCascade->core.width + 100);
}

TEST_F(XmxMenus, ClickingAnItemCallsWithItsTokenAndTheBuildingWindow) {
    openFileMenu();
    screenshot(dpy, "file-menu");
    click(XmxMenuEntryGetWidget(handle, 1));
    ASSERT_TRUE(pumpUntil([] { return menuCalls.size() == 1; }));
    EXPECT_EQ(XmxTokenDecode(menuCalls[0]), 1);
    EXPECT_EQ(XmxTokenDecodeWindowId(menuCalls[0]), 4);

    // Choosing an item takes the menu down, so it has to be posted again.
    openFileMenu();
    click(XmxMenuEntryGetWidget(handle, 55));
    ASSERT_TRUE(pumpUntil([] { return menuCalls.size() == 2; }));
    EXPECT_EQ(XmxTokenDecode(menuCalls[1]), 55);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(XmxMenuEntryGetWidget(handle, 55)));
}

TEST_F(XmxMenus, MnemonicsWorkFromTheKeyboard) {
    // When the focus follows the pointer, X sends keys to the window beneath it.
    moveTo(handle->base);
    pump();
    pressKey(dpy, XK_f, XK_Alt_L);
    ASSERT_TRUE(pumpUntil([&] { return viewable(fileMenu); }));
    // Alt is needed to post a menu from the bar; inside a posted menu the mnemonic works alone.
    pressKey(dpy, XK_m);  // into the More cascade
    Widget more = subMenuOf(childrenOf(fileMenu)[6]);
    ASSERT_TRUE(pumpUntil([&] { return viewable(more); }));
    screenshot(dpy, "more-menu");
    pressKey(dpy, XK_d);
    ASSERT_TRUE(pumpUntil([] { return menuCalls.size() == 1; }));
    EXPECT_EQ(XmxTokenDecode(menuCalls[0]), 7);
}

TEST_F(XmxMenus, TogglesAreSetByTokenWithoutTheirCallbacks) {
    XmxMenuEntrySetToggle(handle, 55, XmxSet);
    Widget fancy = XmxMenuEntryGetWidget(handle, 55);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(fancy));
    // The client data a callback received find the same entry.
    XmxWindowIdSet(4);
    // The window id has to be ignored in the lookup for this to reach the same toggle as plain 55.
    XmxMenuEntrySetToggle(handle, encoded(55), XmxUnset);
    EXPECT_FALSE(XmToggleButtonGadgetGetState(fancy));

    XmxMenuEntrySetToggle(handle, 55, XmxSet);
    XmxMenuEntrySetToggle(handle, 61, XmxSet);
    XmxMenuEntrySetToggle(handle, 1, XmxSet);    // a push button: nothing to set
    XmxMenuEntrySetToggle(handle, 999, XmxSet);  // no entry: nothing
    // At this point 55 and 61 are on and 60 is off; clearing has to leave the three of them off,
    // in the nested kinds of toggle alike.
    XmxMenuClearToggles(handle);
    for (int token : {55, 60, 61})
        EXPECT_FALSE(XmToggleButtonGadgetGetState(XmxMenuEntryGetWidget(handle, token))) << token;
    // Setting toggles from the program must not look like a user's choice.
    EXPECT_TRUE(menuCalls.empty());
}

TEST_F(XmxMenus, SensitivityAndArgumentsByToken) {
    XmxMenuEntrySetSensitive(handle, 1, XmxUnsensitive);
    EXPECT_FALSE(XtIsSensitive(XmxMenuEntryGetWidget(handle, 1)));
    XmxMenuEntrySetSensitive(handle, 1, XmxSensitive);
    EXPECT_TRUE(XtIsSensitive(XmxMenuEntryGetWidget(handle, 1)));
    XmxMenuEntrySetSensitive(handle, 999, XmxUnsensitive);

    XmxArgAdd(XmNuserData, 17);
    XmxMenuEntryApplyArgs(handle, 90);
    EXPECT_EQ(getResource(XmxMenuEntryGetWidget(handle, 90), XmNuserData), 17);
    // The token is unknown, yet the pair must still be dropped: left pending, 18 would be given to
    // whatever widget is made next.
    XmxArgAdd(XmNuserData, 18);
    XmxMenuEntryApplyArgs(handle, 999);
    EXPECT_EQ(XmxArgsPending(), 0);
    EXPECT_EQ(XmxMenuEntryGetWidget(handle, 999), nullptr);
    EXPECT_EQ(XmxMenuEntryFind(handle, 999), nullptr);
}

TEST_F(XmxMenus, TheNewestOfTwoEntriesWithOneTokenWins) {
    Widget extra = XmxLabelCreate(form, "extra");
    // Token 1 already belongs to "Open...". The new entry goes in at the head and a lookup stops
    // at the first match, so the newer widget is found.
    XmxMenuEntryAdd(handle, extra, 1);
    EXPECT_EQ(XmxMenuEntryGetWidget(handle, 1), extra);
    EXPECT_EQ(XmxMenuEntryFind(handle, 1), handle->entries);
}

TEST_F(XmxMenus, StatesOutsideTheirRangeAbort) {
    // The message holds the assertion's position in Xmx2.cpp, so moving that code means changing
    // the pattern here. It is a regular expression, hence the escaped bars and full stop.
    EXPECT_DEATH(XmxMenuEntrySetSensitive(handle, 1, 2),
                 "Failed assertion state == XmxSensitive \\|\\| state == XmxUnsensitive at line "
                 "136 of `Xmx2.cpp'\\.");
    EXPECT_DEATH(XmxMenuEntrySetToggle(handle, 55, 2),
                 "Failed assertion state == XmxSet \\|\\| state == XmxUnset at line 153 of "
                 "`Xmx2.cpp'\\.");
}

// ---- Option menus ----

const XmxOptionItemSpec kFormats[] = {
    {"Plain Text", 0, 0},
    {"Formatted Text", 1, 1},
    {"PostScript", 2, 0},
    {nullptr, 0, 0},
};
// Tokens from 10 up keep a token from passing for a row index.
const XmxOptionItemSpec kNoDefault[] = {
    {"First", 10, 0},
    {"Second", 11, 2},  // only exactly 1 marks the default
    {nullptr, 0, 0},
};

using XmxOptionMenus = XmxTest;

TEST_F(XmxOptionMenus, TheFlaggedItemIsShownFirstUnderTheTitle) {
    menuCalls.clear();
    XmxArgAdd(XmNuserData, 4242);
    XmxMenuHandle* options = XmxOptionMenuBuild(form, "Format for document:", onMenu, kFormats);
    EXPECT_STREQ(XtName(options->base), "optionmenu");
    EXPECT_EQ(XmxLastWidget(), options->base);
    EXPECT_EQ(XmxArgsPending(), 0);
    Widget pulldown = subMenuOf(options->base);
    EXPECT_STREQ(XtName(pulldown), "pulldownmenu");
    // The caller's pair lands on the pull-down here, whereas a menu bar takes it on the bar
    // itself.
    EXPECT_EQ(getResource(pulldown, XmNuserData), 4242);
    EXPECT_EQ(tokensOf(options), (std::vector<int>{2, 1, 0}));
    // XmNmenuHistory names the item the option button shows. "Formatted Text" is flagged with 1,
    // so it is shown although it is the second row.
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(options->base, XmNmenuHistory)),
              XmxMenuEntryGetWidget(options, 1));
    EXPECT_EQ(labelText(XmOptionLabelGadget(options->base)), "Format for document:");
    EXPECT_EQ(getResource(XmOptionButtonGadget(options->base), XmNalignment), XmALIGNMENT_BEGINNING);

    XmxMenuSetCurrentOption(options, 2);
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(options->base, XmNmenuHistory)),
              XmxMenuEntryGetWidget(options, 2));
    // A pair is left pending on purpose, so that the check for an emptied list has something to
    // prove.
    XmxArgAdd(XmNuserData, 5);
    XmxMenuSetCurrentOption(options, 999);  // no entry: the list is emptied, nothing changes
    EXPECT_EQ(XmxArgsPending(), 0);
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(options->base, XmNmenuHistory)),
              XmxMenuEntryGetWidget(options, 2));

    pump();
    screenshot(dpy, "option-menu");
    click(XmOptionButtonGadget(options->base));
    ASSERT_TRUE(pumpUntil([&] { return viewable(pulldown); }));
    pump(200);
    screenshot(dpy, "option-menu-posted");
    click(XmxMenuEntryGetWidget(options, 0));
    ASSERT_TRUE(pumpUntil([] { return !menuCalls.empty(); }));
    // Token 0 is a valid choice and must come through like the others.
    EXPECT_EQ(XmxTokenDecode(menuCalls[0]), 0);
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(options->base, XmNmenuHistory)),
              XmxMenuEntryGetWidget(options, 0));
}

TEST_F(XmxOptionMenus, WithoutTitleOrDefaultTheLabelIsEmptyAndTheFirstShows) {
    XmxMenuHandle* options = XmxOptionMenuBuild(form, nullptr, onMenu, kNoDefault);
    // The flag 2 on "Second" does not count, so the first row, token 10, is shown.
    EXPECT_EQ(reinterpret_cast<Widget>(getResource(options->base, XmNmenuHistory)),
              XmxMenuEntryGetWidget(options, 10));
    EXPECT_EQ(labelText(XmOptionLabelGadget(options->base)), "");
    EXPECT_EQ(getResource(options->base, XmNspacing), 0);
    EXPECT_EQ(getResource(options->base, XmNmarginWidth), 0);
}

// ---- Boxes of toggles ----

const XmxToggleItemSpec kUnderlines[] = {
    {"Default Underlines", 1, XmxSet},
    {"Light Underlines", 2, XmxUnset},
    {"Heavy Underlines", 3, XmxUnset},
    {nullptr, 0, 0},
};

using XmxToggleMenus = XmxTest;

TEST_F(XmxToggleMenus, ARadioBoxKeepsOneToggleOn) {
    menuCalls.clear();
    // An id of its own for this box, decoded again from the callback at the end.
    XmxWindowIdSet(3);
    XmxArgAdd(XmNuserData, 4242);
    XmxMenuHandle* radio = XmxToggleMenuBuild(form, XmxOneOfMany, onMenu, kUnderlines);
    EXPECT_STREQ(XtName(radio->base), "radiobox");
    EXPECT_EQ(XmxLastWidget(), radio->base);
    EXPECT_EQ(getResource(radio->base, XmNuserData), 4242);
    EXPECT_EQ(XmxArgsPending(), 0);
    EXPECT_EQ(tokensOf(radio), (std::vector<int>{3, 2, 1}));
    Widget first = XmxMenuEntryGetWidget(radio, 1);
    Widget second = XmxMenuEntryGetWidget(radio, 2);
    EXPECT_TRUE(XmToggleButtonGetState(first));
    EXPECT_FALSE(XmToggleButtonGetState(second));
    EXPECT_TRUE(menuCalls.empty());  // initial states are set quietly

    pump();
    screenshot(dpy, "radio-box");
    click(second);
    ASSERT_TRUE(pumpUntil([&] { return XmToggleButtonGetState(second); }));
    // The clicked toggle can be on before the box has turned the other one off, so the remaining
    // events are handled before the first is checked.
    pump();
    EXPECT_FALSE(XmToggleButtonGetState(first));
    // The calls are not counted, since in a radio box the toggle that goes off may call as well;
    // what matters is that the last call carries token 2.
    ASSERT_FALSE(menuCalls.empty());
    EXPECT_EQ(XmxTokenDecode(menuCalls.back()), 2);
    EXPECT_EQ(XmxTokenDecodeWindowId(menuCalls.back()), 3);
}

TEST_F(XmxToggleMenus, AnOptionBoxLetsTogglesGoTheirOwnWay) {
    XmxMenuHandle* box = XmxToggleMenuBuild(form, XmxNOfMany, onMenu, kUnderlines);
    EXPECT_STREQ(XtName(box->base), "optionbox");
    pump();
    Widget second = XmxMenuEntryGetWidget(box, 2);
    click(second);
    ASSERT_TRUE(pumpUntil([&] { return XmToggleButtonGetState(second); }));
    // The first toggle was set by its table row and stays on after the click on the second; in the
    // radio box the same click turned it off.
    EXPECT_TRUE(XmToggleButtonGetState(XmxMenuEntryGetWidget(box, 1)));
    XmxMenuEntrySetToggle(box, 1, XmxUnset);
    EXPECT_FALSE(XmToggleButtonGetState(XmxMenuEntryGetWidget(box, 1)));
}

TEST_F(XmxToggleMenus, AnUnknownBehaviourAborts) {
    // 5 is neither of the two behaviours. This pattern too depends on where the assertion stands
    // in Xmx2.cpp.
    EXPECT_DEATH(XmxToggleMenuBuild(form, 5, onMenu, kUnderlines),
                 "Failed assertion behavior == XmxOneOfMany \\|\\| behavior == XmxNOfMany at line "
                 "314 of `Xmx2.cpp'\\.");
}

}  // namespace
}  // namespace xmxtest
