/*
 * Holds the menus as tables of labels and item codes, builds a window's menubar from them and
 * carries out the chosen entry. Each entry shares one callback, which gets the window id and the
 * code from its client data, handles the ranges for fonts, underlines and documents first and
 * sends the rest through a switch. The Documents menu is read from a file into tables that must be
 * filled before the menubar is built, because a spare cascade points at them. Font and underline
 * choices turn a code into widget resources, move the mark in the menu and record the code in the
 * window.
 */
#include "app/windows/vl_menubar.h"

#include "htmlwidget/xt/HTMLWidget.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"
#include "app/windows/vl_cci_dialog.h"
#include "app/cci/vl_cci.h"
#include "app/load/vl_fetch.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/history/vl_global_history.h"
#include "app/history/vl_hotlist.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/images/vl_image_cache.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_find_edit.h"
#include "app/windows/vl_mail.h"
#include "app/windows/vl_open_dialogs.h"
#include "app/windows/vl_save_dialogs.h"
#include "app/history/vl_personal_annotations.h"
#include "app/windows/vl_annotate.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <Xm/Xm.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// ---- the menu tables ------------------------------------------------------------

#define ITEM(label, mnemonic, code) \
    { label, mnemonic, vl_menubar_callback, code, nullptr }
// Has no callback and code 0, so it cannot be chosen.
#define SEPARATOR \
    { "----", 0, nullptr, 0, nullptr }
#define CASCADE(label, mnemonic, submenu) \
    { label, mnemonic, nullptr, 0, submenu }
// A null label ends a table; each table needs one.
#define END \
    { nullptr, 0, nullptr, 0, nullptr }

// The mnemonic is the letter that picks an entry from the keyboard. The codes, not the positions,
// reach the callback, so entries can be moved without touching the dispatch.
const XmxMenuItemSpec kFileMenu[] = {
    ITEM("New Window", 'N', vl_item_new_window),
    ITEM("Clone Window", 'C', vl_item_clone),
    SEPARATOR,
    ITEM("Open URL...", 'O', vl_item_open),
    ITEM("Open Local...", 'L', vl_item_open_local),
    SEPARATOR,
    ITEM("Reload Current", 'R', vl_item_reload),
    ITEM("Reload Images", 'a', vl_item_reload_images),
    ITEM("Refresh Current", 'f', vl_item_refresh),
    SEPARATOR,
    ITEM("Find In Current...", 'I', vl_item_find),
    ITEM("View Source...", 'V', vl_item_view_source),
    ITEM("Edit Source...", 'E', vl_item_edit_source),
    SEPARATOR,
    ITEM("Save As...", 'S', vl_item_save_as),
    ITEM("Print...", 'P', vl_item_print),
    ITEM("Mail To...", 'M', vl_item_mail_to),
    SEPARATOR,
    ITEM("CCI...", 'D', vl_item_cci),
    SEPARATOR,
    ITEM("Close Window", 'W', vl_item_close_window),
    ITEM("Exit Program...", 'x', vl_item_exit),
    END,
};

// The codes run in threes by family, in the order large, regular, small, although the menu shows
// regular first: Times has 30, 31 and 32, Helvetica 33 to 35. familyOf and sizesOf depend on that
// numbering.
const XmxMenuItemSpec kFontsMenu[] = {
    ITEM("<Times Regular", 'T', 31),         ITEM("<Times Small", 'S', 32),
    ITEM("<Times Large", 'L', 30),           SEPARATOR,
    ITEM("<Helvetica Regular", 'H', 34),     ITEM("<Helvetica Small", 'e', 35),
    ITEM("<Helvetica Large", 'v', 33),       SEPARATOR,
    ITEM("<New Century Regular", 'N', 37),   ITEM("<New Century Small", 'w', 38),
    ITEM("<New Century Large", 'C', 36),     SEPARATOR,
    ITEM("<Lucida Bright Regular", 'L', 40), ITEM("<Lucida Bright Small", 'u', 41),
    ITEM("<Lucida Bright Large", 'i', 39),   END,
};

// vl_apply_underline_choice turns these codes into line counts and dashes; 56 brings back what the
// view had before the first choice.
const XmxMenuItemSpec kUnderlinesMenu[] = {
    ITEM("<Default Underlines", 'D', 56), ITEM("<Light Underlines", 'L', 57),
    ITEM("<Medium Underlines", 'M', 58),  ITEM("<Heavy Underlines", 'H', 59),
    ITEM("<No Underlines", 'N', 60),      END,
};

