/*
 * Turns what happens in a document view into actions on its window: following links, submitting
 * forms, showing the address under the pointer, scrolling and one-letter commands. Callbacks find
 * their window by the id in client_data or by searching the window list for the view; the logo
 * hooks, the status line and remote commands work on current_win. URLs are made absolute against
 * the window's document or base before they are shown or opened in a new window. The base is
 * shared state, replaced by vl_link_callback and read by the visited test and the pointer
 * callback. The kiosk resources switch off the letter commands and new windows.
 */
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/load/vl_interrupt.h"
#include "app/vl_memory.h"

#include "htmlwidget/xt/HTMLWidget.h"
#include "access/HTFile.h"
#include "access/HTUtils.h"
#include "xmx/Xmx.h"
#include "app/history/vl_global_history.h"
#include "app/images/vl_image_cache.h"
#include "app/windows/vl_annotate.h"
#include "app/windows/vl_find_edit.h"
#include "app/load/vl_base_url.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_open_dialogs.h"
#include "app/windows/vl_save_dialogs.h"
#include "app/images/vl_pixmaps.h"
#include "app/vl_resources.h"
#include "app/vl_end_signals.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/keysym.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A linear search through the open windows; null when the widget is not the view of a listed one.
vl_window* windowOfView(Widget view) {
    for (vl_window* win = vl_window_list; win; win = win->next)
        if (win->view == view) return win;
    return nullptr;
}

bool kioskMode() { return vl_resources.kiosk || vl_resources.kioskNoExit; }

// Button 2, on press or release, asks for a new window. In kiosk mode, or without an event, the
// answer is no and the link opens in the same window.
bool wantsNewWindow(const XEvent* event) {
    if (kioskMode() || !event) return false;
    return (event->type == ButtonPress || event->type == ButtonRelease) && event->xbutton.button == Button2;
}

constexpr const char* kBeware =
    "BEWARE: Despite our best and most strenuous intentions to the contrary,\n"
    "absolutely anything could be on the other end of this hyperlink,\n"
    "including -- quite possibly -- pornography, or even nudity.\n\n"
    "Telk disclaims all responsibility regarding your emotional and mental health\n"
    "and specifically all responsibility for effects of viewing salacious material via Varlin.\n\n"
    "With that in mind, are you *sure* you want to follow this hyperlink???";

// Null counts as empty text. The escaped copy is released here, so callers have nothing to free.
std::string escaped(const char* text) {
    char* e = vl_form_escape(text ? text : "");
    std::string copy = e ? e : "";
    std::free(e);
    return copy;
}

// A scroll bar of the view ("verticalScrollBar" / "horizontalScrollBar") when
// it exists and is managed.
Widget managedScrollBar(Widget view, bool vertical) {
    if (!view) return nullptr;
    Widget bar = nullptr;
    // `bar` stays null if the view does not set it. An unmanaged bar is treated as absent, so
    // scroll requests do nothing when there is no bar on screen in that direction.
    XtVaGetValues(view, vertical ? HTMLNverticalScrollBar : HTMLNhorizontalScrollBar, &bar, nullptr);
    return bar && XtIsManaged(bar) ? bar : nullptr;
}

// Calls the scroll bar's own action as if the key had been pressed in it. The single parameter
// follows the direction, "0" for vertical and "1" for horizontal.
void scroll(Widget view, bool vertical, const char* action, XEvent* event) {
    Widget bar = managedScrollBar(view, vertical);
    if (!bar) return;
    String params[] = {const_cast<String>(vertical ? "0" : "1")};
    XtCallActionProc(bar, action, event, params, 1);
}

void redrawExposed(vl_window* window) {
    if (window && window->shell) XmUpdateDisplay(window->shell);
}

void openHomeInNewWindow(vl_window* window) {
    vl_window_open_link(window, vl_home_document, nullptr, nullptr);
}

