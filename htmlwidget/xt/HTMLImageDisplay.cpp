/*
 * Turns the colour-indexed pixels of a document's images into pixmaps on the X server, and draws
 * the icons shown in place of pictures. PixmapFromImage maps each index to what the default visual
 * needs, PackPixels lays the result out as an XImage, and the upload runs under an error trap; a
 * picture that fails on the way ends in NoPictureFor. The widget's display state holds the counts
 * of allocated colours and the three icons, while FailedRecords is shared by the whole process.
 * ReleasePixmaps tells icons from pictures by their pixmap ids, so it has to run before
 * FreeIconPixmaps forgets those ids.
 */
#include "htmlwidget/xt/HTMLImageDisplay.h"

#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLMemory.h"

#include "htmlwidget/xt/HTMLWidgetP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

// ---------------------------------------------------------------- colour cells

void ReleaseColors(Display* display, Colormap colormap, HTMLColorUse& use) {
    // The server counts allocations per cell, so a pixel that was allocated three times has to be
    // freed three times. The counts are kept by AllocNearestColor.
    for (auto& [pixel, count] : use.counts) {
        unsigned long p = pixel;
        for (int i = 0; i < count; i++) XFreeColors(display, colormap, &p, 1, 0);
    }
    // With the counts gone a second call frees nothing. The freed cells may be given new colours
    // by any client, so the copy of the colormap is stale too.
    use.counts.clear();
    use.copy_valid = false;
}

static void ReadColormapCopy(Display* display, Colormap colormap, HTMLColorUse& use) {
    // XQueryColors reads the cells named by the pixel fields, so these are numbered first. A
    // visual with more than 256 entries is read up to cell 255.
    const int entries = std::min(DefaultVisual(display, DefaultScreen(display))->map_entries, 256);
    use.colormap_copy.assign(std::max(entries, 0), XColor{});
    for (int i = 0; i < entries; i++) use.colormap_copy[i].pixel = i;
    if (entries > 0) XQueryColors(display, colormap, use.colormap_copy.data(), entries);
    use.copy_valid = true;
}

// Gives color a usable pixel in any case: an allocated cell if the server grants one, else the
// nearest existing cell, else pixel 0. The colour fields come back as those of the cell used,
// except in the last case.
void AllocNearestColor(Display* display, Colormap colormap, XColor* color, HTMLColorUse& use) {
    if (XAllocColor(display, colormap, color)) {
        // The first allocation of a pixel may have filled a new cell, which the copy does not
        // show; repeated ones change nothing in the map.
        if (++use.counts[color->pixel] == 1) use.copy_valid = false;
        return;
    }
    // Reading the map is a round trip to the server, so one copy serves all failed allocations
    // until a colour is newly allocated or the colours are released.
    if (!use.copy_valid) ReadColormapCopy(display, colormap, use);
    // Just above the largest distance possible, 3 * 255 * 255 = 195075 against 196608, so any cell
    // beats it and chosen stays null only for an empty copy.
    int best = 0x30000;
    const XColor* chosen = nullptr;
    for (const XColor& cell : use.colormap_copy) {
        const int dr = (color->red >> 8) - (cell.red >> 8);
        const int dg = (color->green >> 8) - (cell.green >> 8);
        const int db = (color->blue >> 8) - (cell.blue >> 8);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            chosen = &cell;
            if (d == 0) break;
        }
    }
    // The borrowed cell is not entered in use.counts: it was never allocated here, and
    // ReleaseColors must not free it.
    if (chosen) {
        color->pixel = chosen->pixel;
        color->red = chosen->red;
        color->green = chosen->green;
        color->blue = chosen->blue;
    } else {
        color->pixel = 0;
    }
}

// ---------------------------------------------------------------- packing

int TopBitIndex(unsigned long mask) {
    if (mask == 0) return -1;
    // Counts down from the width of the type: for 0xf800 in 64 bits there are 48 leading zeros,
    // and 63 - 48 gives bit 15.
    return static_cast<int>(sizeof(mask) * 8) - 1 - std::countl_zero(mask);
}

