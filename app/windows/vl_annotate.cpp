/*
 * Lists a document's annotations, marks a shown page as an annotation, and lets the user write,
 * edit or delete one in a window made on first use per document window. The fields, the mode and
 * the edited note's id live in vl_window, so the callbacks carry no state beyond a token that
 * names the window and the button. Editing starts in vl_edit_annotation, which reads the shown
 * note and hands it to vl_annotate_dialog; Commit then files the text as a personal or a group
 * note. Both deletions end in dropCurrentDocument, because the page on display has just lost its
 * annotation.
 */
#include "app/windows/vl_annotate.h"

#include "app/history/vl_group_annotations.h"
#include "app/history/vl_personal_annotations.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_file_error.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"

#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// The tokens of the annotate window's buttons.
enum AnnotateButton : int { kAnnotateCommit = 0, kAnnotateDismiss = 1, kAnnotateHelp = 2 };

// Strings from the vl_url helpers must go back through free(); the default deleter of unique_ptr
// would use delete on them.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using Heap = std::unique_ptr<char, FreeDeleter>;

// One client data value holds both the window id and the button token; this takes out the id and
// looks the window up. The callbacks test the result for null before using it.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

// The second column is the token that ends up in annotate_type: 2 files a personal note, any other
// value goes to the group functions. The last column marks the entry chosen at first, which has to
// agree with the annotate_type set when the window is made.
const XmxOptionItemSpec kTypeMenu[] = {
    {"Personal Annotation", 2, 1},
    {"Workgroup Annotation", 1, 0},
    {"Public Annotation", 0, 0},
    {nullptr, 0, 0},
};

// The picture beside the fields: a sheet of paper with lines of writing and a
// pencil across its corner, 64 x 64, one bit a pixel, low bit first.
const char* annotatePicture() {
    // Drawn once, on the first call, and kept for the life of the program: the bitmap is shared by
    // all windows and must not be freed.
    static std::array<char, 64 * 64 / 8> bits = [] {
        std::array<char, 64 * 64 / 8> b{};
        // Eight bytes make a row and the lowest bit is the leftmost pixel. Point (13, 12) sets bit
        // 5 of byte 97, as 12 * 8 + 13 / 8 = 97 and 13 % 8 = 5. Points outside the square are
        // dropped instead of written past the array.
        auto set = [&b](int x, int y) {
            if (x >= 0 && x < 64 && y >= 0 && y < 64) b[y * 8 + x / 8] |= static_cast<char>(1 << (x % 8));
        };
        for (int x = 8; x <= 48; ++x) set(x, 4), set(x, 59);
        for (int y = 4; y <= 59; ++y) set(8, y), set(48, y);
        // Writing lines at y = 12, 18, ... 48. Those at multiples of 12 stop at x = 36 and the
        // others at 43, which gives the ragged right edge.
        for (int y = 12; y <= 52; y += 6)
            for (int x = 13; x <= (y % 12 ? 43 : 36); ++x) set(x, y);
        // Each step moves one pixel right and two up, so two rows are set per step to leave no
        // gaps. The stroke runs from (34, 57) to (62, 6), inside the square.
        for (int i = 0; i < 26; ++i)
            for (int w = 0; w < 4; ++w) set(34 + i + w, 56 - i * 2 + 0), set(34 + i + w, 57 - i * 2);
        return b;
    }();
    return bits.data();
}

// Gives an empty string for a missing field as well as for an empty one, so callers need only one
// test.
std::string fieldText(Widget field) {
    Heap text(field ? XmTextFieldGetString(field) : nullptr);
    return text ? text.get() : "";
}

std::string textOf(Widget text) {
    Heap content(text ? XmTextGetString(text) : nullptr);
    return content ? content.get() : "";
}

// Applied to the title and author of group notes, not to their text or to personal notes: A
// "short" note becomes A 'short' note.
std::string quotesToSingle(std::string text) {
    for (char& c : text)
        if (c == '"') c = '\'';
    return text;
}

