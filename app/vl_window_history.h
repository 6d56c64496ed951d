// A node of a document window's history: the documents the window has shown,
// doubly linked, with the window's current node among them.
#pragma once

struct FormControl;

struct vl_history_node {
    char* title;          // owned
    char* url;            // owned copy of the document's URL
    char* link_text;      // text of the anchor that led here, or null; owned
    char* text;           // the text shown: points into text_head's storage
    char* text_head;      // the text storage; owned
    int position;         // 1-based place in the window's history
    int annotation_kind;  // 1 group annotation, 2 otherwise
    int view_position;    // element id at the top of the view when the node was left; 1 when new
    FormControl* form_controls;  // the document's form controls when it was left, or null; owned
    vl_history_node* previous;
    vl_history_node* next;
};
