/*
 * Keeps a window's history as a doubly linked list and shows it in a dialog that can also mail it.
 * A shown document enters through vl_node_add, which titles it and hands it to vl_node_push; that
 * drops the nodes ahead of the current one and links the new node last. first_node and
 * current_node are both null or both set, and positions count up from 1. Once the dialog exists,
 * line n of its list stands for position n, so pushing and truncating change both. Back, forward
 * and a choice in the list end in vl_goto_node.
 */
#include "app/windows/vl_window_history.h"

#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_find_edit.h"
#include "app/history/vl_hotlist.h"
#include "app/windows/vl_mail.h"
#include "platform/Platform.h"
#include "app/vl_memory.h"

#include "htmlwidget/xt/HTMLWidget.h"
#include "access/HTUtils.h"
#include "app/windows/vl_load.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"
#include "app/windows/vl_window.h"

#include "xmx/Xmx.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns a pointer into `text` itself, not a new string. The loop stops at the terminating null,
// so a text of blanks alone gives an empty string.
const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// The host of a URL from character `from` up to the first ':' after it; empty
// when there is no ':'.
std::string hostUpToColon(const char* url, size_t from) {
    // Covers a URL shorter than its scheme prefix: "gopher:" has 7 characters, so starting at 9
    // would read past its end.
    if (std::strlen(url) < from) return {};
    const char* start = url + from;
    const char* colon = std::strchr(start, ':');
    return colon ? std::string(start, colon) : std::string();
}

// WAIS gateways whose pages are titled like WAIS servers.
constexpr const char* kWaisGateways[] = {"http://wais.example.org:8001/", "http://wais.example.org.:8001/",
                                         "http://docs-wais.example.org:8001/"};

// Adds the list line of `node` (its URL or its title) at `position` (0: at the end).
void addListLine(Widget list, const vl_history_node* node, int position) {
    std::string text = vl_shown_line(vl_resources.displayURLsNotTitles ? node->url : node->title);
    XmString line = XmStringCreateLtoR(text.data(), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    XmListAddItemUnselected(list, line, position);
    // The list keeps its own copy of the line, so the string made here has to be freed here.
    XmStringFree(line);
}

}  // namespace

// The node itself stays allocated; the callers free it afterwards.
int vl_node_free_contents(vl_history_node* node) {
    // Goes first because it is handed the URL, which is freed a few lines below.
    vl_edit_copy_node_freed(node->url);
    std::free(node->text_head);
    std::free(node->title);
    std::free(node->link_text);
    std::free(node->url);
    if (node->form_controls) HTMLDestroyFormControls(node->form_controls);
    // `text` is only cleared, not freed: it points into the storage of text_head, which has just
    // been released.
    node->text_head = node->text = node->title = node->link_text = node->url = nullptr;
    node->form_controls = nullptr;
    return 1;
}

// current_node is not changed here, so it must not lie after `node`; vl_node_push passes the
// current node itself.
void vl_node_truncate_after(vl_window* window, vl_history_node* node) {
    int count = 0;
    vl_history_node* next = node->next;
    while (next) {
        // The link is read before the node is freed, as it cannot be read afterwards.
        vl_history_node* after = next->next;
        vl_node_free_contents(next);
        std::free(next);
        ++count;
        next = after;
    }
    node->next = nullptr;
    // Keeps the list in step with the nodes. With five nodes and `node` at position 3, two are
    // freed and the two lines from position 4 on are deleted.
    if (window->history_list && count) XmListDeleteItemsPos(window->history_list, count, node->position + 1);
    if (count) platform::returnFreeMemory();
}

// The window takes over `node`, which must come from the C allocator, since it is later released
// with std::free. Its position and links are set here, whatever they held before.
int vl_node_push(vl_window* window, vl_history_node* node) {
    vl_edit_copy_node_added(node->url);
    if (window->first_node) {
        vl_history_node* current = window->current_node;
        node->previous = current;
        node->next = nullptr;
        node->position = current->position + 1;
        // Must run before the new node is linked: it frees whatever hangs on current->next. With
        // current at position 3 of 5, nodes 4 and 5 go and the new node becomes number 4.
        vl_node_truncate_after(window, current);
        current->next = node;
    } else {
        window->first_node = node;
        node->previous = node->next = nullptr;
        node->position = 1;
    }
    window->current_node = node;
    // Truncation has already removed the later lines, so this position is one past the last line
    // and the new line lands at the end. Before the dialog is first made there is no list, and
    // vl_history_fill_list adds the lines later.
    if (window->history_list) addListLine(window->history_list, node, node->position);
    return 1;
}

