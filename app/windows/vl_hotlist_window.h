// The Hotlist View of a document window: one list of the hotlist tree at a time
// with its path, the buttons that go to, add, remove, edit, copy and insert its
// members, and the dialogs that save, load and mail it. Every change is saved to
// the hotlist file at once and shown in every view of the same list.
#pragma once

#include <Xm/Xm.h>

struct vl_window;
struct vl_hotlist_item;

// What an edit or insert dialog knows, held as its user data.
struct vl_hot_entry_record {
    Widget title_field;
    vl_hotlist_item* target;  // the edit dialog's member; cleared when it is removed
    Widget url_label;
    Widget url_field;
    Widget url_toggle;  // insert dialog only
    Widget list_toggle;
    Widget insert_toggle;
};

// Builds the window's view on first use (showing the root) and shows it; 0 when
// there is no hotlist.
int vl_hot_view(vl_window* window);
// Closes the edit dialog, then shows one line per member of the shown list.
void vl_hot_fill_view(vl_window* window, Widget list);
// A member's line: "-> name" for a list, the title (or the URL with
// displayURLsNotTitles) for an entry. The caller frees it.
XmString vl_hot_list_label(const vl_hotlist_item* node);
// In every window whose view shows `list`: the node's line at its position.
void vl_hot_refresh_item(vl_hotlist_item* list, vl_hotlist_item* node);
void vl_hot_view_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_hot_default_action(Widget w, XtPointer client_data, XtPointer call_data);
// The member at position: a list is shown, an entry's URL loaded in the window.
int vl_hot_goto(vl_window* window, int position);
// Adds the window's current document at the end of the list its view shows (the
// root when it never opened one); 1 added.
int vl_hot_add_current(vl_window* window);
int vl_hot_copy_to_buffer(vl_window* window, int position);
// An entry goes at once; a list after a question. 0: no member there.
int vl_hot_remove(vl_window* window, int position);
void vl_hot_remove_list_confirm(Widget w, XtPointer client_data, XtPointer call_data);
// Moves views inside node to list, forgets every reference into node (cut
// buffers, dialogs, questions), then releases it and deletes its lines.
void vl_hot_remove_node(vl_hotlist_item* list, vl_hotlist_item* node, int position);
int vl_hot_edit_position(vl_window* window, int position);
int vl_hot_edit_node(vl_window* window, vl_hotlist_item* node, int position);
int vl_hot_insert_dialog(vl_window* window);
Widget vl_hot_entry_dialog(vl_window* window, int insert);
void vl_hot_entry_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_hot_entry_destroy(Widget w, XtPointer client_data, XtPointer call_data);
void vl_hot_entry_kind_toggle(Widget w, XtPointer client_data, XtPointer call_data);
// Saves the hotlist (vl_hot_save); when that fails the user is told, in a dialog
// over `parent` or, without one, on standard error. The hotlist stays in memory
// either way and is written again at the next save and at exit. 1 saved.
int vl_hot_save_and_report(Widget parent);
// Writes `list` as a whole hotlist file to path (through a temporary file, so a
// failed write leaves the old file as it was); 0 with errno set when it could
// not be written.
int vl_hot_save_list_to(const vl_hotlist_item* list, const char* path);
void vl_hot_save_as_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_hot_load_callback(Widget w, XtPointer client_data, XtPointer call_data);
int vl_hot_mail_dialog(vl_window* window);
void vl_hot_mail_callback(Widget w, XtPointer client_data, XtPointer call_data);
// Mails `list` as a hotlist file (type "text/x-html") to `to`; 1 sent. Sending
// comes with the mail unit: until then nothing is sent and the result is 0.
int vl_hot_mail_list(const vl_hotlist_item* list, const char* to, const char* subject);
