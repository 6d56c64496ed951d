// The road of every document into a window: resolve the URL against the
// window's document, fetch it, decide whether it is shown, show it with its
// annotations, push a history node and bring the window's fields up to date;
// re-showing history nodes, reloading, refreshing and copying documents.
#pragma once

#include <X11/Intrinsic.h>

struct FormControl;
struct vl_window;
struct vl_history_node;

int vl_load_url(vl_window* window, const char* url, const char* link_text);
int vl_post_url(vl_window* window, const char* url, const char* content_type, const char* body,
                const char* link_text);
int vl_load_url_busy(vl_window* window, const char* url);
int vl_post_url_busy(vl_window* window, const char* url, const char* content_type, const char* body);
// Shows a document; the URL, text, head and link text (heap strings) are taken over.
int vl_show_document(vl_window* window, char* url, char* text, char* text_head, int push, char* link_text);
void vl_set_view_text(Widget view, char* text, char* annotation_block, int element_id, char* target_anchor,
                      FormControl* controls);
int vl_goto_node(vl_window* window, vl_history_node* node);
// Loads the shown document again; the page stays until the new one has arrived,
// and an interrupted reload leaves it in place.
int vl_reload(vl_window* window, int with_images);
// Uncaches the images of the window's current document.
int vl_flush_document_images(vl_window* window);
int vl_refresh(vl_window* window);
int vl_copy_document(vl_window* source, vl_window* destination);
int vl_save_position(vl_window* window);
int vl_show_title_url(vl_window* window);
void vl_back_on(vl_window* window);
void vl_back_off(vl_window* window);
void vl_forward_on(vl_window* window);
void vl_forward_off(vl_window* window);
void vl_annotation_items_on(vl_window* window);
void vl_annotation_items_off(vl_window* window);
