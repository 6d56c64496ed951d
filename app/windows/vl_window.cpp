/*
 * Creates, tracks and destroys the document windows, each held as one heap record with its
 * widgets. vl_window_make_shell makes the top-level shell and vl_window_new_record fills the
 * record, lets vl_window_build lay out the widgets, links the record into the global list and pops
 * the shell up. The open and clone functions wrap that path and then load or copy a document.
 * Closing runs the other way: page resources, shell, then the record, and emptying the list ends
 * the program. The window list, the current window and the current base URL are shared globals, so
 * the order of steps matters throughout.
 */
#include "app/windows/vl_window.h"
#include "app/vl_memory.h"

#include "htmlwidget/xt/HTMLWidget.h"
#include "access/HTUtils.h"
#include "app/vl_url.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"
#include "app/images/vl_image_resolve.h"
#include "app/images/vl_image_view.h"
#include "app/load/vl_base_url.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_menubar.h"
#include "app/images/vl_pixmaps.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/load/vl_interrupt.h"
#include "app/windows/vl_view_callbacks.h"
#include "app/windows/vl_window_history.h"

#include <X11/Shell.h>
#include <X11/Xmu/Editres.h>
#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Linked through next with the newest window at the head, because vl_window_register pushes at the
// front.
vl_window* vl_window_list = nullptr;
int vl_window_count = 0;
// Null while no window is current. Change it through vl_window_set_current, so that
// vl_current_view_widget keeps pointing into the same window.
vl_window* current_win = nullptr;

namespace {

// Shown for a help page that has no name; the host is reserved and never exists.
constexpr const char* kNoDocsPage = "http://no-such-page.invalid/";

// True while the busy cursor is shown. It is a flag and not a counter: after several
// vl_cursor_busy calls a single vl_cursor_normal restores the cursor.
bool busy = false;

// The bitmap code below depends on 64: rows of 8 bytes and a centre at 32 are written out as plain
// numbers, so a new size means changing those too.
constexpr int kLogoSize = 64;

// The logo's stand-in until the animation frames exist: a ring with a dot, as
// X bitmap bits (rows of 8 bytes, lowest bit leftmost).
const std::vector<char>& placeholderLogoBits() {
    static const std::vector<char> bits = [] {
        std::vector<char> b(kLogoSize * kLogoSize / 8, 0);
        for (int y = 0; y < kLogoSize; ++y) {
            for (int x = 0; x < kLogoSize; ++x) {
                const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
                // Squared distances avoid a square root: the ring covers radii 24 to 28, the dot
                // radii up to 6. For x = 58, y = 32, r2 is 26 * 26 = 676, between 576 and 784, so
                // bit 2 of byte 32 * 8 + 7 = 263 is set.
                if ((r2 >= 24 * 24 && r2 <= 28 * 28) || r2 <= 6 * 6)
                    b[y * 8 + x / 8] = static_cast<char>(b[y * 8 + x / 8] | (1 << (x % 8)));
            }
        }
        return b;
    }();
    return bits;
}

// Sides come in the order top, bottom, left, right, and so do the neighbour widgets. A neighbour
// is needed only for a side given as XmATTACH_WIDGET; the others stay null.
void attach(Widget w, int top, int bottom, int left, int right, Widget topW = nullptr,
            Widget bottomW = nullptr, Widget leftW = nullptr, Widget rightW = nullptr) {
    XmxEdgesAttach(w, top, bottom, left, right, topW, bottomW, leftW, rightW);
}

Widget readOnlyField(Widget parent) {
    // Arguments queued with XmxArgAdd go to the next Xmx create or apply call, so no other such
    // call may come between the queueing and the widget they are meant for.
    XmxArgAdd(XmNcursorPositionVisible, False);
    XmxArgAdd(XmNeditable, False);
    return XmxTextFieldCreate(parent);
}

// The buttons share vl_menubar_callback with the menu and pass a menu item code, so a button and
// its menu entry run the same action.
Widget rowButton(vl_window* window, const char* label, int code) {
    return XmxButtonCreate(window->button_row, label, vl_menubar_callback, code);
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Calls `apply` on every window of the application that can show the cursor.
template <typename Apply>
void forEveryShellWindow(Apply apply) {
    const auto on = [&](Widget w) {
        // An unrealized widget has no X window yet, and defining a cursor on a null window would
        // be an X protocol error.
        if (w && XtIsRealized(w)) apply(XtDisplay(w), XtWindow(w));
    };
    on(vl_app_shell);
    for (vl_window* win = vl_window_list; win; win = win->next) {
        on(win->shell);
        on(win->history_dialog ? XtParent(win->history_dialog) : nullptr);
        on(win->hotlist_window ? XtParent(win->hotlist_window) : nullptr);
    }
}

Display* anyDisplay() {
    if (vl_app_shell) return XtDisplay(vl_app_shell);
    return vl_window_list && vl_window_list->shell ? XtDisplay(vl_window_list->shell) : nullptr;
}

// Makes the window that shows `widget` current, with its document's URL as the
// base for relative sources. Null when no window shows it.
vl_window* windowOf(Widget widget) {
    // When the view is already current, both base URLs are left as they are; they are rebuilt only
    // on a switch to another window.
    if (current_win && current_win->view == widget) return current_win;
    vl_window* window = nullptr;
    while ((window = vl_window_next(window)) != nullptr)
        if (window->view == widget) break;
    if (!window) return nullptr;
    vl_window_set_current(window);
    // A window without a document, or whose document has no URL, gets the filler "lose", so the
    // base is still a real string.
    const char* url = window->current_node && window->current_node->url ? window->current_node->url : "lose";
    std::free(vl_current_base_url);
    vl_current_base_url = vl_copy(url, "vl_image_resolve");
    std::free(window->base_url);
    // The window and the global each own a separate copy. vl_window_unregister frees the window's
    // copy, which must not leave vl_current_base_url dangling.
    window->base_url = vl_copy(url, "vl_image_resolve");
    return window;
}

}  // namespace

// Null starts the walk at the newest window, and null comes back after the last. Fetch the
// successor before closing a window, since closing frees the record that holds next.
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
    // Walking the links instead of the records lets the head and a middle entry be unlinked by the
    // same assignment. A window that is not on the list is neither counted down nor freed.
    for (vl_window** link = &vl_window_list; *link; link = &(*link)->next) {
        if (*link != window) continue;
        *link = window->next;
        --vl_window_count;
        if (current_win == window) {
            current_win = nullptr;
            vl_current_view_widget = nullptr;
        }
        std::free(window->target_anchor);
        std::free(window->base_url);
        std::free(window);
        break;
    }
    // For the last window this runs inside vl_window_close, before that function picks a new
    // current window.
    if (!vl_window_list) vl_exit_program();
    return 1;
}

