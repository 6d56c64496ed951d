// TEMPORARY: the widget's inline-image record, until the widget's own header
// (htmlwidget/HTMLImages.h) is on main; then this file goes and its users
// include that header instead.
#pragma once

#include <X11/X.h>

struct FormRecord;

struct InlineImage {
    int ismap;
    FormRecord* form;
    int internal;
    int delayed;
    int fetched;
    int width;
    int height;
    int color_count;
    int* reds;
    int* greens;
    int* blues;
    unsigned char* pixel_bytes;
    Pixmap image;
    char* text;
};