// Notes belong to a document, not to a place in it, so the anchor is left off before a note is
// filed. An "hdfref;" anchor stays, as vl_url_strip_anchor keeps it.
std::string nodeUrlWithoutAnchor(const vl_history_node* node) {
    Heap stripped(vl_url_strip_anchor(node->url));
    return stripped ? stripped.get() : "";
}

// Takes the current node out of the window's history and shows the one before
// it, or the home document when it was the only one.
void dropCurrentDocument(vl_window* window) {
    vl_history_node* current = window->current_node;
    if (current->previous) {
        vl_history_node* previous = current->previous;
        // Cutting after `previous` takes out the current node and any nodes that follow it. With
        // pages A, B, C and B current, A alone is left. `current` must not be used after this.
        vl_node_truncate_after(window, previous);
        window->current_node = previous;
        vl_reload(window, 0);
    } else {
        vl_node_free_all(window);
        // The history list exists only once its window has been made, hence the test. Its rows
        // have to go with the nodes they stand for.
        if (window->history_list) XmListDeleteAllItems(window->history_list);
        vl_load_url(window, vl_home_document, nullptr);
    }
}

void showOpenError(vl_window* window, const std::string& name, int error) {
    vl_report_file_error(window->shell, "\nUnable to Open File:\n", name, "\nOpen Error:\n", "Open Error",
                         error);
}

// Files a personal annotation (a new one, or the edited one's new text) and
// writes the log. When either cannot be written nothing new is kept, so that the
// text, still in the window, is filed once by the next Commit; false with errno
// set and vl_pan_failed_path naming the file.
bool filePersonalAnnotation(const vl_window* window, bool editing, const std::string& url,
                            const std::string& title, const std::string& author, const std::string& text) {
    // The log is written only when the note itself was changed; a failure of either call leaves
    // its errno for the caller's message.
    if (editing)
        return vl_modify_personal_annotation(window->annotate_editing_id, title.c_str(), author.c_str(),
                                             text.c_str()) &&
               vl_write_pan_log();
    if (!vl_new_personal_annotation(url.c_str(), title.c_str(), author.c_str(), text.c_str())) return false;
    if (vl_write_pan_log()) return true;
    // A note the log does not list would be lost to the next run.
    const int error = errno;
    // The note just filed has the largest id, so that id names the one to take back. This must
    // come before any other note is filed.
    vl_delete_personal_annotation(vl_pan_largest_id());
    // The deletion may change errno, and the caller has to report why the log could not be
    // written.
    errno = error;
    return false;
}

}  // namespace

// Looks both kinds up under the URL without its anchor, so each anchor of a page leads to the same
// notes. Group notes come before personal ones. With both kinds and `on_top` set the result is
// group list, personal list, rule; otherwise the rule comes first. The caller frees the string.
char* vl_annotation_block_for_url(const char* url, int on_top) {
    Heap stripped(vl_url_strip_anchor(url));
    const char* u = stripped ? stripped.get() : url;
    Heap personal(vl_personal_annotations_html(u));
    Heap group(vl_group_annotations_html(u));
    if (!personal && !group) return nullptr;
    std::string block;
    if (group) block += group.get();
    if (personal) block += personal.get();
    block = on_top ? block + "<hr>\n" : "<hr>\n" + block;
    return strdup(block.c_str());
}

// Kind 2 is also stored for ordinary pages, so annotation_kind alone does not say that a page is
// an annotation; callers must look at the result too. The group test comes first and needs just
// the text, while a personal note must also pass the test of its URL.
int vl_set_annotation_kind(vl_window* window, const char* text) {
    if (!window || !window->current_node) return 0;
    vl_history_node* node = window->current_node;
    if (vl_is_group_annotation(text)) {
        node->annotation_kind = 1;
        return 1;
    }
    node->annotation_kind = 2;
    // Only the user's own notes can be changed: the text must be an annotation
    // and the page a file of the annotation directory. A page anywhere else that
    // copies the annotation form is an ordinary page.
    return vl_is_personal_annotation(text) && vl_pan_own_annotation_id(node->url) > 0 ? 1 : 0;
}