// Load Images In Current is made usable or not by toggleDelayImages, as it has a purpose while
// images are being held back.
const XmxMenuItemSpec kOptionsMenu[] = {
    ITEM("#Fancy Selections", 'S', vl_item_fancy_selections),
    SEPARATOR,
    ITEM("#Load To Local Disk", 'T', vl_item_binary_transfer),
    SEPARATOR,
    ITEM("#Delay Image Loading", 'D', vl_item_delay_images),
    ITEM("Load Images In Current", 'L', vl_item_load_images),
    SEPARATOR,
    ITEM("Reload Config Files", 'R', vl_item_reload_config),
    SEPARATOR,
    ITEM("Flush Image Cache", 'I', vl_item_flush_image_cache),
    ITEM("Clear Global History...", 'C', vl_item_clear_global_history),
    SEPARATOR,
    CASCADE("Fonts", 'F', kFontsMenu),
    CASCADE("Anchor Underlines", 'A', kUnderlinesMenu),
    END,
};

const XmxMenuItemSpec kNavigateMenu[] = {
    ITEM("Back", 'B', vl_item_back),
    ITEM("Forward", 'F', vl_item_forward),
    SEPARATOR,
    ITEM("Home Document", 'D', vl_item_home),
    ITEM("Window History...", 'W', vl_item_window_history),
    SEPARATOR,
    ITEM("Hotlist...", 'H', vl_item_hotlist),
    ITEM("Add Current To Hotlist", 'A', vl_item_add_to_hotlist),
    SEPARATOR,
    ITEM("Internet Starting Points", 'I', vl_item_starting_points),
    ITEM("Internet Resources Meta-Index", 'M', vl_item_meta_index),
    END,
};

// Used by both menubars. The edit and delete entries follow the shown document: vl_show_document
// switches them after each display.
const XmxMenuItemSpec kAnnotateMenu[] = {
    ITEM("Annotate...", 'A', vl_item_annotate),
    SEPARATOR,
    ITEM("Edit This Annotation...", 'E', vl_item_edit_annotation),
    ITEM("Delete This Annotation...", 'D', vl_item_delete_annotation),
    END,
};

const XmxMenuItemSpec kHelpMenu[] = {
    ITEM("About...", 'A', vl_item_about),
    ITEM("Manual...", 'M', vl_item_manual),
    SEPARATOR,
    ITEM("What's New...", 'W', vl_item_whats_new),
    ITEM("Demo...", 'D', vl_item_demo),
    SEPARATOR,
    ITEM("On Version 2.5...", 'V', vl_item_on_version),
    ITEM("On Window...", 'O', vl_item_on_window),
    ITEM("On FAQ...", 'F', vl_item_on_faq),
    SEPARATOR,
    ITEM("On HTML...", 'H', vl_item_on_html),
    ITEM("On URLs...", 'U', vl_item_on_urls),
    SEPARATOR,
    ITEM("Mail Developers...", 'M', vl_item_mail_developers),
    END,
};

// The last cascade before the end is the spare that the documents menu fills.
XmxMenuItemSpec gFullMenubar[] = {
    CASCADE("File", 'F', kFileMenu),
    CASCADE("Options", 'O', kOptionsMenu),
    CASCADE("Navigate", 'N', kNavigateMenu),
    CASCADE("Annotate", 'A', kAnnotateMenu),
    CASCADE("Help", 'H', kHelpMenu),
    END,  // spare
    END,
};

// The simple menus reuse the codes of the full ones, so the dispatch needs no cases of its own for
// them.
const XmxMenuItemSpec kSimpleFileMenu[] = {
    ITEM("Clone Window", 'C', vl_item_clone),
    SEPARATOR,
    ITEM("Search...", 'S', vl_item_find),
    SEPARATOR,
    ITEM("Close Window", 'W', vl_item_close_window),
    ITEM("Exit Program...", 'x', vl_item_exit),
    END,
};

const XmxMenuItemSpec kSimpleNavigateMenu[] = {
    ITEM("Back", 'B', vl_item_back),
    ITEM("Forward", 'F', vl_item_forward),
    SEPARATOR,
    ITEM("Home Document", 'D', vl_item_home),
    SEPARATOR,
    ITEM("Window History...", 'W', vl_item_window_history),
    SEPARATOR,
    ITEM("Hotlist...", 'H', vl_item_hotlist),
    ITEM("Add Document To Hotlist", 'A', vl_item_add_to_hotlist),
    END,
};

// The same code as Load To Local Disk in the full menu, under another label.
const XmxMenuItemSpec kSimpleOptionsMenu[] = {
    ITEM("#Binary Transfer Mode", 'B', vl_item_binary_transfer),
    END,
};

const XmxMenuItemSpec kSimpleHelpMenu[] = {
    ITEM("About...", 'A', vl_item_about),
    ITEM("Manual...", 'M', vl_item_manual),
    SEPARATOR,
    ITEM("What's New...", 'W', vl_item_whats_new),
    ITEM("Demo...", 'D', vl_item_demo),
    SEPARATOR,
    ITEM("On Version 2.5...", 'V', vl_item_on_version),
    ITEM("On Window...", 'O', vl_item_on_window),
    ITEM("On FAQ...", 'F', vl_item_on_faq),
    END,
};