// The view must already show the document, because the title is read from it. The strings are kept
// as passed, without copying, so they must be heap strings that the caller no longer frees.
int vl_node_add(vl_window* window, char* url, char* text, char* text_head, char* link_text) {
    auto* node = static_cast<vl_history_node*>(vl_malloc(sizeof(vl_history_node), "vl_node_add"));
    *node = vl_history_node{};
    node->url = url;
    node->text = text;
    node->text_head = text_head;
    node->link_text = link_text;
    node->title = vl_document_title(window, url, link_text);
    node->view_position = 1;
    node->annotation_kind = 2;
    return vl_node_push(window, node);
}

// Touches the nodes only; the lines of history_list stay as they are. Both window pointers are
// cleared, so a later push starts again at position 1.
void vl_node_free_all(vl_window* window) {
    vl_history_node* node = window->first_node;
    while (node) {
        vl_history_node* next = node->next;
        vl_node_free_contents(node);
        std::free(node);
        node = next;
    }
    window->first_node = window->current_node = nullptr;
    platform::returnFreeMemory();
}

char* vl_document_title(vl_window* window, const char* url, const char* link_text) {
    char* title = nullptr;
    char* shown = nullptr;
    if (window && window->view) XtVaGetValues(window->view, HTMLNtitleText, &shown, nullptr);
    // The view's title is used unless it is missing, empty, only blanks or exactly "Document"; in
    // those cases the URL supplies one. The blanks test comes last because it reads the string.
    if (shown && *shown && std::strcmp(shown, "Document") != 0 && *skipBlanks(shown))
        title = vl_copy(skipBlanks(shown), "vl_document_title");
    else
        title = vl_default_title_for_url(url ? url : "", link_text);
    // Cuts the string in place, counted in bytes; the longer length guarantees that the index lies
    // inside it.
    if (title && std::strlen(title) > kVlTitleLimit) title[kVlTitleLimit] = '\0';
    return vl_clean_title(title);
}

// The title of a "file" or "ftp" URL without a document title.
static char* remoteFileTitle(const char* url) {
    if (HTStartsWith(url, "file:")) {
        if (HTStartsWith(url, "file:///"))
            return vl_copy(std::string("Local file ") + (url + 7), "vl_default_title_for_url");
        if (HTStartsWith(url, "file://localhost/"))
            return vl_copy(std::string("Local file ") + (url + 16), "vl_default_title_for_url");
        return vl_copy(std::string("Remote file ") + (HTStartsWith(url, "file://") ? url + 7 : url + 5),
                       "vl_default_title_for_url");
    }
    if (HTStartsWith(url, "ftp:"))
        return vl_copy(std::string("Remote file ") + (HTStartsWith(url, "ftp://") ? url + 6 : url + 4),
                       "vl_default_title_for_url");
    return vl_copy(std::string("Untitled, URL ") + url, "vl_default_title_for_url");
}

// The hint counts only for gopher and WAIS URLs, and only a null one falls back to the URL there;
// other schemes ignore it.
char* vl_default_title_for_url(const char* given, const char* hint) {
    // A title is shown and kept (hotlists): it never carries a user name or password.
    const HTHeapString shown(vl_url_without_credentials(given ? given : ""));
    // Points into the string that `shown` owns, so it is valid only until this function returns;
    // the titles are therefore built as copies.
    const char* url = shown.get();
    if (HTStartsWith(url, "gopher:")) {
        if (hint) return vl_copy(skipBlanks(hint), "vl_default_title_for_url");
        const std::string host = hostUpToColon(url, 9);
        return vl_copy(host.empty() ? "Gopher server" : "Gopher server at " + host,
                       "vl_default_title_for_url");
    }
    bool wais = HTStartsWith(url, "wais:");
    // The gateways have http URLs, so they are matched by their whole prefix; this must come
    // before the final fallback, which would title them "Untitled, URL".
    for (const char* gateway : kWaisGateways) wais = wais || HTStartsWith(url, gateway);
    if (wais) {
        if (hint) return vl_copy(hint, "vl_default_title_for_url");
        const std::string host = hostUpToColon(url, 7);
        return vl_copy(host.empty() ? "WAIS server" : "WAIS server at " + host, "vl_default_title_for_url");
    }
    if (HTStartsWith(url, "news:")) {
        const std::string rest = url + 5;
        // An "@" marks a message id, hence an article: "news:comp.lang.c" has none and becomes
        // "USENET newsgroup comp.lang.c".
        return vl_copy((std::strchr(url, '@') ? "USENET article " : "USENET newsgroup ") + rest,
                       "vl_default_title_for_url");
    }
    if (HTStartsWith(url, "file:") || HTStartsWith(url, "ftp:")) return remoteFileTitle(url);
    return vl_copy(std::string("Untitled, URL ") + url, "vl_default_title_for_url");
}

