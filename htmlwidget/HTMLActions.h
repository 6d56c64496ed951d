// Pointer behaviour of the widget: the actions of its translation table, the
// selection highlight, anchor activation and the BASE-link report.
#pragma once

#include <X11/Intrinsic.h>

#include "htmlwidget/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;

void SelectStart(Widget w, XEvent* event, String* params, Cardinal* num_params);
void ExtendStart(Widget w, XEvent* event, String* params, Cardinal* num_params);
void ExtendAdjust(Widget w, XEvent* event, String* params, Cardinal* num_params);
void ExtendEnd(Widget w, XEvent* event, String* params, Cardinal* num_params);
void TrackMotion(Widget w, XEvent* event, String* params, Cardinal* num_params);
void HTMLInput(Widget w, XEvent* event, String* params, Cardinal* num_params);

// Highlights (or removes the highlight of) the range (e1, p1)..(e2, p2), redrawing it.
void MarkSelected(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2);
void MarkUnselected(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2);
void ShowSelection(HTMLWidget hw);
void ResetSelection(HTMLWidget hw);
// Takes PRIMARY for the stored selection at `time`.
void OwnPrimarySelection(HTMLWidget hw, Time time);
// Calls linkCallback once for every BASE mark of the text.
void ReportBaseLinks(HTMLWidget hw);
