// Inline images on the display: colour cells, pixel packing for every depth the
// widget supports, the icons that stand in for delayed and missing images, the two
// marker hrefs, and the release of what a document's images hold on the server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Intrinsic.h>

#include <cstdint>
#include <map>
#include <vector>

#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;

// Colour cells one widget has allocated, counted per pixel value, so that one
// widget's new document never frees the cells another widget still shows.
struct HTMLColorUse {
    std::map<unsigned long, int> counts;  // pixel value -> allocations not yet freed
    std::vector<XColor> colormap_copy;    // first cells of the colour map, read lazily
    bool copy_valid = false;
};

// Frees every cell the widget counted in `use`, once per allocation, and forgets them.
void ReleaseColors(Display* display, Colormap colormap, HTMLColorUse& use);
// Frees the pixmaps the widget made for its document's images (not icons, not
// images whose source begins "internal-") and zeroes their records' `image`.
void ReleasePixmaps(HTMLWidget hw);
// Allocates a read-only cell for the colour's red, green and blue; when the map is
// full, takes the nearest existing cell instead. The colour receives the pixel and
// the cell's intensities.
void AllocNearestColor(Display* display, Colormap colormap, XColor* color, HTMLColorUse& use);

// Index of the highest set bit; -1 for 0.
int TopBitIndex(unsigned long mask);

// How the server wants one true-colour image laid out.
struct TrueColorLayout {
    unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
    int bits_per_pixel = 32;  // 16, 24 or 32
    bool msb_first = false;   // the image byte order
};
// One channel of a 16-bit intensity placed under its mask.
unsigned long ChannelBits(unsigned intensity, unsigned long mask);
// The pixel of colour index `index` of `image` under `layout`.
unsigned long TrueColorPixel(const InlineImage& image, unsigned index, const TrueColorLayout& layout);
// Writes `width` x `height` colour indexes as true-colour pixels into rows of
// `bytes_per_line` bytes.
void PackTrueColorRows(const unsigned char* data, int width, int height, const InlineImage& image,
                       const TrueColorLayout& layout, int bytes_per_line, unsigned char* out);
// Depths 1, 2 and 4: rows padded to whole bytes; returns the padded row length in pixels.
int PaddedRowPixels(int width);
// Packs pixel values (one byte each) of depth 1, 2, 4 into rows of PaddedRowPixels
// pixels, the first pixel of a byte in its highest bits when `msb_first`.
std::vector<unsigned char> PackLowDepthRows(const unsigned char* data, int width, int height, int depth,
                                            bool msb_first);
// The older 16-bit packing (5-5-5) for visuals that are not true colour.
unsigned PackRgb555(unsigned red, unsigned green, unsigned blue);
// Error-diffusion dithering of grey levels (0 black .. 64 white) into black and
// white pixels, in place.
void DitherGreyLevels(std::vector<unsigned char>& levels, int width, int height, unsigned char black,
                      unsigned char white);

// Builds the client-side image of `data` for `depth`, or null (with a message for a
// depth the widget cannot format).
XImage* PackPixels(Display* display, unsigned char* data, int width, int height, int depth,
                   InlineImage* image);
// The pixmap of an image record with pixel data; the no-image icon's pixmap when
// none can be made (the record's size then becomes 64 x 64).
Pixmap PixmapFromImage(HTMLWidget hw, InlineImage* image);

// The built-in icons' pixmaps. The icon records are shared by every widget; the
// pixmaps are each widget's own (its colours, its screen), made on first use and
// freed with the widget, so that no pixmap is shared or freed twice.
Pixmap DelayedIconPixmap(HTMLWidget hw, int anchored);
Pixmap MissingIconPixmap(HTMLWidget hw);
void FreeIconPixmaps(HTMLWidget hw);
// True for one of the widget's own icon pixmaps.
bool IsWidgetIconPixmap(HTMLWidget hw, Pixmap pixmap);
