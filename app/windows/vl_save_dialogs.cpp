/*
 * Takes the current document, or a finished download, to where the user wants it: a file, a mail,
 * a printer or a source view. Each show function builds its dialog on first use and keeps it in
 * the window; the format menus store a format code there, and the Save, Mail and Print actions
 * later pass that code to vl_render_document. Downloads take another path: one file name for the
 * whole program is held in gBinaryFile until the user saves it, cancels, or another download
 * replaces it. Failures are reported in error dialogs built from errno or an exit status.
 * Callbacks find their window by the id in client_data.
 */
#include "app/windows/vl_save_dialogs.h"

#include "app/windows/vl_file_error.h"

#include "app/vl_resources.h"
#include "app/vl_url.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_find_edit.h"
#include "app/windows/vl_mail.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "platform/Platform.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"

#include <Xm/FileSB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// The second member is the token the menu callbacks decode and store unchanged as the window's
// format, so it must be a vl_format code. Menu order is independent of it: PostScript stands third
// with code 4, HTML fourth with code 2. The null entry ends the list.
const XmxOptionItemSpec kFormatMenu[] = {
    {"Plain Text", vl_format_plain, 1},
    {"Formatted Text", vl_format_formatted, 0},
    {"PostScript", vl_format_postscript, 0},
    {"HTML", vl_format_html, 0},
    {nullptr, 0, 0},
};

const char kHelpPage[] = "docview-menubar-file.html";

// The downloaded file waiting for an answer in Save Binary File.
std::string gBinaryFile;

// Runs at normal program exit, so that a download the user never answered for does not stay on
// disk. An empty name means nothing is held.
void removeHeldFileAtExit() {
    if (!gBinaryFile.empty()) unlink(gBinaryFile.c_str());
}

// Gives null when the id no longer finds a window, so callers test the result before they use it.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

// The format must hold exactly one %s. The buffer is the format's length plus the name's plus one,
// which leaves the two characters of "%s" spare: "   %s\n" with "a.txt" gets 12 bytes and uses 10.
// An empty name is shown as a blank.
std::string nameLine(const char* format, const std::string& name) {
    const std::string shown = name.empty() ? " " : name;
    std::vector<char> line(std::strlen(format) + shown.size() + 1);
    std::snprintf(line.data(), line.size(), format, shown.c_str());
    return line.data();
}

// The file-error layout: a verb line, the name lines, the kind line and the
// system's text for `number`, in an error dialog titled with the kind.
void showFileError(Widget parent, const char* verb, const std::string& names, const char* kind,
                   const char* title, int number) {
    std::string message = verb;
    message += names;
    message += kind;
    message += "   " + vl_file_error_reason(number) + "\n";
    Widget dialog = XmxDialogCreateError(parent, message.c_str(), title);
    XtManageChild(dialog);
}

// Motif returns a copy that the caller must release with XtFree; it is copied into a string first,
// and null becomes an empty string.
std::string fieldValue(Widget field) {
    char* text = XmTextFieldGetString(field);
    std::string value = text ? text : "";
    XtFree(text);
    return value;
}

void showHelp(vl_window* window) { vl_window_open_docs_page(window, kHelpPage); }

// Writes all of `data` to `path`; false with errno set when it could not.
bool writeWhole(const std::string& path, const std::string& data) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool wrote = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose may change errno, so the value left by a failed write is kept here and put back
    // below, with EIO standing in for zero.
    const int writeErrno = errno;
    // Buffered data may reach the disk only now, so a failed close counts as a failed write even
    // when fwrite took every byte.
    const bool closed = std::fclose(file) == 0;
    if (!wrote) errno = writeErrno ? writeErrno : EIO;
    return wrote && closed;
}

// A format option menu in an etched-in frame titled `label`, below the dialog's
// other children; the menu handle is stored in `menu`.
Widget formatFrame(Widget parent, const char* label, XtCallbackProc proc, XmxMenuHandle** menu) {
    // Arguments added here are used by the next widget created, so the margins must come directly
    // before the frame.
    XmxArgAdd(XmNmarginWidth, 5);
    XmxArgAdd(XmNmarginHeight, 5);
    Widget frame = XmxFrameCreate(parent, XmxShadowEtchedIn);
    Widget form = XmxFormCreate(frame);
    Widget title = XmxLabelCreate(form, label);
    XmxEdgesAttach(title, F, F, F, N, nullptr, nullptr, nullptr, nullptr);
    *menu = XmxOptionMenuBuild(form, nullptr, proc, kFormatMenu);
    // Held beside the label, so that the form is never narrower than both.
    XmxEdgesAttach((*menu)->base, F, F, W, F, nullptr, nullptr, title, nullptr);
    XmxEdgesSetOffsets((*menu)->base, 0, 0, 10, 0);
    return frame;
}