int vl_history_back(vl_window* window) {
    // Covers both an empty history and the first node; nothing is changed in either case.
    if (!window->current_node || !window->current_node->previous) return 0;
    vl_goto_node(window, window->current_node->previous);
    return 1;
}

int vl_history_forward(vl_window* window) {
    if (!window->current_node || !window->current_node->next) return 0;
    vl_goto_node(window, window->current_node->next);
    return 1;
}

int vl_goto_position(vl_window* window, int position) {
    for (vl_history_node* node = window->first_node; node; node = node->next) {
        if (node->position == position) {
            vl_goto_node(window, node);
            return 1;
        }
    }
    // An unknown position leaves the display alone and is only reported on stderr; the result is
    // still 1, so callers cannot tell the two outcomes apart.
    std::fprintf(stderr, "UH OH BOSS, asked for position %d, ain't got it.\n", position);
    return 1;
}

// ---- the Window History dialog ------------------------------------------------

namespace {

// Short names for the attachment tables below, whose four values stand for top, bottom, left and
// right, in that order; the offsets and the neighbouring widgets follow the same order.
constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

void openDocsPage(vl_window* window, const char* page) { vl_window_open_docs_page(window, page); }

// Client data hold a window id together with a button token, not a pointer. The id is looked up at
// each call, and the callbacks do nothing when no window is found.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

}  // namespace

// Expects an empty list: lines are appended from the first node on, so that line numbers equal
// node positions.
void vl_history_fill_list(vl_window* window, Widget list) {
    int count = 0;
    for (vl_history_node* node = window->first_node; node; node = node->next, ++count)
        addListLine(list, node, 0);
    // Position 0 means the last item to Motif; an empty list is left alone.
    if (count) XmListSetBottomPos(list, 0);
    // False suppresses the list's callback, so marking the current line does not load the document
    // again.
    if (window->current_node) XmListSelectPos(list, window->current_node->position, False);
}

namespace {

// The tokens of the window history dialog's buttons.
enum HistoryButton : int { kHistoryDismiss = 0, kHistoryMailTo = 1, kHistoryHelp = 2 };

}  // namespace

int vl_history_dialog(vl_window* window) {
    if (!window->history_dialog) {
        // Set before the widgets are made, so that their callback data carry this window's id,
        // which windowOf needs.
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Window History");
        Widget form = vl_dialog_frame_form(dialog);

        XmxArgAdd(XmNalignment, XmALIGNMENT_BEGINNING);
        Widget label = XmxLabelCreate(form, "Where you've been:");
        XmxEdgesAttach(label, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 8, 0, 10, 10);

        Widget buttons = XmxButtonRowCreateThree(form, vl_history_dialog_callback, "Dismiss", "Mail To...",
                                                 "Help...", kHistoryDismiss, kHistoryMailTo, kHistoryHelp);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        XmxArgAdd(XmNtopOffset, 10);
        Widget separator = XmxSeparatorCreate(form);
        XmxEdgesAttach(separator, N, W, F, F, nullptr, buttons, nullptr, nullptr);

        XmxArgAdd(XmNresizable, False);
        XmxArgAdd(XmNscrollBarDisplayPolicy, XmSTATIC);
        // A constant size policy keeps long titles or URLs from widening the list; with the static
        // scroll bars the layout stays put as lines come and go.
        XmxArgAdd(XmNlistSizePolicy, XmCONSTANT);
        XmxArgAdd(XmNwidth, 380);
        XmxArgAdd(XmNheight, 184);
        Widget list = XmxListCreateScrolled(form, vl_history_list_callback, 0);
        // Makes an unmodified middle click select a line and activate it in one go, like a double
        // click. Augmenting leaves bindings the list already has in force.
        XtAugmentTranslations(
            list, XtParseTranslationTable(
                      "~Shift ~Ctrl ~Meta ~Alt <Btn2Down>: ListKbdSelectAll() ListBeginSelect() \n\t"
                      " ~Shift ~Ctrl ~Meta ~Alt <Btn2Up>:   ListEndSelect() ListKbdActivate()"));
        // The form's child is the scrolled window around the list, so the attachments must go on
        // that parent.
        Widget scrolled = XtParent(list);
        XmxEdgesAttach(scrolled, W, W, F, F, label, separator, nullptr, nullptr);
        XmxEdgesSetOffsets(scrolled, 0, 10, 10, 10);

        // From here on pushes and truncations update the list, even while the dialog is hidden;
        // the fill below brings in the nodes made earlier.
        window->history_list = list;
        window->history_dialog = dialog;
        vl_history_fill_list(window, list);
    }
    XmxWidgetShow(window->history_dialog);
    return 1;
}

