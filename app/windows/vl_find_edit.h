// Window services: Find In Document, editing a copy of the source in an
// external editor (shown again when the editor ends), the exit question, and
// two helpers of the file dialogs (a leading "~" and the system's error text).
#pragma once

#include <X11/Intrinsic.h>

#include <string>

struct vl_window;

// What an Edit Source child carries until its editor ends.
struct vl_edit_record {
    int window_id;     // the window that edits (it may close meanwhile)
    std::string path;  // the edit copy
    std::string url;   // the document's URL before the edit
};

int vl_find_dialog(vl_window* window);
void vl_find_callback(Widget w, XtPointer client_data, XtPointer call_data);

// 1 when the editor was started, 0 when there is nothing to edit or it failed.
int vl_open_source_in_editor(vl_window* window);
// Run by the child-process registry when the editor has ended; frees the
// record. An editor that ended well has its copy shown as a new document of its
// window; one that could not run or failed shows nothing and its copy goes (the
// failure is told on standard error).
void vl_edit_done(void* record);

// The edit copies live as long as a history node shows them and never past the
// program's end. History nodes tell when they take and drop a URL.
void vl_edit_copy_node_added(const char* url);
void vl_edit_copy_node_freed(const char* url);
// Removes every edit copy that is left (also run at exit).
void vl_edit_copies_remove_all();

// `name` with a leading "~" or "~user" replaced by that home directory: 1
// expanded, 0 copied unchanged (also for an unknown user), -1 no output.
int vl_expand_tilde(std::string* out, const char* name);
// The system's message for error number `n`, or null when it has none.
const char* vl_errno_text(int n);

void vl_exit_confirm();
void vl_exit_confirm_callback(Widget w, XtPointer client_data, XtPointer call_data);