void vl_annotate_set_edit_mode(vl_window* window, int editing) {
    // Edit mode means exactly 1 here and in the callbacks. Delete is greyed out for a new note,
    // which has nothing filed to delete.
    window->annotate_editing = editing;
    XmxWidgetSetSensitive(window->annotate_delete_button, editing == 1 ? XmxSet : XmxUnset);
}

void vl_annotate_clean_slate(vl_window* window) {
    std::string login, name;
    // The entry belongs to the C library and a later lookup may overwrite it, so its strings are
    // copied at once. A user without an entry gets an empty login and name.
    if (const passwd* entry = getpwuid(getuid())) {
        login = entry->pw_name ? entry->pw_name : "";
        name = entry->pw_gecos ? entry->pw_gecos : "";
        // "Full Name,Room 5" gives "Full Name"; without a comma find() returns npos and the whole
        // string stays.
        name = name.substr(0, name.find(','));  // the full name is the first field
    }
    // The resource replaces the name but not the login, so the author still shows the account:
    // "Pen Name (user@host)", with the title "Annotation by Pen Name".
    if (vl_resources.defaultAuthorName && *vl_resources.defaultAuthorName)
        name = vl_resources.defaultAuthorName;
    const std::string author = name + " (" + login + "@" + (vl_machine_name ? vl_machine_name : "") + ")";
    XmTextFieldSetString(window->annotate_author_field, const_cast<char*>(author.c_str()));
    const std::string title = "Annotation by " + name;
    XmTextFieldSetString(window->annotate_title_field, const_cast<char*>(title.c_str()));
    XmTextSetString(window->annotate_text, const_cast<char*>(""));
}

