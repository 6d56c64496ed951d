/*
 * Turns what the document view reports into loads, new windows and status line texts. An activated
 * anchor is either loaded in its own window or, for the middle button, resolved and opened in a
 * new one. A BASE link replaces the shared base URL and the current window's copy; the visited
 * test resolves against the former, pointer motion against the window's own. Status texts all end
 * in vl_tracker_set.
 */
#include "vl_view_callbacks.h"

#include "../htmlwidget/HTML.h"  // the widget's, not the access library's HTML.h
#include "Xmx.h"
#include "vl_global_history.h"
#include "vl_load.h"
#include "vl_resources.h"
#include "vl_url.h"
#include "vl_window.h"
#include "vl_window_history.h"

#include <Xm/Label.h>

#include <cstdlib>
#include <cstring>
#include <string>

int vl_interrupt_request = 0;

namespace {

// Pointer motion comes with nothing but the widget, so the window is found by comparing views.
// Null when the view belongs to no listed window.
vl_window* windowOfView(Widget view) {
    for (vl_window* win = vl_window_list; win; win = win->next)
        if (win->view == view) return win;
    return nullptr;
}

bool wantsNewWindow(const XEvent* event) {
    if (vl_resources.kiosk || vl_resources.kioskNoExit || !event) return false;
    // The event is a union: its type has to be tested before xbutton may be read.
    return (event->type == ButtonPress || event->type == ButtonRelease) && event->xbutton.button == Button2;
}

constexpr const char* kBeware =
    "BEWARE: Despite our best and most strenuous intentions to the contrary,\n"
    "absolutely anything could be on the other end of this hyperlink,\n"
    "including -- quite possibly -- pornography, or even nudity.\n\n"
    "Telk disclaims all responsibility regarding your emotional and mental health\n"
    "and specifically all responsibility for effects of viewing salacious material via Varlin.\n\n"
    "With that in mind, are you *sure* you want to follow this hyperlink???";

}  // namespace

void vl_anchor_callback(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    auto* data = static_cast<AnchorActivateData*>(call_data);
    if (!window || !data) return;
    const bool newWindow = wantsNewWindow(data->event);
    if (vl_resources.protectMeFromMyself &&
        !XmxDialogAskYesNo(window->shell, XtWidgetToApplicationContext(window->shell), kBeware,
                           "Yup, I'm sure, really.", "Ack, no!  Get me outta here."))
        return;
    // A private copy, because vl_clean_title writes into the string it is given; it is released at
    // the end on both paths.
    char* href = strdup(data->href ? data->href : "Unlinked");
    const char* text = data->text ? data->text : "Untitled";
    vl_clean_title(href);
    if (!newWindow) {
        vl_load_url(window, href, text);
    } else {
        char* target = vl_url_anchor(href);
        vl_history_node* node = window->current_node;
        // The new window has no page to resolve against, so the link is made absolute here,
        // against the URL of the page it was clicked on. The anchor is kept and also passed
        // separately as target.
        char* absolute = vl_url_absolute(href, node && node->url ? node->url : "");
        // Terminal session URLs such as "telnet:" go through the ordinary load even for the middle
        // button, so no new document window is opened for them.
        if (vl_url_opens_in_place(absolute)) {
            vl_load_url(window, absolute, text);
        } else {
            vl_window_open_link(window, absolute, text, target);
            vl_window_recheck_visited(window);
        }
        std::free(absolute);
        std::free(target);
    }
    std::free(href);
}

int vl_visited_test(Widget, char* href) {
    if (!vl_resources.trackVisitedAnchors || !href) return 0;
    // The anchor is dropped before the lookup, so links to "a.html#one" and "a.html#two" share one
    // visited state.
    char* url = vl_url_canonical(href, vl_current_base_url ? vl_current_base_url : "");
    const int visited = vl_url_visited(url);
    std::free(url);
    return visited == 1 ? 1 : 0;
}

void vl_pointer_motion_callback(Widget w, char* href) {
    if (!vl_resources.trackPointerMotion) return;
    vl_window* window = windowOfView(w);
    if (!window) return;
    if (!href || !*href) {
        // The pointer has left a link: a blank wipes the URL shown before.
        vl_tracker_set(window, " ");
        return;
    }
    char* absolute = vl_url_absolute(href, window->base_url ? window->base_url : "");
    vl_clean_title(absolute);
    vl_tracker_set(window, absolute);
    std::free(absolute);
}

void vl_link_callback(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<BaseLinkData*>(call_data);
    if (!data || !data->href || !*data->href) return;
    std::free(vl_document_base_href);
    vl_document_base_href = strdup(data->href);
    std::free(vl_current_base_url);
    // The BASE address stands by itself, so it is resolved against an empty base and not against
    // the old one.
    vl_current_base_url = vl_url_canonical(vl_document_base_href, "");
    if (current_win) {
        std::free(current_win->base_url);
        // The window gets a copy of its own: vl_window_unregister frees base_url, while the global
        // string is freed here at the next BASE link.
        current_win->base_url = strdup(vl_current_base_url);
    }
}

void vl_logo_activate(Widget, XtPointer, XtPointer) { vl_interrupt_request = 1; }

void vl_logo_reset() {}

void vl_tracker_set(vl_window* window, const char* text) {
    if (!window || !window->tracker_label) return;
    XmString label = XmStringCreateLtoR(const_cast<char*>(text && *text ? text : " "),
                                        const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(window->tracker_label, XmNlabelString, label, nullptr);
    // The label widget keeps its own copy of the compound string, so this one has to be released
    // here.
    XmStringFree(label);
}

void vl_tracker_show(const char* text) {
    // The preference is tested here and in the pointer callback, because vl_tracker_set does not
    // look at it.
    if (vl_resources.trackPointerMotion) vl_tracker_set(current_win, text);
}
