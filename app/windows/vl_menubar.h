// The window's menubar, built from one of two static tables (the full one, or
// the simple one with simpleInterface), and the one dispatch procedure that every
// menu item, every button of the window's button row and every entry of the
// documents menu calls with its item code. The font, underline and option
// choices it applies to the window's view, and the documents menu read from a
// user's file.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>

struct XmxMenuHandle;
struct XmxMenuItemSpec;
struct vl_window;

// Item codes (the tokens of menu items and buttons).
constexpr int vl_item_reload = 0;
constexpr int vl_item_reload_images = 1;
constexpr int vl_item_refresh = 2;
constexpr int vl_item_flush_image_cache = 3;
constexpr int vl_item_cci = 4;
constexpr int vl_item_view_source = 5;
constexpr int vl_item_edit_source = 6;
constexpr int vl_item_find = 7;
constexpr int vl_item_open = 8;
constexpr int vl_item_open_local = 9;
constexpr int vl_item_save_as = 10;
constexpr int vl_item_mail_to = 11;
constexpr int vl_item_print = 12;
constexpr int vl_item_new_window = 13;
constexpr int vl_item_clone = 14;
constexpr int vl_item_close_window = 15;
constexpr int vl_item_exit = 16;
constexpr int vl_item_home = 17;
constexpr int vl_item_manual = 19;
constexpr int vl_item_demo = 20;
constexpr int vl_item_back = 21;
constexpr int vl_item_forward = 22;
constexpr int vl_item_window_history = 23;
constexpr int vl_item_clear_global_history = 24;
constexpr int vl_item_hotlist = 25;
constexpr int vl_item_add_to_hotlist = 26;
constexpr int vl_item_starting_points = 27;
constexpr int vl_item_meta_index = 28;
constexpr int vl_item_font_first = 30;  // 30..41, the font choices
constexpr int vl_item_font_times_regular = 31;
constexpr int vl_item_font_last = 41;
constexpr int vl_item_about = 42;
constexpr int vl_item_on_window = 43;
constexpr int vl_item_on_version = 44;
constexpr int vl_item_on_faq = 45;
constexpr int vl_item_mail_developers = 46;
constexpr int vl_item_on_html = 47;
constexpr int vl_item_on_urls = 48;
constexpr int vl_item_whats_new = 49;
constexpr int vl_item_annotate = 50;
constexpr int vl_item_edit_annotation = 51;
constexpr int vl_item_delete_annotation = 52;
constexpr int vl_item_fancy_selections = 55;
constexpr int vl_item_underline_first = 56;  // 56..60, the underline choices
constexpr int vl_item_underline_default = 56;
constexpr int vl_item_underline_last = 60;
constexpr int vl_item_binary_transfer = 61;
constexpr int vl_item_reload_config = 62;
constexpr int vl_item_delay_images = 63;
constexpr int vl_item_load_images = 64;
constexpr int vl_item_documents_first = 5000;  // 5000 + i: documents-menu entry i

// Builds the menubar of a window into `form` (the documents menu is read on the
// first call of the run); hidden, yet working, in kiosk modes.
XmxMenuHandle* vl_make_menubar(Widget form);
// The dispatch: finds the window from the callback data and runs the item.
void vl_menubar_callback(Widget w, XtPointer client_data, XtPointer call_data);

// The X font name of resource `index` (0..16, in the order the choice queues
// them: "font" ... "supSubFont") of font choice `code` (30..41); "" otherwise.
std::string vl_font_name(int code, int index);
// Queues the 17 fonts of the choice on the view, moves the menu's mark; 1.
int vl_apply_font_choice(vl_window* window, int code);
// The font, or "fixed" in its place (with a message) when it does not exist.
XFontStruct* vl_load_font(const char* name);
// Applies an underline choice (56..60) to the view and moves the mark; 1.
int vl_apply_underline_choice(vl_window* window, int code);
// Sets the fancy-selections toggle to the window's flag; 1.
int vl_sync_fancy_toggle(vl_window* window);

void vl_clear_history_confirm(Widget w, XtPointer client_data, XtPointer call_data);
void vl_delete_annotation_confirm(Widget w, XtPointer client_data, XtPointer call_data);
// Deletes the annotation the window shows: 1, or 0 when it shows none of the
// user's own annotations (or nothing was deleted).
int vl_delete_annotation(vl_window* window);

// Documents menu.
constexpr int vl_documents_max_entries = 119;
void vl_find_documents_menu();
// Reads a documents-menu file into the documents table; the entries read (a
// separator counts), 0 when the file cannot be opened. Faults of the file (a
// label without its URL line, more entries than the menu holds) are reported on
// standard error.
int vl_read_documents_menu(const char* path);
bool vl_path_exists(const char* path);
// The documents table (ends with a null label) and the URL of entry i ("" for a
// separator or an entry not read).
const XmxMenuItemSpec* vl_documents_table();
const char* vl_documents_url(int index);
// Forgets the documents menu, so that the next menubar build reads it again.
void vl_forget_documents_menu();
