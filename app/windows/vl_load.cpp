/*
 * Turns a URL, a form post or a history node into the page a window shows. Loads and posts meet in
 * loadInto, which fetches the text and passes it to vl_show_document with push 1; going to a node,
 * reloading and refreshing reach the same function through vl_goto_node with push 0. That flag
 * decides ownership: with 1 a new history node takes the strings, with 0 the node already owns its
 * text and copies of the URL and link text are released. The window carries state between the
 * steps: target_anchor is set before the display and used up by it, and reloading tells
 * vl_goto_node to drop what was typed into form fields.
 */
#include "app/windows/vl_load.h"
#include "app/load/vl_base_url.h"
#include "platform/Platform.h"
#include "app/vl_memory.h"

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "access/HTUtils.h"
#include "xmx/Xmx2.h"
#include "app/cci/vl_cci.h"
#include "app/load/vl_fetch.h"
#include "app/load/vl_request.h"
#include "app/windows/vl_menubar.h"
#include "app/history/vl_global_history.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"
#include "app/windows/vl_annotate.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "app/load/vl_interrupt.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isTerminalSession(const char* url) { return vl_url_opens_in_place(url); }

// Keeps a toolbar button and its menu entry in step. Either may be missing: a null button or a
// window without a menubar is skipped.
void setSensitive(vl_window* window, Widget button, int item, bool on) {
    if (button) XtSetSensitive(button, on);
    if (window->menubar) XmxMenuEntrySetSensitive(window->menubar, item, on ? XmxSensitive : XmxUnsensitive);
}

void setField(Widget field, const char* text) {
    // The temporary string from vl_shown_line lives until the end of this statement, and the text
    // field makes its own copy within the call.
    if (field) XmTextFieldSetString(field, vl_shown_line(text).data());
}

// The not-shown path of a load: the page stays as it was.
void keepThePage(vl_window* window, const char* url) {
    // The URL is marked before the recheck, so that the window's links are compared with a history
    // that already holds it.
    vl_history_mark_visited(url);
    vl_window_recheck_visited(window);
    vl_logo_reset();
    vl_cursor_normal();
}

enum class Fetch { Get, Post };

// The window owns this heap string. vl_show_document reads it, frees it and sets it to null, so an
// anchor serves one display.
void setTargetAnchor(vl_window* window, const std::string& anchor) {
    std::free(window->target_anchor);
    window->target_anchor = vl_copy(anchor, "vl_load");
}

// Steps shared by loading and posting: resolve, fetch, follow a redirection,
// decide, show.
int loadInto(vl_window* window, const char* requested, const char* link_text, Fetch how,
             const char* content_type, const char* body) {
    vl_cursor_busy();
    const bool post = how == Fetch::Post;
    // A window that has shown no document yet has no node; the base is then the empty string.
    vl_history_node* node = window->current_node;
    const char* base = node && node->url ? node->url : "";
    // A bare fragment is resolved against the document shown (or nothing) and
    // never fetched; anything else is resolved against a document's URL only.
    const bool fragment = requested[0] == '#';
    vl_load_request request = vl_request_for_window(requested, base, window->binary_transfer);
    if (fragment && !*base) request.url = HTTakeString(vl_url_absolute(requested, ""));
    if (!post) setTargetAnchor(window, request.anchor);

    std::string url = request.url;  // what the window records
    // text points into the block that head owns. On every path that does not show the page, head
    // frees the block at the end; the showing path calls release() and hands it on.
    HTHeapString head;              // the storage of the text to show
    char* text = nullptr;           // the text to show, inside head's storage
    if (fragment) {
        // These two fragments leave text null, so they end in the branch below that resets the
        // logo and cursor and keeps the page.
        if (!HTStartsWith(requested, "#hdfref;") && !HTStartsWith(requested, "#hdfkvz;")) {
            // A jump within the page shows a fresh copy of its text, because the new history node
            // takes ownership and must not share the old node's block.
            head.reset(vl_copy(node && node->text ? node->text : "lose", "vl_load"));
            text = head.get();
        }
    } else {
        if (post) {
            request.post = true;
            if (content_type) request.content_type = content_type;
            if (body) request.body = body;
        }
        vl_window_set_current(window);
        // Cleared before the fetch, so that a stop asked for during an earlier load does not count
        // against this one.
        vl_interrupted = 0;
        vl_load_result result = vl_request_run(request);
        head = std::move(result.head);
        text = result.text;
        if (!result.redirected_url.empty()) {
            // From here on url holds the final address, and that is the one marked later. The
            // address first asked for has to be marked now, or links to it would not count as
            // visited.
            vl_history_mark_visited(url.c_str());
            url = result.redirected_url;
            if (!post) setTargetAnchor(window, result.redirected_anchor);
        }
    }

    // The URL is tested after any redirection, so a redirection to a terminal session keeps the
    // page too. The marker is compared over its full 24 characters at the very start of the text.
    if (isTerminalSession(url.c_str()) || (text && std::strncmp(text, "<varlin-access-override>", 24) == 0)) {
        keepThePage(window, url.c_str());
    } else if (!text) {
        // No text, as after an interrupted fetch: the page stays and the URL is not marked as
        // visited.
        vl_logo_reset();
        vl_cursor_normal();
    } else {
        vl_show_document(window, vl_copy(url, "vl_load"), text, head.release(), 1,
                         vl_copy(link_text, "vl_load"));
    }
    // Sent whether or not the page was replaced, with the address after redirection; posts are not
    // announced.
    if (!post) vl_cci_broadcast_anchor(url.c_str());
    return 1;
}

}  // namespace

