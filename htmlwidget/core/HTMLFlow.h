// What puts content on the current line: word-wrapped text, preformatted text,
// images, form controls and tables. Each works on the caller's pen (x, and y =
// the top of the current line) and on the shared layout state.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

void LayoutFlowText(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void LayoutPreformatted(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void PlaceImage(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void PlaceFormControl(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void PlaceTable(HTMLPart* hw, mark_up** position, int& x, int& y, int limit);