// Not const, like the full menubar, because the spare entry is written at run time. It has to stay
// at the same index in both tables.
XmxMenuItemSpec gSimpleMenubar[] = {
    CASCADE("File", 'F', kSimpleFileMenu),
    CASCADE("Navigate", 'N', kSimpleNavigateMenu),
    CASCADE("Options", 'O', kSimpleOptionsMenu),
    CASCADE("Annotate", 'A', kAnnotateMenu),
    CASCADE("Help", 'H', kSimpleHelpMenu),
    END,  // spare
    END,
};

// Five cascades fill 0 to 4, so the spare is 5 and the closing entry 6. While the spare is itself
// an end entry, the bar stops there. Adding a cascade to either table moves this index.
constexpr size_t kSpareEntry = 5;

// ---- the documents menu -----------------------------------------------------------

constexpr size_t kDocumentsSlots = vl_documents_max_entries + 1;
// Set before the file is looked for, so a missing file is not searched for again with each new
// window.
bool gDocumentsRead = false;
// One slot more than the entries allowed: the last keeps its null label and ends the table even
// when the menu is full.
std::array<XmxMenuItemSpec, kDocumentsSlots> gDocuments{};
// The menu entries point into these strings, which therefore must not change while gDocuments
// refers to them.
std::array<std::string, kDocumentsSlots> gDocumentLabels;
// Matched to gDocuments by index; a separator leaves its string empty.
std::array<std::string, kDocumentsSlots> gDocumentUrls;

// The file's lines as a line buffer of 2048 bytes reads them: a longer line comes
// as several pieces; the newline stays with the piece it ends.
class PieceReader {
public:
    // The file is borrowed: whoever opened it closes it, after the reader's last use.
    explicit PieceReader(FILE* file) : file_(file) {}
    // False at end of file or at a piece that begins with a NUL byte.
    bool next(std::string& piece, bool& ended_line) {
        piece.clear();
        ended_line = false;
        int c = 0;
        // The size is tested before a character is read, so none is lost when the piece is full. A
        // line of 3000 characters comes as 2047, then as 953 and the newline.
        while (piece.size() < 2047 && (c = std::fgetc(file_)) != EOF) {
            piece += static_cast<char>(c);
            if (c == '\n') {
                ended_line = true;
                break;
            }
        }
        // Without this look ahead, a line of exactly 2047 characters would be followed by a piece
        // holding just its newline, which would pass for the next line of the menu. Any other
        // character is pushed back for the next piece.
        if (!ended_line && piece.size() == 2047) {
            // A piece that exactly fills the buffer keeps its newline if one follows.
            const int after = std::fgetc(file_);
            if (after == '\n') {
                piece += '\n';
                ended_line = true;
            } else if (after != EOF) {
                std::ungetc(after, file_);
            }
        }
        // An empty piece can come only from the end of the file, since a blank line still holds
        // its newline.
        if (piece.empty() || piece[0] == '\0') return false;
        // A line counts when its end is reached, so the pieces of one long line do not raise the
        // number several times.
        if (ended_line || c == EOF) ++line_;
        return true;
    }
    int line() const { return line_; }

private:
    FILE* file_;
    int line_ = 0;
};

std::string withoutNewline(std::string text) {
    // Takes off one newline at most; the last line of a file may have none.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void clearDocuments() {
    // Clears the table first and the strings after it, so that no entry is left pointing at a
    // label that has changed.
    gDocuments.fill(XmxMenuItemSpec{nullptr, 0, nullptr, 0, nullptr});
    for (auto& s : gDocumentLabels) s.clear();
    for (auto& s : gDocumentUrls) s.clear();
    // Both bars end at the spare again, whichever interface is in use, and so no longer lead to
    // the emptied table.
    gFullMenubar[kSpareEntry] = END;
    gSimpleMenubar[kSpareEntry] = END;
}

// ---- fonts ------------------------------------------------------------------------

struct Face {
    // The four leading parts of an X font name; vl_font_name adds the size and leaves most other
    // parts open.
    const char* foundry;
    const char* family;
    const char* weight;
    const char* slant;
};