// The one-letter commands of the view; false when `key` is none of them.
bool runLetterCommand(vl_window* window, KeySym key) {
    switch (key) {
        case XK_b:
        case XK_B:
            vl_history_back(window);
            return true;
        case XK_c:
        case XK_C:
            vl_window_clone(window);
            return true;
        case XK_f:
        case XK_F:
            vl_history_forward(window);
            return true;
        case XK_h:
            vl_history_dialog(window);
            return true;
        case XK_n:
        case XK_N:
            openHomeInNewWindow(window);
            return true;
        case XK_r:
            vl_reload(window, 0);
            return true;
        case XK_R:
            vl_refresh(window);
            return true;
        case XK_H:
            vl_hot_view(window);
            return true;
        case XK_a:
        case XK_A:
            if (!vl_resources.kiosk && !vl_resources.kioskNoExit)
                vl_annotate_dialog(window, 0, 0, nullptr, nullptr, nullptr);
            return true;
        case XK_d:
        case XK_D:
            vl_source_dialog(window);
            return true;
        case XK_e:
        case XK_E:
            vl_open_source_in_editor(window);
            return true;
        case XK_l:
        case XK_L:
            vl_open_local_dialog(window);
            return true;
        case XK_m:
        case XK_M:
            vl_mail_dialog(window);
            return true;
        case XK_o:
        case XK_O:
            vl_open_url_dialog(window);
            return true;
        case XK_p:
        case XK_P:
            vl_print_dialog(window);
            return true;
        case XK_s:
        case XK_S:
            vl_find_dialog(window);
            return true;
        default:
            return false;
    }
}

}  // namespace

void vl_anchor_callback(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    auto* data = static_cast<AnchorActivateData*>(call_data);
    if (!window || !data) return;
    const bool newWindow = wantsNewWindow(data->event);
    // The question comes before anything is copied or loaded, so a refusal can simply return.
    if (vl_resources.protectMeFromMyself &&
        !XmxDialogAskYesNo(window->shell, XtWidgetToApplicationContext(window->shell), kBeware,
                           "Yup, I'm sure, really.", "Ack, no!  Get me outta here."))
        return;
    // vl_clean_title changes its argument in place, so it gets a private copy and the widget's
    // string stays as it was.
    char* href = vl_copy(data->href ? data->href : "Unlinked", "vl_view_callbacks");
    const char* text = data->text ? data->text : "Untitled";
    vl_clean_title(href);
    if (!newWindow) {
        vl_load_url(window, href, text);
    } else {
        char* target = vl_url_anchor(href);
        vl_history_node* node = window->current_node;
        // The link is resolved against this window's document before it is handed on, because the
        // new window is opened with an absolute URL. Without a current URL the base is empty.
        char* absolute = vl_url_absolute(href, node && node->url ? node->url : "");
        // Some URLs are not shown in a window of their own; these are loaded here even though
        // button 2 was used.
        if (vl_url_opens_in_place(absolute)) {
            vl_load_url(window, absolute, text);
        } else {
            vl_window_open_link(window, absolute, text, target);
            // The link just followed may now count as visited, so this window's anchors are tested
            // again.
            vl_window_recheck_visited(window);
        }
        std::free(absolute);
        std::free(target);
    }
    std::free(href);
}

// Relative links are resolved against the document of the window whose view
// asks, so that laying out one window never borrows another window's base.
int vl_visited_test(Widget w, char* href) {
    if (!vl_resources.trackVisitedAnchors || !href) return 0;
    const vl_window* window = windowOfView(w);
    const char* base =
        window && window->base_url ? window->base_url : (vl_current_base_url ? vl_current_base_url : "");
    return vl_url_visited_from(href, base) == 1 ? 1 : 0;
}