// Scales a 16-bit intensity to the width of the mask and moves it into place. For 0x8000 and mask
// 0x07e0 (6 bits from bit 5), 0x8000 >> 10 is 32, and 32 << 5 gives 0x0400.
unsigned long ChannelBits(unsigned intensity, unsigned long mask) {
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    const int low = std::countr_zero(mask);
    unsigned long value = intensity & 0xffff;
    value = bits >= 16 ? value << (bits - 16) : value >> (16 - bits);
    return (value << low) & mask;
}

// An index past the image's colour table gives pixel 0 instead of reading beyond the arrays.
unsigned long TrueColorPixel(const InlineImage& image, unsigned index, const TrueColorLayout& layout) {
    if (index >= static_cast<unsigned>(image.color_count)) return 0;
    return ChannelBits(image.reds[index], layout.red_mask) |
           ChannelBits(image.greens[index], layout.green_mask) |
           ChannelBits(image.blues[index], layout.blue_mask);
}

// Writes each pixel byte by byte in the image's own byte order, so the host's order plays no part:
// 0xf800 in 16 bits goes out as f8 00 with msb_first and as 00 f8 without. The source rows are
// packed tightly; the output rows start bytes_per_line apart.
void PackTrueColorRows(const unsigned char* data, int width, int height, const InlineImage& image,
                       const TrueColorLayout& layout, int bytes_per_line, unsigned char* out) {
    const int bytes = layout.bits_per_pixel / 8;
    for (int row = 0; row < height; row++) {
        unsigned char* p = out + static_cast<size_t>(row) * bytes_per_line;
        for (int col = 0; col < width; col++) {
            const unsigned long v =
                TrueColorPixel(image, data[static_cast<size_t>(row) * width + col], layout);
            for (int b = 0; b < bytes; b++) {
                const int shift = layout.msb_first ? 8 * (bytes - 1 - b) : 8 * b;
                *p++ = static_cast<unsigned char>(v >> shift);
            }
        }
    }
}

// Goes to the next multiple of 8 above width, so 10 gives 16 and 8 gives 16 as well.
// PackLowDepthRows and PackPixels must both use it, or the rows and the XImage's line length would
// disagree.
int PaddedRowPixels(int width) { return width + 8 - (width % 8); }

// Packs several pixels into each byte; depth must divide 8. Bits of a value above depth are
// dropped so that they cannot spill into the neighbouring pixel.
std::vector<unsigned char> PackLowDepthRows(const unsigned char* data, int width, int height, int depth,
                                            bool msb_first) {
    const int row_pixels = PaddedRowPixels(width);
    const int bytes_per_line = row_pixels * depth / 8;
    std::vector<unsigned char> out(static_cast<size_t>(bytes_per_line) * height, 0);
    const int per_byte = 8 / depth;
    for (int row = 0; row < height; row++) {
        unsigned char* line = out.data() + static_cast<size_t>(row) * bytes_per_line;
        for (int col = 0; col < width; col++) {
            const int slot = col % per_byte;
            // For depth 2 the second pixel of a byte (slot 1) is shifted by 4 when the first pixel
            // sits in the high bits, and by 2 when it sits in the low ones.
            const int shift = msb_first ? 8 - depth - slot * depth : slot * depth;
            const unsigned char v = data[static_cast<size_t>(row) * width + col] & ((1 << depth) - 1);
            line[col / per_byte] |= static_cast<unsigned char>(v << shift);
        }
    }
    return out;
}

// Keeps the top five bits of each 16-bit intensity: red in bits 10 to 14, green in 5 to 9, blue in
// 0 to 4. Full white gives 0x7fff.
unsigned PackRgb555(unsigned red, unsigned green, unsigned blue) {
    return ((red >> 1) & 0x7c00) | ((green >> 6) & 0x3e0) | ((blue >> 11) & 0x1f);
}