int vl_window_set_current(vl_window* window) {
    current_win = window;
    vl_current_view_widget = window ? window->view_work_area : nullptr;
    return 1;
}

// The result is a heap copy that the caller frees. Directory "/docs" and name "help.html" give
// "/docs/help.html", as does "/docs/"; with no directory set the result is "/help.html".
char* vl_docs_url(const char* name) {
    if (!name) return vl_copy(kNoDocsPage, "vl_docs_url");
    const std::string base = vl_resources.docsDirectory ? vl_resources.docsDirectory : "";
    const std::string url = base + (!base.empty() && base.back() == '/' ? "" : "/") + name;
    return vl_copy(url.c_str(), "vl_docs_url");
}

void vl_window_open_docs_page(vl_window* window, const char* name) {
    char* url = vl_docs_url(name);
    vl_window_open_link(window, url, nullptr, nullptr);
    std::free(url);
}

int vl_font_choice_code(const char* choice, int* family) {
    std::string text = choice ? choice : "";
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char can yield for non-ASCII letters.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The three sizes of a family: large, regular, small; "regular" wins over "small".
    const auto pick = [&](int large, int regular, int small) {
        if (contains(text, "large")) return large;
        if (contains(text, "small") && !contains(text, "regular")) return small;
        return regular;
    };
    int chosenFamily = 0;
    // Also the answer for a null choice or an unknown family, whose size word is then ignored:
    // "Courier Large" gives 31 and family 0, while "Helvetica Large" gives 33 and family 1. The
    // codes double as menu entries in vl_window_build, so they must stay equal to the menu's own
    // numbers.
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

// Starts 40 pixels beyond the parent and steps back by 80 until the window fits or the screen edge
// is reached. Parent 300, size 700, screen 1024: 340 would end at 1040, so the result is 260. A
// window larger than the screen ends at 0.
int vl_near_position(int parent, int size, int screen) {
    int position = parent + 40;
    while (position + size > screen && position > 0) position -= 80;
    return std::max(position, 0);
}

bool vl_url_opens_in_place(const char* url) {
    if (!url) return false;
    // Compares only the start of the URL and ignores case, so "TELNET:host" matches too.
    for (const char* scheme : {"telnet:", "tn3270:", "rlogin:"})
        if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

int vl_cursor_busy() {
    if (busy) return 1;
    forEveryShellWindow([](Display* d, Window w) { XDefineCursor(d, w, vl_busy_cursor); });
    // Xlib buffers requests. Without the flush the new cursor might not appear until the program
    // next returns to its event loop, which a long load can delay.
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

// The shell must already have its geometry, because it is popped up here. A null parent means font
// and underlining come from the resources; otherwise they are inherited from the parent window.
vl_window* vl_window_new_record(Widget shell, vl_window* parent) {
    vl_install_logo_hooks();
    // The zeroed memory is relied on later: buttons, dialogs and the tracker label that are never
    // made stay null, and other code tests for that.
    auto* window = static_cast<vl_window*>(vl_calloc(1, sizeof(vl_window), "vl_window_new_record"));
    window->id = XmxWindowIdNew();
    XmxWindowIdSet(window->id);
    window->shell = shell;
    if (parent) {
        window->font_code = parent->font_code;
        window->font_family = parent->font_family;
        window->underline_code = parent->underline_code;
    } else {
        window->font_code = vl_font_choice_code(vl_resources.defaultFontChoice, &window->font_family);
        window->underline_code = vl_item_underline_default;
    }
    window->fancy_selections = vl_resources.fancySelections;
    // Both positions belong to the record but are freed in vl_window_close, not in
    // vl_window_unregister.
    window->find_match_start =
        static_cast<DocPosition*>(vl_calloc(1, sizeof(DocPosition), "vl_window_new_record"));
    window->find_match_end =
        static_cast<DocPosition*>(vl_calloc(1, sizeof(DocPosition), "vl_window_new_record"));

    // The widgets must exist before the font, underline and fancy selection settings below can be
    // applied to them.
    vl_window_build(window);
    if (window->font_code != vl_item_font_times_regular) vl_apply_font_choice(window, window->font_code);
    vl_apply_underline_choice(window, window->underline_code);
    vl_sync_fancy_toggle(window);
    vl_window_register(window);
    // Realizes and maps the shell without a grab, so the other windows stay usable. The sync below
    // waits until the server has handled this before the logo's pixmap is made.
    XtPopup(shell, XtGrabNone);
    XFlush(XtDisplay(shell));
    XSync(XtDisplay(shell), False);
    // The logo's frames are made once, from the first window's logo: the resting
    // frame now, the others when a transfer first turns to them.
    static bool logo_frames_made = false;
    if (!logo_frames_made) {
        logo_frames_made = true;
        if (Pixmap resting = vl_make_resting_logo(window->logo)) XmxLabelSetPixmap(window->logo, resting);
        vl_twirl_index = 0;
    }
    return window;
}

void vl_window_build(vl_window* window) {
    // Both kiosk settings hide the title and URL lines and drop most buttons; only kioskNoExit
    // also drops the Close Window button.
    const bool kiosk = vl_resources.kiosk || vl_resources.kioskNoExit;
    Widget form = XmxFormCreate(window->shell);

    window->menubar = vl_make_menubar(form);
    window->binary_transfer = 0;
    window->delay_images = vl_resources.delayImageLoads;
    XmxMenuEntrySetToggle(window->menubar, window->font_code, XmxSet);
    XmxMenuEntrySetToggle(window->menubar, vl_item_binary_transfer, XmxUnset);
    XmxMenuEntrySetToggle(window->menubar, vl_item_delay_images, window->delay_images ? XmxSet : XmxUnset);
    // Loading images on request makes sense only while their loading is delayed, so the two
    // entries start out in step.
    XmxMenuEntrySetSensitive(window->menubar, vl_item_load_images,
                             window->delay_images ? XmxSensitive : XmxUnsensitive);
    XmxMenuEntrySetSensitive(window->menubar, vl_item_annotate, XmxSensitive);
    XmxMenuEntrySetSensitive(window->menubar, vl_item_edit_annotation, XmxUnsensitive);
    XmxMenuEntrySetSensitive(window->menubar, vl_item_delete_annotation, XmxUnsensitive);

    Widget titleLabel = XmxLabelCreate(form, "Title:");
    window->title_field = readOnlyField(form);
    Widget urlLabel = XmxLabelCreate(form, "URL:");
    window->url_field = readOnlyField(form);
    // The fields are only unmanaged, not left out, so the layout below can still name them as
    // neighbours.
    if (kiosk) {
        for (Widget w : {titleLabel, window->title_field, urlLabel, window->url_field}) XtUnmanageChild(w);
    }

    window->logo = XmxButtonCreateNamed(form, nullptr, "logo", vl_logo_activate, 0);
    if (vl_logo_pixmaps[0])
        XmxLabelSetPixmap(window->logo, vl_logo_pixmaps[0]);
    else
        XmxLabelSetBitmap(window->logo, placeholderLogoBits().data(), kLogoSize, kLogoSize);

    XmxArgAdd(HTMLNtext, 0);
    XmxArgAdd(XmNresizePolicy, 2);
    XmxArgAdd(HTMLNpreviouslyVisitedTestFunction, reinterpret_cast<XtArgVal>(vl_visited_test));
    XmxArgAdd(HTMLNpointerMotionCallback, reinterpret_cast<XtArgVal>(vl_pointer_motion_callback));
    XmxArgAdd(HTMLNfancySelections, window->fancy_selections);
    XmxArgAdd(HTMLNdelayImageLoads, window->delay_images);
    XmxArgAdd(XmNshadowThickness, 2);
    window->view = XmxWidgetCreate(htmlViewWidgetClass, form, "view", true);
    XmxCallbackAdd(window->view, HTMLNanchorCallback, vl_anchor_callback, 0);
    XmxCallbackAdd(window->view, HTMLNlinkCallback, vl_link_callback, 0);
    vl_register_image_resolvers(window);
    XmxCallbackAdd(window->view, HTMLNsubmitFormCallback, vl_submit_form_callback, 0);
    // The work area is the widget inside the view that receives key presses. vl_window_set_current
    // hands it out as vl_current_view_widget, so it must be fetched before the window becomes
    // current.
    XtVaGetValues(window->view, HTMLNview, &window->view_work_area, nullptr);
    XmxEventHandlerAdd(window->view_work_area, KeyPressMask, vl_view_key_handler, 0);

    XmxArgAdd(XmNresizePolicy, 2);
    XmxArgAdd(XmNresizable, True);
    window->bottom_form = XmxFormCreate(form);
    if (vl_resources.trackPointerMotion) {
        XmxArgAdd(XmNalignment, XmALIGNMENT_BEGINNING);
        window->tracker_label = XmxLabelCreate(window->bottom_form, " ");
    }

    XmxArgAdd(XmNmarginWidth, 0);
    XmxArgAdd(XmNmarginHeight, 0);
    XmxArgAdd(XmNpacking, XmPACK_TIGHT);
    XmxArgAdd(XmNresizable, True);
    window->button_row = XmxRowColumnCreateHorizontal(window->bottom_form);
    window->back_button = rowButton(window, "Back", vl_item_back);
    window->forward_button = rowButton(window, "Forward", vl_item_forward);
    window->home_button = rowButton(window, "Home", vl_item_home);
    if (!kiosk) {
        if (!vl_resources.simpleInterface) {
            window->reload_button = rowButton(window, "Reload", vl_item_reload);
            window->open_button = rowButton(window, "Open...", vl_item_open);
        }
        window->save_button = rowButton(window, "Save As...", vl_item_save_as);
        window->clone_button = rowButton(window, "Clone", vl_item_clone);
        if (!vl_resources.simpleInterface)
            window->new_button = rowButton(window, "New Window", vl_item_new_window);
    }
    if (!vl_resources.kioskNoExit)
        window->close_button = rowButton(window, "Close Window", vl_item_close_window);

    // Attachments wait until every widget exists, because they refer to each other: the title
    // field, for instance, ends at the logo, which is created after it.
    constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;
    if (window->tracker_label) {
        attach(window->tracker_label, F, N, F, F);
        XmxEdgesSetOffsets(window->tracker_label, 0, 0, 10, 10);
        attach(window->button_row, W, F, F, F, window->tracker_label);
        XmxEdgesSetOffsets(window->button_row, 2, 5, 10, 10);
    } else {
        attach(window->button_row, F, F, F, F);
        XmxEdgesSetOffsets(window->button_row, 5, 5, 10, 10);
    }
    attach(window->menubar->base, F, N, F, F);
    attach(titleLabel, W, N, F, N, window->menubar->base);
    XmxEdgesSetOffsets(titleLabel, 13, 0, 10, 0);
    attach(window->title_field, W, N, W, W, window->menubar->base, nullptr, titleLabel, window->logo);
    XmxEdgesSetOffsets(window->title_field, 9, 1, 9, 8);
    attach(urlLabel, W, N, F, N, window->title_field);
    XmxEdgesSetOffsets(urlLabel, 16, 0, 10, 0);
    attach(window->url_field, W, N, W, W, window->title_field, nullptr, urlLabel, window->logo);
    XmxEdgesSetOffsets(window->url_field, 12, 1, 8, 8);
    attach(window->logo, W, N, N, F, window->menubar->base);
    XmxEdgesSetOffsets(window->logo, 8, 0, 0, 7);
    // The view fills the space between the logo and the bottom form and takes up the height when
    // the window is resized. It hangs from the logo, which stays managed in kiosk mode when the
    // URL field does not.
    attach(window->view, W, W, F, F, window->logo, window->bottom_form);
    XmxEdgesSetOffsets(window->view, 7, 2, 7, 7);
    attach(window->bottom_form, N, F, F, F);
    XmxEdgesSetOffsets(window->bottom_form, 10, 2, 2, 2);

    vl_back_off(window);
    vl_forward_off(window);
}

vl_window* vl_window_make_shell(Widget parent, vl_window* parent_window) {
    Arg args[3];
    int n = 0;
    XtSetArg(args[n], XmNtitle, "Telk Varlin: Document View");
    ++n;
    XtSetArg(args[n], XmNiconName, "Varlin");
    ++n;
    XtSetArg(args[n], XmNallowShellResize, False);
    ++n;
    Widget shell = XtCreatePopupShell("shell", topLevelShellWidgetClass, parent, args, n);
    XmxArgsApply(shell);  // what the caller left pending: geometry, size, iconic
    // Keeps Motif from destroying the shell by itself when the window manager asks to close it.
    // The protocol callback added below runs vl_window_close instead, which also frees the record.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    // Editres requests arrive as client messages, which no event mask selects; hence mask 0 with
    // the nonmaskable flag True.
    XtAddEventHandler(shell, 0, True, _XEditResCheckMessages, nullptr);
    vl_window* window = vl_window_new_record(shell, parent_window);
    Atom deleteWindow = XmInternAtom(XtDisplay(shell), const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, deleteWindow, vl_wm_delete_callback, window);
    return window;
}

// Queues the geometry before making the shell, since vl_window_make_shell applies the pending
// arguments. The new window has the parent's size; without autoPlaceWindows no position is passed.
vl_window* vl_window_open_near(vl_window* parent) {
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(parent->shell, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
    Screen* screen = XtScreen(parent->shell);
    const int newX = vl_near_position(x, width, WidthOfScreen(screen));
    const int newY = vl_near_position(y, height, HeightOfScreen(screen));
    static std::string geometry;  // the shell reads it when it is made
    XmxArgAdd(XmNdefaultPosition, False);
    if (vl_resources.autoPlaceWindows) {
        geometry = "+" + std::to_string(newX) + "+" + std::to_string(newY);
        XmxArgAdd(XmNgeometry, reinterpret_cast<XtArgVal>(geometry.c_str()));
    }
    XmxArgAdd(XmNwidth, width);
    XmxArgAdd(XmNheight, height);
    // The application shell is the widget parent, not the old window's shell: destroying a shell
    // destroys its popup children, so closing the old window would otherwise take this one along.
    vl_window* window = vl_window_make_shell(vl_app_shell, parent);
    vl_window_set_current(window);
    return window;
}

vl_window* vl_window_open_url(Widget parent, const char* url, vl_window* parent_window) {
    vl_window* window = vl_window_make_shell(parent, parent_window);
    vl_window_set_current(window);
    vl_load_url(window, url, nullptr);
    return window;
}

vl_window* vl_window_clone(vl_window* window) {
    vl_window* clone = vl_window_open_near(window);
    vl_copy_document(window, clone);
    return clone;
}

// Returns null when the URL is handled in place, so callers must not assume a new window. A null
// URL does not count as in place and does open one.
vl_window* vl_window_open_link(vl_window* window, const char* url, const char* link_text,
                               const char* target_anchor) {
    if (vl_url_opens_in_place(url)) {
        vl_load_url(window, url, nullptr);
        return nullptr;
    }
    vl_cursor_busy();
    vl_window* opened = vl_window_open_near(window);
    std::free(opened->target_anchor);
    // The record owns its own copy, and it is set before the load starts so that it is there while
    // the document is loaded.
    opened->target_anchor = target_anchor ? vl_copy(target_anchor, "vl_window_open_link") : nullptr;
    vl_load_url(opened, url, link_text);
    return opened;
}

int vl_window_close(vl_window* window) {
    if (!window) return 0;
    // These dialogs are only taken off the screen here, whereas the hotlist window is destroyed
    // outright.
    for (Widget dialog :
         {window->source_dialog, window->save_dialog, window->binary_save_dialog, window->open_dialog,
          window->mail_dialog, window->history_mail_dialog, window->print_dialog, window->history_dialog,
          window->open_local_dialog, window->feedback_dialog, window->annotate_window, window->find_dialog})
        if (dialog) XtUnmanageChild(dialog);
    if (window->hotlist_window) XtDestroyWidget(window->hotlist_window);
    XtPopdown(window->shell);
    if (window->view) {
        // Needs the live view, so it must come before the shell and its children are destroyed.
        HTMLReleaseImageResources(window->view);
        vl_image_page_forget(window->view);
    }
    // The form controls of the page shown belong to the widget until the node
    // takes them; give them to the node so that they go with it.
    vl_save_position(window);
    vl_node_free_all(window);
    std::free(window->find_match_start);
    std::free(window->find_match_end);
    // The shell goes too, so no callback can reach the record once it is freed.
    XtDestroyWidget(window->shell);
    // Frees the record, so window must not be used after this. The newest remaining window then
    // becomes current, or none if the list is empty.
    vl_window_unregister(window);
    vl_window_set_current(vl_window_list);
    return 1;
}

void vl_wm_delete_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window_close(static_cast<vl_window*>(client_data));
}

int vl_window_recheck_visited(vl_window* window) {
    if (!window || !window->view) return 1;
    char* previous = vl_current_base_url;
    // Borrowed for the length of the recheck, not copied, so that the visited test runs against
    // this window's base. The old pointer must be put back: the window still owns this string and
    // frees it later.
    vl_current_base_url = window->base_url;
    HTMLRecheckVisited(window->view, vl_visited_test);
    vl_current_base_url = previous;
    return 1;
}

void vl_register_image_resolvers(vl_window* window) {
    if (!window || !window->view) return;
    vl_use_image_view_query();
    // The chooser is shared by all windows, so setting it again for each new one changes nothing.
    // It makes the window showing the view current, with its base URL, and answers false when no
    // window shows it.
    vl_set_image_window_chooser([](Widget view) { return windowOf(view) != nullptr; });
    XmxArgAdd(HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(ImageResolve));
    XmxArgAdd(HTMLNresolveDelayedImage, reinterpret_cast<XtArgVal>(DelayedImageResolve));
    // Applies whatever is queued to this view, so do not call this function with arguments pending
    // for another widget.
    XmxArgsApply(window->view);
}
