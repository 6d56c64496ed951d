// Start-up of the browser: the pieces that run before the toolkit or need no
// window (argument pre-scan, fallback choice, host and machine names,
// directories, the pid file, the crash handler), and the GUI start-up. The
// state it leaves and the orderly exit are in app/vl_process.h.
#pragma once

#include <string>

// What the first look at the command line decides, before the toolkit sees it.
struct vl_prescan_result {
    bool colour = true;                  // colour fallbacks (until the display says otherwise)
    bool colour_forced = false;          // "-mono" or "-color" was given: no display probe
    bool no_fallbacks = false;           // "-nd": no fallback resources at all
    const char* display_name = nullptr;  // the argument after "-display", if any
};

// Looks at arguments 1 .. argc-1 for "-mono", "-color", "-nd" and "-display".
// The last of "-mono" and "-color" wins. The arguments are not changed.
vl_prescan_result vl_prescan_arguments(int argc, char** argv);

// When the colour choice was not forced: asks the display (once) whether its
// default screen is deeper than one bit. A display that cannot be opened leaves
// colour on.
void vl_probe_display_colour(vl_prescan_result& scan);

// The fallback list the toolkit gets: null after "-nd", else the colour or the
// monochrome list.
char** vl_choose_fallbacks(const vl_prescan_result& scan);

// The machine name shown to users: the full name when it is strictly longer than
// the short one, else the short one.
std::string vl_pick_machine_name(const std::string& short_name, const std::string& full_name);

// Works out the host names (fullHostname, else a lookup unless
// gethostbynameIsEvil) and sets vl_machine_name (app/vl_process.h).
void vl_find_machine_name();

// Removes what saves of earlier runs, killed while writing, left in the home
// directory and the global history's directory (platform::removeStaleReplacementFiles).
void vl_remove_stale_replacement_files();

// Fills tmpDirectory from $TMPDIR and docsDirectory from $VARLIN_DOCS_DIRECTORY
// or the bundled pages when the resources left them unset. Returns false when
// the documentation base is empty (start-up then ends).
bool vl_settle_directories();

// The pid file "<home>/.varlinpid". It is replaced atomically, never written
// through a link or into a shared directory; returns false when it was not
// written (start-up goes on regardless).
std::string vl_pid_file_path();
bool vl_write_pid_file();

// Crash handling for the platform's fatal fault signals; broken pipes are ignored.
void vl_install_crash_handler();
void vl_crash_handler(int signal_number);
[[noreturn]] void vl_reset_signals_and_abort();

// The crash message, as the crash handler writes it.
const std::string& vl_crash_message();

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

// The documents the first window may show: the home document (homeDocument, or
// $WWW_HOME when set) and the start document (the first remaining argument, when
// given and not empty; else empty). A name without ':' becomes a file URL.
struct vl_first_documents {
    std::string home;
    std::string start;
};
vl_first_documents vl_choose_first_documents(int argc, char** argv);

// Everything start-up does between reading the resources and building the hidden
// shell: clears annotationServer, hands settings to the access library, works out
// the machine name and the directories, loads the global history, the hotlist and
// the annotation index, writes the pid file, and sets what the orderly exit
// saves. False when the documentation base is empty (start-up then ends with
// status 255).
bool vl_load_start_up_state();

// The settings the access library takes from the resources at start-up.
void vl_hand_settings_to_library();

// The X error handler: ignores running out of server memory and the refusal to
// free a shared colour; any other error is printed and ends the program through
// the orderly exit, with status 1.
int vl_x_error_handler(Display* display, XErrorEvent* event);
// The X I/O error handler (the server is gone): the orderly exit, status 1.
[[noreturn]] int vl_x_io_error_handler(Display* display);

// The GUI start-up: toolkit, resources, state, the hidden shell, the timer that
// opens the first window, the CCI server; then the toolkit's main loop.
[[noreturn]] void vl_gui_startup(int argc, char** argv);
// Everything of the GUI start-up before the first window is scheduled: the
// toolkit with its options and fallbacks, the resources, the error handler, the
// start-up state, the hidden application shell and the busy cursor.
void vl_toolkit_startup(int argc, char** argv);
// Arms a timer of no delay that opens the first document window once the main
// loop runs.
void vl_schedule_first_window();
void vl_open_first_window(XtPointer client_data, XtIntervalId* id);
// The remaining command-line arguments after the toolkit took its own.
extern int vl_remaining_argc;
extern char** vl_remaining_argv;