void vl_pointer_motion_callback(Widget w, char* href) {
    if (!vl_resources.trackPointerMotion) return;
    vl_window* window = windowOfView(w);
    if (!window) return;
    // No link under the pointer: a blank wipes the address of the last one.
    if (!href || !*href) {
        vl_tracker_set(window, " ");
        return;
    }
    // Each step returns a new string, so the resolved URL is freed as soon as the shorter copy
    // exists, and that copy once the status line is set.
    char* resolved = vl_url_absolute(href, window->base_url ? window->base_url : "");
    // No user name or password reaches the status line.
    char* absolute = vl_url_without_credentials(resolved);
    std::free(resolved);
    vl_clean_title(absolute);
    if (vl_resources.trackFullURLs) {
        vl_tracker_set(window, absolute);
    } else {
        // With full URLs switched off a description is shown, and the URL itself when there is
        // none.
        char* description = HTDescribeURL(absolute);
        vl_tracker_set(window, description ? description : absolute);
        std::free(description);
    }
    std::free(absolute);
}

std::string vl_form_query(const char* action, bool post, const std::vector<const char*>& names,
                          const std::vector<const char*>& values) {
    std::string query;
    if (!post) {
        query = action ? action : "";
        query = query.substr(0, query.find('#'));
        query = query.substr(0, query.find('?'));
        query += '?';
    }
    // `values` may be shorter than `names`; a missing entry reads as null and leaves nothing after
    // the equals sign.
    const auto valueAt = [&](size_t i) { return i < values.size() ? values[i] : nullptr; };
    if (names.size() == 1 && names[0] && std::strcmp(names[0], "isindex") == 0) {
        if (valueAt(0)) query += escaped(valueAt(0));
        return query;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) query += '&';
        if (!names[i]) continue;
        query += escaped(names[i]);
        query += '=';
        if (valueAt(i)) query += escaped(valueAt(i));
    }
    return query;
}

void vl_submit_form_callback(Widget w, XtPointer, XtPointer call_data) {
    auto* data = static_cast<FormSubmitData*>(call_data);
    vl_window* window = data ? windowOfView(w) : nullptr;
    if (!window) return;
    vl_cursor_busy();
    vl_history_node* node = window->current_node;
    // A form without an action is sent to the URL of the document it is in.
    const char* action = data->href && *data->href ? data->href : (node && node->url ? node->url : "");
    const char* method = data->method && *data->method ? data->method : "GET";
    // POST is recognised in any case of letters; every other method, or none, is handled as GET.
    const bool post = strcasecmp(method, "POST") == 0;
    std::vector<const char*> names, values;
    for (int i = 0; i < data->field_count; ++i) {
        // Null is pushed for a missing array, so that names and values keep the same index.
        names.push_back(data->field_names ? data->field_names[i] : nullptr);
        values.push_back(data->field_values ? data->field_values[i] : nullptr);
    }
    const std::string query = vl_form_query(action, post, names, values);
    if (post) {
        const std::string target = action;  // the load may replace the node that holds it
        vl_post_url_busy(window, target.c_str(), "application/x-www-form-urlencoded", query.c_str());
    } else {
        vl_load_url_busy(window, query.c_str());
    }
}

// Replaces the base that relative links are resolved against. An empty or missing href leaves the
// old base alone. The two globals and the window's base_url are separate allocations, each freed
// before it is replaced, which is why the window gets a copy. The window is current_win, not one
// looked up from the widget.
void vl_link_callback(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<BaseLinkData*>(call_data);
    if (!data || !data->href || !*data->href) return;
    std::free(vl_document_base_href);
    vl_document_base_href = vl_copy(data->href, "vl_view_callbacks");
    std::free(vl_current_base_url);
    vl_current_base_url = vl_url_canonical(vl_document_base_href, "");
    if (current_win) {
        std::free(current_win->base_url);
        current_win->base_url = vl_copy(vl_current_base_url, "vl_view_callbacks");
    }
}

