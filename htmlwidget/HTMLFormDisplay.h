// Form controls on the View: the widget maps a control the first time its element
// is drawn and unmaps them all before a new document is laid out.
#pragma once

#include "htmlwidget/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;

// Maps the element's control when it has a widget that is not mapped yet.
void DrawFormControl(HTMLWidget hw, LayoutElement* e);
// Lets pending exposures through, unmaps every mapped control, and drops the
// exposures of the View that the unmapping left queued.
void UnmapFormControls(HTMLWidget hw);
