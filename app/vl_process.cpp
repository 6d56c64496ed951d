/*
 * Holds the process-wide state as plain globals that stay null or zero until start-up fills them,
 * and ends the program in one place: the registered save hook runs first, then std::exit takes the
 * stored status.
 */
#include "app/vl_process.h"

#include "platform/Platform.h"

#include <cstdlib>

XtAppContext vl_app_context = nullptr;
Widget vl_app_shell = nullptr;
Display* vl_display = nullptr;
int vl_visual_class = 0;
Cursor vl_busy_cursor = 0;
char* vl_home_document = nullptr;
char* vl_start_document = nullptr;
char* vl_machine_name = nullptr;

std::string vl_home_file_path(const char* name) {
    if (!name) return {};
    const std::string home = platform::homeDirectory();
    if (home.empty()) return {};
    return home + "/" + name;
}

namespace {
// The status vl_exit_program ends with: 0 unless the end was not asked for.
int exitStatus = 0;
void (*exitSaves)() = nullptr;
}  // namespace

void vl_set_exit_saves(void (*saves)()) { exitSaves = saves; }

void vl_exit_program_with_status(int status) {
    // Stored before the call, because vl_exit_program takes no argument and reads the status after
    // the saves have run.
    exitStatus = status;
    vl_exit_program();
}

void vl_exit_program() {
    if (exitSaves) exitSaves();
    std::exit(exitStatus);
}
