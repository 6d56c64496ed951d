// What puts content on the current line: word-wrapped text, preformatted text,
// images, form controls and tables. Each works on the caller's pen (x, and y =
// the top of the current line) and on the shared layout state.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

// `text_kept`: the mark's text stays as it is for as long as the layout does
// (a record of the part's own lists), so text elements may point into it.
void LayoutFlowText(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit, bool text_kept);
void LayoutPreformatted(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit, bool text_kept);
void PlaceImage(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void PlaceFormControl(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit);
void PlaceTable(HTMLPart* hw, mark_up** position, int& x, int& y, int limit);
