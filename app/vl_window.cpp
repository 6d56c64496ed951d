/*
 * Keeps the list of document windows and answers small questions about windows, help pages, fonts
 * and URLs. Windows are linked through their next fields, newest first, and are found by id, so a
 * callback for a closed window gets null and no stale pointer. current_win and
 * vl_current_view_widget change together. Unregistering frees the window and, once the list is
 * empty, ends the program. The busy cursor is one flag applied to the realized shells.
 */
#include "vl_window.h"

#include "HTUtils.h"
#include "vl_resources.h"
#include "vl_startup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

vl_window* vl_window_list = nullptr;
int vl_window_count = 0;
vl_window* current_win = nullptr;
Widget vl_current_view_widget = nullptr;

namespace {

constexpr const char* kUnit = "vl_window.cpp";
// Shown for a help page that has no name; the host is reserved and never exists.
constexpr const char* kNoDocsPage = "http://no-such-page.invalid/";

bool busy = false;

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Calls `apply` on every window of the application that can show the cursor.
template <typename Apply>
void forEveryShellWindow(Apply apply) {
    const auto on = [&](Widget w) {
        // A widget has no X window until it is realized, and the cursor calls need one.
        if (w && XtIsRealized(w)) apply(XtDisplay(w), XtWindow(w));
    };
    on(vl_app_shell);
    for (vl_window* win = vl_window_list; win; win = win->next) {
        on(win->shell);
        // The stored widget is the dialog's content; the shell that carries the cursor is its
        // parent.
        on(win->history_dialog ? XtParent(win->history_dialog) : nullptr);
        on(win->hotlist_window ? XtParent(win->hotlist_window) : nullptr);
    }
}

Display* anyDisplay() {
    if (vl_app_shell) return XtDisplay(vl_app_shell);
    return vl_window_list && vl_window_list->shell ? XtDisplay(vl_window_list->shell) : nullptr;
}

}  // namespace

// Null starts the walk at the newest window and the last window yields null, so a loop can begin
// and end with null. Passing that final null in again starts over.
vl_window* vl_window_next(vl_window* window) { return window ? window->next : vl_window_list; }

vl_window* vl_window_by_id(int id) {
    for (vl_window* win = vl_window_list; win; win = win->next)
        if (win->id == id) return win;
    return nullptr;
}

int vl_window_register(vl_window* window) {
    window->next = vl_window_list;
    vl_window_list = window;
    ++vl_window_count;
    return 1;
}

int vl_window_unregister(vl_window* window) {
    // link points at the pointer that leads to the window, so removing the head of the list needs
    // no special case.
    for (vl_window** link = &vl_window_list; *link; link = &(*link)->next) {
        if (*link != window) continue;
        *link = window->next;
        --vl_window_count;
        // Cleared before the memory goes, or both globals would point into a freed window.
        // vl_tracker_show passes current_win on, and null is accepted there.
        if (current_win == window) {
            current_win = nullptr;
            vl_current_view_widget = nullptr;
        }
        std::free(window->target_anchor);
        std::free(window->base_url);
        // The window must come from malloc or a relative. The loop has to stop after this, since
        // its link is no longer worth following.
        std::free(window);
        break;
    }
    // vl_exit_program does not return, so callers get control back only while another window is
    // left.
    if (!vl_window_list) vl_exit_program();
    return 1;
}

int vl_window_set_current(vl_window* window) {
    current_win = window;
    vl_current_view_widget = window ? window->view_work_area : nullptr;
    return 1;
}

char* vl_docs_url(const char* name) {
    if (!name) return HTStrDup(kNoDocsPage, kUnit, "vl_docs_url");
    const std::string base = vl_resources.docsDirectory ? vl_resources.docsDirectory : "";
    // One slash separates the two parts whether or not the directory ends in one: "/docs" and
    // "/docs/" both give "/docs/a.html" for "a.html".
    const std::string url = base + (!base.empty() && base.back() == '/' ? "" : "/") + name;
    return HTStrDup(url.c_str(), kUnit, "vl_docs_url");
}

// Matches words anywhere in the lower-cased choice. "LucidaLarge" gives code 39 and family 3,
// "Helvetica" gives 34 and family 1. Null or an unknown family gives 31 and family 0, whatever the
// size word; family may be null.
int vl_font_choice_code(const char* choice, int* family) {
    std::string text = choice ? choice : "";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The three sizes of a family: large, regular, small; "regular" wins over "small".
    const auto pick = [&](int large, int regular, int small) {
        if (contains(text, "large")) return large;
        if (contains(text, "small") && !contains(text, "regular")) return small;
        return regular;
    };
    int chosenFamily = 0;
    int code = 31;
    if (contains(text, "times")) {
        code = pick(30, 31, 32);
    } else if (contains(text, "helvetica")) {
        chosenFamily = 1;
        code = pick(33, 34, 35);
    } else if (contains(text, "century")) {
        chosenFamily = 2;
        code = pick(36, 37, 38);
    } else if (contains(text, "lucida")) {
        chosenFamily = 3;
        code = pick(39, 40, 41);
    }
    if (family) *family = chosenFamily;
    return code;
}

// Starts 40 beyond the parent and steps back by 80 until the window fits. With parent 500, size
// 600 and screen 1000 it tries 540, 460 and then 380. A window larger than the screen ends at 0.
int vl_near_position(int parent, int size, int screen) {
    int position = parent + 40;
    while (position + size > screen && position > 0) position -= 80;
    return std::max(position, 0);
}

bool vl_url_opens_in_place(const char* url) {
    if (!url) return false;
    // Each of the three schemes is 7 characters long, which the comparison length relies on; a
    // scheme of another length needs a different test.
    for (const char* scheme : {"telnet:", "tn3270:", "rlogin:"})
        if (std::strncmp(url, scheme, 7) == 0) return true;
    return false;
}

// Calls are not counted: after several of them a single vl_cursor_normal brings the usual cursor
// back.
int vl_cursor_busy() {
    if (busy) return 1;
    forEveryShellWindow([](Display* d, Window w) { XDefineCursor(d, w, vl_busy_cursor); });
    // Xlib buffers requests; without the flush the cursor could stay unchanged until the work it
    // announces is over.
    if (Display* d = anyDisplay()) XFlush(d);
    busy = true;
    return 1;
}

int vl_cursor_normal() {
    if (!busy) return 1;
    forEveryShellWindow([](Display* d, Window w) { XUndefineCursor(d, w); });
    if (Display* d = anyDisplay()) XFlush(d);
    busy = false;
    return 1;
}
