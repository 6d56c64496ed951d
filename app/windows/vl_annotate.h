// The user's side of annotations: the block of annotation links shown with a
// document, the marking of a shown document as an annotation, and the Annotate
// window in which a note is written, edited or deleted.
#pragma once

#include <X11/Intrinsic.h>

struct vl_window;

// The annotation block for the document at `url` (a new string: the group and
// personal lists with a rule below them on top, above them otherwise), or null
// when it has none.
char* vl_annotation_block_for_url(const char* url, int on_top);
// Records the kind of the window's shown document (1 group annotation, 2
// otherwise) and answers whether the edit and delete commands apply to it: 1 for
// a group annotation, and for a personal annotation that is a file of the user's
// own annotation directory; 0 for everything else (a page that only looks like
// one included) and without a current document.
int vl_set_annotation_kind(vl_window* window, const char* text);

// Opens the Annotate window, making it on first use: for a new note (editing 0,
// the fields keep what they held) or to edit note `id` with the given texts.
// 0 without a current document.
int vl_annotate_dialog(vl_window* window, int editing, int id, const char* title, const char* author,
                       const char* text);
void vl_create_annotate_window(vl_window* window);
void vl_annotate_set_edit_mode(vl_window* window, int editing);
// Fills in the default author and title and empties the text.
void vl_annotate_clean_slate(vl_window* window);

void vl_annotate_window_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_clean_slate_button_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_include_file_button_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_include_file_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_annotate_delete_button_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_annotation_type_menu_callback(Widget w, XtPointer client_data, XtPointer call_data);

// Deletes the shown personal annotation `id` (index and file), takes its page out
// of the window's history and shows the page before it (or the home document):
// 1, or 0 when there is no current document or nothing was deleted.
int vl_delete_personal_annotation_document(vl_window* window, int id);
// The same for a group annotation: 1, or 0 when the server did not take the
// deletion (the page then stays).
int vl_delete_group_annotation_document(vl_window* window, const char* url);

// Edit This Annotation: reads the shown annotation and opens the Annotate window
// on it; 0 when the window shows none of the user's annotations.
int vl_edit_annotation(vl_window* window);