// Error diffusion in place, from grey levels 0 (black) to 64 (white) to the two given pixel
// values. Each cell passes its rounding error on to cells not yet visited, so the left-to-right,
// top-to-bottom order matters: a visited cell already holds a pixel value and no longer a level.
void DitherGreyLevels(std::vector<unsigned char>& levels, int width, int height, unsigned char black,
                      unsigned char white) {
    for (int row = 0; row < height; row++) {
        for (int col = 0; col < width; col++) {
            unsigned char& v = levels[static_cast<size_t>(row) * width + col];
            // Errors are added in unsigned bytes, so a sum below zero wraps to a high value: 5 -
            // 11 is stored as 250 and becomes 0 here. Sums that are really too bright stay below
            // 128 and are cut to 64.
            if (v > 128) v = 0;
            if (v > 64) v = 64;
            int e;
            // A level of 40 turns white with error -24, which takes 11 from the right neighbour:
            // (7 * -24) >> 4 rounds down to -11. Level 20 turns black and hands on +20.
            if (v > 31) {
                e = v - 64;
                v = white;
            } else {
                e = v;
                v = black;
            }
            auto add = [&](int r, int c, int share) {
                unsigned char& n = levels[static_cast<size_t>(r) * width + c];
                n = static_cast<unsigned char>(n + share);
            };
            const bool last_col = col == width - 1, last_row = row == height - 1;
            // The shares are 7, 5, 1 and 3 sixteenths; those that would fall outside the picture
            // are dropped.
            if (!last_col) add(row, col + 1, (7 * e) >> 4);
            if (!last_row) add(row + 1, col, (5 * e) >> 4);
            if (!last_col && !last_row) add(row + 1, col + 1, e >> 4);
            if (col > 0 && !last_row) add(row + 1, col - 1, (3 * e) >> 4);
        }
    }
}

// Depth and storage size differ, as depth 24 is commonly stored in 32 bits, so the server's own
// list decides. The first guess stands when the list is missing or lacks the depth.
static int BitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bpp = depth > 16 ? 32 : depth > 8 ? 16 : 8;
    for (int i = 0; i < count; i++)
        if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bpp;
}

// Takes over data, which must come from malloc: the XImage frees it when destroyed, and it is
// freed here when no image could be made.
static XImage* NewImage(Display* display, Visual* visual, int depth, char* data, int width, int height,
                        int pad, int bytes_per_line) {
    XImage* img = XCreateImage(display, visual, depth, ZPixmap, 0, data, width, height, pad, bytes_per_line);
    if (!img) free(data);
    return img;
}

// An XImage frees its data with free, so a vector's own memory cannot be handed to it.
static char* CopyToMalloc(const std::vector<unsigned char>& bytes) {
    char* out = static_cast<char*>(HTMLAllocOrReport(bytes.size(), nullptr));
    if (out && !bytes.empty()) memcpy(out, bytes.data(), bytes.size());
    return out;
}

