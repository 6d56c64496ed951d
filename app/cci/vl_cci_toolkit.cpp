/*
 * Runs the CCI server from the Xt event loop by lending it hooks that watch descriptors, stop
 * watching them and start timers. Installing stores the application context that the hooks share
 * and registers them; Xt then calls back into the server when a descriptor is readable or a timer
 * expires. The start-up entry installs before it switches the server on, so the hooks are already
 * set at that point.
 */
#include "app/cci/vl_cci_toolkit.h"

#include "xmx/Xmx.h"
#include "app/cci/vl_cci.h"

namespace {

XtAppContext context = nullptr;

// A null connection stands for the listener, which selects both the callback and its client data.
// 0 means that nothing is being watched.
unsigned long addInput(int fd, vl_cci_connection* connection) {
    if (!context || fd < 0) return 0;
    XtPointer data = connection ? static_cast<XtPointer>(connection) : static_cast<XtPointer>(context);
    return XtAppAddInput(context, fd, reinterpret_cast<XtPointer>(XtInputReadMask),
                         connection ? vl_cci_toolkit_input : VlCCINewConnection, data);
}

void removeInput(unsigned long id) { XtRemoveInput(static_cast<XtInputId>(id)); }

void runTimeout(XtPointer callback, XtIntervalId*) { reinterpret_cast<void (*)()>(callback)(); }

void addTimeout(unsigned long ms, void (*callback)()) {
    if (context && callback) XtAppAddTimeOut(context, ms, runTimeout, reinterpret_cast<XtPointer>(callback));
}

const vl_cci_input_hooks kHooks = {addInput, removeInput, addTimeout};

}  // namespace

void vl_cci_toolkit_install(XtAppContext app) {
    // A null `app` withdraws the hooks and also turns addInput and addTimeout into no-ops.
    context = app;
    vl_cci_set_input_hooks(app ? &kHooks : nullptr);
}

int vl_cci_start_listening(Widget shell, int port) {
    if (!shell) return 0;
    vl_cci_toolkit_install(XtWidgetToApplicationContext(shell));
    if (!vl_cci_switch_on(port)) return 0;
    vl_cci_show_status(shell, vl_cci_status::information, "CCI port status", "Varlin CCI port is listening");
    return 1;
}

void vl_cci_show_status(Widget parent, int kind, const char* title, const char* message) {
    if (!parent || kind == vl_cci_status::nothing) return;
    const Widget dialog = kind == vl_cci_status::error ? XmxDialogCreateError(parent, message, title)
                                                       : XmxDialogCreateInfo(parent, message, title);
    if (dialog) XtManageChild(dialog);
}

void VlCCINewConnection(XtPointer, int*, XtInputId*) { vl_cci_new_connection(); }

void vl_cci_toolkit_input(XtPointer client_data, int*, XtInputId*) {
    vl_cci_input_callback(static_cast<vl_cci_connection*>(client_data));
}
