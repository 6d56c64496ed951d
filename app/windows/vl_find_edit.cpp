/*
 * Runs the find dialog, the external editing of a page's source, and the exit question, and offers
 * helpers for "~" and error texts. Dialog callbacks get back to their window through the id packed
 * in the callback data. An edit writes the source to a temporary file and forks the editor;
 * vl_edit_done later loads the result as a new page. The shared EditCopies record follows each
 * file from there: it is listed as being edited, then as shown with a count of history nodes, and
 * unlinked when the count falls to zero or the program exits.
 */
#include "app/windows/vl_find_edit.h"

#include "app/vl_child.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_file_error.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "xmx/Xmx.h"

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// Made at the first exit question and reused after that; it belongs to the application shell, not
// to one window.
Widget gExitDialog = nullptr;

// Splits at blanks, tabs and newlines without any quoting: "emacs -nw" gives two words, and a
// quoted argument with a blank would be cut in two. Null or blank text gives an empty vector,
// which the callers use to try the next choice.
std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The error dialog of a file that could not be handled.
void showFileError(Widget parent, const char* what, const std::string& path, const char* verb, int error,
                   const char* title) {
    vl_report_file_error(parent, what, path, verb, title, error);
}

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// The files Edit Source made: those whose editor still runs, and those shown,
// by the file URL their history nodes hold, with the number of such nodes.
struct EditCopies {
    // Paths from the moment the editor is registered until vl_edit_done runs; a copy then moves to
    // `shown` or is unlinked.
    std::set<std::string> editing;
    std::map<std::string, std::pair<std::string, int>> shown;  // URL -> path, nodes
};

EditCopies& editCopies() {
    // Never destroyed, so that the exit handler finds it whole.
    static EditCopies* copies = [] {
        // The first use also registers the clean-up at exit, so a session that never edits
        // registers nothing.
        auto* made = new EditCopies;
        std::atexit(vl_edit_copies_remove_all);
        return made;
    }();
    return *copies;
}

// The file URL a history node holds for the copy at `path`.
std::string copyUrl(const std::string& path) {
    char* url = vl_path_to_file_url(path.c_str());
    std::string shown = url ? url : "";
    std::free(url);
    // The result is the key of EditCopies::shown and is matched exactly against the nodes' URLs,
    // so one trailing slash is dropped. An empty result means that no URL could be made.
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
}

void tellEditorFailure(int status, const std::string& path) {
    // 255: the child could not run the editor and has said so itself.
    if (status == 255) return;
    // A negative status stands for an end by signal, a positive one for the editor's own exit
    // status.
    if (status < 0)
        std::fprintf(stderr, "The editor of %s was ended by a signal; the copy is not shown.\n",
                     path.c_str());
    else
        std::fprintf(stderr, "The editor of %s ended with status %d; the copy is not shown.\n", path.c_str(),
                     status);
}

}  // namespace

// ---- Find ---------------------------------------------------------------------------

namespace {

// The tokens of the find dialog's buttons (Return in the text field is Find).
enum FindButton : int { kFindFind = 0, kFindReset = 1, kFindDismiss = 2, kFindHelp = 3 };

}  // namespace