// Looks at the whole command, not just its start: true when no character in it has a meaning to
// the shell. "lpr -Pps" passes; "cat | lpr", "~/bin/show" and "A=1 lpr" do not.
bool startsWithShellFree(const std::string& command) {
    return command.find_first_of("|&;<>()$`\\\"'*?[]#~=%{}\n") == std::string::npos;
}

// Runs the print command on `file`: started directly when it is plain words,
// else through the shell with the file name quoted. The exit status, 127 when
// the program was not found.
int runPrintCommand(const std::string& command, const std::string& file) {
    // The file is passed as an argument of its own, so its name needs no quoting here. In the
    // shell case the quoted name is added at the end, so in a pipeline it belongs to the last
    // command.
    if (startsWithShellFree(command)) return platform::runProgramStatus(command, {file});
    return platform::runProgramStatus("/bin/sh -c", {command + " " + platform::shellQuote(file)});
}

// What a failed print says: a program that is not there is named, since the
// user may have typed it; any other failure points at the resource.
std::string printFailureText(const std::string& command, int status) {
    if (status != 127)
        return "Unable to print document;\nplease check the value of X resource\nprintCommand.";
    // The command must contain something other than blanks, which vl_print_callback checks first;
    // otherwise substr would throw. For "  lpr -Pps" start is 2, the next blank is at 5, and
    // substr(2, 3) gives "lpr". With a single word the length runs past the end and substr cuts it
    // there.
    const std::size_t start = command.find_first_not_of(" \t");
    const std::string program = command.substr(start, command.find_first_of(" \t", start) - start);
    return "Unable to print document;\nthe program\n   " + program + "\nwas not found.";
}

}  // namespace

// `out` is emptied first, so it holds no old text when the result is false. Text and PostScript
// are produced by the view from what it has laid out; the HTML source comes from the history node
// and needs no view.
bool vl_render_document(vl_window* window, int code, std::string& out) {
    out.clear();
    if (!window) return false;
    if (code == vl_format_plain || code == vl_format_formatted || code == vl_format_postscript) {
        if (!window->view) return false;
        // The view's exporter has its own numbering: 0 and 1 are the text formats, and PostScript
        // starts at 2 with the font family added, so family 3 asks for format 5. The HTML code,
        // also 2, never gets here.
        const int format = code == vl_format_postscript ? 2 + window->font_family : code;
        char* text = HTMLExportText(window->view, format);
        if (!text) return false;
        out = text;
        std::free(text);
        return true;
    }
    if (!window->current_node || !window->current_node->text) return false;
    out = window->current_node->text;
    return true;
}