int vl_load_url(vl_window* window, const char* url, const char* link_text) {
    // loadInto reads the first character of the URL, so null is turned into an empty string here.
    return loadInto(window, url ? url : "", link_text, Fetch::Get, nullptr, nullptr);
}

int vl_post_url(vl_window* window, const char* url, const char* content_type, const char* body,
                const char* link_text) {
    return loadInto(window, url ? url : "", link_text, Fetch::Post, content_type, body);
}

int vl_load_url_busy(vl_window* window, const char* url) {
    vl_cursor_busy();
    // loadInto makes the window current just before fetching; here it is current while the request
    // is still being built.
    vl_window_set_current(window);
    return vl_load_url(window, url, nullptr);
}

int vl_post_url_busy(vl_window* window, const char* url, const char* content_type, const char* body) {
    vl_cursor_busy();
    vl_window_set_current(window);
    return vl_post_url(window, url, content_type, body, nullptr);
}

void vl_set_view_text(Widget view, char* text, char* annotation_block, int element_id, char* target_anchor,
                      FormControl* controls) {
    // Static, because the widget keeps using the header and footer after this function has
    // returned.
    static char empty[] = "";
    {
        // The inner block bounds the life of these settings: they cover the display, during which
        // inline images are requested, and are gone before the flag and logo are reset.
        const vl_request_settings images(vl_request_for_inline_images());
        vl_interrupted = 0;
        vl_set_nuke_threshold();
        vl_image_page_begin(view);
        char* block = annotation_block ? annotation_block : empty;
        // The annotation block goes to one end of the page and the empty string to the other, so
        // it appears once.
        char* header = vl_resources.annotationsOnTop ? block : empty;
        char* footer = vl_resources.annotationsOnTop ? empty : block;
        HTMLShowDocument(view, text, header, footer, element_id, target_anchor, controls);
        vl_image_cache_trim();
        platform::returnFreeMemory();  // what the previous document's records took
    }
    // Cleared again, so that a stop pressed while images were loading does not reach the next
    // request.
    vl_interrupted = 0;
    vl_logo_reset();
}