// Faces by resource group and family (Times, Helvetica, New Century Schoolbook,
// Lucida Bright).
enum Group { Regular, Italic, Bold, Header, Fixed, FixedBold, FixedItalic };
// The first index is the Group, the second the result of familyOf. Headers repeat the bold faces.
// Fixed text is Courier for the first three families and Lucida Typewriter for the fourth, except
// fixed italic, which is Courier in all four.
const Face kFaces[7][4] = {
    {{"adobe", "times", "medium", "r"},
     {"adobe", "helvetica", "medium", "r"},
     {"adobe", "new century schoolbook", "medium", "r"},
     {"b&h", "lucidabright", "medium", "r"}},
    {{"adobe", "times", "medium", "i"},
     {"adobe", "helvetica", "medium", "o"},
     {"adobe", "new century schoolbook", "medium", "i"},
     {"b&h", "lucidabright", "medium", "i"}},
    {{"adobe", "times", "bold", "r"},
     {"adobe", "helvetica", "bold", "r"},
     {"adobe", "new century schoolbook", "bold", "r"},
     {"b&h", "lucidabright", "demibold", "r"}},
    {{"adobe", "times", "bold", "r"},
     {"adobe", "helvetica", "bold", "r"},
     {"adobe", "new century schoolbook", "bold", "r"},
     {"b&h", "lucidabright", "demibold", "r"}},
    {{"adobe", "courier", "medium", "r"},
     {"adobe", "courier", "medium", "r"},
     {"adobe", "courier", "medium", "r"},
     {"b&h", "lucidatypewriter", "medium", "r"}},
    {{"adobe", "courier", "bold", "r"},
     {"adobe", "courier", "bold", "r"},
     {"adobe", "courier", "bold", "r"},
     {"b&h", "lucidatypewriter", "bold", "r"}},
    {{"adobe", "courier", "medium", "o"},
     {"adobe", "courier", "medium", "o"},
     {"adobe", "courier", "medium", "o"},
     {"adobe", "courier", "medium", "o"}},
};

// Size columns: body, h1..h6, plain, supSub.
enum Size { Body, H1, H2, H3, H4, H5, H6, Plain, SupSub };
// Ties one font resource of the view to a row of kFaces and a column of the size tables.
struct Slot {
    const char* resource;
    Group group;
    Size size;
};
// The 17 rows match the limits written in vl_font_name and vl_apply_font_choice; a new row needs
// both raised. The address font shares italic body text, and the plain fonts use the fixed faces
// with a size column of their own.
const Slot kSlots[17] = {
    {HTMLNfont, Regular, Body},
    {HTMLNitalicFont, Italic, Body},
    {HTMLNboldFont, Bold, Body},
    {HTMLNfixedFont, Fixed, Body},
    {HTMLNfixedboldFont, FixedBold, Body},
    {HTMLNfixeditalicFont, FixedItalic, Body},
    {HTMLNheader1Font, Header, H1},
    {HTMLNheader2Font, Header, H2},
    {HTMLNheader3Font, Header, H3},
    {HTMLNheader4Font, Header, H4},
    {HTMLNheader5Font, Header, H5},
    {HTMLNheader6Font, Header, H6},
    {HTMLNaddressFont, Italic, Body},
    {HTMLNplainFont, Fixed, Plain},
    {HTMLNplainboldFont, FixedBold, Plain},
    {HTMLNplainitalicFont, FixedItalic, Plain},
    {HTMLNsupSubFont, Regular, SupSub},
};

// Each array has nine pixel sizes in the order of the Size columns. Code 32 with H1 gives
// small[1], which is 18.
const int* sizesOf(int code) {
    static const int large[] = {20, 25, 24, 20, 18, 17, 14, 18, 14};
    static const int regular[] = {17, 24, 18, 17, 14, 12, 10, 14, 10};
    // Differs from the regular sizes in the body column alone, 18 instead of 17.
    static const int centuryRegular[] = {18, 24, 18, 17, 14, 12, 10, 14, 10};
    static const int small[] = {14, 18, 17, 14, 12, 10, 8, 12, 8};
    // Differs from the small sizes for H5 and H6: 11 and 10 instead of 10 and 8.
    static const int lucidaSmall[] = {14, 18, 17, 14, 12, 11, 10, 12, 8};
    switch (code) {
        case 30:
        case 33:
        case 36:
        case 39:
            return large;
        case 37:
            return centuryRegular;
        case 41:
            return lucidaSmall;
        case 32:
        case 35:
        case 38:
            return small;
        // Codes 31, 34 and 40 arrive here.
        default:
            return regular;
    }
}

// Whole-number division groups the codes by three: 38 gives (38 - 30) / 3 = 2, New Century
// Schoolbook. The result is a valid column of kFaces for font codes alone, so callers test
// isFontCode first.
int familyOf(int code) { return (code - vl_item_font_first) / 3; }

bool isFontCode(int code) { return code >= vl_item_font_first && code <= vl_item_font_last; }
bool isUnderlineCode(int code) { return code >= vl_item_underline_first && code <= vl_item_underline_last; }

// ---- dispatch helpers ---------------------------------------------------------------

void openInNewWindow(vl_window* window, const char* url) {
    vl_window_open_link(window, url, nullptr, nullptr);
}