// Returns an XImage that the caller destroys, or null. What data holds depends on the visual:
// colour indices for true colour at depths 16 and 24, where image supplies the colours, and
// finished pixel values for colour-mapped visuals.
XImage* PackPixels(Display* display, unsigned char* data, int width, int height, int depth,
                   InlineImage* image) {
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const bool msb = BitmapBitOrder(display) == MSBFirst;
    switch (depth) {
        case 1:
        case 2:
        case 4: {
            const int row_pixels = PaddedRowPixels(width);
            char* bytes = CopyToMalloc(PackLowDepthRows(data, width, height, depth, msb));
            if (!bytes) return nullptr;
            // The XImage is as wide as the padded rows; the extra columns are not shown because
            // the upload copies the picture's own width.
            return NewImage(display, visual, depth, bytes, row_pixels, height, 8, row_pixels * depth / 8);
        }
        case 6:
        case 8: {
            char* bytes =
                CopyToMalloc(std::vector<unsigned char>(data, data + static_cast<size_t>(width) * height));
            if (!bytes) return nullptr;
            return NewImage(display, visual, depth, bytes, width, height, 8, width);
        }
        case 16:
        case 24: {
            const int bpp = BitsPerPixelOfDepth(display, depth);
            const int pad = depth == 16 ? 16 : 32;
            // With no data and a line length of 0, Xlib works out the padded line length itself,
            // and the buffer is then allocated to match it.
            XImage* img = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, pad, 0);
            if (!img) return nullptr;
            img->data = static_cast<char*>(
                HTMLZeroAllocOrReport(static_cast<size_t>(img->bytes_per_line) * height, 1, nullptr));
            if (!img->data) {
                XDestroyImage(img);
                return nullptr;
            }
            if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
                TrueColorLayout layout{visual->red_mask, visual->green_mask, visual->blue_mask, bpp,
                                       img->byte_order == MSBFirst};
                PackTrueColorRows(data, width, height, *image, layout, img->bytes_per_line,
                                  reinterpret_cast<unsigned char*>(img->data));
            } else {
                // Colour-mapped deep visuals: the bytes are allocated pixel values.
                for (int row = 0; row < height; row++)
                    for (int col = 0; col < width; col++)
                        XPutPixel(img, col, row, data[static_cast<size_t>(row) * width + col]);
            }
            return img;
        }
        // The null result makes the caller show the no-image icon.
        default:
            fprintf(stderr, "Don't know how to format image for display of depth %d\n", depth);
            return nullptr;
    }
}

// ---------------------------------------------------------------- pixmaps

// X refuses pixmaps of no size and of more than 32767 pixels a side.
static bool DrawableSizeOk(long width, long height) {
    return width > 0 && height > 0 && width <= 32767 && height <= 32767;
}

// Each intensity is cut to 11 bits and the weights add up to 32, so full white gives 2047 * 32 /
// 1023 = 64, the top level DitherGreyLevels expects.
static unsigned char GreyLevel(int red, int green, int blue) {
    return static_cast<unsigned char>(
        (((red >> 5) & 0x7ff) * 11 + ((green >> 5) & 0x7ff) * 16 + ((blue >> 5) & 0x7ff) * 5) / 1023);
}

// Records whose picture could not be made, with the pixel data they had. Their size
// was changed to the icon's, so that data no longer matches it and must never be
// read again. A record counts as failed only while it still has the icon's size and
// the same data, so a new record that happens to reuse the address is not mistaken.
static std::unordered_map<const InlineImage*, const unsigned char*> FailedRecords;

static bool PictureFailed(const InlineImage* image) {
    auto it = FailedRecords.find(image);
    return it != FailedRecords.end() && it->second == image->pixel_bytes && image->width == 64 &&
           image->height == 64;
}

// Sets the size to that of the icon, which PictureFailed also tests; the three places that say 64,
// with MissingIconPixmap, have to agree. The pixmap returned belongs to the widget and not to the
// record.
static Pixmap NoPictureFor(HTMLWidget hw, InlineImage* image) {
    FailedRecords[image] = image->pixel_bytes;
    image->width = 64;
    image->height = 64;
    return MissingIconPixmap(hw);
}

bool IsWidgetIconPixmap(HTMLWidget hw, Pixmap pixmap) {
    const HTMLDisplayState& s = *hw->display.state;
    // An icon not made yet is 0 in the state, so a null pixmap has to be ruled out first or it
    // would match.
    return pixmap && (pixmap == s.delayed_icon || pixmap == s.anchored_icon || pixmap == s.missing_icon);
}

static Pixmap MakePixmapFromImage(HTMLWidget hw, InlineImage* image);