int vl_show_document(vl_window* window, char* url, char* text, char* text_head, int push, char* link_text) {
    vl_window_set_current(window);
    if (vl_resources.trackPointerMotion) vl_tracker_set(window, " ");
    // Has to come before the view gets its new text. Without push the current node is already the
    // one to be shown, and saving here would overwrite its stored position with that of the old
    // page; vl_goto_node saves beforehand instead.
    if (push) vl_save_position(window);

    std::free(window->base_url);
    window->base_url = vl_url_canonical(url, "");
    std::free(vl_current_base_url);
    // A second copy rather than a shared pointer, since the window and the global are freed
    // separately.
    vl_current_base_url = vl_copy(window->base_url, "vl_load");
    vl_history_mark_visited(url);

    char* block = nullptr;
    {
        const vl_request_settings noLoad{vl_load_request{}};  // no binary transfer while the block is made
        block = vl_annotation_block_for_url(url, vl_resources.annotationsOnTop);
    }
    std::free(vl_document_base_href);
    // Emptied before the display, so that a value found afterwards must come from this document.
    vl_document_base_href = nullptr;

    vl_history_node* node = window->current_node;
    int element_id = 0;
    FormControl* controls = nullptr;
    // A node shown again gets its scroll position and form controls back; a new document starts at
    // element 0 without controls.
    if (!push && node) {
        element_id = node->view_position;
        controls = node->form_controls;
    }
    // target borrows either the window's string or this one, so both have to outlive the display
    // call below.
    HTHeapString nodeAnchor;
    char* target = nullptr;
    if (window->target_anchor && *window->target_anchor) {
        target = window->target_anchor;
    } else if (node && node->url) {
        nodeAnchor.reset(vl_url_anchor(node->url));
        target = nodeAnchor.get();
    }
    // With no text at all, an empty heap string stands in, and text_head is set as well so that it
    // has an owner.
    if (!text && !text_head) text = text_head = vl_copy("", "vl_load");
    // The widget keeps showing the block without a copy of its own: the window
    // holds it until the next document has replaced it.
    vl_set_view_text(window->view, text, block, element_id, target, controls);
    std::free(window->annotation_block);
    window->annotation_block = block;
    std::free(window->target_anchor);
    window->target_anchor = nullptr;

    // A base address found during the display replaces the URL from which the title and a new node
    // are made.
    if (vl_document_base_href) {
        vl_history_mark_visited(vl_document_base_href);
        std::free(url);
        url = vl_copy(vl_document_base_href, "vl_load");
    }
    if (window->find_match_start) window->find_match_start->id = 0;

    if (url && *url) {
        if (push) {
            vl_node_add(window, url, text, text_head, link_text);
            // The node now owns all four strings; setting them to null turns the release below
            // into a no-op.
            url = text = text_head = link_text = nullptr;
        } else if (node) {
            std::free(node->title);
            node->title = vl_document_title(window, url, link_text);
        }
    }
    if (push) {
        // Anything not taken by a node (an empty URL) is released here.
        std::free(url);
        if (text_head) std::free(text_head);
        std::free(link_text);
    } else {
        // The text is left alone here because it still belongs to the node.
        std::free(url);
        std::free(link_text);
    }
    vl_show_title_url(window);

    // Read again, since adding a node changes which one is current.
    node = window->current_node;
    if (window->history_list && node) {
        // False keeps the list from calling its selection callback for a change made by the
        // program.
        XmListSelectPos(window->history_list, node->position, False);
        XmListSetBottomPos(window->history_list, node->position);
    }
    if (window->source_text && XtIsManaged(window->source_text) && node) {
        XmTextSetString(window->source_text, node->text);
        setField(window->source_url_field, node->url);
    }
    if (node && node->previous)
        vl_back_on(window);
    else
        vl_back_off(window);
    if (node && node->next)
        vl_forward_on(window);
    else
        vl_forward_off(window);
    if (node && vl_set_annotation_kind(window, node->text))
        vl_annotation_items_on(window);
    else
        vl_annotation_items_off(window);
    vl_cursor_normal();
    return 1;
}

int vl_save_position(vl_window* window) {
    vl_history_node* node = window->current_node;
    if (!node) return 0;
    // The place is stored as an element id, not as a pixel offset, so it still fits when the page
    // is laid out with other fonts or another width.
    node->view_position = HTMLElementIdAt(window->view, 0, 3);
    node->form_controls = HTMLFormControlList(window->view);
    return 1;
}

int vl_show_title_url(vl_window* window) {
    if (vl_history_node* node = window->current_node) {
        setField(window->title_field, node->title);
        setField(window->url_field, node->url);
    }
    return 1;
}

