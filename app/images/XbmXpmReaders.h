// Image readers for inline images: the common decoded form every reader returns,
// the entry point that tries each format in turn on one file, and the X bitmap,
// XPM version 1 and XPM (through libXpm) readers.
//
// Decoded form: width × height bytes of colour indexes, row-major from the top
// left, allocated with malloc by the reader and freed by the caller with free();
// a table of 256 colours that the indexes select; a transparent index or -1.
//
// These readers need no toolkit. What they must know of the display (the view's
// foreground and background, the visual class, a display to resolve colour
// names on) the window code tells them through vl_set_image_view_query.
#pragma once

#include <cstdint>
#include <cstdio>

// Opaque toolkit types, spelled exactly as Xlib and Xt spell them so that units
// which include the real headers see the same types.
typedef struct _WidgetRec* Widget;
struct _XDisplay;

// One colour of the 256-entry table, in the layout of the X colour record.
struct vl_color_table {
    uint32_t pixel;  // the display's pixel value, or the entry's own index
    uint16_t red;    // 16-bit intensities, 0 .. 65535
    uint16_t green;
    uint16_t blue;
    uint8_t flags;  // 7: red, green and blue are valid
};

constexpr int kVlColorTableSize = 256;
constexpr uint8_t kVlColorFlagsRGB = 7;

// X visual classes the readers distinguish.
constexpr int kVlTrueColor = 4;
constexpr int kVlDirectColor = 5;

// No image larger than this many pixels is ever allocated: bigger ones are refused.
constexpr long kVlMaxImagePixels = 64L * 1024 * 1024;

// True when width × height is positive and within kVlMaxImagePixels; otherwise
// says why on standard error and returns false.
bool vl_image_size_acceptable(long width, long height);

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

// Sets every entry to pixel = index, black, flags 7.
void vl_reset_color_table(vl_color_table* table);

// Decodes the image file `filename`: GIF first, then X bitmap (and XPM version 1),
// then XPM. Returns the pixel data or null; sets width, height, the table and the
// transparent index (-1 when none).
unsigned char* ReadBitmap(const char* filename, int* width, int* height, vl_color_table* colors,
                          int* transparent);

// X bitmap reader (X10 and X11 forms); hands XPM version 1 arrays to vl_read_xpm1.
unsigned char* vl_read_xbm(FILE* file, const char* filename, int* width, int* height, vl_color_table* colors);

// XPM version 1 reader, called with the file just after the colour array's opening line.
unsigned char* vl_read_xpm1(FILE* file, const char* filename, int* width, int* height, vl_color_table* colors,
                            int ncolors, int charsperpixel);

// XPM reader through libXpm on the named file (the open file is not used).
unsigned char* vl_read_xpm_file(FILE* file, const char* filename, int* width, int* height,
                                vl_color_table* colors, int* transparent);

// The same over an in-memory XPM array; "None" becomes the widget's background.
unsigned char* vl_read_xpm_data(Widget widget, char** data, int* width, int* height, vl_color_table* colors,
                                int* transparent);