void vl_create_annotate_window(vl_window* window) {
    // The callbacks find their window through the id packed into their client data, so it is set
    // before any button or menu is created.
    XmxWindowIdSet(window->id);
    XmxArgAdd(XmNresizePolicy, XmRESIZE_GROW);
    Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Annotate Window");
    Widget form = vl_dialog_frame_form(dialog);

    Widget picture = XmxLabelCreate(form, "");
    XmxLabelSetBitmap(picture, annotatePicture(), 64, 64);
    // Edges, the widgets they attach to and the offsets are given in the order top, bottom, left,
    // right. A widget is named only for an edge of kind W.
    XmxEdgesAttach(picture, F, N, N, F, nullptr, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(picture, 10, 0, 0, 10);

    Widget authorLabel = XmxLabelCreate(form, "Annotation Author:");
    Widget author = XmxTextFieldCreate(form);
    Widget titleLabel = XmxLabelCreate(form, "Annotation Title:");
    Widget title = XmxTextFieldCreate(form);
    XmxEdgesAttach(authorLabel, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(authorLabel, 14, 0, 10, 0);
    XmxEdgesAttach(author, F, N, W, W, nullptr, nullptr, authorLabel, picture);
    XmxEdgesSetOffsets(author, 10, 0, 10, 10);
    XmxEdgesAttach(titleLabel, W, N, F, N, author, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(titleLabel, 14, 0, 10, 0);
    XmxEdgesAttach(title, W, N, W, W, author, nullptr, titleLabel, picture);
    XmxEdgesSetOffsets(title, 10, 0, 10, 10);

    // Must match the entry marked in kTypeMenu, since the menu callback stores a kind only when
    // the user picks one.
    window->annotate_type = 2;
    window->annotate_type_menu =
        XmxOptionMenuBuild(form, nullptr, vl_annotation_type_menu_callback, kTypeMenu);
    Widget typeMenu = window->annotate_type_menu->base;
    XmxEdgesAttach(typeMenu, W, N, F, N, title, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(typeMenu, 10, 0, 10, 0);
    // Entries are named by token: Public (0) cannot be chosen, and Workgroup (1) only when an
    // annotation server is set.
    XmxMenuEntrySetSensitive(window->annotate_type_menu, 0, XmxUnset);
    if (!vl_resources.annotationServer || !*vl_resources.annotationServer)
        XmxMenuEntrySetSensitive(window->annotate_type_menu, 1, XmxUnset);

    Widget topSeparator = XmxSeparatorCreate(form);
    XmxEdgesAttach(topSeparator, W, N, F, F, typeMenu, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(topSeparator, 10, 0, 0, 0);

    Widget textLabel = XmxLabelCreate(form, "Enter the annotation text:");
    XmxEdgesAttach(textLabel, W, N, F, N, topSeparator, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(textLabel, 14, 0, 10, 0);
    Widget deleteButton = XmxButtonCreate(form, "Delete", vl_annotate_delete_button_callback, 0);
    Widget includeButton = XmxButtonCreate(form, "Include File...", vl_include_file_button_callback, 0);
    Widget cleanButton = XmxButtonCreate(form, "Clean Slate", vl_clean_slate_button_callback, 0);
    // The three buttons are chained from the right edge leftwards: Delete at the edge, Include
    // File to its left, Clean Slate to the left of that.
    XmxEdgesAttach(deleteButton, W, N, N, F, topSeparator, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(deleteButton, 8, 0, 0, 10);
    XmxEdgesAttach(includeButton, W, N, N, W, topSeparator, nullptr, nullptr, deleteButton);
    XmxEdgesSetOffsets(includeButton, 8, 0, 0, 10);
    XmxEdgesAttach(cleanButton, W, N, N, W, topSeparator, nullptr, nullptr, includeButton);
    XmxEdgesSetOffsets(cleanButton, 8, 0, 0, 10);

    Widget buttons =
        XmxButtonRowCreateThreeSpaced(form, vl_annotate_window_callback, "Commit", "Dismiss", "Help...",
                                      kAnnotateCommit, kAnnotateDismiss, kAnnotateHelp);
    XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
    Widget bottomSeparator = XmxSeparatorCreate(form);
    XmxEdgesAttach(bottomSeparator, N, W, F, F, nullptr, buttons, nullptr, nullptr);

    XmxArgAdd(XmNeditMode, XmMULTI_LINE_EDIT);
    XmxArgAdd(XmNeditable, True);
    XmxArgAdd(XmNcursorPositionVisible, True);
    XmxArgAdd(XmNrows, 15);
    XmxArgAdd(XmNcolumns, 80);
    XmxArgAdd(XmNmarginWidth, 10);
    XmxArgAdd(XmNmarginHeight, 8);
    Widget text = XmxTextCreateScrolled(form);
    // A scrolled text sits inside a scrolled window, and that parent is the form's child, so the
    // attachments go on it. Held between the upper buttons and the lower separator, it takes up
    // the height that is left when the dialog grows.
    XmxEdgesAttach(XtParent(text), W, W, F, F, cleanButton, bottomSeparator, nullptr, nullptr);
    XmxEdgesSetOffsets(XtParent(text), 10, 10, 10, 10);

    // A set annotate_window tells vl_annotate_dialog that everything here exists. The fields must
    // be stored before vl_annotate_clean_slate, which reaches them through `window`.
    window->annotate_window = dialog;
    window->annotate_author_field = author;
    window->annotate_title_field = title;
    window->annotate_text = text;
    window->annotate_delete_button = deleteButton;
    window->annotate_include_dialog = nullptr;
    XtRealizeWidget(dialog);
    vl_annotate_clean_slate(window);
}

int vl_annotate_dialog(vl_window* window, int editing, int id, const char* title, const char* author,
                       const char* text) {
    if (!window || !window->current_node) return 0;
    // Creation comes first because setting the mode already touches the Delete button.
    if (!window->annotate_window) vl_create_annotate_window(window);
    vl_annotate_set_edit_mode(window, editing);
    if (editing) {
        // Commit and Delete act on this id later, so it is stored together with the texts it
        // belongs to.
        window->annotate_editing_id = id;
        window->annotate_type = window->current_node->annotation_kind == 1 ? 1 : 2;
        XmxMenuSetCurrentOption(window->annotate_type_menu, window->annotate_type);
        XmTextFieldSetString(window->annotate_author_field, const_cast<char*>(author ? author : ""));
        XmTextFieldSetString(window->annotate_title_field, const_cast<char*>(title ? title : ""));
        XmTextSetString(window->annotate_text, const_cast<char*>(text ? text : ""));
        // Puts the cursor at the start, so that a long note is shown from its first line.
        XmTextSetInsertionPosition(window->annotate_text, 0);
    } else if (window->annotate_type != 2 &&
               (!vl_resources.annotationServer || !*vl_resources.annotationServer)) {
        // A group annotation edited before left its kind chosen; without a server
        // a new note of that kind would go nowhere, so it is a personal one again.
        window->annotate_type = 2;
        XmxMenuSetCurrentOption(window->annotate_type_menu, 2);
    }
    XmxWidgetShow(window->annotate_window);
    return 1;
}

void vl_annotate_window_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    const auto button = static_cast<AnnotateButton>(XmxTokenDecode(client_data));
    if (button == kAnnotateHelp) {
        vl_window_open_docs_page(window, "help-on-annotate-win.html");
        return;
    }
    // An empty text stands for three cases at once: Dismiss, Commit with nothing written, and
    // Commit without a current document. In each the window is just hidden, and its fields keep
    // their contents for the next opening.
    const std::string text =
        button == kAnnotateCommit && window->current_node ? textOf(window->annotate_text) : "";
    if (text.empty()) {
        XtUnmanageChild(window->annotate_window);
        return;
    }
    // Taken from the page shown at the moment of Commit, not from the one shown when the window
    // was opened.
    const std::string url = nodeUrlWithoutAnchor(window->current_node);
    const std::string title = fieldText(window->annotate_title_field);
    const std::string author = fieldText(window->annotate_author_field);
    const bool editing = window->annotate_editing == 1;
    if (window->annotate_type == 2) {
        if (!filePersonalAnnotation(window, editing, url, title, author, text)) {
            // The window stays open with the text, for another try.
            vl_report_save_error(window->annotate_window, "Annotation", vl_pan_failed_path(), errno);
            return;
        }
        // Hidden only after the note and the log are written; hiding it earlier would take the
        // text from view when filing fails.
        XtUnmanageChild(window->annotate_window);
    } else {
        XtUnmanageChild(window->annotate_window);
        const std::string groupTitle = quotesToSingle(title.empty() ? "Annotation with no title" : title);
        const std::string groupAuthor = quotesToSingle(author.empty() ? "No author name" : author);
        if (editing)
            vl_grpan_change(url.c_str(), groupTitle.c_str(), groupAuthor.c_str(), text.c_str());
        else
            vl_grpan_set(url.c_str(), groupTitle.c_str(), groupAuthor.c_str(), text.c_str());
    }
    // An edited note is itself the page on display and its text has changed, so it is reloaded. A
    // new note belongs to the current document, which is shown again through its node.
    if (editing)
        vl_reload(window, 0);
    else
        vl_goto_node(window, window->current_node);
}

void vl_clean_slate_button_callback(Widget, XtPointer client_data, XtPointer) {
    if (vl_window* window = windowOf(client_data)) vl_annotate_clean_slate(window);
}

void vl_include_file_button_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    if (!window->annotate_include_dialog) {
        XmxWindowIdSet(window->id);
        window->annotate_include_dialog =
            XmxDialogCreateFileSelection(window->annotate_window, "Telk Varlin: Include File In Annotation",
                                         "Name of file to include:", vl_include_file_callback, 0);
    } else {
        // The dialog is kept between uses, so the folder is read again to list files made since it
        // was last shown.
        XmFileSelectionDoSearch(window->annotate_include_dialog, nullptr);
    }
    XmxWidgetShow(window->annotate_include_dialog);
}

void vl_include_file_callback(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    XtUnmanageChild(window->annotate_include_dialog);
    auto* data = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    std::string name;
    if (data && data->value) {
        Heap chosen(static_cast<char*>(
            XmStringUnparse(data->value, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL)));
        if (chosen) name = chosen.get();
    }
    FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "r");
    if (!file) {
        // With an empty name fopen() was never called and errno would be left over from something
        // else, so ENOENT is given instead.
        showOpenError(window, name, name.empty() ? ENOENT : errno);
        return;
    }
    std::string content;
    // A line longer than 2047 bytes arrives in several pieces, which are joined again as they are
    // appended.
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, file) && buffer[0] != '\0') content += buffer;
    std::fclose(file);
    XmTextPosition at = XmTextGetInsertionPosition(window->annotate_text);
    XmTextInsert(window->annotate_text, at, const_cast<char*>(content.c_str()));
    XmTextSetInsertionPosition(window->annotate_text, at + static_cast<XmTextPosition>(content.size()));
}

void vl_annotate_delete_button_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    XtUnmanageChild(window->annotate_window);
    vl_history_node* node = window->current_node;
    if (!node || window->annotate_editing != 1) return;
    // The shown page is tested again: Delete acts only while the window still
    // shows the user's own annotation that is being edited.
    if (node->annotation_kind == 2) {
        // The stored kind may be 2 for an ordinary page, so the text and URL are tested anew. The
        // id test then refuses a different note of the user's: with note 7 being edited and note 9
        // on display, nothing is deleted.
        if (vl_set_annotation_kind(window, node->text) &&
            vl_pan_own_annotation_id(node->url) == window->annotate_editing_id)
            vl_delete_personal_annotation_document(window, window->annotate_editing_id);
    } else if (node->annotation_kind == 1) {
        vl_delete_group_annotation_document(window, node->url);
    }
}

void vl_annotation_type_menu_callback(Widget, XtPointer client_data, XtPointer) {
    if (vl_window* window = windowOf(client_data)) window->annotate_type = XmxTokenDecode(client_data);
}

int vl_delete_personal_annotation_document(vl_window* window, int id) {
    if (!window || !window->current_node) return 0;
    // When the note cannot be deleted the history is left alone and its page stays. Once it is
    // gone the page is dropped even if the log cannot be written; that failure is only reported.
    if (!vl_delete_personal_annotation(id)) return 0;
    if (!vl_write_pan_log())
        vl_report_save_error(window->shell, "Annotation Log", vl_pan_failed_path(), errno);
    dropCurrentDocument(window);
    return 1;
}

int vl_delete_group_annotation_document(vl_window* window, const char* url) {
    if (!window || !window->current_node) return 0;
    // `url` may be the current node's own string, as it is from the Delete button, so it must not
    // be used once dropCurrentDocument has run.
    Heap stripped(vl_url_strip_anchor(url));
    // Without a server nothing is sent, and the page goes all the same.
    vl_grpan_delete(stripped ? stripped.get() : url);
    dropCurrentDocument(window);
    return 1;
}

int vl_edit_annotation(vl_window* window) {
    if (!window || !window->current_node) return 0;
    vl_history_node* node = window->current_node;
    // Refuses ordinary pages and also refreshes annotation_kind, which the next test and
    // vl_annotate_dialog rely on.
    if (!vl_set_annotation_kind(window, node->text)) return 0;
    if (node->annotation_kind == 2) {
        // `contents` owns the strings passed on; the Motif fields copy them, so it may end with
        // this block.
        vl_pan_contents contents;
        if (!vl_read_personal_annotation(node->url, contents)) return 0;
        return vl_annotate_dialog(window, 1, contents.id, contents.title.c_str(), contents.author.c_str(),
                                  contents.text.c_str());
    }
    vl_grpan_contents contents;
    vl_parse_group_annotation(node->url, node->text, contents);
    return vl_annotate_dialog(window, 1, contents.id, contents.title.c_str(), contents.author.c_str(),
                              contents.body.c_str());
}
