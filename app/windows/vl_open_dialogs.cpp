/*
 * Lets the user name a document, by choosing a file or typing a URL, and hands the resulting URL
 * to vl_load_url. The show functions build their dialog on first use, store its widgets in the
 * window and afterwards show the same dialog again. Buttons report through callbacks whose
 * client_data carries a window id and a token; the window is looked up on each call, and nothing
 * happens when the lookup gives null. A callback hides its dialog before it starts a load.
 */
#include "app/windows/vl_open_dialogs.h"

#include "app/vl_url.h"
#include "app/windows/vl_dialog_forms.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "xmx/Xmx.h"

#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// client_data holds a window id, not a pointer, so the window is looked up afresh and callers must
// test the result for null.
vl_window* windowOf(XtPointer client_data) { return vl_window_by_id(XmxTokenDecodeWindowId(client_data)); }

const char kHelpPage[] = "docview-menubar-file.html";

void showHelp(vl_window* window) { vl_window_open_docs_page(window, kHelpPage); }

}  // namespace

int vl_open_local_dialog(vl_window* window) {
    if (!window->open_local_dialog) {
        // The callback is registered with token 0 only; the id that windowOf later decodes has to
        // be set before the dialog is created and cleared afterwards.
        XmxWindowIdSet(window->id);
        window->open_local_dialog =
            XmxDialogCreateFileSelection(window->shell, "Telk Varlin: Open Local Document",
                                         "Name of local document to open:", vl_open_local_ok, 0);
        XmxWindowIdClear();
    } else {
        // A kept dialog still lists the directory as it was last read; this search reads it again.
        XmFileSelectionDoSearch(window->open_local_dialog, nullptr);
    }
    vl_show_file_dialog(window->open_local_dialog);
    return 1;
}

void vl_open_local_ok(Widget, XtPointer client_data, XtPointer call_data) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    XtUnmanageChild(window->open_local_dialog);
    const std::string name = vl_file_dialog_typed_name(call_data);
    if (name.empty()) return;
    char* url = vl_path_to_file_url(name.c_str());
    if (!url) return;
    const std::size_t length = std::strlen(url);
    // One trailing slash is dropped: a URL ending in "/tmp/" is loaded as one ending in "/tmp".
    if (length > 0 && url[length - 1] == '/') url[length - 1] = '\0';
    vl_load_url(window, url, nullptr);
    std::free(url);
}

namespace {

// The tokens of the Open URL dialog's buttons (Return in the field is Open).
enum OpenUrlButton : int { kOpenUrlOpen = 0, kOpenUrlDismiss = 1, kOpenUrlHelp = 2, kOpenUrlClear = 3 };

}  // namespace

int vl_open_url_dialog(vl_window* window) {
    if (!window->open_dialog) {
        XmxWindowIdSet(window->id);
        Widget dialog = XmxDialogCreateForm(window->shell, "Telk Varlin: Open Document");
        Widget form = vl_dialog_frame_form(dialog);
        Widget label = XmxLabelCreate(form, "URL To Open: ");
        XmxArgAdd(XmNwidth, 310);
        Widget field = XmxTextFieldCreate(form);
        XmxTextAddActivateCallback(field, vl_open_url_callback, kOpenUrlOpen);
        Widget separator = XmxSeparatorCreate(form);
        Widget buttons =
            XmxButtonRowCreateFour(form, vl_open_url_callback, "Open", "Clear", "Dismiss", "Help...",
                                   kOpenUrlOpen, kOpenUrlClear, kOpenUrlDismiss, kOpenUrlHelp);
        // Attachments and offsets are given in the order top, bottom, left, right. The buttons
        // hold to the bottom and the separator is tied to field and buttons, so extra height goes
        // to the separator.
        XmxEdgesAttach(label, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(label, 14, 0, 10, 0);
        XmxEdgesAttach(field, F, N, W, F, nullptr, nullptr, label, nullptr);
        XmxEdgesSetOffsets(field, 10, 0, 5, 10);
        XmxEdgesAttach(separator, W, W, F, F, field, buttons, nullptr, nullptr);
        XmxEdgesSetOffsets(separator, 10, 0, 0, 0);
        XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
        window->open_dialog = dialog;
        window->open_url_field = field;
        XmxWindowIdClear();
    }
    XmxWidgetShow(window->open_dialog);
    return 1;
}

void vl_open_url_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = windowOf(client_data);
    if (!window) return;
    switch (static_cast<OpenUrlButton>(XmxTokenDecode(client_data))) {
        case kOpenUrlOpen: {
            XtUnmanageChild(window->open_dialog);
            char* text = XmTextFieldGetString(window->open_url_field);
            if (text && *text) {
                std::string url = vl_clean_title(text);
                if (url.find(':') == std::string::npos) {
                    char* file = vl_path_to_file_url(url.c_str());
                    if (file) url = file;
                    std::free(file);
                }
                if (!url.empty()) vl_load_url(window, url.c_str(), nullptr);
            }
            XtFree(text);
            break;
        }
        case kOpenUrlDismiss:
            XtUnmanageChild(window->open_dialog);
            break;
        case kOpenUrlHelp:
            showHelp(window);
            break;
        case kOpenUrlClear:
            XmTextFieldSetString(window->open_url_field, const_cast<char*>(""));
            break;
    }
}