void vl_view_key_handler(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    if (!window || !event || event->type != KeyPress) return;
    char buffer[3] = {};
    KeySym key = NoSymbol;
    // The KeySym already reflects Shift, which lets runLetterCommand tell h from H.
    XLookupString(&event->xkey, buffer, sizeof buffer, &key, nullptr);
    Widget view = window->view;
    const bool catchPrior = vl_resources.catchPriorAndNext;
    switch (key) {
        // Page Up and Page Down scroll only with the resource set; without it the event ends here
        // with no action. The keypad versions scroll either way.
        case XK_Prior:
            if (catchPrior) scroll(view, true, "PageUpOrLeft", event);
            return;
        case XK_KP_Prior:
        case XK_BackSpace:
        case XK_Delete:
            scroll(view, true, "PageUpOrLeft", event);
            return;
        case XK_Next:
            if (catchPrior) scroll(view, true, "PageDownOrRight", event);
            return;
        case XK_KP_Next:
        case XK_Return:
        case XK_Tab:
        case XK_space:
            scroll(view, true, "PageDownOrRight", event);
            return;
        case XK_Down:
        case XK_KP_Down:
            scroll(view, true, "IncrementDownOrRight", event);
            return;
        case XK_Right:
        case XK_KP_Right:
            scroll(view, false, "IncrementDownOrRight", event);
            return;
        case XK_Up:
        case XK_KP_Up:
            scroll(view, true, "IncrementUpOrLeft", event);
            return;
        case XK_Left:
        case XK_KP_Left:
            scroll(view, false, "IncrementUpOrLeft", event);
            return;
        case XK_Escape:
            // Escape closes the window, even in plain kiosk mode; only kioskNoExit turns that off.
            if (!vl_resources.kioskNoExit) vl_window_close(window);
            return;
        default:
            break;
    }
    // Scrolling was handled above, so a kiosk keeps it and loses just the letter commands.
    if (!kioskMode()) runLetterCommand(window, key);
}

// Only raises the flag: the click does not stop a transfer itself, the code that polls the flag
// has to act on it.
void vl_logo_activate(Widget, XtPointer, XtPointer) { vl_interrupt_request = 1; }

namespace {
// The window's side of the interrupt poll (app/load/vl_interrupt.h): the logo's
// frame, its clicks and the exposures of the current window.
void pollLogo(int advance) {
    vl_window* window = current_win;
    if (advance && vl_resources.twirlingTransferIcon && window) {
        if (Pixmap frame = vl_logo_frame(window->logo, vl_twirl_index)) vl_draw_logo(window->logo, frame);
        // Steps on even when no picture was drawn, and wraps so that the index stays below the
        // frame count.
        vl_twirl_index = (vl_twirl_index + 1) % kVlLogoFrameCount;
    }
    if (window && window->shell) {
        vl_logo_dispatch_clicks(window->shell);
        // What XmUpdateDisplay does after its own round trip to the server: the
        // one just made to collect the clicks has brought every exposure in
        // already, and the check runs before every read of a transfer.
        XEvent event;
        while (XCheckMaskEvent(XtDisplay(window->shell), ExposureMask, &event)) XtDispatchEvent(&event);
    }
}

void dispatchLogoClicks(Widget shell) {
    if (!shell || !current_win || !current_win->logo) return;
    Display* display = XtDisplay(shell);
    const Window logoWindow = XtWindow(current_win->logo);
    // The round trip brings in the clicks the server already has; False keeps the queued events
    // instead of discarding them.
    XSync(display, False);
    XEvent event;
    // XCheckMaskEvent takes each button event off the queue. Those for the logo are dispatched;
    // the others are dropped, so clicks made elsewhere during a transfer do not act later.
    while (XCheckMaskEvent(display, ButtonPressMask | ButtonReleaseMask, &event)) {
        if (logoWindow && event.xany.window == logoWindow) XtDispatchEvent(&event);
    }
}

void redrawLogo() {
    vl_window* window = current_win;
    if (!window || !window->logo || !XtIsRealized(window->logo)) return;
    // Zero width and height clear the whole window, and True asks the server for Expose events, so
    // the logo is redrawn by its usual expose handling.
    XClearArea(XtDisplay(window->logo), XtWindow(window->logo), 0, 0, 0, 0, True);
}
}  // namespace

