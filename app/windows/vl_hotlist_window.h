// The Hotlist View of a document window: one list of the hotlist tree at a time
// with its path, the buttons that go to, add, remove, edit, copy and insert its
// members, and the dialogs that save, load and mail it.
#pragma once

#include <X11/Intrinsic.h>

struct vl_window;
struct vl_hotlist_item;

// In every window whose view shows `list`: the node's line at its position.
void vl_hot_refresh_item(vl_hotlist_item* list, vl_hotlist_item* node);
// Adds the window's current document at the end of the list its view shows (the
// root when it never opened one); 1 added.
int vl_hot_add_current(vl_window* window);