void vl_history_dialog_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<HistoryButton>(XmxTokenDecode(client_data))) {
        case kHistoryDismiss:
            // Only hides the dialog; it is kept with its list and shown again by
            // vl_history_dialog.
            XtUnmanageChild(window->history_dialog);
            break;
        case kHistoryMailTo:
            vl_mail_history_dialog(window);
            break;
        case kHistoryHelp:
            openDocsPage(window, "docview-menubar-navigate.html#history");
            break;
        default:
            break;
    }
}

void vl_history_list_callback(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    auto* data = static_cast<XmListCallbackStruct*>(call_data);
    if (!window || !data) return;
    // Motif counts list items from 1, as node positions do, so the number needs no conversion.
    vl_goto_position(window, data->item_position);
}

int vl_mail_history_dialog(vl_window* window) {
    // The history dialog is the parent of the mail dialog, so it has to exist first.
    if (!window->history_dialog) return 0;
    if (!window->history_mail_dialog) {
        XmxWindowIdSet(window->id);
        window->history_mail_dialog = vl_mail_to_dialog(
            window->history_dialog, "Telk Varlin: Mail Window History", vl_mail_history_callback,
            &window->history_mail_to_field, &window->history_mail_subject_field);
    }
    XtManageChild(window->history_mail_dialog);
    return 1;
}

std::string vl_history_mail_text(const vl_window* window) {
    // Titles and URLs come from the documents: escaped, so every entry reads as it was.
    std::string body =
        "<HTML>\n<H1>History Path From " + vl_hot_escaped(vl_hot_author_name().c_str()) + "</H1>\n<DL>\n";
    // An empty history still gives a complete page, with the heading and an empty list. Null
    // titles and URLs are written as empty text.
    for (const vl_history_node* node = window->first_node; node; node = node->next) {
        const char* url = node->url ? node->url : "";
        body += "<DT>" + vl_hot_escaped(node->title ? node->title : "") + "\n<DD><A HREF=\"" +
                vl_hot_escaped(url, true) + "\">" + vl_hot_escaped(url) + "</A>\n";
    }
    return body + "</DL>\n</HTML>\n";
}

int vl_mail_history(const vl_window* window, const char* to, const char* subject) {
    if (!to || !*to) return 0;
    // vl_mail_text is given a writable address string, so it gets a copy and the caller's `to`
    // stays untouched.
    std::string addresses = to;
    return vl_mail_text(vl_history_mail_text(window).c_str(), addresses.data(), subject, "text/x-html",
                        nullptr);
}

void vl_mail_history_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<vl_mail_to_button>(XmxTokenDecode(client_data))) {
        case vl_mail_to_mail: {
            XtUnmanageChild(window->history_mail_dialog);
            vl_cursor_busy();
            char* to = XmTextFieldGetString(window->history_mail_to_field);
            char* subject = XmTextFieldGetString(window->history_mail_subject_field);
            // An empty address simply closes the dialog. It is tested here because vl_mail_history
            // also returns 0 for it, which would otherwise be reported as a failed mailing.
            if (to && *to && !vl_mail_history(window, to, subject ? subject : ""))
                vl_mail_report_failure(window->history_dialog);
            // The text fields hand out allocated copies that the caller must release; XtFree
            // accepts null.
            XtFree(to);
            XtFree(subject);
            vl_cursor_normal();
            break;
        }
        case vl_mail_to_dismiss:
            XtUnmanageChild(window->history_mail_dialog);
            break;
        case vl_mail_to_help:
            openDocsPage(window, "help-on-nested-hotlists.html");
            break;
        default:
            break;
    }
}