void openDocsPage(vl_window* window, const char* page) { vl_window_open_docs_page(window, page); }

// The pages the built-in settings name ship with the documentation.
void loadDocsPageHere(vl_window* window, const char* page) {
    // A heap string that belongs to this function; the load has finished with it by the time it
    // returns.
    char* url = vl_docs_url(page);
    vl_load_url_busy(window, url);
    std::free(url);
}

void askQuestion(vl_window* window, const char* message, const char* title, XtCallbackProc answer) {
    // The id has to be set before the dialog is made, because the answer callback finds its window
    // through it. The two answers come back as the token.
    XmxWindowIdSet(window->id);
    Widget dialog =
        XmxDialogCreateQuestion(window->shell, message, title, answer, vl_answer_yes, vl_answer_no);
    XtManageChild(dialog);
}

void toggleFancySelections(vl_window* window) {
    // Works on the values 0 and 1, which the menu mark and the resource below are taken from.
    window->fancy_selections = 1 - window->fancy_selections;
    vl_sync_fancy_toggle(window);
    // Any selection made in the old mode is dropped before the view changes over.
    HTMLDropSelection(window->view);
    XtVaSetValues(window->view, HTMLNfancySelections, window->fancy_selections ? True : False, nullptr);
}

void toggleDelayImages(vl_window* window) {
    window->delay_images = !window->delay_images;
    XtVaSetValues(window->view, HTMLNdelayImageLoads, window->delay_images ? True : False, nullptr);
    // With images loading normally there is nothing for that entry to fetch, so it is usable just
    // while they are delayed.
    XmxMenuEntrySetSensitive(window->menubar, vl_item_load_images,
                             window->delay_images ? XmxSensitive : XmxUnsensitive);
}

// Shows the current document again with its images. The node keeps the form
// controls of the page as they were left (vl_goto_node saves them), so what the
// user typed into the fields stays.
void loadImagesInCurrent(vl_window* window) {
    // Lifted for this one display and then set back from window->delay_images, which is not
    // changed, so the next page again holds its images back.
    XtVaSetValues(window->view, HTMLNdelayImageLoads, False, nullptr);
    if (window->current_node) {
        vl_cursor_busy();
        vl_goto_node(window, window->current_node);
        vl_cursor_normal();
    }
    XtVaSetValues(window->view, HTMLNdelayImageLoads, window->delay_images ? True : False, nullptr);
}

// Looks the window up by id, not by pointer, so a callback that arrives after its window has
// closed gets null; the callers return then.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

}  // namespace

// ---- building -------------------------------------------------------------------------

XmxMenuHandle* vl_make_menubar(Widget form) {
    // Read before the first build, since the bar is made from the spare entry as it stands at that
    // moment. Later windows use the same tables.
    if (!gDocumentsRead) {
        gDocumentsRead = true;
        vl_find_documents_menu();
    }
    XmxMenuHandle* handle =
        XmxMenuBarBuild(form, vl_resources.simpleInterface ? gSimpleMenubar : gFullMenubar);
    // A kiosk hides the bar but still gets its handle, so code that sets marks and sensitivity
    // works unchanged.
    if (vl_resources.kiosk || vl_resources.kioskNoExit) XtUnmanageChild(handle->base);
    return handle;
}

// ---- the dispatch -----------------------------------------------------------------------