int vl_find_dialog(vl_window* window) {
    // The dialog is built once per window and afterwards only shown again, so the search text and
    // the toggles keep their last values.
    if (!window->find_dialog) {
        // Must come before the widgets are made: their callback data carry this id, and
        // vl_find_callback finds the window by it.
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Find In Document");
        Widget form = vl_dialog_frame_form(dialog);
        Widget label = XmxLabelCreate(form, "Find string in document: ");
        XmxArgAdd(XmNcolumns, 25);
        window->find_text_field = XmxTextFieldCreate(form);
        XmxCallbackAdd(window->find_text_field, const_cast<char*>(XmNactivateCallback), vl_find_callback,
                       kFindFind);
        window->find_caseless_toggle = XmxToggleCreate(form, "Caseless Search", nullptr, 0);
        XmxToggleSetState(window->find_caseless_toggle, 1);
        window->find_backwards_toggle = XmxToggleCreate(form, "Backwards Search", nullptr, 0);
        XmxToggleSetState(window->find_backwards_toggle, 0);
        Widget separator = XmxSeparatorCreate(form);
        Widget buttons = XmxButtonRowCreateFour(form, vl_find_callback, "Find", "Reset", "Dismiss", "Help...",
                                                kFindFind, kFindReset, kFindDismiss, kFindHelp);
        // The attachments are given as top, bottom, left, right, followed by the widgets that the
        // W sides refer to in the same order.
        XmxEdgesAttach(label, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 13, 0, 10, 0);
        XmxEdgesAttach(window->find_text_field, F, N, W, F, nullptr, nullptr, label, nullptr);
        XmxEdgesSetOffsets(window->find_text_field, 10, 0, 5, 8);
        XmxEdgesAttach(window->find_caseless_toggle, W, N, W, N, window->find_text_field, nullptr, label,
                       nullptr);
        XmxEdgesSetOffsets(window->find_caseless_toggle, 8, 0, 2, 0);
        XmxEdgesAttach(window->find_backwards_toggle, W, N, W, N, window->find_caseless_toggle, nullptr,
                       label, nullptr);
        XmxEdgesSetOffsets(window->find_backwards_toggle, 8, 0, 2, 0);
        // The separator fills the room between the toggles and the button row, so the row has to
        // exist by now.
        XmxEdgesAttach(separator, W, W, F, F, window->find_backwards_toggle, buttons, nullptr, nullptr);
        XmxEdgesSetOffsets(separator, 8, 0, 0, 0);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        window->find_dialog = dialog;
    }
    XtManageChild(window->find_dialog);
    return 1;
}

void vl_find_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    // The id may belong to a window that has closed; nothing is done then.
    if (!window) return;
    DocPosition* start = window->find_match_start;
    DocPosition* end = window->find_match_end;
    switch (static_cast<FindButton>(XmxTokenDecode(client_data))) {
        case kFindFind: {
            char* text = XmTextFieldGetString(window->find_text_field);
            if (!text || !*text) {
                XtFree(text);
                return;
            }
            const int backwards = XmToggleButtonGetState(window->find_backwards_toggle) ? 1 : 0;
            const int caseless = XmToggleButtonGetState(window->find_caseless_toggle) ? 1 : 0;
            // An id of 0 means there is no match yet. A forward search goes on from the end of the
            // last match, otherwise it would find the same one again; a backward search keeps the
            // start of the match.
            if (!backwards && start->id != 0) *start = *end;
            // Noted before the search, which gets both positions by pointer. It chooses between
            // "no more matches" and "no matches".
            const bool hadMatch = start->id != 0;
            const int found = HTMLFindString(window->view, text, start, end, backwards, caseless);
            XtFree(text);
            if (found == -1) {
                Widget info = XmxDialogCreateInfo(window->find_dialog,
                                                  hadMatch ? "Sorry, no more matches in this document."
                                                           : "Sorry, no matches in this document.",
                                                  "Telk Varlin: Find Result");
                XtManageChild(info);
            } else {
                HTMLScrollToElement(window->view, start->id);
                HTMLSelectRange(window->view, *start, *end);
            }
            break;
        }
        case kFindReset:
            XmTextFieldSetString(window->find_text_field, const_cast<char*>(""));
            // Forgets the match, so the next search begins as a first one.
            start->id = 0;
            HTMLScrollToElement(window->view, 0);
            break;
        case kFindDismiss:
            XtUnmanageChild(window->find_dialog);
            break;
        case kFindHelp:
            vl_window_open_docs_page(window, "docview-menubar-file.html");
            break;
        default:
            break;
    }
}

// ---- Edit source ----------------------------------------------------------------------

