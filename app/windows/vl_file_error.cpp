/*
 * Builds the text of a file error and shows it in a dialog, or writes it to standard error when
 * there is no parent widget. vl_report_save_error adds its own wording and goes through
 * vl_report_file_error, which formats the message and picks the outlet.
 */
#include "app/windows/vl_file_error.h"

#include "app/windows/vl_find_edit.h"
#include "xmx/Xmx.h"

#include <cstdio>
#include <cstring>

std::string vl_file_error_reason(int number) {
    const char* text = number ? vl_errno_text(number) : nullptr;
    // Number 0 is never looked up, because the C library would describe it as "Success", which is
    // no reason for a failure.
    if (!text || !*text || std::strcmp(text, "Error 0") == 0) return "Unknown Error";
    return text;
}

std::string vl_file_error_text(const char* verb, const std::string& name, const char* kind, int number) {
    return std::string(verb) + "   " + (name.empty() ? std::string(" ") : name) + "\n" + kind + "   " +
           vl_file_error_reason(number) + "\n";
}

void vl_show_error(Widget parent, const std::string& message, const char* title) {
    Widget dialog = XmxDialogCreateError(parent, message.c_str(), title);
    XtAddCallback(
        dialog, XmNokCallback, [](Widget w, XtPointer, XtPointer) { XtDestroyWidget(XtParent(w)); }, nullptr);
    XtManageChild(dialog);
}

void vl_report_file_error(Widget parent, const char* verb, const std::string& name, const char* kind,
                          const char* title, int number) {
    const std::string message = vl_file_error_text(verb, name, kind, number);
    if (!parent) {
        std::fputs(message.c_str(), stderr);
        return;
    }
    vl_show_error(parent, message, title);
}

void vl_report_save_error(Widget parent, const char* what, const std::string& path, int number) {
    if (path.empty()) return;
    const std::string verb = std::string("\nUnable to Save ") + what + ":\n";
    vl_report_file_error(parent, verb.c_str(), path, "\nSave Error:\n", "Save Error", number);
}