namespace {

// Catches the X errors of the requests made while it lives (the display is
// synchronised first, so earlier requests' errors go to the handler before it).
class PictureErrorTrap {
public:
    explicit PictureErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&PictureErrorTrap::onError);
    }
    // Errors of requests still under way must arrive before the old handler is back, hence the
    // order.
    ~PictureErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    PictureErrorTrap(const PictureErrorTrap&) = delete;
    PictureErrorTrap& operator=(const PictureErrorTrap&) = delete;
    // Whether any request so far has failed.
    bool failed() {
        // Xlib buffers requests and errors come back later, so the answer is known only after a
        // round trip.
        XSync(display_, False);
        return failed_;
    }

private:
    static int onError(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }
    // Static because an Xlib error handler is a plain function without client data. A new trap
    // resets the flag, so traps must not overlap.
    static inline bool failed_ = false;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace

// No memory for the colour table or the pixel buffer gives the no-image icon,
// as any other picture that cannot be made does.
Pixmap PixmapFromImage(HTMLWidget hw, InlineImage* image) {
    try {
        return MakePixmapFromImage(hw, image);
    } catch (const std::bad_alloc&) {
        return NoPictureFor(hw, image);
    }
}

// Builds a table from colour index to byte, runs the pixels through it, packs them and uploads
// them. The table holds the index itself for true colour, a grey level on a one-bit screen and an
// allocated pixel elsewhere.
static Pixmap MakePixmapFromImage(HTMLWidget hw, InlineImage* image) {
    // Sizes that X cannot take are refused before any colour is allocated.
    if (PictureFailed(image) || !image->pixel_bytes || !DrawableSizeOk(image->width, image->height))
        return NoPictureFor(hw, image);
    Display* display = XtDisplay(reinterpret_cast<Widget>(hw));
    const int screen_no = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen_no);
    const int depth = DefaultDepth(display, screen_no);
    const bool one_bit = depth == 1;
    const bool true_color = visual->c_class == TrueColor || visual->c_class == DirectColor;
    Colormap colormap = DefaultColormapOfScreen(XtScreen(reinterpret_cast<Widget>(hw)));

    const int count = std::max(image->color_count, 0);
    std::vector<unsigned long> table(count);
    for (int i = 0; i < count; i++) {
        if (true_color) {
            // PackTrueColorRows looks the colours up itself, so the indices pass through
            // unchanged.
            table[i] = i;
        } else if (one_bit) {
            table[i] = GreyLevel(image->reds[i], image->greens[i], image->blues[i]);
        } else {
            XColor c{};
            c.red = image->reds[i];
            c.green = image->greens[i];
            c.blue = image->blues[i];
            c.flags = DoRed | DoGreen | DoBlue;
            AllocNearestColor(display, colormap, &c, hw->display.state->colors);
            table[i] = c.pixel;
        }
    }
    // Two colours go to the two extremes, so they dither without error and stay crisp: levels 20
    // and 30 would both come out mostly black, but become 0 and 64. When they are equal the first
    // counts as the lighter.
    if (one_bit && count == 2) {
        const bool first_lighter = table[0] >= table[1];
        table[0] = first_lighter ? 64 : 0;
        table[1] = first_lighter ? 0 : 64;
    }

    XImage* ximage = nullptr;
    Pixmap pixmap = 0;
    {
        const size_t n = static_cast<size_t>(image->width) * image->height;
        std::vector<unsigned char> bytes(n);
        for (size_t i = 0; i < n; i++) {
            const unsigned idx = image->pixel_bytes[i];
            // An index past the table becomes 0, so damaged pixel data cannot read beyond it.
            bytes[i] = static_cast<unsigned char>(idx < table.size() ? table[idx] : 0);
        }
        if (one_bit)
            DitherGreyLevels(bytes, image->width, image->height,
                             static_cast<unsigned char>(BlackPixel(display, screen_no)),
                             static_cast<unsigned char>(WhitePixel(display, screen_no)));
        ximage = PackPixels(display, bytes.data(), image->width, image->height, depth, image);
    }
    if (ximage) {
        // A server without memory for the picture answers with errors, not
        // with a null pixmap: they are caught here, and the picture is then
        // shown as the no-image icon instead of a pixmap that never came to be.
        PictureErrorTrap trap(display);
        pixmap = XCreatePixmap(display, XtWindow(hw->html.view), image->width, image->height, depth);
        if (pixmap)
            XPutImage(display, pixmap, hw->html.draw_gc, ximage, 0, 0, 0, 0, image->width, image->height);
        // XPutImage has already copied the pixels into its requests, so the image and its buffer
        // can go before the outcome is known.
        XDestroyImage(ximage);
        if (pixmap && !trap.failed()) return pixmap;
        // XCreatePixmap returns an id even when the server later refuses it. Freeing such an id
        // raises another error, which the trap, still alive here, absorbs.
        if (pixmap) XFreePixmap(display, pixmap);
    }
    return NoPictureFor(hw, image);
}

