// Document windows: the record of each window with its widgets, the dialogs it
// has opened (each made on first use and kept), its history and its flags; the
// list of windows and the current one; placement, documentation URLs, font
// choices and the busy cursor.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

struct DocPosition;
struct XmxMenuHandle;
struct vl_history_node;

struct vl_window {
    int id;        // from XmxWindowIdNew; callback data carry it
    Widget shell;  // the window's top-level shell

    // Dialogs and windows, each made on first use.
    Widget source_dialog;
    Widget save_dialog;
    Widget binary_save_dialog;
    Widget open_dialog;
    Widget mail_dialog;
    Widget hotlist_mail_dialog;
    Widget hotlist_edit_dialog;
    Widget hotlist_insert_dialog;
    Widget history_mail_dialog;
    Widget print_dialog;
    Widget history_dialog;
    Widget open_local_dialog;
    Widget hotlist_window;
    Widget feedback_dialog;
    Widget annotate_window;
    Widget find_dialog;
    Widget cci_dialog;

    XmxMenuHandle* menubar;
    Widget url_field;
    Widget title_field;
    Widget view;            // the HTML widget "view"
    Widget view_work_area;  // its drawing area, which gets the key handler
    Widget bottom_form;
    Widget tracker_label;  // status line, only with trackPointerMotion
    Widget logo;
    Widget button_row;
    Widget back_button;
    Widget forward_button;
    Widget save_button;
    Widget clone_button;
    Widget close_button;
    Widget reload_button;
    Widget open_button;
    Widget new_button;
    Widget home_button;

    vl_history_node* first_node;
    vl_history_node* current_node;
    int reloading;        // set while a reload re-displays
    char* target_anchor;  // anchor to scroll to after the next load, or null; owned

    // Source, save, open, mail and print dialogs.
    Widget source_text;
    Widget source_url_field;
    XmxMenuHandle* save_format_menu;
    int save_format;
    Widget open_url_field;
    Widget mail_to_field;
    Widget mail_subject_field;
    XmxMenuHandle* mail_format_menu;
    int mail_format;
    Widget hotlist_mail_to_field;
    Widget hotlist_mail_subject_field;
    Widget history_mail_to_field;
    Widget history_mail_subject_field;
    Widget print_command_field;
    XmxMenuHandle* print_format_menu;
    int print_format;
    Widget history_list;

    // Hotlist window state.
    Widget hotlist_list;
    Widget hotlist_path_label;
    Widget hotlist_save_dialog;
    Widget hotlist_load_dialog;
    Widget hotlist_create_toggle;  // the load dialog's "Create new hotlist"
    void* hotlist_shown;           // the list shown
    void* hotlist_cut_buffer;

    Widget feedback_text;

    int font_code;    // font menu code 30..41
    int font_family;  // 0 Times, 1 Helvetica, 2 New Century Schoolbook, 3 Lucida Bright
    int fancy_selections;
    int underlines_read;
    int underline_code;  // underline menu code 56..60
    int anchor_underlines;
    int visited_anchor_underlines;
    Boolean dashed_anchor_underlines;
    Boolean dashed_visited_anchor_underlines;

    // Annotate window.
    Widget annotate_author_field;
    Widget annotate_title_field;
    Widget annotate_text;
    Widget annotate_password_field;
    Widget annotate_delete_button;
    int annotate_editing_id;
    int annotate_editing;            // 1 while a note of the user is being edited
    Widget annotate_include_dialog;  // Include File's file selection
    char* annotation_block;          // the annotation block the view shows, or null; owned

    char* base_url;  // the shown document's canonical URL, or its BASE href; owned

    // Find dialog.
    Widget find_text_field;
    Widget find_caseless_toggle;
    Widget find_backwards_toggle;
    DocPosition* find_match_start;
    DocPosition* find_match_end;

    // CCI dialog.
    Widget cci_port_field;
    Widget cci_accept_toggle;
    Widget cci_off_toggle;

    int binary_transfer;  // the next load goes to a file
    int delay_images;     // the view delays inline images

    vl_window* next;

    XmxMenuHandle* annotate_type_menu;
    int annotate_type;
};

// The window list, newest first, and the current window (the one that loads and
// that the access library's callbacks speak to).
extern vl_window* vl_window_list;
extern int vl_window_count;
extern vl_window* current_win;

vl_window* vl_window_next(vl_window* window);  // null: the first window
vl_window* vl_window_by_id(int id);
int vl_window_register(vl_window* window);
// Unlinks and frees the record; when no window is left the program exits in order.
int vl_window_unregister(vl_window* window);
int vl_window_set_current(vl_window* window);

// The documentation page `name` (docsDirectory + "/" + name), or a dummy URL that
// names no real host when `name` is null; a new heap string.
char* vl_docs_url(const char* name);
// Opens the documentation page `name` in a new window near `window` (the Help... buttons).
void vl_window_open_docs_page(vl_window* window, const char* name);

// The font menu code (30..41) of a font choice text; `family` gets 0 Times,
// 1 Helvetica, 2 New Century Schoolbook, 3 Lucida Bright.
int vl_font_choice_code(const char* choice, int* family);

// Where a window opened near its parent goes: 40 pixels right and down, moved
// back 80 at a time while it would leave the screen, never below 0.
int vl_near_position(int parent, int size, int screen);

// A link of these schemes is loaded in the window it was followed in, never in
// a new one.
bool vl_url_opens_in_place(const char* url);

// Making, opening and closing windows.
vl_window* vl_window_new_record(Widget shell, vl_window* parent);
void vl_window_build(vl_window* window);
// A new window in a new top-level shell; pending Xmx arguments (geometry, size,
// iconic) apply to the shell.
vl_window* vl_window_make_shell(Widget parent, vl_window* parent_window);
// A new, empty window near its parent, made current.
vl_window* vl_window_open_near(vl_window* parent);
// A new window, made current, loading `url`.
vl_window* vl_window_open_url(Widget parent, const char* url, vl_window* parent_window);
// A window near `window` showing the same document.
vl_window* vl_window_clone(vl_window* window);
// Follows a link into a new window (terminal sessions stay in `window`: null).
vl_window* vl_window_open_link(vl_window* window, const char* url, const char* link_text,
                               const char* target_anchor);
int vl_window_close(vl_window* window);
void vl_wm_delete_callback(Widget w, XtPointer client_data, XtPointer call_data);
// Re-runs the view's visited-anchor test against the window's base URL.
int vl_window_recheck_visited(vl_window* window);

// The busy cursor on every shell of the application (nested calls do nothing)
// and off again.
int vl_cursor_busy();
int vl_cursor_normal();

// Makes the image resolvers (app/images/vl_image_resolve.h) the resolvers of the
// window's view.
void vl_register_image_resolvers(vl_window* window);
