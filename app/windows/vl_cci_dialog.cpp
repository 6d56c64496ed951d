/*
 * Shows and switches the state of the CCI server, which the whole program shares, through a dialog
 * that each window builds once and keeps. Opening it copies the server's state into the widgets;
 * nothing flows back until Ok, which passes the toggle and the port text to vl_cci_change_state
 * and then shows the state that resulted. The button callback finds its window by the id packed
 * into the client data.
 */
#include "app/windows/vl_cci_dialog.h"

#include "xmx/Xmx.h"
#include "app/cci/vl_cci.h"
#include "app/cci/vl_cci_toolkit.h"
#include "app/windows/vl_window.h"

#include <Xm/Xm.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kTitle = "Telk Varlin: Common Client Interface ";
constexpr const char* kHelpPage = "docview-menubar-file.html#open";

// Sets both toggles each time, so exactly one is on whatever they showed before.
void showState(vl_window* window, bool on) {
    XmxToggleSetState(window->cci_accept_toggle, on ? XmxSet : XmxUnset);
    XmxToggleSetState(window->cci_off_toggle, on ? XmxUnset : XmxSet);
}

void build(vl_window* window) {
    // The buttons' client data carry this window's id.
    XmxWindowIdSet(window->id);
    Widget dialog = XmxDialogCreateForm(window->shell, kTitle);
    Widget frame = XmxFrameCreate(dialog, XmxShadowOut);
    XmxEdgesAttach(frame, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr,
                   nullptr, nullptr);
    Widget inner = XmxFormCreate(frame);

    Widget label = XmxLabelCreate(inner, "CCI Port Address: ");
    XmxArgAdd(const_cast<char*>(XmNcolumns), 25);
    Widget field = XmxTextFieldCreate(inner);
    // Return in the field sends the same token as the Ok button and so runs the same code.
    XmxTextAddActivateCallback(field, vl_cci_dialog_callback, vl_cci_dialog_ok);

    Widget radio = XmxRadioBoxCreate(inner);
    // The toggles have no callback: a click changes nothing in the server, and the choice is read
    // when Ok is pressed.
    Widget accept = XmxToggleCreate(radio, "Accept requests", nullptr, 0);
    Widget off = XmxToggleCreate(radio, "Interface off", nullptr, 0);

    Widget separator = XmxSeparatorCreate(inner);
    Widget row = XmxButtonRowCreateThree(inner, vl_cci_dialog_callback, "Ok", "Dismiss", "Help...",
                                         vl_cci_dialog_ok, vl_cci_dialog_dismiss, vl_cci_dialog_help);

    XmxEdgesAttach(label, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_NONE, nullptr, nullptr,
                   nullptr, nullptr);
    XmxEdgesSetOffsets(label, 14, XmxLeaveUnset, 10, XmxLeaveUnset);
    XmxEdgesAttach(field, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_WIDGET, XmATTACH_FORM, nullptr, nullptr,
                   label, nullptr);
    XmxEdgesSetOffsets(field, 10, XmxLeaveUnset, 4, 10);
    XmxEdgesAttach(radio, XmATTACH_WIDGET, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, field, nullptr,
                   nullptr, nullptr);
    XmxEdgesSetOffsets(radio, 8, XmxLeaveUnset, 10, 10);
    XmxEdgesAttach(separator, XmATTACH_WIDGET, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, radio, nullptr,
                   nullptr, nullptr);
    XmxEdgesSetOffsets(separator, 8, XmxLeaveUnset, XmxLeaveUnset, XmxLeaveUnset);
    XmxEdgesAttach(row, XmATTACH_WIDGET, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, separator, nullptr,
                   nullptr, nullptr);

    // A set cci_dialog marks the dialog as built, and the callback ignores events without it.
    window->cci_dialog = dialog;
    window->cci_port_field = field;
    window->cci_accept_toggle = accept;
    window->cci_off_toggle = off;
}

void okay(vl_window* window) {
    const bool accept = XmToggleButtonGetState(window->cci_accept_toggle) == True;
    XtUnmanageChild(window->cci_dialog);
    // The server may have been off since start-up: its input sources join this loop.
    vl_cci_toolkit_install(XtWidgetToApplicationContext(window->shell));
    char* text = XmxTextGetContent(window->cci_port_field);
    // The port goes over as typed text, and judging it is left to this call. The copy is freed
    // right after, as `status` has strings of its own.
    const vl_cci_status status = vl_cci_change_state(accept, text);
    std::free(text);
    // Follows the state that came out, not the one asked for: if "Accept requests" was chosen but
    // the server is not on, the toggles go back to "Interface off".
    showState(window, status.on);
    // The message belongs to the document window's shell, since the dialog is already hidden.
    vl_cci_show_status(window->shell, status.kind, status.title.c_str(), status.message.c_str());
}

}  // namespace

void vl_cci_dialog(vl_window* window) {
    if (!window || !window->shell) return;
    if (!window->cci_dialog) build(window);
    // Read afresh at each opening, because another window's dialog may have switched the server
    // meanwhile. The port number means something only while the server is on.
    const std::string port = vl_cci_on ? std::to_string(vl_cci_port) : std::string();
    XmxTextSetContent(window->cci_port_field, port.c_str());
    showState(window, vl_cci_on != 0);
    XmxWidgetShow(window->cci_dialog);
}

void vl_cci_dialog_callback(Widget, XtPointer client_data, XtPointer) {
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    if (!window || !window->cci_dialog) return;
    switch (static_cast<vl_cci_dialog_button>(XmxTokenDecode(client_data))) {
        case vl_cci_dialog_ok:
            okay(window);
            break;
        case vl_cci_dialog_dismiss:
            // Drops a choice that was not confirmed with Ok. An edited port needs no such step, as
            // the field is refilled at the next opening.
            showState(window, vl_cci_on != 0);
            XtUnmanageChild(window->cci_dialog);
            break;
        case vl_cci_dialog_help:
            vl_window_open_docs_page(window, kHelpPage);
            break;
        default:
            break;
    }
}
