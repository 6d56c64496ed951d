// Operations of the widget class that its other units share: bars, layout for the
// current size, scrolling and redrawing of View areas.
#pragma once

#include "htmlwidget/xt/HTMLWidget.h"
#include <X11/Xlib.h>

struct LayoutElement;

// Operations the widget's units share.
int VerticalBarWidth(HTMLWidget hw);
int HorizontalBarHeight(HTMLWidget hw);
void RelayoutView(HTMLWidget hw);
void SetupScrollBars(HTMLWidget hw);
void ViewScrollTo(HTMLWidget hw, Widget bar, int value);
void RedrawViewArea(HTMLWidget hw, int x, int y, int width, int height);
void RepaintWholeView(HTMLWidget hw);
// Frees what the current document holds on the server: colour cells and pixmaps.
void ReleaseDocumentImages(HTMLWidget hw);
// Frees the internal visited-href list and the list of loaded delayed images.
void FreeInternalLists(HTMLWidget hw);
// The widest preformatted line of the text, as the View's least document width.
int PreformattedWidthOf(HTMLWidget hw);
// Parses the text, header and footer afresh (each null or empty gives no list).
void ReparseTexts(HTMLWidget hw, bool text, bool header, bool footer);
// The first element with `id`, or null.
LayoutElement* ElementWithId(HTMLWidget hw, int id);
// The hand cursor shown over the widget's anchors.
Cursor HTMLAnchorCursor(HTMLWidget hw);