void vl_menubar_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    const int code = XmxTokenDecode(client_data);
    // Fonts, underlines and documents are ranges of codes without cases in the switch, so they are
    // taken out first.
    if (isFontCode(code)) {
        vl_apply_font_choice(window, code);
        return;
    }
    if (isUnderlineCode(code)) {
        vl_apply_underline_choice(window, code);
        return;
    }
    if (code >= vl_item_documents_first) {
        // The index counts separators too, just as vl_read_documents_menu numbers them. A menubar
        // built earlier can still send a code whose entry has since been cleared; the null label
        // or empty URL then stops it.
        const int index = code - vl_item_documents_first;
        if (index < vl_documents_max_entries && gDocuments[index].label && !gDocumentUrls[index].empty())
            vl_load_url_busy(window, gDocumentUrls[index].c_str());
        return;
    }
    switch (code) {
        case vl_item_reload:
            vl_reload(window, 0);
            break;
        case vl_item_reload_images:
            vl_reload(window, 1);
            break;
        case vl_item_refresh:
            vl_refresh(window);
            break;
        case vl_item_flush_image_cache:
            vl_image_cache_purge_all();
            break;
        case vl_item_cci:
            vl_cci_dialog(window);
            break;
        case vl_item_view_source:
            vl_source_dialog(window);
            break;
        case vl_item_open:
            vl_open_url_dialog(window);
            break;
        case vl_item_open_local:
            vl_open_local_dialog(window);
            break;
        case vl_item_save_as:
            vl_save_dialog(window);
            break;
        case vl_item_print:
            vl_print_dialog(window);
            break;
        case vl_item_mail_to:
            vl_mail_dialog(window);
            break;
        case vl_item_mail_developers:
            vl_feedback_dialog(window);
            break;
        case vl_item_find:
            vl_find_dialog(window);
            break;
        case vl_item_edit_source:
            vl_open_source_in_editor(window);
            break;
        case vl_item_annotate:
            vl_annotate_dialog(window, 0, 0, nullptr, nullptr, nullptr);
            break;
        case vl_item_edit_annotation:
            vl_edit_annotation(window);
            break;
        case vl_item_new_window:
            openInNewWindow(window, vl_home_document);
            break;
        case vl_item_clone:
            vl_window_clone(window);
            break;
        case vl_item_close_window:
            vl_window_close(window);
            break;
        case vl_item_exit:
            vl_exit_confirm();
            break;
        case vl_item_home:
            vl_load_url_busy(window, vl_home_document);
            break;
        case vl_item_manual:
            openDocsPage(window, "varlin-docs.html");
            break;
        case vl_item_demo:
            openDocsPage(window, "demo.html");
            break;
        case vl_item_back:
            vl_history_back(window);
            break;
        case vl_item_forward:
            vl_history_forward(window);
            break;
        case vl_item_window_history:
            vl_history_dialog(window);
            break;
        case vl_item_hotlist:
            vl_hot_view(window);
            break;
        case vl_item_clear_global_history:
            askQuestion(window, "Are you sure you want to clear the global history?",
                        "Telk Varlin: Clear Global History", vl_clear_history_confirm);
            break;
        case vl_item_add_to_hotlist:
            // The hotlist is written out when an entry was really added.
            if (vl_hot_add_current(window)) vl_hot_save_and_report(window->shell);
            break;
        case vl_item_starting_points:
            loadDocsPageHere(window, "NetworkStartingPoints.html");
            break;
        case vl_item_meta_index:
            loadDocsPageHere(window, "MetaIndex.html");
            break;
        case vl_item_about:
            openDocsPage(window, "help-about.html");
            break;
        case vl_item_on_window:
            openDocsPage(window, "help-on-docview-window.html");
            break;
        case vl_item_on_version:
            openDocsPage(window, "help-on-version-2.5.html");
            break;
        case vl_item_on_faq:
            openDocsPage(window, "varlin-faq.html");
            break;
        case vl_item_on_html:
            openDocsPage(window, "HTMLPrimer.html");
            break;
        case vl_item_on_urls:
            openDocsPage(window, "url-primer.html");
            break;
        case vl_item_whats_new:
            openDocsPage(window, "whats-new.html");
            break;
        case vl_item_delete_annotation:
            if (vl_resources.confirmDeleteAnnotation)
                askQuestion(window, "Are you sure you want to delete this annotation?",
                            "Telk Varlin: Delete Annotation", vl_delete_annotation_confirm);
            else
                vl_delete_annotation(window);
            break;
        case vl_item_fancy_selections:
            toggleFancySelections(window);
            break;
        case vl_item_binary_transfer:
            // Read when the next request is built; the page now shown is not affected.
            window->binary_transfer = !window->binary_transfer;
            break;
        case vl_item_reload_config:
            vl_reload_config();
            break;
        case vl_item_delay_images:
            toggleDelayImages(window);
            break;
        case vl_item_load_images:
            loadImagesInCurrent(window);
            break;
        default:
            break;  // 18, 29, 53, 54, 65-4999 and negative codes name nothing
    }
}

// ---- fonts and underlines ---------------------------------------------------------------

std::string vl_font_name(int code, int index) {
    // An unknown code or index gives an empty name. For code 31 and index 6, the first header, the
    // row is Header and the column Times, and the size is 24:
    // "-adobe-times-bold-r-normal-*-24-*-*-*-*-*-*-*".
    if (!isFontCode(code) || index < 0 || index >= 17) return {};
    const Slot& slot = kSlots[index];
    const Face& face = kFaces[slot.group][familyOf(code)];
    int pixels = sizesOf(code)[slot.size];
    // For Lucida Bright Regular the fixed italic face is Courier, taken at 18 pixels instead of
    // the table's 17. The plain italic font has another resource name and keeps its 14.
    if (code == 40 && std::strcmp(slot.resource, HTMLNfixeditalicFont) == 0) pixels = 18;
    return std::string("-") + face.foundry + "-" + face.family + "-" + face.weight + "-" + face.slant +
           "-normal-*-" + std::to_string(pixels) + "-*-*-*-*-*-*-*";
}

