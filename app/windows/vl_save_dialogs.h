// The document window's file dialogs: Save As (the document as plain text,
// formatted text, PostScript or its HTML source), Save Binary File (where a
// downloaded file goes), Print Document, Mail Document and Document Source (the
// Open dialogs are in vl_open_dialogs.h). Each is made the first time its window
// asks and kept in the window record. Typed names never reach a shell.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

struct vl_window;

// Format codes of the save and print option menus.
constexpr int vl_format_plain = 0;
constexpr int vl_format_formatted = 1;
constexpr int vl_format_html = 2;
constexpr int vl_format_postscript = 4;

// The window's document in format `code`: 0 and 1 text, 4 PostScript in the
// window's font family, anything else the HTML source. False when there is none.
bool vl_render_document(vl_window* window, int code, std::string& out);

// Moves `from` to `to`: rename, or /bin/mv (run without a shell) across file
// systems. True when the file arrived; errno tells why not (0 when unknown).
bool vl_move_file(const std::string& from, const std::string& to);

int vl_save_dialog(vl_window* window);
void vl_save_ok_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_save_format_callback(Widget w, XtPointer client_data, XtPointer call_data);

// For the file writer: takes over the finished download `name` (a copy is kept
// until the user answers) and shows Save Binary File on the current window. 1
// when taken; 0 when there is no window to ask in (the caller removes the file).
// A file still waiting from an earlier download is removed first.
int vl_save_binary_file(const char* name);
// The file waiting in Save Binary File ("" when none).
const std::string& vl_save_binary_pending();
int vl_save_binary_dialog(vl_window* window);
void vl_save_binary_ok(Widget w, XtPointer client_data, XtPointer call_data);
void vl_save_binary_cancel(Widget w, XtPointer client_data, XtPointer call_data);

int vl_mail_dialog(vl_window* window);
void vl_mail_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_mail_format_callback(Widget w, XtPointer client_data, XtPointer call_data);

int vl_print_dialog(vl_window* window);
void vl_print_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_print_format_callback(Widget w, XtPointer client_data, XtPointer call_data);

int vl_source_dialog(vl_window* window);
void vl_source_callback(Widget w, XtPointer client_data, XtPointer call_data);