void ReleasePixmaps(HTMLWidget hw) {
    Display* display = XtDisplay(reinterpret_cast<Widget>(hw));
    // Several elements may show the same record: free each pixmap once.
    for (LayoutElement* e = hw->html.elements; e; e = e->next) {
        if (e->type != ElementImage || !e->image || !e->image->image) continue;
        // Icons are shared by many records and freed by FreeIconPixmaps; freeing one here would
        // leave the others with a dead id.
        if (IsIconRecord(e->image) || e->image->internal || IsWidgetIconPixmap(hw, e->image->image)) continue;
        if (IsInternalImageSource(e->text)) continue;
        XFreePixmap(display, e->image->image);
        e->image->image = 0;
    }
}

// ---------------------------------------------------------------- icons

namespace {

// An X bitmap (rows of bytes, least significant bit first) drawn with a pen.
class Bitmap {
public:
    // Rows are padded to whole bytes, the layout X expects of bitmap data: 40 pixels take 5 bytes.
    Bitmap(int w, int h) : w_(w), h_(h), bits_(static_cast<size_t>((w + 7) / 8) * h, 0) {}
    void set(int x, int y) {
        // Points off the grid are dropped, so shapes may run over the edge.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        bits_[static_cast<size_t>(y) * ((w_ + 7) / 8) + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
    }
    // Takes one step per pixel along the longer axis, both ends included. From 26,8 to 32,21 there
    // are 13 steps, and step 6 lands on 28,14. With equal ends steps is 0, and the test avoids the
    // division.
    void line(int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; i++)
            set(x0 + (steps ? (x1 - x0) * i / steps : 0), y0 + (steps ? (y1 - y0) * i / steps : 0));
    }
    // Draws an arc in quarter-degree steps, close enough to leave no gaps at the radii used here.
    // Angle 0 points right and angles grow counterclockwise, because y runs downwards and the sine
    // is subtracted.
    void ring(int cx, int cy, int r, int from_deg = 0, int to_deg = 360) {
        for (int a = from_deg * 4; a <= to_deg * 4; a++) {
            const double t = a * 3.14159265358979 / 720.0;
            set(cx + static_cast<int>(r * std::cos(t) + 0.5), cy - static_cast<int>(r * std::sin(t) + 0.5));
        }
    }
    char* data() { return reinterpret_cast<char*>(bits_.data()); }

private:
    int w_, h_;
    std::vector<unsigned char> bits_;
};

Bitmap DelayedBitmap() {
    Bitmap b(40, 30);
    b.line(0, 0, 39, 0);
    b.line(0, 29, 39, 29);
    b.line(0, 0, 0, 29);
    b.line(39, 0, 39, 29);
    for (int y = 8; y <= 20; y++) b.line(4, y, 14, y);  // square
    b.line(20, 21, 26, 8);
    b.line(26, 8, 32, 21);
    b.line(20, 21, 32, 21);  // triangle
    b.ring(33, 12, 4);       // circle
    return b;
}