// An empty name on either side fails at once with ENOENT. Otherwise rename is tried first, and its
// errno stands for every failure except EXDEV, the one case where the data has to be copied to
// another file system.
bool vl_move_file(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) {
        errno = ENOENT;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The "--" ends mv's options, so a file name that begins with a dash is still taken as a
        // name.
        execl("/bin/mv", "mv", "--", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        // _exit and not exit: the child has inherited the exit handlers, and removeHeldFileAtExit
        // would delete the very file being moved.
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait while mv is still running, so EINTR means wait again; any
    // other failure ends the move with waitpid's errno.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // mv's exit status does not say which system error it met, so errno is set to 0 for unknown,
    // or EINTR when a signal ended mv.
    errno = WIFSIGNALED(status) ? EINTR : 0;
    return false;
}

// ---- Save As ----------------------------------------------------------------

int vl_save_dialog(vl_window* window) {
    if (!window->save_dialog) {
        // The callbacks are given only tokens; the window id that windowOf reads later must be set
        // while the dialog and its format menu are built.
        XmxWindowIdSet(window->id);
        window->save_dialog = XmxDialogCreateFileSelection(
            window->shell, "Telk Varlin: Save Document", "Name for saved document:", vl_save_ok_callback, 0);
        formatFrame(window->save_dialog, "Format for saved document:", vl_save_format_callback,
                    &window->save_format_menu);
        XmxWindowIdClear();
    } else {
        // Files may have come or gone since the dialog was last shown, so the listing is read
        // again.
        XmFileSelectionDoSearch(window->save_dialog, nullptr);
    }
    vl_show_file_dialog(window->save_dialog);
    return 1;
}

// Only the choice is recorded; the document is rendered when the save is confirmed, from whatever
// the window shows then.
void vl_save_format_callback(Widget, XtPointer client_data, XtPointer) {
    if (vl_window* window = windowOf(client_data)) window->save_format = XmxTokenDecode(client_data);
}

// The dialog is hidden before the work starts. An empty name skips the write and is reported as
// ENOENT, since no system call has set errno for it.
void vl_save_ok_callback(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    vl_cursor_busy();
    XtUnmanageChild(window->save_dialog);
    std::string path;
    vl_expand_tilde(&path, vl_file_dialog_typed_name(call_data).c_str());
    std::string data;
    vl_render_document(window, window->save_format, data);
    // Cleared so that a value left by earlier calls is not reported as the reason for this save's
    // failure.
    errno = 0;
    // Written beside the target and renamed over it: a failed save leaves no
    // partial file and the old one, if any, as it was.
    if (path.empty() || !platform::saveFileAtomically(path, data))
        showFileError(window->save_dialog, "\nUnable to save document:\n", nameLine("   %s\n", path),
                      "\nSave Error:\n", "Save Error", path.empty() ? ENOENT : errno);
    vl_cursor_normal();
}

// ---- Save Binary File ---------------------------------------------------------

const std::string& vl_save_binary_pending() { return gBinaryFile; }

// Returning 0 leaves the file with the caller, and gBinaryFile unchanged. With 1 the name is held
// here and is removed by cancel, by a later download or at exit, unless a save moves it away.
int vl_save_binary_file(const char* name) {
    if (!name || !*name || !current_win || !current_win->shell) return 0;
    // The static makes the registration happen once, at the first download. It comes after
    // gBinaryFile was constructed, so at exit the handler runs before that string is destroyed.
    static const bool registered = std::atexit(removeHeldFileAtExit) == 0;
    (void)registered;
    // The same name coming again means the new download is in that file already, so it must not be
    // deleted.
    if (!gBinaryFile.empty() && gBinaryFile != name) unlink(gBinaryFile.c_str());
    gBinaryFile = name;
    vl_save_binary_dialog(current_win);
    return 1;
}

int vl_save_binary_dialog(vl_window* window) {
    if (!window->binary_save_dialog) {
        XmxWindowIdSet(window->id);
        // Modal for the whole application, so the user answers for this file before using other
        // windows. The argument has to be added before the dialog is created.
        XmxArgAdd(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
        window->binary_save_dialog =
            XmxDialogCreateFileSelection(window->shell, "Telk Varlin: Save Binary File To Local Disk",
                                         "Name for binary file on local disk:", vl_save_binary_ok, 0);
        // The creation call registers only the OK callback. Cancel needs its own, because the held
        // file has to be deleted when the user declines it.
        XmxCallbackAdd(window->binary_save_dialog, const_cast<char*>(XmNcancelCallback),
                       vl_save_binary_cancel, 0);
        XmxWindowIdClear();
    } else {
        XmFileSelectionDoSearch(window->binary_save_dialog, nullptr);
    }
    vl_show_file_dialog(window->binary_save_dialog);
    return 1;
}

void vl_save_binary_ok(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    vl_cursor_busy();
    XtUnmanageChild(window->binary_save_dialog);
    const std::string target = vl_file_dialog_typed_name(call_data);
    // With nothing held there is nothing to move; the busy cursor must still be undone.
    if (gBinaryFile.empty()) {
        vl_cursor_normal();
        return;
    }
    errno = 0;
    if (vl_move_file(gBinaryFile, target)) {
        // The file now belongs to the user under its new name. Forgetting the old one keeps the
        // exit handler and the next download from deleting anything at that path.
        gBinaryFile.clear();
    } else {
        // Taken before the dialogs are shown, since the calls that show them may change errno.
        const int number = target.empty() ? ENOENT : errno;
        // The file is still held: the user may give another name or cancel. The
        // dialog is modal, so the report comes after it and is modal as well:
        // it is then on top and takes the input until it is acknowledged.
        vl_show_file_dialog(window->binary_save_dialog);
        XmxArgAdd(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
        showFileError(window->shell, "\nUnable to Save Local File:\n",
                      nameLine("   From: %s\n", gBinaryFile) + nameLine("   To: %s\n", target),
                      "\nSave Error:\n", "Save Error", number);
    }
    vl_cursor_normal();
}

// Deletes the held download. The name is forgotten before the deletion, so a failed unlink is
// reported once and not tried again at exit. The file goes even when the window is not found; only
// the report needs a window.
void vl_save_binary_cancel(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (gBinaryFile.empty()) return;
    const std::string name = gBinaryFile;
    gBinaryFile.clear();
    if (unlink(name.c_str()) != 0 && window)
        showFileError(window->shell, "\nUnable to Remove Local File:\n", nameLine("   %s\n", name),
                      "\nRemove Error:\n", "Remove Error", errno);
}

// ---- Mail Document --------------------------------------------------------------

int vl_mail_dialog(vl_window* window) {
    if (!window->mail_dialog) {
        XmxWindowIdSet(window->id);
        // The mail form is built elsewhere; the function passed in adds the format frame to it and
        // keeps its menu in the window.
        window->mail_dialog = vl_mail_to_dialog(
            window->shell, "Telk Varlin: Mail Document", vl_mail_callback, &window->mail_to_field,
            &window->mail_subject_field, [window](Widget form) {
                return formatFrame(form, "Format for mailed document:", vl_mail_format_callback,
                                   &window->mail_format_menu);
            });
        XmxWindowIdClear();
    }
    XmxWidgetShow(window->mail_dialog);
    return 1;
}

void vl_mail_format_callback(Widget, XtPointer client_data, XtPointer) {
    if (vl_window* window = windowOf(client_data)) window->mail_format = XmxTokenDecode(client_data);
}

void vl_mail_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<vl_mail_to_button>(XmxTokenDecode(client_data))) {
        case vl_mail_to_mail: {
            XtUnmanageChild(window->mail_dialog);
            vl_cursor_busy();
            std::string to = fieldValue(window->mail_to_field);
            // Without a recipient nothing is sent and no message appears; the dialog is already
            // hidden.
            if (to.empty()) {
                vl_cursor_normal();
                return;
            }
            const std::string subject = fieldValue(window->mail_subject_field);
            const int format = window->mail_format;
            // Must match what vl_render_document returns for the same code: 0 and 1 give plain
            // text, 4 PostScript, and any other code the HTML source.
            const char* type = format == vl_format_plain || format == vl_format_formatted ? "text/plain"
                               : format == vl_format_postscript ? "application/postscript"
                                                                : "text/x-html";
            std::string text;
            if (vl_render_document(window, format, text)) {
                const char* url = window->current_node ? window->current_node->url : nullptr;
                // A failure is shown only when there is a text for it. The recipient is passed as
                // a writable buffer, which is why `to` is not const.
                if (!vl_mail_text(text.c_str(), to.data(), subject.c_str(), type, url) &&
                    *vl_mail_failure_text())
                    vl_mail_report_failure(window->shell);
            }
            vl_cursor_normal();
            break;
        }
        case vl_mail_to_dismiss:
            XtUnmanageChild(window->mail_dialog);
            break;
        case vl_mail_to_help:
            showHelp(window);
            break;
    }
}

// ---- Print Document -------------------------------------------------------------

namespace {

// The tokens of the print dialog's buttons.
enum PrintButton : int { kPrintPrint = 0, kPrintDismiss = 1, kPrintHelp = 2 };

}  // namespace

int vl_print_dialog(vl_window* window) {
    if (!window->print_dialog) {
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Print Document");
        Widget form = vl_dialog_frame_form(dialog);
        Widget label = XmxLabelCreate(form, "Print Command: ");
        XmxArgAdd(XmNwidth, 270);
        Widget field = XmxTextFieldCreate(form);
        // The resource fills the field only when the dialog is created, so a command the user
        // types stays for later prints from this window.
        XmTextFieldSetString(field,
                             vl_resources.printCommand ? vl_resources.printCommand : const_cast<char*>(""));
        Widget frame = formatFrame(form, "Format for printed document:", vl_print_format_callback,
                                   &window->print_format_menu);
        Widget separator = XmxSeparatorCreate(form);
        Widget buttons = XmxButtonRowCreateThree(form, vl_print_callback, "Print", "Dismiss", "Help...",
                                                 kPrintPrint, kPrintDismiss, kPrintHelp);
        XmxEdgesAttach(label, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 14, 0, 10, 0);
        XmxEdgesAttach(field, F, N, W, F, nullptr, nullptr, label, nullptr);
        XmxEdgesSetOffsets(field, 10, 0, 5, 10);
        XmxEdgesAttach(frame, W, N, F, F, field, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(frame, 10, 0, 10, 10);
        // The separator is tied to the frame above and the buttons below and takes up the extra
        // height when the dialog grows.
        XmxEdgesAttach(separator, W, W, F, F, frame, buttons, nullptr, nullptr);
        XmxEdgesSetOffsets(separator, 10, 0, 0, 0);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        window->print_dialog = dialog;
        window->print_command_field = field;
        XmxWindowIdClear();
    }
    XmxWidgetShow(window->print_dialog);
    return 1;
}

void vl_print_format_callback(Widget, XtPointer client_data, XtPointer) {
    if (vl_window* window = windowOf(client_data)) window->print_format = XmxTokenDecode(client_data);
}

// Writes the rendered document to a temporary file, runs the command on it and removes the file
// again. The exits before that file exists only have to restore the cursor.
void vl_print_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<PrintButton>(XmxTokenDecode(client_data))) {
        case kPrintPrint: {
            XtUnmanageChild(window->print_dialog);
            vl_cursor_busy();
            const std::string command = fieldValue(window->print_command_field);
            // A blank command ends the print without a message. The test also guarantees
            // printFailureText a word to find.
            if (command.find_first_not_of(" \t") == std::string::npos) {
                vl_cursor_normal();
                return;
            }
            std::string path;
            const int fd = platform::makeTemporaryFile(path);
            if (fd < 0) {
                vl_cursor_normal();
                return;
            }
            // The call has created the file and so reserved its name; writeWhole opens it again by
            // path, so this descriptor is not needed.
            close(fd);
            std::string data;
            vl_render_document(window, window->print_format, data);
            const int status = writeWhole(path, data) ? runPrintCommand(command, path) : -1;
            if (status != 0) {
                Widget dialog = XmxDialogCreateError(window->shell, printFailureText(command, status).c_str(),
                                                     "Print Error");
                XtManageChild(dialog);
            }
            // runPrintCommand returns an exit status, so the command it started has ended by the
            // time its input is removed.
            unlink(path.c_str());
            vl_cursor_normal();
            break;
        }
        case kPrintDismiss:
            XtUnmanageChild(window->print_dialog);
            break;
        case kPrintHelp:
            showHelp(window);
            break;
    }
}

