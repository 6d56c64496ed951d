// Colours, pixmaps and the animated logo: allocating colours with a nearest-colour
// fallback, remembering them in a hash so that images share their cells, turning
// a decoded image (the readers' common form) into a server pixmap packed
// for the display, and drawing the logo's frames.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "app/images/XbmXpmReaders.h"
#include "app/images/vl_logo_frames.h"

// The logo's frames on the server, one per frame, 0 until made (and 0 for a frame
// that could not be made).
extern Pixmap vl_logo_pixmaps[kVlLogoFrameCount];

// Builds the pixmaps of all frames for the screen and colours of `logo` (its
// background shows through the frames' transparent corners). Returns the last
// frame's pixmap.
Pixmap vl_make_logo_pixmaps(Widget logo);

// Starts the frames afresh (slots and colour hash emptied) and builds frame 0
// alone, the one a window shows at rest; returns its pixmap. The others are
// built by vl_logo_frame when a transfer first turns the logo to them.
Pixmap vl_make_resting_logo(Widget logo);

// Frame k's pixmap, built on first use for `logo`'s screen and colours (a null
// logo only looks). A frame is decoded once: one that could not be made stays 0.
Pixmap vl_logo_frame(Widget logo, int k);

// Copies `pixmap` (a logo frame) centred into the logo widget's window. The widget
// size and the GC are taken at the first call: every logo widget is taken to be
// the size of the first one drawn.
void vl_draw_logo(Widget logo, Pixmap pixmap);

// The logo size (the first frame that decoded), 0 before the frames are made.
int vl_logo_width();
int vl_logo_height();

// Where a logo of logo_width × logo_height goes in a widget of width × height:
// centred, never left of or above the widget's corner.
void vl_logo_offsets(int width, int height, int logo_width, int logo_height, int* x, int* y);

// Maps the image's colours to pixel values of the widget's screen, packs the
// pixels for its depth and uploads them into a new pixmap. Takes over `data`
// (width × height colour indexes, malloc'd) and frees it. 0 when the depth
// cannot be formatted or the image cannot be made.
Pixmap vl_image_to_pixmap(Widget widget, unsigned char* data, int width, int height, vl_color_table* table);

// Allocates the colour read-only; when the colour map is full, the colour gets
// the pixel and intensities of the nearest colour allocated so far instead
// (nothing is allocated then).
void vl_alloc_nearest_color(Display* display, Colormap colormap, XColor* color);

// The colour hash: colours already given a pixel value, by their requested
// 16-bit intensities.
void vl_color_hash_add(int red, int green, int blue, unsigned long pixel);
void vl_color_hash_clear();
// 1 and the pixel value when the exact intensities were added, else 0.
int vl_color_hash_find(int red, int green, int blue, unsigned long* pixel);
// The bucket a colour goes to: a weighted luminance scaled to 0..255.
int vl_color_hash_bucket(int red, int green, int blue);

// Index of the highest set bit of a 32-bit mask: 31 for a value whose top bit is
// set, -1 for 0.
int vl_highest_bit(unsigned long mask);

// The pixel value of a 16-bit colour on a true-colour visual with these masks:
// each component's top bits placed under its mask.
unsigned long vl_true_color_pixel(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask,
                                  int red, int green, int blue);

// Packs width × height colour indexes as a client-side image of `depth`, each
// index giving the pixel value pixels[index], in the given image byte order and
// bitmap bit order (LSBFirst or MSBFirst). Depths 1, 2, 4, 6, 8, 16 and 24; any
// other depth is refused with a message on standard error (null). The caller
// destroys the image with XDestroyImage.
XImage* vl_pack_pixels(Display* display, Visual* visual, int depth, const unsigned long* pixels,
                       const unsigned char* data, int width, int height, int byte_order, int bit_order);

// Forgets everything made on the display (frames, GC, sizes, allocated colours,
// the hash) before that display is closed, so that a later display starts afresh.
void vl_logo_forget_display();
