#include "app/windows/vl_dialog_forms.h"

#include "xmx/Xmx.h"

#include <Xm/Xm.h>

namespace {
constexpr int F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;
}  // namespace

Widget vl_dialog_frame_form(Widget dialog) {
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
