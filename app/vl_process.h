// The state of the running browser that every room may read, and the orderly
// exit: the toolkit's context, shell and display, the busy cursor, the home and
// start documents, the machine name and the files of the home directory.
// Start-up (app/vl_startup.h) sets them; this unit depends on no room.
#pragma once

#include <string>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

// The toolkit state start-up makes: the application context, the hidden
// application shell (never mapped), the display, the class of the default
// visual, and the busy cursor (the cursor font's watch).
extern XtAppContext vl_app_context;
extern Widget vl_app_shell;
extern Display* vl_display;
extern int vl_visual_class;
extern Cursor vl_busy_cursor;
// The home document (the Home button's) and the document given on the command
// line (null when none); set when the first window opens.
extern char* vl_home_document;
extern char* vl_start_document;

// The machine name shown to users (vl_find_machine_name sets it).
extern char* vl_machine_name;

// "%s/%s" of the home directory and `name`; empty when `name` is null or no home
// directory is known (nothing is then read from a shared directory instead).
std::string vl_home_file_path(const char* name);

// What the orderly exit writes before the program ends; start-up sets it when
// the state it loads is in memory (the hotlist, the global history, the
// annotation log). Setting it again replaces the one before.
void vl_set_exit_saves(void (*saves)());

// The orderly exit: runs the exit saves, then ends with status 0 (the Exit
// command, the last window closed).
[[noreturn]] void vl_exit_program();
// The same for an end nobody asked for (a signal, an X error, the X server
// gone): vl_exit_program, ending with `status`.
[[noreturn]] void vl_exit_program_with_status(int status);
