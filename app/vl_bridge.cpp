/*
 * Passes the access library's callbacks on to the application's dialogs, interrupt poll, proxy
 * lookup, temporary files and child registry. One stateless bridge object, handed over by
 * vl_install_bridge, forwards each call to a plain function that the application can also call
 * directly. Alerts return at once, while prompts and questions hold the caller until they are
 * answered.
 */
#include "app/vl_bridge.h"

#include "access/HTAlert.h"
#include "xmx/Xmx.h"
#include "app/load/vl_fetch.h"
#include "app/windows/vl_save_dialogs.h"
#include "app/vl_child.h"
#include "app/vl_process.h"
#include "app/load/vl_interrupt.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window.h"

#include <cstdlib>
#include <cstring>

namespace {

// The application shell steps in while there is no current window or that window has no shell yet.
Widget promptParent() { return current_win && current_win->shell ? current_win->shell : vl_app_shell; }

class ApplicationBridge : public HTBridge {
public:
    void tracker_show(const char* text) override { vl_tracker_show(text); }
    int check_interrupt(int advance) override { return vl_check_interrupt(advance); }
    void clear_interrupt() override { vl_clear_interrupt(); }
    int confirm(const char* question) override { return vl_confirm(question); }
    char* prompt(const char* question) override { return vl_prompt(question); }
    char* prompt_password(const char* question) override { return vl_prompt_password(question); }
    const char* proxy_for_scheme(const char* scheme) override { return vl_proxy_for_scheme(scheme); }
    char* temp_name() override { return vl_temp_name(); }
    void info(const char* text) override { vl_alert(text); }
    void info_later(int milliseconds, const char* text) override { vl_alert_later(milliseconds, text); }
    // The registry collects the process when it ends.
    void child_started(int pid) override { vl_add_child(pid, nullptr, nullptr); }
    // Save Binary File holds the file until the user answers.
    int save_binary_file(const char* file_name) override { return vl_save_binary_file(file_name); }
};

// Runs once per timer and frees the copy that vl_alert_later made, after the dialog has been
// created from it.
void showLaterAlert(XtPointer text, XtIntervalId*) {
    vl_alert(static_cast<const char*>(text));
    std::free(text);
}

ApplicationBridge bridge;

}  // namespace

void vl_alert(const char* text) {
    // Before the application shell exists there is nothing to hang a dialog on, so the message is
    // dropped.
    if (!vl_app_shell) return;
    Widget dialog = XmxDialogCreateInfo(vl_app_shell, text ? text : "", "Telk Varlin: Application Feedback");
    XmxWidgetShow(dialog);
}

void vl_alert_later(int milliseconds, const char* text) {
    if (!vl_app_context) return;
    // The timer fires after this call has returned, when the caller's text may be gone.
    char* copy = strdup(text ? text : "");
    if (!copy) return;
    // A negative delay counts as 0; cast to unsigned long, -1 would become an enormous wait.
    XtAppAddTimeOut(vl_app_context, static_cast<unsigned long>(milliseconds > 0 ? milliseconds : 0),
                    showLaterAlert, copy);
}

char* vl_prompt(const char* question) {
    return XmxPromptForString(promptParent(), vl_app_context, question ? question : "", "OK", "Cancel");
}

char* vl_prompt_password(const char* question) {
    return XmxPromptForPassword(promptParent(), vl_app_context, question ? question : "", "OK", "Cancel");
}

int vl_confirm(const char* question) {
    return XmxDialogAskYesNo(promptParent(), vl_app_context, question ? question : "", "Yes", "No");
}

void vl_install_bridge() { HTBridge_set(&bridge); }