int vl_goto_node(vl_window* window, vl_history_node* node) {
    // Saves into the node being left, so it must run before current_node changes.
    vl_save_position(window);
    FormControl* asideControls = nullptr;
    if (window->reloading && window->current_node) {
        // On a reload or refresh the controls just saved are taken off the node, so
        // vl_show_document starts with fresh fields. They are destroyed after the new page has
        // replaced the one using them.
        asideControls = window->current_node->form_controls;
        window->current_node->form_controls = nullptr;
    }
    window->current_node = node;
    vl_cursor_busy();
    vl_window_set_current(window);
    // The node keeps its strings: the display gets copies of the URL and link text
    // and leaves the text with the node.
    const int shown = vl_show_document(window, vl_copy(node->url, "vl_load"), node->text, node->text_head, 0,
                                       vl_copy(node->link_text, "vl_load"));
    if (window->reloading) {
        if (asideControls) HTMLDestroyFormControls(asideControls);
        window->reloading = 0;
    }
    vl_cci_broadcast_anchor(node->url);
    return shown;
}

int vl_reload(vl_window* window, int with_images) {
    vl_cursor_busy();
    vl_window_set_current(window);
    vl_history_node* node = window->current_node;
    if (!node) {
        vl_load_url(window, vl_start_document ? vl_start_document : vl_home_document, nullptr);
        return 1;
    }
    // Done while the view still holds the old page, because the image sources are collected from
    // it.
    if (vl_resources.reloadReloadsImages || with_images) vl_flush_document_images(window);
    vl_load_request request = vl_request_for_url(node->url);
    request.binary_transfer = request.binary_to_temporary_file = window->binary_transfer != 0;
    vl_window_set_current(window);
    vl_interrupted = 0;
    vl_load_result result = vl_request_run(request);
    if (!result.text) {
        // Interrupted: the page that is shown stays.
        vl_logo_reset();
        vl_cursor_normal();
        return 1;
    }
    // text points into text_head, so freeing the head releases both. The node is changed in place
    // and keeps its position in the history.
    std::free(node->text_head);
    node->text = result.text;
    node->text_head = result.head.release();
    if (!result.redirected_url.empty()) {
        std::free(node->url);
        node->url = vl_copy(result.redirected_url, "vl_load");
    }
    window->reloading = 1;
    vl_goto_node(window, node);
    window->reloading = 0;
    return 1;
}

int vl_refresh(vl_window* window) {
    vl_cursor_busy();
    vl_window_set_current(window);
    if (!window->current_node) {
        vl_cursor_normal();
        return 0;
    }
    // No fetch takes place: the node's own text is laid out again, with its form fields reset.
    window->reloading = 1;
    vl_goto_node(window, window->current_node);
    vl_cursor_normal();
    return 1;
}

int vl_copy_document(vl_window* source, vl_window* destination) {
    vl_history_node* node = source->current_node;
    if (!node) return 0;
    char* text = vl_copy(node->text, "vl_load");
    // One copy serves as text and as head, and push 1 gives the destination a node of its own, so
    // either window can close without touching the other's strings.
    vl_show_document(destination, vl_copy(node->url, "vl_load"), text, text, 1,
                     vl_copy(node->link_text, "vl_load"));
    return 1;
}

void vl_back_on(vl_window* window) { setSensitive(window, window->back_button, vl_item_back, true); }
void vl_back_off(vl_window* window) { setSensitive(window, window->back_button, vl_item_back, false); }
void vl_forward_on(vl_window* window) { setSensitive(window, window->forward_button, vl_item_forward, true); }
void vl_forward_off(vl_window* window) {
    setSensitive(window, window->forward_button, vl_item_forward, false);
}

void vl_annotation_items_on(vl_window* window) {
    // The annotation entries exist in the menu alone, hence the null button.
    setSensitive(window, nullptr, vl_item_edit_annotation, true);
    setSensitive(window, nullptr, vl_item_delete_annotation, true);
}

void vl_annotation_items_off(vl_window* window) {
    setSensitive(window, nullptr, vl_item_edit_annotation, false);
    setSensitive(window, nullptr, vl_item_delete_annotation, false);
}

int vl_flush_document_images(vl_window* window) {
    if (!window || !window->view) return 1;
    int count = 0;
    char** sources = HTMLCollectImageSources(window->view, &count);
    if (!sources) return 1;
    vl_flush_image_sources(sources, count, window->base_url ? window->base_url : "");
    // The strings and the array holding them are separate allocations, both released here.
    for (int i = 0; i < count; ++i) std::free(sources[i]);
    std::free(sources);
    return 1;
}
