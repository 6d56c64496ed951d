/*
 * Shows the hotlist tree in a view per browser window and lets the user follow, add, edit, copy,
 * remove, save, load and mail its members. The tree is shared by the windows while each has its
 * own shown list and cut buffer, so changes are carried to the views that show the changed list.
 * List lines match the members' 1-based positions, and a node has to be linked into its list
 * before its line is drawn. Cut buffers, entry dialogs and open questions hold plain pointers to
 * nodes; vl_hot_remove_node clears them before it frees anything. Changes committed in the view
 * are then saved.
 */
#include "app/windows/vl_hotlist_window.h"

#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_file_error.h"

#include "app/history/vl_hotlist.h"
#include "app/vl_memory.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_mail.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "xmx/Xmx.h"

#include "access/HTUtils.h"
#include "platform/Platform.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE, P = XmATTACH_POSITION;

// The tokens of the hotlist window's buttons.
enum HotlistButton : int {
    kHotlistDismiss = 0,
    kHotlistMailTo = 1,
    kHotlistHelp = 2,
    kHotlistAddCurrent = 3,
    kHotlistGoTo = 4,
    kHotlistRemove = 5,
    kHotlistEdit = 6,
    kHotlistCopy = 7,
    kHotlistInsert = 8,
    kHotlistUp = 9,
    kHotlistSave = 10,
    kHotlistLoad = 11,
};

// The tokens of the buttons of the edit and the insert dialogs, 0 to 5 in this
// order, one callback for both (Return in the title field is Commit).
enum HotEntryButton : int {
    kEditCommit,
    kEditDismiss,
    kEditHelp,
    kInsertCommit,
    kInsertDismiss,
    kInsertHelp
};
// vl_hot_entry_callback decodes both dialogs' tokens in one switch, so the six values must stay
// distinct.
static_assert(kInsertHelp == 5);

// Every live entry-dialog record and every open remove question, so that a
// removal elsewhere can forget the member they were opened for.
std::vector<vl_hot_entry_record*> entryRecords;
struct PendingRemoval {
    Widget question;
    vl_hotlist_item* node;  // null once removed meanwhile
};
std::vector<PendingRemoval> pendingRemovals;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

vl_hotlist_item* shownList(const vl_window* window) {
    return static_cast<vl_hotlist_item*>(window->hotlist_shown);
}
// The buffer points at the live member, not at a copy, so it follows later edits and must be
// cleared when that member is removed.
vl_hotlist_item* cutBuffer(const vl_window* window) {
    return static_cast<vl_hotlist_item*>(window->hotlist_cut_buffer);
}
// Null when the id in the callback data no longer belongs to a window; callbacks test for that
// first.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

template <typename Each>
void forEachWindow(Each&& each) {
    for (vl_window* win = vl_window_next(nullptr); win; win = vl_window_next(win)) each(win);
}
// True only for a view that was built and shows exactly this list; a view of a sublist does not
// count.
bool viewShows(const vl_window* win, const vl_hotlist_item* list) {
    return win->hotlist_list && win->hotlist_shown == list;
}

// The record is hung on the dialog by vl_hot_entry_dialog, so this works only for the edit and
// insert dialogs.
vl_hot_entry_record* recordOf(Widget dialog) {
    XtPointer data = nullptr;
    XtVaGetValues(dialog, XmNuserData, &data, nullptr);
    return static_cast<vl_hot_entry_record*>(data);
}

std::string fieldText(Widget field) {
    char* text = XmTextFieldGetString(field);
    // The toolkit's string is copied and released here, so callers have nothing to free.
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

// Positions count from 1, which leaves 0 free to mean that nothing is selected. If several lines
// were selected, the first one reported counts.
int selectedPosition(const vl_window* window) {
    int* positions = nullptr;
    int count = 0;
    if (!XmListGetSelectedPos(window->hotlist_list, &positions, &count) || count == 0) return 0;
    const int first = positions[0];
    XtFree(reinterpret_cast<char*>(positions));
    return first;
}

void openHelp(vl_window* window) { vl_window_open_docs_page(window, "help-on-hotlist-view.html"); }

// A failed save of a change made in the view is told over the view.
void saveFromView(vl_window* window) { vl_hot_save_and_report(window->hotlist_window); }

void showError(vl_window* window, const std::string& message, const char* title) {
    // The id has to be set before a dialog is created, as its callback data take it from there.
    XmxWindowIdSet(window->id);
    vl_show_error(window->hotlist_window, message, title);
}

void nothingSelected(vl_window* window, const char* what) {
    showError(window,
              std::string("No entry in the hotlist is currently selected.\n\nTo ") + what +
                  ",\nselect it with a single mouse click\nand press the " +
                  (std::strstr(what, "go to")    ? "Go To"
                   : std::strstr(what, "remove") ? "Remove"
                   : std::strstr(what, "edit")   ? "Edit"
                                                 : "Copy") +
                  " button again.",
              "Error: Nothing Selected");
}

void setPath(vl_window* window) {
    // The path text is built anew by the call; the holder frees it at the end, after the field has
    // taken its own copy.
    const HTHeapString path(vl_hot_list_path(shownList(window)));
    XmTextFieldSetString(window->hotlist_path_label, path.get());
}

void showList(vl_window* window, vl_hotlist_item* list) {
    // Set first, because both the path field and the refill read the shown list from the window.
    window->hotlist_shown = list;
    setPath(window);
    vl_hot_fill_view(window, window->hotlist_list);
}

void replaceLine(Widget list, const vl_hotlist_item* node) {
    XmString line = vl_hot_list_label(node);
    // The line is deleted and added again at the same place, which needs node->position to be up
    // to date. The new line comes back unselected.
    XmListDeletePos(list, node->position);
    XmListAddItemUnselected(list, line, node->position);
    XmStringFree(line);
}

void showUrlFields(vl_hot_entry_record* record, bool shown) {
    if (shown) {
        // Label and field change together, so that a list, which has no URL, leaves no lone label
        // in the dialog.
        XtManageChild(record->url_label);
        XtManageChild(record->url_field);
    } else {
        XtUnmanageChild(record->url_label);
        XtUnmanageChild(record->url_field);
    }
}

}  // namespace