// An arrow pointing right, with a shaft two pixels thick; it goes above the delayed icon when that
// is anchored.
Bitmap StripBitmap() {
    Bitmap b(40, 10);
    b.line(2, 5, 36, 5);
    b.line(2, 4, 36, 4);
    b.line(30, 0, 37, 5);
    b.line(30, 9, 37, 4);
    return b;
}

// Eight broken arcs, 45 degrees apart, inside a frame. For k = 1 the doubled outer arc runs from
// 50 to 80 degrees and the inner one from 65 to 90.
Bitmap MissingBitmap() {
    Bitmap b(64, 64);
    for (int k = 0; k < 8; k++) {
        const int from = k * 45 + 5;
        b.ring(32, 32, 26, from, from + 30);
        b.ring(32, 32, 25, from, from + 30);
        b.ring(32, 32, 18, from + 15, from + 40);
    }
    b.line(0, 0, 63, 0);
    b.line(0, 63, 63, 63);
    b.line(0, 0, 0, 63);
    b.line(63, 0, 63, 63);
    return b;
}

// Set bits take the widget's foreground and clear bits its background as they are at this moment;
// later colour changes do not reach a pixmap already made. The w and h given must be those of the
// bitmap, since X derives the row length from w.
Pixmap BitmapPixmap(HTMLWidget hw, Bitmap bits, int w, int h) {
    Widget w_ = reinterpret_cast<Widget>(hw);
    Display* display = XtDisplay(w_);
    return XCreatePixmapFromBitmapData(display, XtWindow(hw->html.view), bits.data(), w, h,
                                       hw->manager.foreground, hw->core.background_pixel,
                                       DefaultDepthOfScreen(XtScreen(w_)));
}

}  // namespace

// Icons are made on first use and kept in the state, so callers must not free them. The anchored
// one is composed from the plain one, which is therefore made first in either case.
Pixmap DelayedIconPixmap(HTMLWidget hw, int anchored) {
    if (!hw->display.state->delayed_icon)
        hw->display.state->delayed_icon = BitmapPixmap(hw, DelayedBitmap(), 40, 30);
    if (!anchored) return hw->display.state->delayed_icon;
    if (!hw->display.state->anchored_icon) {
        Widget w = reinterpret_cast<Widget>(hw);
        Display* display = XtDisplay(w);
        Pixmap strip = BitmapPixmap(hw, StripBitmap(), 40, 10);
        Pixmap whole =
            XCreatePixmap(display, XtWindow(hw->html.view), 40, 42, DefaultDepthOfScreen(XtScreen(w)));
        // A new pixmap has undefined contents, and the two copies leave rows 10 and 11 uncovered:
        // the strip takes 0 to 9 and the icon 12 to 41. The draw GC keeps the background as its
        // foreground after this.
        XSetForeground(display, hw->html.draw_gc, hw->core.background_pixel);
        XFillRectangle(display, whole, hw->html.draw_gc, 0, 0, 40, 42);
        XCopyArea(display, strip, whole, hw->html.draw_gc, 0, 0, 40, 10, 0, 0);
        XCopyArea(display, hw->display.state->delayed_icon, whole, hw->html.draw_gc, 0, 0, 40, 30, 0, 12);
        XFreePixmap(display, strip);
        hw->display.state->anchored_icon = whole;
    }
    return hw->display.state->anchored_icon;
}

Pixmap MissingIconPixmap(HTMLWidget hw) {
    if (!hw->display.state->missing_icon)
        hw->display.state->missing_icon = BitmapPixmap(hw, MissingBitmap(), 64, 64);
    return hw->display.state->missing_icon;
}

void FreeIconPixmaps(HTMLWidget hw) {
    Display* display = XtDisplay(reinterpret_cast<Widget>(hw));
    for (Pixmap* p : {&hw->display.state->delayed_icon, &hw->display.state->anchored_icon,
                      &hw->display.state->missing_icon}) {
        // Zeroing the field makes the next request build the icon anew, with the colours then in
        // force.
        if (*p) XFreePixmap(display, *p);
        *p = 0;
    }
}
