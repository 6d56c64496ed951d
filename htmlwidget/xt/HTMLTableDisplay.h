// Tables in the View.
#pragma once

#include "htmlwidget/core/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;

// Draws a table element with its borders and cell texts.
void DrawTable(HTMLWidget hw, LayoutElement* e);
