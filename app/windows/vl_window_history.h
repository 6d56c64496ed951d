// A node of a document window's history: the documents the window has shown,
// doubly linked, with the window's current node among them.
#pragma once

#include <string>

#include <X11/Intrinsic.h>

struct FormControl;

struct vl_history_node {
    char* title;                 // owned
    char* url;                   // owned copy of the document's URL
    char* link_text;             // text of the anchor that led here, or null; owned
    char* text;                  // the text shown: points into text_head's storage
    char* text_head;             // the text storage; owned
    int position;                // 1-based place in the window's history
    int annotation_kind;         // 1 group annotation, 2 otherwise
    int view_position;           // element id at the top of the view when the node was left; 1 when new
    FormControl* form_controls;  // the document's form controls when it was left, or null; owned
    vl_history_node* previous;
    vl_history_node* next;
};

struct vl_window;

// Makes a node of a document just shown (URL, text, text head and link text are
// taken over) and pushes it after the window's current node; 1.
int vl_node_add(vl_window* window, char* url, char* text, char* text_head, char* link_text);
// Pushes `node` after the current node, dropping the nodes ahead of it; 1.
int vl_node_push(vl_window* window, vl_history_node* node);
// Frees the nodes after `node` (the caller links a new one after it).
void vl_node_truncate_after(vl_window* window, vl_history_node* node);
// Frees what a node holds and clears it; 1.
int vl_node_free_contents(vl_history_node* node);
// Frees every node of the window's history.
void vl_node_free_all(vl_window* window);

// The title of the document just shown in the window: the view's title, else
// one made from the URL. A new string.
char* vl_document_title(vl_window* window, const char* url, const char* link_text);
// A title made from a URL and an optional hint (link text). A new string.
char* vl_default_title_for_url(const char* url, const char* hint);

// Show the previous / next node: 1 shown, 0 none.
int vl_history_back(vl_window* window);
int vl_history_forward(vl_window* window);
// Shows the node at 1-based `position`; 1.
int vl_goto_position(vl_window* window, int position);

// Fills `list` with a line per node (URL or title), the last line at the bottom
// of the view and the current node's line selected.
void vl_history_fill_list(vl_window* window, Widget list);
// Shows the window's Window History dialog, making it on first use; 1.
int vl_history_dialog(vl_window* window);
void vl_history_dialog_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_history_list_callback(Widget w, XtPointer client_data, XtPointer call_data);
// Shows the Mail Window History dialog: 0 without a Window History dialog, else 1.
// The window's history as the mailed page: each node's title and URL, from the first.
std::string vl_history_mail_text(const vl_window* window);
// Mails that page to `to` (addresses separated by commas or blanks); 1 sent, 0 not.
int vl_mail_history(const vl_window* window, const char* to, const char* subject);
int vl_mail_history_dialog(vl_window* window);
void vl_mail_history_callback(Widget w, XtPointer client_data, XtPointer call_data);