XFontStruct* vl_load_font(const char* name) {
    // Fonts stay loaded for the run: every window that chooses one shares it.
    static std::map<std::string, XFontStruct*> loaded;
    // Without an open display nothing is stored, so the same name can be tried again later.
    if (!vl_display || !name) return nullptr;
    if (auto found = loaded.find(name); found != loaded.end()) return found->second;
    XFontStruct* font = XLoadQueryFont(vl_display, name);
    if (!font) {
        std::fprintf(stderr, "Could not open font '%s'\n", name);
        font = XLoadQueryFont(vl_display, "fixed");
    }
    // The substitute is stored under the name asked for, so a missing font is reported once and
    // not searched for again. If "fixed" is missing as well, null is stored and returned.
    loaded[name] = font;
    return font;
}

int vl_apply_font_choice(vl_window* window, int code) {
    // Other codes change nothing and still return 1.
    if (!window || !isFontCode(code)) return 1;
    for (int i = 0; i < 17; ++i) {
        const std::string name = vl_font_name(code, i);
        // The arguments pile up over the 17 rounds and go to the view in one call below. The cast
        // suits Xt's argument type, which is not const.
        XmxArgAdd(const_cast<String>(kSlots[i].resource),
                  reinterpret_cast<XtArgVal>(vl_load_font(name.c_str())));
    }
    XmxArgsApply(window->view);
    window->font_family = familyOf(code);
    if (window->menubar) {
        // The old mark is taken off before the new one is set. In the other order, choosing the
        // current font again would leave it unmarked.
        XmxMenuEntrySetToggle(window->menubar, window->font_code, XmxUnset);
        XmxMenuEntrySetToggle(window->menubar, code, XmxSet);
    }
    window->font_code = code;
    return 1;
}

int vl_apply_underline_choice(vl_window* window, int code) {
    if (!window || !isUnderlineCode(code)) return 1;
    // The view's own values are read once, before the first choice overwrites them; without that,
    // Default Underlines would have nothing to go back to.
    if (!window->underlines_read) {
        XtVaGetValues(window->view, HTMLNanchorUnderlines, &window->anchor_underlines,
                      HTMLNvisitedAnchorUnderlines, &window->visited_anchor_underlines,
                      HTMLNdashedAnchorUnderlines, &window->dashed_anchor_underlines,
                      HTMLNdashedVisitedAnchorUnderlines, &window->dashed_visited_anchor_underlines, nullptr);
        window->underlines_read = 1;
    }
    struct Values {
        int anchor, visited;
        Boolean dashed, dashedVisited;
    };
    // Starts from the saved values, and code 56 keeps them by falling through to the default case.
    Values v{window->anchor_underlines, window->visited_anchor_underlines, window->dashed_anchor_underlines,
             window->dashed_visited_anchor_underlines};
    switch (code) {
        case 57:
            // Light: one line for both kinds of link, dashed for visited ones. Medium makes both
            // solid, heavy gives unvisited links two lines, and none sets both counts to 0.
            v = {1, 1, False, True};
            break;
        case 58:
            v = {1, 1, False, False};
            break;
        case 59:
            v = {2, 1, False, False};
            break;
        case 60:
            v = {0, 0, False, False};
            break;
        default:
            break;
    }
    XmxArgAdd(HTMLNanchorUnderlines, v.anchor);
    XmxArgAdd(HTMLNvisitedAnchorUnderlines, v.visited);
    XmxArgAdd(HTMLNdashedAnchorUnderlines, v.dashed);
    XmxArgAdd(HTMLNdashedVisitedAnchorUnderlines, v.dashedVisited);
    XmxArgsApply(window->view);
    if (window->menubar) {
        // Old mark off first, then the new one on, so that choosing the same entry twice keeps its
        // mark.
        XmxMenuEntrySetToggle(window->menubar, window->underline_code, XmxUnset);
        XmxMenuEntrySetToggle(window->menubar, code, XmxSet);
    }
    window->underline_code = code;
    return 1;
}

int vl_sync_fancy_toggle(vl_window* window) {
    // Reads the flag and does not change it, so it has to be called after fancy_selections has its
    // new value.
    if (window && window->menubar)
        XmxMenuEntrySetToggle(window->menubar, vl_item_fancy_selections,
                              window->fancy_selections ? XmxSet : XmxUnset);
    return 1;
}

// ---- questions ---------------------------------------------------------------------------

void vl_clear_history_confirm(Widget w, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    // The dialog is taken down here on a No; the history stays as it is.
    if (static_cast<vl_question_answer>(XmxTokenDecode(client_data)) == vl_answer_no) {
        XtUnmanageChild(w);
        return;
    }
    vl_clear_global_history();
    // The history is shared by all windows, so each one has to recheck its links, not just the one
    // that asked.
    for (vl_window* win = vl_window_next(nullptr); win; win = vl_window_next(win))
        vl_window_recheck_visited(win);
}

