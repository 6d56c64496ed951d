// Pieces that several windows' dialogs are made of.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>

// The tokens a question dialog gives its answer callback.
enum vl_question_answer : int { vl_answer_no = 0, vl_answer_yes = 1 };

// The form inside a shadowed frame that fills `dialog`, for the dialog's fields.
Widget vl_dialog_frame_form(Widget dialog);

// The tokens of a mail-to dialog's buttons.
enum vl_mail_to_button : int { vl_mail_to_mail = 0, vl_mail_to_dismiss = 1, vl_mail_to_help = 2 };

// A "Mail To:" and "Subject:" dialog over `parent` with Mail, Dismiss and
// Help... buttons (the vl_mail_to_button tokens to `callback`); the fields are returned in
// `to_field` and `subject_field`. The window id of the callback data is the one
// set with XmxWindowIdSet before the call. `between`, when given, makes a child
// of the dialog's form that stands below the Subject field, above the buttons.
Widget vl_mail_to_dialog(Widget parent, const char* title, XtCallbackProc callback, Widget* to_field,
                         Widget* subject_field, const std::function<Widget(Widget form)>& between = {});

// The name typed or chosen in a file-selection dialog, from the callback's
// data; empty when there is none.
std::string vl_file_dialog_typed_name(XtPointer call_data);

// Shows a file-selection dialog wide enough for its folder list to show a name
// of 40 characters whole.
void vl_show_file_dialog(Widget dialog);