int vl_open_source_in_editor(vl_window* window) {
    vl_history_node* node = window ? window->current_node : nullptr;
    // The source edited is the text held by the history node, not a fresh load from the URL.
    if (!node || !node->text) return 0;

    // The order of choice is the resource, then EDITOR, then "vi". A value of blanks only counts
    // as unset.
    std::vector<std::string> editor = splitWords(vl_resources.editCommand);
    if (editor.empty()) editor = splitWords(std::getenv("EDITOR"));
    if (editor.empty()) editor = {"vi"};

    std::string path = temporaryDirectory() + "/varlin-edit-XXXXXX.html";
    // 5 is the length of ".html", which mkstemps leaves in place while it overwrites the six X's.
    // From here on `path` names the file that was really created.
    const int fd = mkstemps(path.data(), 5);
    if (fd < 0) {
        showFileError(window->shell, "\nUnable to Open Editor Temp File:\n", path, "\nOpen Error:\n", errno,
                      "Edit Source Error");
        return 0;
    }
    const char* text = node->text;
    std::size_t left = std::strlen(text);
    // write may take only part of the text: of 10000 bytes it might accept 4096, and the loop goes
    // on with the remaining 5904. An interrupted call is repeated, and a result of 0, which sets
    // no errno, is reported as a full disk.
    while (left > 0) {
        const ssize_t wrote = write(fd, text, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            close(fd);
            unlink(path.c_str());
            showFileError(window->shell, "\nUnable to Write Editor Temp File:\n", path, "\nWrite Error:\n",
                          error, "Edit Source Error");
            return 0;
        }
        text += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    // close can be the first call to report a failed write, so its result counts too. errno is
    // saved before unlink, which may change it.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(path.c_str());
        showFileError(window->shell, "\nUnable to Write Editor Temp File:\n", path, "\nWrite Error:\n", error,
                      "Edit Source Error");
        return 0;
    }

    const std::string url = node->url ? node->url : "";
    const std::string title = "(Telk Varlin) Editing Copy of: " + url;
    std::string editorLine;
    for (const auto& word : editor) editorLine += (editorLine.empty() ? "" : " ") + word;
    std::vector<std::string> words;
    std::string description;
    if (vl_resources.editCommandUseXterm) {
        words = splitWords(vl_resources.xtermCommand);
        if (words.empty()) words = {"xterm"};
        // No shell takes part, so the title stays one argument in spite of its blanks. With the
        // defaults the words are xterm, -T, the title, -e, vi and the path. `description` is only
        // for the message printed when the start fails.
        words.insert(words.end(), {"-T", title, "-e"});
        words.insert(words.end(), editor.begin(), editor.end());
        words.push_back(path);
        description = std::string(vl_resources.xtermCommand ? vl_resources.xtermCommand : "xterm") + " -T " +
                      title + " -e " + editorLine + " " + path;
    } else {
        words = editor;
        words.push_back(path);
        description = editorLine + " " + path + "\n";
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must not change or grow between here
    // and execvp.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Allocated before the fork, so that running out of memory is noticed while no editor has been
    // started yet.
    auto* record = new (std::nothrow) vl_edit_record;
    if (!record) {
        std::fputs("Out of Memory!\n", stderr);
        unlink(path.c_str());
        return 0;
    }
    record->window_id = window->id;
    record->path = path;
    record->url = url;

    const pid_t pid = fork();
    if (pid == 0) {
        closefrom(3);  // the editor gets none of the browser's connections
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "Couldn't execute:\n%s\n", description.c_str());
        // _exit skips the exit handlers the child inherited. With exit, vl_edit_copies_remove_all
        // would run in the child and delete copies that the browser still uses.
        _exit(255);
    }
    if (pid < 0) {
        const int error = errno;
        unlink(path.c_str());
        delete record;
        showFileError(window->shell, "\nUnable to Start Editor:\n", editorLine, "\nStart Error:\n", error,
                      "Edit Source Error");
        return 0;
    }
    // The registry holds the record from here and hands it to vl_edit_done, which frees it. The
    // call returns nothing, so the lookup that follows tells whether it was registered.
    vl_add_child(pid, vl_edit_done, record);
    if (!vl_find_child(pid)) {
        // Not registered: nobody would show the copy, so it is not kept.
        unlink(path.c_str());
        delete record;
        // WNOHANG keeps the browser from waiting for the editor; the loop repeats only after an
        // interrupted call.
        while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
        }
        return 0;
    }
    // Once listed, the copy is removed even if the program exits while the editor is still
    // running.
    editCopies().editing.insert(path);
    return 1;
}

