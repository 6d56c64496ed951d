// Pointer behaviour of the widget: the actions of its translation table, the
// selection highlight, anchor activation and the BASE-link report.
#pragma once

#include <X11/Intrinsic.h>

#include "htmlwidget/core/HTMLLines.h"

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
// Clears the stored selection and gives up the X selections taken for it.
void DropStoredSelection(HTMLWidget hw);
// Gives up the X selections the widget holds, leaving the highlight as it is.
void GiveUpSelections(HTMLWidget hw);
// Sets the stored selection to the whole anchor around e.
void AnchorElementRange(HTMLWidget hw, LayoutElement* e);
void PaintActiveAnchor(HTMLWidget hw);
void UnpaintActiveAnchor(HTMLWidget hw);
void ChangeSelection(HTMLWidget hw, LayoutElement* ns, LayoutElement* ne, int nsp, int nep);
// Whether a release at `release` ends a click pressed at `press` (server times wrap).
bool ShortClick(Time press, Time release);
// Takes PRIMARY for the stored selection at `time`.
void OwnPrimarySelection(HTMLWidget hw, Time time);
// Calls linkCallback once for every BASE mark of the text.
void ReportBaseLinks(HTMLWidget hw);
