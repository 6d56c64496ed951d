// Drawing the element list into the View, line by line, and finding the element
// and character under a point of the View.
#pragma once

#include <X11/Xlib.h>

#include "htmlwidget/core/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;
class HTMLFont;

// Draws one element as its type asks: text, bullet, line end, image, the first
// mapping of a form control, rule or table.
void DrawElement(HTMLWidget hw, LayoutElement* e);
// Draws every element of line `line` (0-based).
void DrawDocLine(HTMLWidget hw, int line);
// How many lines have been drawn since the program started (for measuring redraws).
long DrawnLineCount();
// Draws characters a..b (inclusive) of a text element, its selected part swapped.
void DrawText(HTMLWidget hw, LayoutElement* e, int a, int b);
void DrawTextPiece(HTMLWidget hw, LayoutElement* e, int a, int b, Pixel fg, Pixel bg);
void DrawBullet(HTMLWidget hw, LayoutElement* e);
void DrawLineEnd(HTMLWidget hw, LayoutElement* e);
void DrawImage(HTMLWidget hw, LayoutElement* e);
void DrawRule(HTMLWidget hw, LayoutElement* e);
// The element under View point (vx, vy), or null; *pos gets the character in it.
LayoutElement* ElementAtPoint(HTMLWidget hw, int vx, int vy, int* pos);

// The width of the first `count` characters of `text` in `font` (0 for none).
int TextWidthOf(const HTMLFont* font, const char* text, int count);
