#include "app/windows/vl_dialog_forms.h"

#include "xmx/Xmx.h"

#include <Xm/FileSB.h>
#include <Xm/Xm.h>

namespace {
constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;

// A name of 40 characters, with letters of every width: the file dialogs'
// folder lists have room for it.
const char kFortyCharacterName[] = "Minutes-of-the-WWW-Working-Group-Meeting";

// The width at which `list` shows a file name of 40 characters whole.
Dimension fortyCharacterWidth(Widget list) {
    XmFontList fonts = nullptr;
    Dimension margin = 0, highlight = 0, shadow = 0;
    XtVaGetValues(list, XmNfontList, &fonts, XmNlistMarginWidth, &margin, XmNhighlightThickness, &highlight,
                  XmNshadowThickness, &shadow, nullptr);
    if (!fonts) return 0;
    XmString sample = XmStringCreateLocalized(const_cast<char*>(kFortyCharacterName));
    const Dimension text = XmStringWidth(fonts, sample);
    XmStringFree(sample);
    return static_cast<Dimension>(text + 2 * (margin + highlight + shadow) + 4);
}

Dimension widthOf(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}
}  // namespace

Widget vl_dialog_frame_form(Widget dialog) {
    // The margins are queued for the next widget created, so they must stay directly before the
    // frame.
    XmxArgAdd(XmNmarginWidth, 0);
    XmxArgAdd(XmNmarginHeight, 0);
    Widget frame = XmxFrameCreate(dialog, XmxShadowOut);
    XmxEdgesAttach(frame, F, F, F, F, nullptr, nullptr, nullptr, nullptr);
    return XmxFormCreate(frame);
}

Widget vl_mail_to_dialog(Widget parent, const char* title, XtCallbackProc callback, Widget* to_field,
                         Widget* subject_field, const std::function<Widget(Widget form)>& between) {
    Widget dialog = XmxDialogCreateForm(parent, title);
    Widget form = vl_dialog_frame_form(dialog);
    Widget toLabel = XmxLabelCreate(form, "Mail To: ");
    XmxArgAdd(XmNwidth, 335);
    Widget to = XmxTextFieldCreate(form);
    Widget subjectLabel = XmxLabelCreate(form, "Subject: ");
    Widget subject = XmxTextFieldCreate(form);
    Widget extra = between ? between(form) : nullptr;
    Widget buttons = XmxButtonRowCreateThree(form, callback, "Mail", "Dismiss", "Help...", vl_mail_to_mail,
                                             vl_mail_to_dismiss, vl_mail_to_help);
    Widget separator = XmxSeparatorCreate(form);
    XmxEdgesAttach(toLabel, F, N, F, N, nullptr, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(toLabel, 14, 0, 10, 0);
    XmxEdgesAttach(to, F, N, W, F, nullptr, nullptr, toLabel, nullptr);
    XmxEdgesSetOffsets(to, 10, 0, 5, 10);
    XmxEdgesAttach(subjectLabel, W, N, F, N, to, nullptr, nullptr, nullptr);
    XmxEdgesSetOffsets(subjectLabel, 14, 0, 10, 0);
    XmxEdgesAttach(subject, W, N, W, F, to, nullptr, subjectLabel, nullptr);
    XmxEdgesSetOffsets(subject, 10, 0, 5, 10);
    if (extra) {
        XmxEdgesAttach(extra, W, N, F, F, subject, nullptr, nullptr, nullptr);
        XmxEdgesSetOffsets(extra, 10, 0, 10, 10);
    }
    XmxEdgesAttach(separator, W, W, F, F, extra ? extra : subject, buttons, nullptr, nullptr);
    XmxEdgesSetOffsets(separator, 10, 0, 0, 0);
    XmxEdgesAttach(buttons, N, F, F, F, nullptr, nullptr, nullptr, nullptr);
    *to_field = to;
    *subject_field = subject;
    return dialog;
}

std::string vl_file_dialog_typed_name(XtPointer call_data) {
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    if (!cbs || !cbs->value) return {};
    char* text = nullptr;
    if (!XmStringGetLtoR(cbs->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return {};
    std::string name = text;
    XtFree(text);
    return name;
}

// Shows a file-selection dialog. The dialog gives its file list the width of
// the longest name it holds and its folder list the rest, which in a folder of
// short names leaves too little to read a longer folder name; so the dialog is
// widened (and then never shrinks) until the folder list has room for a name
// of 40 characters.
void vl_show_file_dialog(Widget dialog) {
    XtVaSetValues(dialog, XmNresizePolicy, XmRESIZE_GROW, nullptr);
    XmxWidgetShow(dialog);
    Widget folders = XmFileSelectionBoxGetChild(dialog, XmDIALOG_DIR_LIST);
    if (!folders) return;
    const int lacking = fortyCharacterWidth(folders) - widthOf(folders);
    if (lacking > 0)
        XtVaSetValues(XtParent(dialog), XmNwidth, static_cast<Dimension>(widthOf(dialog) + lacking), nullptr);
}
