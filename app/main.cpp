// Program entry: checks the platform, installs the crash handler, creates the
// child-process registry, then hands over to the GUI start-up.
#include "platform/Platform.h"
#include "app/vl_child.h"
#include "app/vl_startup.h"

int main(int argc, char** argv) {
    if (!platform::socketInterfacePresent()) return platform::kNoSocketInterfaceStatus;
    vl_install_crash_handler();
    vl_init_child_list();
    vl_gui_startup(argc, argv);
}