// ---- Document Source ------------------------------------------------------------

namespace {

// The tokens of the source dialog's buttons.
enum SourceButton : int { kSourceDismiss = 0, kSourceHelp = 1 };

}  // namespace

int vl_source_dialog(vl_window* window) {
    if (!window->source_dialog) {
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Document Source");
        Widget form = vl_dialog_frame_form(dialog);
        Widget label = XmxLabelCreate(form, "Uniform Resource Locator: ");
        // Each run of arguments goes to the next widget created: these to the URL field, the
        // following ones to the scrolled text. Both are for reading only; the text keeps a visible
        // cursor.
        XmxArgAdd(XmNcursorPositionVisible, False);
        XmxArgAdd(XmNeditable, False);
        Widget url = XmxTextFieldCreate(form);
        XmxArgAdd(XmNscrolledWindowMarginWidth, 10);
        XmxArgAdd(XmNscrolledWindowMarginHeight, 10);
        XmxArgAdd(XmNcursorPositionVisible, True);
        XmxArgAdd(XmNeditable, False);
        XmxArgAdd(XmNeditMode, XmMULTI_LINE_EDIT);
        XmxArgAdd(XmNrows, 15);
        XmxArgAdd(XmNcolumns, 80);
        Widget text = XmxTextCreateScrolled(form);
        Widget separator = XmxSeparatorCreate(form);
        Widget buttons = XmxButtonRowCreateTwoSpaced(form, vl_source_callback, "Dismiss", "Help...",
                                                     kSourceDismiss, kSourceHelp);
        XmxEdgesAttach(label, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 13, 0, 10, 0);
        XmxEdgesAttach(url, F, N, W, F, nullptr, nullptr, label, nullptr);
        XmxEdgesSetOffsets(url, 10, 0, 5, 10);
        // The scrolled window around the text is the form's child, so it and not the text carries
        // the attachments. It reaches from the URL field to the separator, which has no top
        // attachment, so extra height goes to the text.
        XmxEdgesAttach(XtParent(text), W, W, F, F, url, separator, nullptr, nullptr);
        XmxEdgesAttach(separator, N, W, F, F, nullptr, buttons, nullptr, nullptr);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        window->source_dialog = dialog;
        window->source_url_field = url;
        window->source_text = text;
        XmxWindowIdClear();
    }
    XmxWidgetShow(window->source_dialog);
    // The widgets are filled again on each call, since the dialog is kept while the window moves
    // between documents. Without a current document their contents are left alone.
    if (vl_history_node* node = window->current_node) {
        XmTextSetString(window->source_text, node->text ? node->text : const_cast<char*>(""));
        XmTextFieldSetString(window->source_url_field, vl_shown_line(node->url).data());
    }
    return 1;
}

void vl_source_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    // Any token other than Dismiss opens the help page and leaves the dialog up.
    if (static_cast<SourceButton>(XmxTokenDecode(client_data)) == kSourceDismiss)
        XtUnmanageChild(window->source_dialog);
    else
        showHelp(window);
}