void vl_edit_done(void* datum) {
    // Takes ownership, so the record is freed on every way out of this function.
    std::unique_ptr<vl_edit_record> record(static_cast<vl_edit_record*>(datum));
    if (!record) return;
    EditCopies& copies = editCopies();
    copies.editing.erase(record->path);
    const int status = vl_child_exit_status();
    vl_window* window = vl_window_by_id(record->window_id);
    const std::string url = copyUrl(record->path);
    // The copy is shown only after a status of 0, in a window that still exists. In the other
    // cases the file goes, and only a bad status is reported.
    if (status != 0 || !window || url.empty()) {
        if (status != 0) tellEditorFailure(status, record->path);
        unlink(record->path.c_str());
        return;
    }
    // Entered with a count of 0 before the load, because vl_edit_copy_node_added counts only URLs
    // it finds here.
    copies.shown[url] = {record->path, 0};
    vl_load_url(window, url.c_str(), record->url.c_str());
    // No node took the copy: nothing will show it again.
    if (auto it = copies.shown.find(url); it != copies.shown.end() && it->second.second == 0) {
        unlink(it->second.first.c_str());
        copies.shown.erase(it);
    }
}

void vl_edit_copy_node_added(const char* url) {
    if (!url) return;
    EditCopies& copies = editCopies();
    // URLs that are not edit copies are not in the map and pass unnoticed, so every node's URL may
    // be reported here.
    if (auto it = copies.shown.find(url); it != copies.shown.end()) ++it->second.second;
}

void vl_edit_copy_node_freed(const char* url) {
    if (!url) return;
    EditCopies& copies = editCopies();
    auto it = copies.shown.find(url);
    if (it == copies.shown.end()) return;
    // With two nodes on one copy, the first release takes the count from 2 to 1 and keeps the
    // file; the second takes it to 0 and unlinks it.
    if (--it->second.second > 0) return;
    unlink(it->second.first.c_str());
    copies.shown.erase(it);
}

void vl_edit_copies_remove_all() {
    EditCopies& copies = editCopies();
    for (const std::string& path : copies.editing) unlink(path.c_str());
    for (const auto& [url, copy] : copies.shown) unlink(copy.first.c_str());
    // Emptied, so that the run at exit finds nothing left to do after an earlier call.
    copies.editing.clear();
    copies.shown.clear();
}

// ---- Helpers -------------------------------------------------------------------------

int vl_expand_tilde(std::string* out, const char* name) {
    if (!out) return -1;
    if (!name || !*name) {
        out->clear();
        return 0;
    }
    if (name[0] != '~') {
        *out = name;
        return 0;
    }
    const char* rest = name + 1;
    const char* slash = std::strchr(rest, '/');
    // The user name ends at the first slash or at the end of the text. With a home of /home/me,
    // "~/a/b" has an empty user and gives "/home/me/a/b"; "~user" has no slash and gives that
    // user's bare home directory.
    const std::string user(rest, slash ? static_cast<std::size_t>(slash - rest) : std::strlen(rest));
    std::string home;
    if (user.empty()) {
        const char* env = std::getenv("HOME");
        if (env && *env) {
            home = env;
        } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        } else {
            home = "/tmp";
        }
    } else {
        const passwd* entry = getpwnam(user.c_str());
        if (!entry || !entry->pw_dir) {
            *out = name;
            return 0;
        }
        home = entry->pw_dir;
    }
    *out = home + (slash ? slash : "");
    return 1;
}

const char* vl_errno_text(int n) {
    if (n < 0) return nullptr;
    // The description is the library's own untranslated text, not to be freed, and null for a
    // number it does not know.
    const char* name = strerrordesc_np(n);
    return name;
}

// ---- Exit -----------------------------------------------------------------------------

void vl_exit_confirm() {
    if (!vl_resources.confirmExit) vl_exit_program();
    if (!gExitDialog) {
        // The question belongs to no window, so no window id is packed in; the callback reads only
        // the answer token.
        XmxWindowIdClear();
        gExitDialog = XmxDialogCreateQuestion(vl_app_shell, "Are you sure you want to exit Telk Varlin?",
                                              "Telk Varlin: Exit Confirmation", vl_exit_confirm_callback,
                                              vl_answer_yes, vl_answer_no);
    }
    XtManageChild(gExitDialog);
}

void vl_exit_confirm_callback(Widget, XtPointer client_data, XtPointer) {
    if (static_cast<vl_question_answer>(XmxTokenDecode(client_data)) == vl_answer_yes) vl_exit_program();
    // Reached when the answer was no. The dialog is hidden rather than destroyed, so gExitDialog
    // stays valid for the next question.
    if (gExitDialog) XtUnmanageChild(gExitDialog);
}
