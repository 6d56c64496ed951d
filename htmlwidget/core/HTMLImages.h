// Inline-image records, the built-in icon records that stand in for delayed and
// missing images, the two marker hrefs of image elements, and the form records
// the layout builds. Pixmaps, colours and packing belong to the widget class.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

struct InlineImage {
    int ismap;         // the mark carries ISMAP
    FormRecord* form;  // the form a click on this ISMAP image submits
    int internal;      // SRC begins with "internal-"
    int delayed;       // stands for an image that was not loaded
    int fetched;       // had pixel data when the widget received it
    int width;
    int height;
    int color_count;
    int* reds;  // color_count intensities, 0..65535
    int* greens;
    int* blues;
    unsigned char* pixel_bytes;  // width x height colour indexes, or null
    Pixmap image;                // the picture on the server, 0 until made
    char* text;                  // NAME of the mark, or null
};

struct FormRecord {
    HTMLPart* widget;  // the widget whose callback reports the submission
    char* action;
    char* method;
    char* enctype;
    char* encentity;
    int start;  // controls numbered start + 1 onwards belong to this form
    int end;    // number of its last control; -1 until the form ends
    Widget button_pressed;
    FormRecord* next;
};

// The fixed hrefs of a delayed image that loads on a click and of an ISMAP
// image that submits its form.
char* MarkerDelayedNew();
int MarkerIsDelayed(HTMLPart* hw, const char* href);
char* MarkerFormMapNew();
int MarkerIsFormMap(HTMLPart* hw, const char* href);
int DelayedStripHeight(HTMLPart* hw);

// The shared icon records, reset (flags, sizes, no colours, no pixels, no
// pixmap) and returned; `ismap`, `form` and `text` are left as they are.
// Whether an image source names one of the browser's own pictures ("internal-...").
bool IsInternalImageSource(const char* src);
InlineImage* DelayedIconRecord(HTMLPart* hw, int anchored);
InlineImage* MissingIconRecord();
// 1 when `image` is one of the shared icon records, else 0.
int IsIconRecord(const InlineImage* image);

void AppendFormRecord(HTMLPart* hw, FormRecord* form);
// Frees a form record list with its strings.
void FreeFormRecords(FormRecord* forms);
