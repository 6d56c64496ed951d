// Menus built from static tables: menu bars with pull-downs, cascades,
// separators, toggles and a help menu; option menus; boxes of toggles. Each
// builder returns a handle that finds the widget made for an item by its token.
#pragma once

#include "xmx/Xmx.h"

// One entry of a menu table; a table ends with an entry whose label is null.
// A label "----" makes a separator; a first character "#" makes a toggle whose
// indicator always shows, "<" a toggle with a diamond shown only when on.
struct XmxMenuItemSpec {
    const char* label;
    char mnemonic;            // 0 for none
    XtCallbackProc callback;  // none for labels and cascades
    int token;
    const XmxMenuItemSpec* submenu;  // the pull-down of a cascade
};

// Option-menu entry; the one whose set_state is exactly 1 is shown first.
struct XmxOptionItemSpec {
    const char* label;
    int token;
    int set_state;
};

// Toggle-box entry with its initial state (XmxSet or XmxUnset).
struct XmxToggleItemSpec {
    const char* label;
    int token;
    int set_state;
};

struct XmxMenuEntryNode {
    Widget w;
    int token;  // the raw token from the table
    XmxMenuEntryNode* next;
};

// The record a builder returns; it lives as long as its base widget.
struct XmxMenuHandle {
    Widget base;
    XmxMenuEntryNode* entries;  // newest first
};

// Toggle-box behaviours.
constexpr int XmxOneOfMany = 0;
constexpr int XmxNOfMany = 1;

XmxMenuHandle* XmxMenuBarBuild(Widget parent, const XmxMenuItemSpec* items);
void XmxMenuItemsBuild(Widget menu, const XmxMenuItemSpec* items, XmxMenuHandle* handle);
XmxMenuHandle* XmxOptionMenuBuild(Widget parent, const char* title, XtCallbackProc proc,
                                  const XmxOptionItemSpec* items);
XmxMenuHandle* XmxToggleMenuBuild(Widget parent, int behavior, XtCallbackProc proc,
                                  const XmxToggleItemSpec* items);

// A new handle on a base widget; it is freed when that widget is destroyed.
XmxMenuHandle* XmxMenuHandleNew(Widget base);
void XmxMenuEntryAdd(XmxMenuHandle* handle, Widget w, int token);
// Tokens given to these may be raw item codes or the encoded client data a
// callback received.
XmxMenuEntryNode* XmxMenuEntryFind(XmxMenuHandle* handle, int token);
void XmxMenuEntrySetSensitive(XmxMenuHandle* handle, int token, int state);
void XmxMenuEntrySetToggle(XmxMenuHandle* handle, int token, int state);
void XmxMenuClearToggles(XmxMenuHandle* handle);
void XmxMenuSetCurrentOption(XmxMenuHandle* handle, int token);
void XmxMenuEntryApplyArgs(XmxMenuHandle* handle, int token);
Widget XmxMenuEntryGetWidget(XmxMenuHandle* handle, int token);