XmString vl_hot_list_label(const vl_hotlist_item* node) {
    std::string text;
    if (node->kind == vl_hot_kind::list)
        text = std::string("-> ") + (node->title ? node->title : "");
    else
        text = vl_resources.displayURLsNotTitles ? node->url : node->title;
    // Applied to the finished line, so titles and URLs go through the same treatment. A list
    // titled "Physics" enters it as "-> Physics"; the arrow is what sets lists apart in the view.
    text = vl_shown_line(text.c_str());
    // The caller frees the result with XmStringFree.
    return XmStringCreateLtoR(text.data(), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

int vl_hot_view(vl_window* window) {
    // Without a root list there is nothing to show, and the later code relies on a list being
    // there.
    if (!vl_hot_root_list) return 0;
    // Built once per window and only shown again later, so a reopened view still shows the list it
    // was left at.
    if (!window->hotlist_window) {
        // The buttons' callback data take the window id from here, so it comes before the first
        // widget.
        XmxWindowIdSet(window->id);
        XmxArgAdd(XmNwidth, 475);
        XmxArgAdd(XmNheight, 342);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Hotlist View");
        Widget form = vl_dialog_frame_form(dialog);

        XmxArgAdd(XmNeditable, False);
        XmxArgAdd(XmNcursorPositionVisible, False);
        Widget path = XmxTextFieldCreate(form);
        XmxEdgesAttach(path, F, N, F, F, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(path, 10, 0, 10, 10);

        Widget row1 =
            XmxButtonRowCreateFour(form, vl_hot_view_callback, "Add Current", "Go To", "Remove", "Edit",
                                   kHotlistAddCurrent, kHotlistGoTo, kHotlistRemove, kHotlistEdit);
        XmxEdgesAttach(row1, W, N, F, F, path, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(row1, 4, 0, 0, 0);
        // Three buttons in the columns of the four above.
        XmxArgAdd(XmNfractionBase, 4);
        Widget row2 = XmxFormCreate(form);
        const std::pair<const char*, HotlistButton> row2Buttons[] = {
            {"Copy", kHotlistCopy}, {"Insert", kHotlistInsert}, {"Up", kHotlistUp}};
        for (int i = 0; i < 3; ++i) {
            const auto& [label, token] = row2Buttons[i];
            Widget button = XmxButtonCreate(row2, label, vl_hot_view_callback, token);
            XmxEdgesAttach(button, F, F, P, P, nullptr, nullptr, nullptr, nullptr);
            // Button i spans the quarters i to i + 1: 0 to 1, 1 to 2 and 2 to 3. The last quarter
            // stays empty, and the three line up with the row above.
            XmxEdgesSetPositions(button, XmxLeaveUnset, XmxLeaveUnset, i, i + 1);
            XmxEdgesSetOffsets(button, 2, 2, 8, 8);
        }
        XmxEdgesAttach(row2, W, N, F, F, row1, nullptr, nullptr, nullptr);

        Widget buttons = XmxButtonRowCreateFive(form, vl_hot_view_callback, "Dismiss", "Mail To...", "Save",
                                                "Load", "Help...", kHotlistDismiss, kHotlistMailTo,
                                                kHotlistSave, kHotlistLoad, kHotlistHelp);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        Widget separator = XmxSeparatorCreate(form);
        // The bottom part is laid out upwards from the form's edge, so the button row must exist
        // before the separator that rests on it.
        XmxEdgesAttach(separator, N, W, F, F, nullptr, buttons, nullptr, nullptr);

        XmxArgAdd(XmNresizable, False);
        XmxArgAdd(XmNscrollBarDisplayPolicy, XmSTATIC);
        XmxArgAdd(XmNlistSizePolicy, XmCONSTANT);
        Widget list = XmxListCreateScrolled(form, vl_hot_default_action, 0);
        // Augmenting keeps the list's own bindings and adds these only where they do not clash.
        XtAugmentTranslations(
            list, XtParseTranslationTable("~Shift ~Ctrl ~Meta ~Alt <Btn2Down>: ListBeginSelect() \n\t  "
                                          "Button2<Motion>:\t\tListButtonMotion()\n\t ~Shift ~Ctrl "
                                          "~Meta ~Alt <Btn2Up>:  ListBeginSelect() ListEndSelect()"));
        // The scrolled window around the list is the form's child, so the attachments go on it and
        // not on the list.
        Widget scrolled = XtParent(list);
        XmxEdgesAttach(scrolled, W, W, F, F, row2, separator, nullptr, nullptr);
        XmxEdgesSetOffsets(scrolled, 6, 10, 10, 10);

        window->hotlist_window = dialog;
        window->hotlist_list = list;
        // From now on a view may show the lists that vl_hot_add changes.
        vl_hot_set_added_listener(vl_hot_refresh_item);
        window->hotlist_path_label = path;
        window->hotlist_cut_buffer = nullptr;
        // Comes last: it writes to the path field and the list widget, which the window must
        // already know.
        showList(window, vl_hot_root_list);
    }
    XmxWidgetShow(window->hotlist_window);
    return 1;
}

void vl_hot_fill_view(vl_window* window, Widget list) {
    // The edit dialog was opened for a line that is about to disappear, so it is closed whenever
    // the lines are rebuilt.
    if (window->hotlist_edit_dialog && XtIsManaged(window->hotlist_edit_dialog))
        XtUnmanageChild(window->hotlist_edit_dialog);
    XmListDeleteAllItems(list);
    const vl_hotlist_item* shown = shownList(window);
    if (!shown) return;
    for (const vl_hotlist_item* member = shown->first; member; member = member->next) {
        XmString line = vl_hot_list_label(member);
        // Position 0 adds at the end, so the lines come out in member order and line n is member
        // n.
        XmListAddItemUnselected(list, line, 0);
        XmStringFree(line);
    }
}

void vl_hot_refresh_item(vl_hotlist_item* list, vl_hotlist_item* node) {
    forEachWindow([&](vl_window* win) {
        // Other windows may show the same list, and each such view gets the line. Call this after
        // the node was put into its list, since its position says where the line goes.
        if (!viewShows(win, list)) return;
        XmString line = vl_hot_list_label(node);
        XmListAddItemUnselected(win->hotlist_list, line, node->position);
        XmStringFree(line);
        // Position 0 means the last line, so the view scrolls to its end.
        XmListSetBottomPos(win->hotlist_list, 0);
    });
}

void vl_hot_view_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window || !window->hotlist_window) return;
    const int selected = selectedPosition(window);
    switch (static_cast<HotlistButton>(XmxTokenDecode(client_data))) {
        case kHotlistDismiss:
            XtUnmanageChild(window->hotlist_window);
            break;
        case kHotlistMailTo:
            vl_hot_mail_dialog(window);
            break;
        case kHotlistHelp:
            openHelp(window);
            break;
        case kHotlistAddCurrent:
            // The new line is not drawn here: the listener set in vl_hot_view does that. The file
            // is saved only if something was added.
            if (window->current_node && vl_hot_add_current(window)) saveFromView(window);
            break;
        case kHotlistGoTo:
            if (!selected)
                nothingSelected(window, "go to an entry in the hotlist");
            else
                vl_hot_goto(window, selected);
            break;
        case kHotlistRemove:
            if (!selected) {
                nothingSelected(window, "remove an entry in the hotlist");
            } else {
                vl_hot_remove(window, selected);
                saveFromView(window);
            }
            break;
        case kHotlistEdit:
            if (!selected)
                nothingSelected(window, "edit the title of an entry in the hotlist");
            else
                vl_hot_edit_position(window, selected);
            break;
        case kHotlistCopy:
            if (!selected)
                nothingSelected(window, "copy an entry to the hotlist cut buffer");
            else
                vl_hot_copy_to_buffer(window, selected);
            break;
        case kHotlistInsert:
            vl_hot_insert_dialog(window);
            break;
        case kHotlistUp:
            // The root list has no parent, so Up does nothing there.
            if (vl_hotlist_item* parent = shownList(window)->parent) showList(window, parent);
            break;
        case kHotlistSave:
            if (!window->hotlist_save_dialog) {
                XmxWindowIdSet(window->id);
                window->hotlist_save_dialog =
                    XmxDialogCreateFileSelection(window->hotlist_window, "Telk Varlin: Save Current hotlist",
                                                 "Name for saved hotlist", vl_hot_save_as_callback, 0);
            } else {
                // On later uses the folder is read again, so files made since the last time are
                // listed.
                XmFileSelectionDoSearch(window->hotlist_save_dialog, nullptr);
            }
            XtManageChild(window->hotlist_save_dialog);
            break;
        case kHotlistLoad:
            if (!window->hotlist_load_dialog) {
                XmxWindowIdSet(window->id);
                Widget dialog = XmxDialogCreateFileSelection(window->hotlist_window,
                                                             "Telk Varlin: Load in Current hotlist",
                                                             "Name of file to open", vl_hot_load_callback, 0);
                XmxArgAdd(XmNmarginWidth, 5);
                XmxArgAdd(XmNmarginHeight, 5);
                Widget frame = XmxFrameCreate(dialog, XmxShadowEtchedIn);
                XmxArgAdd(XmNorientation, XmHORIZONTAL);
                Widget box = XmxRadioBoxCreate(frame);
                // Only this toggle is remembered: in a radio box the other one is its opposite, so
                // vl_hot_load_callback needs to ask just one.
                window->hotlist_create_toggle = XmxToggleCreate(box, "Create new hotlist", nullptr, 0);
                XmxToggleCreate(box, "Load in current hotlist", nullptr, 0);
                XmxToggleSetState(window->hotlist_create_toggle, 1);
                window->hotlist_load_dialog = dialog;
            } else {
                XmFileSelectionDoSearch(window->hotlist_load_dialog, nullptr);
            }
            XtManageChild(window->hotlist_load_dialog);
            break;
        default:
            break;
    }
}

void vl_hot_default_action(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    auto* data = static_cast<XmListCallbackStruct*>(call_data);
    // The toolkit passes the line's position counted from 1, which is what vl_hot_goto expects.
    if (window && data) vl_hot_goto(window, data->item_position);
}

int vl_hot_goto(vl_window* window, int position) {
    // A position without a member gives null, and the function returns 0 without touching the
    // view.
    vl_hotlist_item* member = vl_hot_member_at(shownList(window), position);
    if (!member) return 0;
    if (member->kind == vl_hot_kind::list) {
        // A list is opened in the same view; only an entry leads to a load.
        showList(window, member);
        return 1;
    }
    // The URL is copied: loading may change the hotlist under it.
    const std::string url = member->url;
    vl_load_url_busy(window, url.c_str());
    return 1;
}

int vl_hot_add_current(vl_window* window) {
    if (!window || !window->current_node || !vl_hot_root_list) return 0;
    // The page can be added before the view was ever opened; it then goes to the root list.
    if (!window->hotlist_shown) window->hotlist_shown = vl_hot_root_list;
    // The file is kept in the clear: a user name or password in the URL stays out of it.
    const HTHeapString url(vl_url_without_credentials(window->current_node->url));
    return vl_hot_add(shownList(window), 0, window->current_node->title, url.get(), 0);
}

int vl_hot_copy_to_buffer(vl_window* window, int position) {
    vl_hotlist_item* member = vl_hot_member_at(shownList(window), position);
    if (!member) return 0;
    // Only the pointer is stored. The member stays in its list, and a second copy replaces the
    // first.
    window->hotlist_cut_buffer = member;
    return 1;
}

int vl_hot_remove(vl_window* window, int position) {
    vl_hotlist_item* list = shownList(window);
    vl_hotlist_item* member = vl_hot_member_at(list, position);
    if (!member) return 0;
    if (member->kind == vl_hot_kind::entry) {
        // A single entry goes at once, while a list, which may hold many members, is removed only
        // after a question.
        vl_hot_remove_node(list, member, position);
        return 1;
    }
    XmxWindowIdSet(window->id);
    const std::string question = std::string("Are you sure you want to remove the \"") +
                                 (member->title ? member->title : "") + "\" list ?";
    Widget dialog =
        XmxDialogCreateQuestion(window->hotlist_window, question.c_str(), "Telk Varlin: Remove list",
                                vl_hot_remove_list_confirm, vl_answer_yes, vl_answer_no);
    // The question remembers the list itself, not its place, which may change meanwhile.
    pendingRemovals.push_back({dialog, member});
    // Covers a question that is destroyed without an answer, for example together with its parent,
    // so that no record of a dead widget stays behind.
    XtAddCallback(
        dialog, XmNdestroyCallback,
        [](Widget w, XtPointer, XtPointer) {
            std::erase_if(pendingRemovals, [w](const PendingRemoval& p) { return p.question == w; });
        },
        nullptr);
    XtManageChild(dialog);
    return 1;
}

void vl_hot_remove_list_confirm(Widget w, XtPointer client_data, XtPointer) {
    const auto pending = std::find_if(pendingRemovals.begin(), pendingRemovals.end(),
                                      [w](const PendingRemoval& p) { return p.question == w; });
    // Null when the list was removed by other means while the question was open; a Yes then
    // changes nothing.
    vl_hotlist_item* node = pending != pendingRemovals.end() ? pending->node : nullptr;
    // Taken out before the removal, so that vl_hot_remove_node no longer meets this question.
    if (pending != pendingRemovals.end()) pendingRemovals.erase(pending);
    if (static_cast<vl_question_answer>(XmxTokenDecode(client_data)) == vl_answer_yes && node &&
        node->parent) {
        // The position is read now, not when the question was asked, as other removals may have
        // moved the list. A node without a parent is never removed this way.
        vl_hot_remove_node(node->parent, node, node->position);
        // The window may have closed meanwhile. The change is saved all the same, and a failure is
        // then reported without a parent widget.
        if (vl_window* window = windowOf(client_data); window && window->hotlist_window)
            saveFromView(window);
        else
            vl_hot_save_and_report(nullptr);
    }
    XtDestroyWidget(XtParent(w));
}

void vl_hot_remove_node(vl_hotlist_item* list, vl_hotlist_item* node, int position) {
    if (!node) return;
    if (node->kind == vl_hot_kind::list) {
        forEachWindow([&](vl_window* win) {
            // Views inside the removed list move out to `list` first, while the node is still
            // linked. Their fresh lines thus include the node, and the deletion at the end fits
            // them too.
            if (win->hotlist_list && vl_hot_is_inside(node, shownList(win))) showList(win, list);
        });
    }
    // Everything that refers to the node or to anything inside it forgets it
    // before it is released.
    forEachWindow([&](vl_window* win) {
        if (cutBuffer(win) && vl_hot_is_inside(node, cutBuffer(win))) win->hotlist_cut_buffer = nullptr;
    });
    for (vl_hot_entry_record* record : entryRecords)
        if (record->target && vl_hot_is_inside(node, record->target)) record->target = nullptr;
    for (PendingRemoval& pending : pendingRemovals)
        if (pending.node && vl_hot_is_inside(node, pending.node)) pending.node = nullptr;

    vl_hot_unlink(list, node);
    // From here `node` is gone. `position` was passed by value, so it still gives the old line
    // even when the caller read it from the node.
    vl_hot_free_item(node);
    vl_hot_renumber(list);
    forEachWindow([&](vl_window* win) {
        if (viewShows(win, list)) XmListDeletePos(win->hotlist_list, position);
    });
}

int vl_hot_edit_position(vl_window* window, int position) {
    vl_hotlist_item* member = vl_hot_member_at(shownList(window), position);
    if (!member) return 0;
    return vl_hot_edit_node(window, member, position);
}

int vl_hot_edit_node(vl_window* window, vl_hotlist_item* node, int) {
    if (!window->hotlist_window || !node) return 0;
    if (!window->hotlist_edit_dialog) window->hotlist_edit_dialog = vl_hot_entry_dialog(window, 0);
    vl_hot_entry_record* record = recordOf(window->hotlist_edit_dialog);
    // The dialog is reused, so the target is set at each opening; a removal elsewhere resets it to
    // null.
    record->target = node;
    XmTextFieldSetString(record->title_field, node->title ? node->title : const_cast<char*>(""));
    if (node->kind == vl_hot_kind::list) {
        // A list has no URL to edit. The fields are hidden rather than destroyed, as the next
        // target may be an entry.
        showUrlFields(record, false);
    } else {
        XmTextFieldSetString(record->url_field, node->url);
        showUrlFields(record, true);
    }
    XtManageChild(window->hotlist_edit_dialog);
    return 1;
}

int vl_hot_insert_dialog(vl_window* window) {
    if (!window->hotlist_window) return 0;
    if (!window->hotlist_insert_dialog) window->hotlist_insert_dialog = vl_hot_entry_dialog(window, 1);
    vl_hot_entry_record* record = recordOf(window->hotlist_insert_dialog);
    const vl_hotlist_item* cut = cutBuffer(window);
    // With an empty cut buffer only the texts are cleared; the toggles and the visible fields stay
    // as they were last used.
    if (!cut) {
        XmTextFieldSetString(record->title_field, const_cast<char*>(""));
        XmTextFieldSetString(record->url_field, const_cast<char*>(""));
    } else if (cut->kind == vl_hot_kind::entry) {
        XmTextFieldSetString(record->title_field, cut->title);
        XmTextFieldSetString(record->url_field, cut->url);
        showUrlFields(record, true);
        // The last argument, False, keeps the toggle callbacks from running, so the URL fields and
        // the other toggle have to be set by hand.
        XmToggleButtonSetState(record->url_toggle, True, False);
        XmToggleButtonSetState(record->list_toggle, False, False);
    } else {
        // The copied list's title is also what commitInsert compares: left unchanged, the whole
        // list is inserted with its members.
        XmTextFieldSetString(record->title_field, cut->title ? cut->title : const_cast<char*>(""));
        showUrlFields(record, false);
        XmToggleButtonSetState(record->list_toggle, True, False);
        XmToggleButtonSetState(record->url_toggle, False, False);
    }
    XtManageChild(window->hotlist_insert_dialog);
    return 1;
}

Widget vl_hot_entry_dialog(vl_window* window, int insert) {
    // Zeroed memory, so there is no target yet, and the toggles that only the insert dialog
    // creates stay null in an edit dialog.
    auto* record =
        static_cast<vl_hot_entry_record*>(vl_calloc(1, sizeof(vl_hot_entry_record), "vl_hot_entry"));
    // Both dialogs share one callback; the tokens chosen here are all that tells it which dialog
    // was answered.
    const HotEntryButton commit = insert ? kInsertCommit : kEditCommit;
    const HotEntryButton dismiss = insert ? kInsertDismiss : kEditDismiss;
    const HotEntryButton help = insert ? kInsertHelp : kEditHelp;
    XmxWindowIdSet(window->id);
    Widget dialog = XmxDialogCreateForm(window->hotlist_window, insert ? "Telk Varlin: Insert Hotlist Entry"
                                                                       : "Telk Varlin: Edit Hotlist Entry");
    XtVaSetValues(dialog, XmNuserData, record, nullptr);
    // The dialog owns the record from here: it is freed when the widget is destroyed, also when
    // that happens along with the window.
    XtAddCallback(dialog, XmNdestroyCallback, vl_hot_entry_destroy, record);
    entryRecords.push_back(record);
    Widget form = vl_dialog_frame_form(dialog);

    Widget titleLabel = XmxLabelCreate(form, "Entry Title: ");
    XmxArgAdd(XmNwidth, 335);
    record->title_field = XmxTextFieldCreate(form);
    XmxTextAddActivateCallback(record->title_field, vl_hot_entry_callback, commit);
    record->url_label = XmxLabelCreate(form, "URL: ");
    XmxArgAdd(XmNwidth, 335);
    record->url_field = XmxTextFieldCreate(form);
    Widget buttons = XmxButtonRowCreateThree(form, vl_hot_entry_callback, "Commit", "Dismiss", "Help...",
                                             commit, dismiss, help);
    Widget separator = XmxSeparatorCreate(form);

    // The field keeps to the right edge with its own width and no left attachment, and the label
    // is then fitted to the left of it. The field must therefore be placed before its label.
    XmxEdgesAttach(record->title_field, F, N, N, F, nullptr, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(record->title_field, 10, 0, 0, 10);
    XmxEdgesAttach(titleLabel, F, N, F, W, nullptr, nullptr, nullptr, record->title_field);
    XmxEdgesSetOffsets(titleLabel, 14, 0, 10, 5);
    XmxEdgesAttach(record->url_field, W, N, N, F, record->title_field, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(record->url_field, 10, 0, 0, 10);
    XmxEdgesAttach(record->url_label, W, N, F, W, record->title_field, nullptr, nullptr, record->url_field);
    XmxEdgesSetOffsets(record->url_label, 14, 0, 10, 5);
    XmxArgAdd(XmNtopOffset, 10);
    XmxEdgesAttach(separator, W, N, F, F, record->url_field, nullptr, nullptr, nullptr);
    Widget above = separator;
    if (insert) {
        XmxArgAdd(XmNorientation, XmHORIZONTAL);
        Widget kinds = XmxRadioBoxCreate(form);
        record->url_toggle = XmxToggleCreate(kinds, "URL", vl_hot_entry_kind_toggle, 0);
        record->list_toggle = XmxToggleCreate(kinds, "List", nullptr, 0);
        XmxToggleSetState(record->url_toggle, 1);
        // The toggle's callback receives only the toggle itself, so the record is hung on it as
        // well as on the dialog.
        XtVaSetValues(record->url_toggle, XmNuserData, record, nullptr);
        XmxArgAdd(XmNorientation, XmHORIZONTAL);
        Widget places = XmxRadioBoxCreate(form);
        record->insert_toggle = XmxToggleCreate(places, "Insert", nullptr, 0);
        Widget append = XmxToggleCreate(places, "Append", nullptr, 0);
        // Append is the first setting, so unless the user changes it a new entry goes to the end
        // whatever line is selected.
        XmxToggleSetState(append, 1);
        XmxEdgesAttach(kinds, W, N, F, N, separator, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(kinds, 4, 0, 10, 0);
        XmxEdgesAttach(places, W, N, W, N, separator, nullptr, kinds, nullptr);
        XmxEdgesSetOffsets(places, 4, 0, 30, 0);
        XmxArgAdd(XmNtopOffset, 4);
        Widget second = XmxSeparatorCreate(form);
        XmxEdgesAttach(second, W, N, F, F, kinds, nullptr, nullptr, nullptr);
        // The buttons hang below the last separator, which is this one only in the insert dialog.
        above = second;
    }
    XmxEdgesAttach(buttons, W, F, F, F, above, nullptr, nullptr, nullptr);
    return dialog;
}

void vl_hot_entry_destroy(Widget, XtPointer client_data, XtPointer) {
    auto* record = static_cast<vl_hot_entry_record*>(client_data);
    // The record leaves the list before it is freed, otherwise a later removal would write to
    // freed memory.
    entryRecords.erase(std::remove(entryRecords.begin(), entryRecords.end(), record), entryRecords.end());
    std::free(record);
}

void vl_hot_entry_kind_toggle(Widget w, XtPointer, XtPointer) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    if (auto* record = static_cast<vl_hot_entry_record*>(data))
        showUrlFields(record, XmToggleButtonGetState(w));
}

namespace {

void commitEdit(vl_window* window) {
    vl_hot_entry_record* record = recordOf(window->hotlist_edit_dialog);
    XtUnmanageChild(window->hotlist_edit_dialog);
    vl_hotlist_item* node = record->target;
    // The target is null if the node was removed while the dialog was open. The edit is then
    // dropped.
    if (!node || !node->parent) return;
    vl_hotlist_item* list = node->parent;
    const std::string title = fieldText(record->title_field);
    if (node->kind == vl_hot_kind::entry) {
        std::free(node->url);
        node->url = vl_clean_title(vl_copy(fieldText(record->url_field), "vl_hot_entry"));
    } else if (node->title && title == node->title) {
        // An unchanged list title is no edit: the views stay as they are and nothing is saved.
        return;
    }
    std::free(node->title);
    node->title = vl_clean_title(vl_copy(title, "vl_hot_entry"));
    forEachWindow([&](vl_window* win) {
        // Each view of the parent list gets the new line. Views inside a renamed list keep their
        // lines but show its title in their path, so that field is written again.
        if (viewShows(win, list)) replaceLine(win->hotlist_list, node);
        if (node->kind == vl_hot_kind::list && win->hotlist_list && vl_hot_is_inside(node, shownList(win)))
            setPath(win);
    });
    saveFromView(window);
}

void commitInsert(vl_window* window) {
    vl_hot_entry_record* record = recordOf(window->hotlist_insert_dialog);
    XtUnmanageChild(window->hotlist_insert_dialog);
    const std::string title = fieldText(record->title_field);
    // Position 0 means the end of the list. "Insert" with nothing selected gives 0 as well and so
    // acts like "Append".
    const int position = XmToggleButtonGetState(record->insert_toggle) ? selectedPosition(window) : 0;
    vl_hotlist_item* list = shownList(window);
    vl_hotlist_item* cut = cutBuffer(window);
    int added = 0;
    if (XmToggleButtonGetState(record->url_toggle)) {
        added = vl_hot_add(list, 0, title.c_str(), fieldText(record->url_field).c_str(), position);
    } else if (cut && cut->kind == vl_hot_kind::list && cut->title && title == cut->title &&
               !vl_hot_is_inside(cut, list)) {
        // Reached when the copied list's title was left as it was and the shown list is not part
        // of the copied one; this keeps a list from being put inside itself. Otherwise a new empty
        // list with the typed title is made below.
        vl_hotlist_item* copy = vl_hot_copy_list(cut);
        // The copy is linked first, as vl_hot_refresh_item reads the position it gets there.
        vl_hot_insert_at(list, copy, position);
        vl_hot_refresh_item(list, copy);
        added = 1;
    } else {
        added = vl_hot_add(list, 1, title.c_str(), nullptr, position);
    }
    // A copied member serves one insertion; the next opening of the dialog starts with empty
    // fields.
    window->hotlist_cut_buffer = nullptr;
    vl_hot_fill_view(window, window->hotlist_list);
    if (added) saveFromView(window);
}

}  // namespace

void vl_hot_entry_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<HotEntryButton>(XmxTokenDecode(client_data))) {
        case kEditCommit:
            commitEdit(window);
            break;
        case kEditDismiss:
            XtUnmanageChild(window->hotlist_edit_dialog);
            break;
        case kInsertCommit:
            commitInsert(window);
            break;
        case kInsertDismiss:
            XtUnmanageChild(window->hotlist_insert_dialog);
            // Dismissing the dialog drops the copied member too, so it has to be copied again
            // before another try.
            window->hotlist_cut_buffer = nullptr;
            break;
        case kEditHelp:
        case kInsertHelp:
            openHelp(window);
            break;
        default:
            break;
    }
}

namespace {

std::string chosenFile(XtPointer call_data) {
    auto* data = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    char* name = nullptr;
    // The choice comes as a compound string and is turned into plain text. Missing data or a
    // failed conversion gives an empty name, which the save and load callbacks then report as a
    // file error.
    if (!data || !XmStringGetLtoR(data->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &name)) return {};
    std::string copy = name ? name : "";
    XtFree(name);
    return copy;
}

}  // namespace

int vl_hot_save_and_report(Widget parent) {
    // Cleared first, so that a failure that sets no errno is told as "Unknown Error" and not with
    // the reason of some older call.
    errno = 0;
    if (vl_hot_save()) return 1;
    // Kept at once, before another call can change it.
    const int error = errno;
    if (vl_hot_root_list && vl_hot_root_list->path)
        vl_report_save_error(parent, "Hotlist", vl_hot_root_list->path, error);
    return 0;
}

int vl_hot_save_list_to(const vl_hotlist_item* list, const char* path) {
    if (!list || !path || !*path) {
        // Set by hand because no system call is made for an empty name; the caller can then report
        // a reason as for any other failure.
        errno = ENOENT;
        return 0;
    }
    return platform::saveFileAtomically(path, vl_hotlist_format2_text(list)) ? 1 : 0;
}

void vl_hot_save_as_callback(Widget w, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    XtUnmanageChild(w);
    const std::string path = chosenFile(call_data);
    vl_cursor_busy();
    // Cleared so that a stale number is not reported if the save fails without setting one.
    errno = 0;
    // Saves the list shown in this window, which may be a sublist, and not necessarily the whole
    // hotlist.
    if (!vl_hot_save_list_to(shownList(window), path.c_str()))
        vl_report_file_error(window->hotlist_window, "\nUnable to Save Hotlist:\n", path, "\nSave Error:\n",
                             "Save Error", errno);
    vl_cursor_normal();
}

void vl_hot_load_callback(Widget w, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    XtUnmanageChild(w);
    const std::string path = chosenFile(call_data);
    vl_cursor_busy();
    File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        vl_report_file_error(window->hotlist_window, "\nUnable to Open Hotlist:\n", path, "\nOpen Error:\n",
                             "Load Error", errno);
        vl_cursor_normal();
        return;
    }
    vl_hotlist_item* list = shownList(window);
    if (XmToggleButtonGetState(window->hotlist_create_toggle)) {
        vl_hotlist_item* loaded = vl_hot_new_list(nullptr);
        // The reader fills `loaded` and returns the file's title, which is freed here by its
        // holder; a file without one gives a list called "Unnamed".
        HTHeapString title(vl_read_hotlist_format2(loaded, file.get()));
        std::free(loaded->title);
        loaded->title = vl_copy(title ? title.get() : "Unnamed", "vl_hot_load");
        // Linked before the refresh, which draws the line at the position given by the list.
        vl_hot_append(list, loaded);
        vl_hot_refresh_item(list, loaded);
    } else {
        // Read aside first, then moved over, so the lines follow the members.
        vl_hotlist_item* aside = vl_hot_new_list(nullptr);
        // The members join the current list, so the file's own title is of no use and is freed at
        // once.
        std::free(vl_read_hotlist_format2(aside, file.get()));
        for (vl_hotlist_item* member = aside->first; member;) {
            // Taken before the append, which links the member into another list and so changes its
            // next pointer.
            vl_hotlist_item* next = member->next;
            vl_hot_append(list, member);
            vl_hot_refresh_item(list, member);
            member = next;
        }
        // The members now belong to `list`. Without emptying the ends, freeing the helper list
        // could release them as well.
        aside->first = aside->last = nullptr;
        vl_hot_free_item(aside);
    }
    saveFromView(window);
    vl_cursor_normal();
}

int vl_hot_mail_dialog(vl_window* window) {
    if (!window->hotlist_window) return 0;
    // Made once per window, so the address and the subject typed last time are still there.
    if (!window->hotlist_mail_dialog) {
        XmxWindowIdSet(window->id);
        window->hotlist_mail_dialog =
            vl_mail_to_dialog(window->hotlist_window, "Telk Varlin: Mail Hotlist", vl_hot_mail_callback,
                              &window->hotlist_mail_to_field, &window->hotlist_mail_subject_field);
    }
    XtManageChild(window->hotlist_mail_dialog);
    return 1;
}

int vl_hot_mail_list(const vl_hotlist_item* list, const char* to, const char* subject) {
    if (!list || !to || !*to) return 0;
    // The message is the list as a whole hotlist file, of type "text/x-html".
    const std::string body = vl_hotlist_format2_text(list);
    // The mail function takes the addresses as writable text, so it gets a copy and not the
    // caller's string.
    std::string addresses = to;
    return vl_mail_text(body.c_str(), addresses.data(), subject ? subject : "", "text/x-html", nullptr);
}

void vl_hot_mail_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<vl_mail_to_button>(XmxTokenDecode(client_data))) {
        case vl_mail_to_mail: {
            XtUnmanageChild(window->hotlist_mail_dialog);
            const std::string to = fieldText(window->hotlist_mail_to_field);
            // Without an address the dialog simply closes and no message is sent or shown.
            if (to.empty()) break;
            vl_cursor_busy();
            const int sent = vl_hot_mail_list(shownList(window), to.c_str(),
                                              fieldText(window->hotlist_mail_subject_field).c_str());
            // The normal cursor comes back before a failure is told, so the error dialog does not
            // appear under the busy cursor.
            vl_cursor_normal();
            if (!sent) vl_mail_report_failure(window->hotlist_window);
            break;
        }
        case vl_mail_to_dismiss:
            XtUnmanageChild(window->hotlist_mail_dialog);
            break;
        case vl_mail_to_help:
            openHelp(window);
            break;
        default:
            break;
    }
}
