/*
 * Sends one message at a time through child processes. vl_mail_open starts the mailer, then the
 * filter in front of it if there is one, and returns a stream with the headers already written;
 * the caller adds the body, and vl_mail_close ends the input and collects each exit status. gPipe
 * holds the open message between the two calls, while gFailure outlives it so that the reason can
 * still be shown. SIGPIPE is ignored from open to close and then put back. The feedback window
 * runs the whole sequence through vl_mail_text.
 */
#include "app/windows/vl_mail.h"

#include "app/vl_resources.h"
#include "app/vl_version.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_window.h"
#include "xmx/Xmx.h"

#include <Xm/Xm.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// The open message: its stream, the commands reading it and what went wrong.
struct MailPipe {
    FILE* stream = nullptr;
    // pids and names run in parallel in starting order: the mailer first, the filter, if any,
    // last. The last one is therefore the command that reads our stream.
    std::vector<pid_t> pids;
    std::vector<std::string> names;
    // The SIGPIPE action found when the message was opened, restored by vl_mail_close or abandon.
    struct sigaction oldPipe {};
};

MailPipe gPipe;
std::string gFailure;

// Runs of blanks give no empty words: "  a   b " becomes "a" and "b". Quotes have no special
// meaning, so a blank inside them still splits.
std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            if (!word.empty()) words.push_back(std::move(word));
            // The string was moved from, and clear() puts it back into a known empty state.
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A header value on one line: CR and LF become blanks.
std::string oneLine(const char* text) {
    // A line break would end the header and let the rest pass for another one: "Hi\nBcc: x"
    // becomes "Hi Bcc: x". Null gives an empty value.
    std::string line = text ? text : "";
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// Starts `words` with standard input `in` and standard output `out` (-1: keep),
// closing `in` and `out` in the browser. The child's pid, or -1 with gFailure set.
pid_t spawn(const std::vector<std::string>& words, int in, int out) {
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which stay unchanged until the child has called
    // execvp.
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // Tells a failed start from a good one. The write end closes by itself when execvp succeeds,
    // so the parent reads end of file; when execvp fails, the child writes its errno there first.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        gFailure = std::string("Cannot start ") + words[0] + ": " + std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execvp, so the command would inherit the
        // browser's setting without this.
        signal(SIGPIPE, SIG_DFL);
        if (in >= 0) dup2(in, 0);
        // The copy made by dup2 lacks the close-on-exec flag and stays open in the command, while
        // the original descriptor closes.
        if (out >= 0) dup2(out, 1);
        execvp(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        // _exit skips the exit handlers and the stdio buffers that the child copied from the
        // browser; flushing those would write their contents twice.
        _exit(127);
    }
    // Kept now, because the close calls below may change errno.
    const int forkError = errno;
    // The parent's own write end has to go before the read, which would otherwise wait for an end
    // of file that cannot come.
    close(report[1]);
    if (in >= 0) close(in);
    // If the browser kept this end, the command reading from the pipe would not see its input end.
    if (out >= 0) close(out);
    if (pid < 0) {
        close(report[0]);
        gFailure = std::string("Cannot start ") + words[0] + ": " + std::strerror(forkError);
        return -1;
    }
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        // The child is already exiting; waiting for it here keeps it from staying behind as a
        // zombie.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        gFailure = std::string("Cannot start ") + words[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

// Waits for `pid`; "" when it ended with status 0, else why not.
std::string waitFor(pid_t pid, const std::string& name) {
    int status = 0;
    // A signal caught during the wait gives EINTR, and the wait starts again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return name + " could not be waited for";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFEXITED(status)) return name + " exited with status " + std::to_string(WEXITSTATUS(status));
    return name + " was ended by signal " + std::to_string(WTERMSIG(status));
}

void abandon() {
    // The write end must be closed before this call, since the commands run until their input ends
    // and the wait would otherwise block. The statuses are dropped and gFailure keeps the first
    // cause.
    for (std::size_t i = 0; i < gPipe.pids.size(); ++i) waitFor(gPipe.pids[i], gPipe.names[i]);
    sigaction(SIGPIPE, &gPipe.oldPipe, nullptr);
    gPipe = MailPipe{};
}

}  // namespace

FILE* vl_mail_open(char* to, const char* subject, const char* type, const char* url) {
    gFailure.clear();
    if (!to || !*to) {
        gFailure = "No address to mail to";
        return nullptr;
    }
    // A message still open is finished first, because gPipe has room for one.
    if (gPipe.stream) vl_mail_close();
    for (char* p = to; *p; ++p)
        if (*p == ',') *p = ' ';
    // With commas already turned into blanks, "one, two" gives two addresses. A text of commas
    // alone gives none and is refused below.
    const std::vector<std::string> addresses = splitWords(to);
    std::vector<std::string> sendmail = splitWords(vl_resources.sendmailCommand);
    if (addresses.empty() || sendmail.empty()) {
        gFailure = addresses.empty() ? "No address to mail to" : "No sendmail command is set";
        return nullptr;
    }
    // Ends the mailer's options, so that an address beginning with a dash is not read as one.
    sendmail.push_back("--");
    sendmail.insert(sendmail.end(), addresses.begin(), addresses.end());
    std::vector<std::string> filter;
    // PostScript bypasses the filter, as does a message without a type.
    if (type && std::strcmp(type, "application/postscript") != 0)
        filter = splitWords(vl_resources.mailFilterCommand);

    // A write to a command that has quit fails with EPIPE instead of ending the browser.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // From here on, each way out with a failure goes through abandon, which restores the old
    // action.
    sigaction(SIGPIPE, &ignore, &gPipe.oldPipe);

    // Close-on-exec keeps the mailer from inheriting the write end of its own input pipe, which
    // would hold that pipe open.
    int toSendmail[2];
    if (pipe2(toSendmail, O_CLOEXEC) != 0) {
        gFailure = std::string("Cannot make a pipe: ") + std::strerror(errno);
        abandon();
        return nullptr;
    }
    int writeEnd = toSendmail[1];
    const pid_t mailer = spawn(sendmail, toSendmail[0], -1);
    if (mailer < 0) {
        close(writeEnd);
        abandon();
        return nullptr;
    }
    gPipe.pids.push_back(mailer);
    gPipe.names.push_back(sendmail[0]);
    if (!filter.empty()) {
        int toFilter[2];
        if (pipe2(toFilter, O_CLOEXEC) != 0) {
            gFailure = std::string("Cannot make a pipe: ") + std::strerror(errno);
            close(writeEnd);
            abandon();
            return nullptr;
        }
        // The filter writes into the mailer's pipe, and the browser then writes to the filter
        // instead: browser, filter, mailer. spawn has closed the old writeEnd in the browser, so
        // the variable is free for the new one.
        const pid_t filterPid = spawn(filter, toFilter[0], writeEnd);
        writeEnd = toFilter[1];
        if (filterPid < 0) {
            const std::string why = gFailure;
            close(writeEnd);
            abandon();
            gFailure = why;
            return nullptr;
        }
        gPipe.pids.push_back(filterPid);
        gPipe.names.push_back(filter[0]);
    }
    gPipe.stream = fdopen(writeEnd, "w");
    if (!gPipe.stream) {
        gFailure = std::string("Cannot write to ") + sendmail[0] + ": " + std::strerror(errno);
        close(writeEnd);
        abandon();
        return nullptr;
    }
    FILE* out = gPipe.stream;
    std::fprintf(out, "Subject: %s\n", oneLine(subject).c_str());
    std::fprintf(out, "Content-Type: %s\n", oneLine(type).c_str());
    std::fprintf(out, "Mime-Version: 1.0\n");
    std::fprintf(out, "X-Courtesy-Of: Telk Varlin %s on %s\n", vl_app_version, "Unknown Platform");
    if (url) std::fprintf(out, "X-URL: %s\n", oneLine(url).c_str());
    // The empty line ends the headers; what follows is the body.
    std::fprintf(out, "\n");
    // Lets relative links in the mailed page resolve at the reader's end.
    if (url && type && std::strcmp(type, "text/x-html") == 0) std::fprintf(out, "<base href=\"%s\">\n", url);
    return out;
}

int vl_mail_close() {
    if (!gPipe.stream) {
        if (gFailure.empty()) gFailure = "No message is open";
        return 0;
    }
    // Flushing before closing brings out write errors while the stream can still be asked about
    // them; errno is saved at once because fclose may change it.
    const bool flushed = std::fflush(gPipe.stream) == 0 && !std::ferror(gPipe.stream);
    const int writeError = errno;
    const bool closed = std::fclose(gPipe.stream) == 0;
    gPipe.stream = nullptr;
    std::string why;
    // Every command is waited for even after one has failed, and the first reason found is kept.
    for (std::size_t i = 0; i < gPipe.pids.size(); ++i) {
        std::string status = waitFor(gPipe.pids[i], gPipe.names[i]);
        if (why.empty()) why = std::move(status);
    }
    // An exit status explains more than a broken pipe, which is often just its result, so a write
    // error counts when all commands ended well.
    if (why.empty() && (!flushed || !closed))
        why = gPipe.names.back() +
              " did not take the whole message: " + std::strerror(!flushed ? writeError : errno);
    sigaction(SIGPIPE, &gPipe.oldPipe, nullptr);
    gPipe = MailPipe{};
    gFailure = why;
    return why.empty() ? 1 : 0;
}

int vl_mail_text(const char* text, char* to, const char* subject, const char* type, const char* url) {
    FILE* out = vl_mail_open(to, subject, type, url);
    if (!out) return 0;
    // The result is not tested here because vl_mail_close checks the stream's error state.
    if (text) std::fputs(text, out);
    return vl_mail_close();
}

const char* vl_mail_failure_text() { return gFailure.c_str(); }

void vl_mail_report_failure(Widget parent) {
    const std::string message = "Unable to Send Mail:\n" + gFailure;
    Widget dialog = XmxDialogCreateError(parent, message.c_str(), "Telk Varlin: Mail Error");
    XtManageChild(dialog);
}

namespace {

// The tokens of the feedback window's buttons.
enum FeedbackButton : int { kFeedbackSend = 0, kFeedbackDismiss = 1, kFeedbackHelp = 2 };

}  // namespace

int vl_feedback_dialog(vl_window* window) {
    // Built once for each window and then reused, so text typed before a dismissal is still there
    // next time.
    if (!window->feedback_dialog) {
        // Must precede the creation of the buttons: the id travels in their client data, and the
        // callback finds the window by it.
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Mail Developers");
        Widget form = vl_dialog_frame_form(dialog);
        Widget label = XmxLabelCreate(form,
                                      "Type your message in the editing area below and then press\n"
                                      "the Send button at the bottom of the window.  Your message\n"
                                      "will be mailed to the developers of Telk Varlin.\n\n"
                                      "Thanks in advance for your comments and feedback.");
        // These arguments collect until the next creation call takes them, here the scrolled text.
        XmxArgAdd(XmNeditMode, XmMULTI_LINE_EDIT);
        XmxArgAdd(XmNeditable, True);
        XmxArgAdd(XmNcursorPositionVisible, True);
        XmxArgAdd(XmNscrolledWindowMarginWidth, 10);
        XmxArgAdd(XmNscrolledWindowMarginHeight, 10);
        XmxArgAdd(XmNrows, 15);
        XmxArgAdd(XmNcolumns, 80);
        window->feedback_text = XmxTextCreateScrolled(form);
        Widget buttons =
            XmxButtonRowCreateThreeSpaced(form, vl_feedback_callback, "Send", "Dismiss", "Help...",
                                          kFeedbackSend, kFeedbackDismiss, kFeedbackHelp);
        Widget separator = XmxSeparatorCreate(form);
        // The text sits inside a scrolled window, and that parent is the child of the form that
        // needs the attachments.
        Widget scrolled = XtParent(window->feedback_text);
        // The label hangs from the top, the buttons sit at the bottom with the separator above
        // them, and the text fills what is left, so it takes up any resizing.
        XmxEdgesAttach(label, F, N, F, F, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 8, 0, 0, 0);
        XmxEdgesAttach(scrolled, W, W, F, F, label, separator, nullptr, nullptr);
        XmxEdgesSetOffsets(scrolled, 3, 0, 3, 3);
        XmxEdgesAttach(separator, N, W, F, F, nullptr, buttons, nullptr, nullptr);
        XmxEdgesSetOffsets(separator, 10, 0, 0, 0);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        XmxTextSetContent(window->feedback_text, "");
        window->feedback_dialog = dialog;
    }
    XtManageChild(window->feedback_dialog);
    return 1;
}

void vl_feedback_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    if (!window) return;
    switch (static_cast<FeedbackButton>(XmxTokenDecode(client_data))) {
        case kFeedbackSend: {
            // Taken down first, since sending waits for the mail commands to end.
            XtUnmanageChild(window->feedback_dialog);
            char* text = XmxTextGetContent(window->feedback_text);
            if (text && *text) {
                // A copy of its own, because vl_mail_open changes the commas in the address text
                // in place.
                std::string to = vl_feedback_address;
                const std::string subject =
                    std::string("User Feedback -- Telk Varlin ") + vl_app_version + " on Unknown Platform.";
                vl_cursor_busy();
                const int sent = vl_mail_text(text, to.data(), subject.c_str(), "text/plain", nullptr);
                vl_cursor_normal();
                if (!sent) vl_mail_report_failure(window->shell);
            }
            std::free(text);
            break;
        }
        case kFeedbackDismiss:
            XtUnmanageChild(window->feedback_dialog);
            break;
        case kFeedbackHelp:
            vl_window_open_docs_page(window, "help-on-whining.html");
            break;
        default:
            break;
    }
}
