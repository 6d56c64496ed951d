// The document as a PostScript program for printing.
#pragma once

#include "htmlwidget/core/HTMLLines.h"

#include <string>
#include <string_view>

typedef struct _HTMLRec* HTMLWidget;
struct HTMLPart;

// The PostScript text of the range from `start` (its text from `start_pos`) up to,
// not including, `end` (null: to the end), in font family `family` (0 Times,
// 1 Helvetica, 2 New Century Schoolbook, 3 Times at other sizes); a new string,
// or null when there is no start or the program could not be built whole.
char* PSdocument(HTMLWidget hw, LayoutElement* first, LayoutElement* start, LayoutElement* end, int start_pos,
                 int end_pos, int char_width, int left_margin, int family);

// A colour as 16-bit red, green and blue.
struct PSColour {
    int red, green, blue;
};

// The same for a laid-out part, with the screen's resolution in dots per inch and
// the View's foreground and background colours given: what PSdocument does once
// it has asked the display.
char* PSdocumentOfPart(const HTMLPart* hw, LayoutElement* start, LayoutElement* end, int start_pos,
                       int left_margin, int family, float dpi, PSColour foreground = {0, 0, 0},
                       PSColour background = {65535, 65535, 65535});
// Packs one row of `width` colour indexes as run-length packets into `out`
// (room for 2 x width bytes); the number of bytes written.
int PSrunLengthPack(const unsigned char* row, unsigned char* out, int width);

// Dots per inch of a screen `pixels` wide and `millimetres` wide; 72 when the
// figures give nothing sensible.
float ScreenDpiOf(int pixels, int millimetres);
// PostScript units per document pixel, and the document pixels one page holds.
float PSScaleFor(float dpi, int view_width);
int PSPageHeightFor(float scale);
// `text` as the inside of a PostScript string: (, ) and \ escaped, bytes from
// 128 written as octal escapes.
std::string PSEscapeText(std::string_view text);
