// Form controls on the View: the Motif widgets of a document's fields, how they
// are mapped when first drawn and unmapped before a new document is laid out,
// and the callbacks through which they behave as one form: submission by a
// button, by Return in a form's only text field or by a click on an ISMAP
// image, reset, radio groups, and password fields that keep the real text while
// showing asterisks.
#pragma once

#include "htmlwidget/core/HTMLLines.h"

#include <X11/Intrinsic.h>

typedef struct _HTMLRec* HTMLWidget;

// The most options an option menu holds: a menu numbers its children in 16
// bits and is not safe past that. A SELECT with more options is a list.
constexpr int kMaxMenuOptions = 32767;

// The maker and font finder the widget gives its document part.
FormControl* MakeMotifFormControl(HTMLPart* hw, const char* mark_text, int x, int y, int id,
                                  FormRecord* form);
const HTMLFont* MotifFormControlFont(HTMLPart* hw, FormControl* control);

// Maps the element's control when it is not mapped yet, making its widget first
// when it is of a kind made only when it comes into view.
void DrawFormControl(HTMLWidget hw, LayoutElement* e);
// Moves the mapped controls near the View to their places after a scroll or a
// layout; those gone far from it are unmapped, and the widgets of those made
// when shown destroyed, what the user did to them kept in their records.
void PlaceFormControls(HTMLWidget hw);
// Destroys a control's widgets (an option menu's pulldown too); the record stays.
void DestroyFormControlWidget(FormControl* c);
// Lets pending exposures through, unmaps every mapped control, and drops the
// exposures of the View that the unmapping left queued.
void UnmapFormControls(HTMLWidget hw);

// The form's name/value pairs in document order; `pressed` is the push button
// that submits (null: none counts). Heap arrays of heap strings the caller
// frees with FreeStringArray; a value may be null.
int GatherFormValues(FormRecord* form, Widget pressed, char*** names, char*** values);
// Submits `form` for a click at x, y on an ISMAP image named `name`: the form's
// pairs, no push button, then name.x and name.y ("x" and "y" without a name).
void SubmitFormByImage(FormRecord* form, XEvent* event, const char* name, int x, int y);
// Puts every control of `form` back as the document gave it.
void ResetForm(FormRecord* form);

// The callbacks' client data is the HTML widget: a control finds its form in
// the current layout when it acts, because its widget outlives the layout's
// form records when the document comes back from the window history.
void HookSubmitButton(HTMLWidget hw, Widget button);
void HookResetButton(HTMLWidget hw, Widget button);
void OnSubmitActivate(Widget w, XtPointer client, XtPointer call);
void OnFieldActivate(Widget w, XtPointer client, XtPointer call);
void OnResetActivate(Widget w, XtPointer client, XtPointer call);
void OnToggleChanged(Widget w, XtPointer client, XtPointer call);
void OnPasswordModify(Widget w, XtPointer client, XtPointer call);