void vl_delete_annotation_confirm(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window || !window->current_node) return;
    // The window may have moved on while the question was open.
    if (vl_set_annotation_kind(window, window->current_node->text) &&
        static_cast<vl_question_answer>(XmxTokenDecode(client_data)) == vl_answer_yes)
        vl_delete_annotation(window);
}

int vl_delete_annotation(vl_window* window) {
    if (!window || !window->current_node) return 0;
    vl_history_node* node = window->current_node;
    // Only what vl_set_annotation_kind accepts is deleted: a page that merely
    // looks like an annotation is never acted on.
    if (!vl_set_annotation_kind(window, node->text)) return 0;
    if (node->annotation_kind == 2) {
        vl_pan_contents contents;
        // A personal annotation is deleted by the id found in its document, so one that cannot be
        // read is left alone and 0 is returned.
        if (!vl_read_personal_annotation(node->url, contents)) return 0;
        return vl_delete_personal_annotation_document(window, contents.id);
    }
    // A group annotation is named by its URL and needs no reading.
    if (node->annotation_kind == 1) return vl_delete_group_annotation_document(window, node->url);
    return 0;
}

// ---- the documents menu -------------------------------------------------------------------

bool vl_path_exists(const char* path) {
    struct stat info {};
    // Null and empty paths are turned away before stat, so an unset environment variable can be
    // passed straight in. Any kind of file counts, a directory too.
    return path && *path && stat(path, &info) == 0;
}

void vl_find_documents_menu() {
    // The setting comes before the environment variable, and that before the system file. The
    // first path that exists decides: if it yields no entries, the later ones are not tried.
    const char* candidates[] = {vl_resources.documentsMenuSpecfile,
                                std::getenv("VARLIN_DOCUMENTS_MENU_SPECFILE"),
                                "/usr/local/lib/varlin/documents.menu"};
    for (const char* path : candidates) {
        if (vl_path_exists(path)) {
            vl_read_documents_menu(path);
            return;
        }
    }
}

int vl_read_documents_menu(const char* path) {
    // The old menu goes first, so a null path or a file that cannot be opened leaves an empty one
    // and returns 0.
    clearDocuments();
    FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return 0;
    PieceReader reader(file);
    std::string piece;
    bool ended = false;
    int count = 0;
    while (reader.next(piece, ended)) {
        // Tested after another piece has been read, so a file with exactly the permitted number of
        // entries gives no message.
        if (count == vl_documents_max_entries) {
            std::fprintf(stderr,
                         "Varlin: documents menu %s: more than %d entries; the menu stops at line %d\n", path,
                         vl_documents_max_entries, reader.line());
            break;
        }
        const size_t i = static_cast<size_t>(count);
        // A separator takes one line and has no URL line after it, yet it uses up an index. With a
        // label, its URL and then "--", the next label gets index 2.
        if (piece.size() >= 2 && piece.compare(0, 2, "--") == 0) {
            gDocuments[i] = SEPARATOR;
            ++count;
            continue;
        }
        // Taken now, because reading the URL moves the reader on to a later line.
        const int labelLine = reader.line();
        std::string url;
        if (!reader.next(url, ended)) {
            std::fprintf(stderr,
                         "Varlin: documents menu %s: the label \"%s\" on line %d has no URL line after it; "
                         "it is left out\n",
                         path, withoutNewline(piece).c_str(), labelLine);
            break;
        }
        gDocumentLabels[i] = withoutNewline(piece);
        gDocumentUrls[i] = withoutNewline(url);
        // The label is stored before its address is taken. The code carries the index, by which
        // the callback finds the URL.
        gDocuments[i] = {gDocumentLabels[i].c_str(), 0, vl_menubar_callback, vl_item_documents_first + count,
                         nullptr};
        ++count;
    }
    std::fclose(file);
    // With no entries the spare remains an end entry, so no empty Documents menu appears. Menubars
    // built from now on show the change.
    if (count > 0) {
        XmxMenuItemSpec& spare =
            vl_resources.simpleInterface ? gSimpleMenubar[kSpareEntry] : gFullMenubar[kSpareEntry];
        spare = {"Documents", 'D', nullptr, 0, gDocuments.data()};
    }
    return count;
}

const XmxMenuItemSpec* vl_documents_table() { return gDocuments.data(); }

const char* vl_documents_url(int index) {
    // Outside the table the answer is an empty string, the same as for a separator or an unused
    // slot.
    if (index < 0 || index >= vl_documents_max_entries) return "";
    return gDocumentUrls[static_cast<size_t>(index)].c_str();
}

void vl_forget_documents_menu() {
    clearDocuments();
    // Lets the next vl_make_menubar look for the file again, for example after the settings have
    // changed. Pointers from vl_documents_url must not be used beyond this call.
    gDocumentsRead = false;
}
