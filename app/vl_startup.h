// Start-up and exit of the browser: the pieces that run before the toolkit or
// need no window (argument pre-scan, fallback choice, host and machine names,
// directories, the pid file, the crash handler).
#pragma once

#include <string>

// What the first look at the command line decides, before the toolkit sees it.
struct vl_prescan_result {
    bool colour = true;           // colour fallbacks (until the display says otherwise)
    bool colour_forced = false;   // "-mono" or "-color" was given: no display probe
    bool no_fallbacks = false;    // "-nd": no fallback resources at all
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
// gethostbynameIsEvil) and sets vl_machine_name.
void vl_find_machine_name();
extern char* vl_machine_name;

// "%s/%s" of the home directory and `name`; empty when `name` is null or no home
// directory is known (nothing is then read from a shared directory instead).
std::string vl_home_file_path(const char* name);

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