void vl_install_logo_hooks() { vl_set_logo_hooks({pollLogo, dispatchLogoClicks, redrawLogo}); }

void vl_tracker_set(vl_window* window, const char* text) {
    // Nothing is done for a window without a status label. Null or empty text becomes one blank,
    // so the label never gets an empty string.
    if (!window || !window->tracker_label) return;
    XmString label = XmStringCreateLtoR(const_cast<char*>(text && *text ? text : " "),
                                        const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(window->tracker_label, XmNlabelString, label, nullptr);
    // The label widget keeps its own copy of the string, so this one is freed here.
    XmStringFree(label);
}

void vl_tracker_show(const char* text) {
    if (!vl_resources.trackPointerMotion || !current_win) return;
    vl_tracker_set(current_win, text ? text : " ");
    // Pending exposures are handled at once, so the text appears without waiting for the event
    // loop.
    redrawExposed(current_win);
}

// Stands in for a user event when a scroll action is called by a remote command. The scroll bar
// should be realized, since its window goes into the event. The caller releases the result with
// free.
XEvent* vl_fake_scroll_event(Widget scroll_bar) {
    auto* event = static_cast<XEvent*>(vl_calloc(1, sizeof(XEvent), "vl_fake_scroll_event"));
    event->xany.type = 1;
    event->xany.serial = 1;
    event->xany.send_event = False;
    event->xany.display = XtDisplay(scroll_bar);
    event->xany.window = XtWindow(scroll_bar);
    return event;
}

void vl_remote_command(const char* command, const char* argument) {
    vl_window* window = current_win ? current_win : vl_window_list;
    if (!window || !command) return;
    std::string arg = argument ? argument : "";
    if (!arg.empty() && arg.back() == '\n') arg.pop_back();
    // Only the first n characters are compared, so text after a command's name does not stop it
    // from matching.
    const auto is = [&](const char* name, size_t n) { return std::strncmp(command, name, n) == 0; };
    const auto scrollBy = [&](const char* action) {
        Widget bar = managedScrollBar(window->view, true);
        if (!bar) return;
        XEvent* event = vl_fake_scroll_event(bar);
        String params[] = {const_cast<String>("0")};
        XtCallActionProc(bar, action, event, params, 1);
        std::free(event);
    };
    if (is("goto", 4))
        vl_load_url_busy(window, arg.c_str());
    else if (is("newwin", 6))
        vl_window_open_link(window, arg.c_str(), nullptr, nullptr);
    else if (is("pagedown", 8))
        scrollBy("PageDownOrRight");
    else if (is("pageup", 6))
        scrollBy("PageUpOrLeft");
    else if (is("scrolldown", 9))
        scrollBy("IncrementDownOrRight");
    else if (is("scrollup", 7))
        scrollBy("IncrementUpOrLeft");
    else if (is("flushimagecache", 15)) {
        vl_image_cache_purge_all();
        // Emptying the cache changes nothing on screen, so the redraw at the end is skipped, as it
        // is for an unknown command.
        return;
    } else if (is("backnode", 8))
        vl_history_back(window);
    else if (is("forwardnode", 11))
        vl_history_forward(window);
    else if (is("reloaddocument", 14))
        vl_reload(window, 0);
    else if (is("reloadimages", 12))
        vl_reload(window, 1);
    else if (is("refresh", 7))
        vl_refresh(window);
    else
        return;
    // The window may have closed ("newwin" on a terminal link never does, but a
    // load can): redraw only a window that is still listed.
    for (vl_window* win = vl_window_list; win; win = win->next)
        if (win == window) redrawExposed(window);
}
