// The window's menubar and the one dispatch procedure that every menu item and
// every button of the window's button row calls with its item code.
#pragma once

#include <X11/Intrinsic.h>

struct XmxMenuHandle;

// Item codes of the actions the window's own buttons and menus reach.
constexpr int vl_item_reload = 0;
constexpr int vl_item_cci = 4;
constexpr int vl_item_open = 8;
constexpr int vl_item_save_as = 10;
constexpr int vl_item_new_window = 13;
constexpr int vl_item_clone = 14;
constexpr int vl_item_close_window = 15;
constexpr int vl_item_exit = 16;
constexpr int vl_item_home = 17;
constexpr int vl_item_back = 21;
constexpr int vl_item_forward = 22;

// Builds the menubar of a window into `form`.
XmxMenuHandle* vl_make_menubar(Widget form);
// The dispatch: finds the window from the callback data and runs the item.
void vl_menubar_callback(Widget w, XtPointer client_data, XtPointer call_data);
