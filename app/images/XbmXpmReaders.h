// The X bitmap, XPM version 1 and XPM (through libXpm) readers for inline
// images, each returning the decoded form of app/images/DecodedImage.h.
//
// These readers need no toolkit. What they must know of the display (the view's
// foreground and background, the visual class, a display to resolve colour
// names on) the window code tells them through vl_set_image_view_query.
#pragma once

#include "app/images/DecodedImage.h"

#include <cstdint>
#include <cstddef>
#include <cstdio>

// Opaque toolkit types, spelled exactly as Xlib and Xt spell them so that units
// which include the real headers see the same types.
typedef struct _WidgetRec* Widget;
struct _XDisplay;

// X visual classes the readers distinguish.
constexpr int kVlTrueColor = 4;
constexpr int kVlDirectColor = 5;

// What the readers need to know of the display and of a view widget.
struct vl_image_view {
    _XDisplay* display = nullptr;   // colour names are resolved on it; null: by the readers themselves
    int visual_class = 3;           // class of the default visual (PseudoColor unless told)
    int reverse_bitmap_colors = 0;  // the reverseInlinedBitmapColors resource
    // The view's colours with their pixel values in the default colour map.
    vl_color_table foreground = {1, 0, 0, 0, kVlColorFlagsRGB};
    vl_color_table background = {0, 65535, 65535, 65535, kVlColorFlagsRGB};
};

// Fills `view` for `widget` (null: the current view widget); 0 when there is none.
typedef int (*vl_image_view_query)(Widget widget, vl_image_view* view);

// Installs the query (null: the defaults above). Also forgets the bitmap colours
// read so far, so the next bitmap asks again.
void vl_set_image_view_query(vl_image_view_query query);

// Parses an X colour name or number ("#rgb" forms, "rgb:r/g/b", colour names) into
// 16-bit red, green and blue; on the display when one is known. 1 on success.
int vl_parse_color(const char* spec, vl_color_table* color);

// X bitmap reader (X10 and X11 forms); hands XPM version 1 arrays to vl_read_xpm1.
unsigned char* vl_read_xbm(FILE* file, const char* filename, int* width, int* height, vl_color_table* colors);

// XPM version 1 reader, called with the file just after the colour array's opening line.
unsigned char* vl_read_xpm1(FILE* file, const char* filename, int* width, int* height, vl_color_table* colors,
                            int ncolors, int charsperpixel);

// libXpm's in-memory reader can run past the NUL that ends its text on some
// damaged files; this many NUL bytes after the text always stop it.
constexpr size_t kVlXpmPadding = 64;

// XPM reader through libXpm on the open file (the name only labels messages). The
// header is read and checked first, and no more of the file is read than that
// header can need.
unsigned char* vl_read_xpm_file(FILE* file, const char* filename, int* width, int* height,
                                vl_color_table* colors, int* transparent);

// The same over XPM text in memory: `size` bytes at `text`, which must be
// followed by kVlXpmPadding NUL bytes (the text itself may hold none).
unsigned char* vl_read_xpm_text(const char* text, size_t size, int* width, int* height,
                                vl_color_table* colors, int* transparent);

// The same over an in-memory XPM array; "None" becomes the widget's background.
unsigned char* vl_read_xpm_data(Widget widget, char** data, int* width, int* height, vl_color_table* colors,
                                int* transparent);
