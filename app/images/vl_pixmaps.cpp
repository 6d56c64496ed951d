/*
 * Turns decoded images into server pixmaps and keeps the logo's frames. An image's colour table
 * becomes pixel values, its indexes are packed into a client-side XImage, and that is uploaded
 * under an X error trap. Colour-mapped screens go through the hash first and then through
 * allocation, and both the hash and the table of allocated colours outlive the single image. Logo
 * frames take the same path, one slot each. Pixels, pixmaps and the GC belong to one display, so
 * vl_logo_forget_display has to run while that display is still open.
 */
#include "app/images/vl_pixmaps.h"
#include "app/images/vl_x_image_errors.h"

#include <X11/StringDefs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/images/vl_image_view.h"

Pixmap vl_logo_pixmaps[kVlLogoFrameCount] = {};

namespace {

// The pixel buffers come from malloc, so they must go back through free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// X refuses drawables of no size or of more than 32767 pixels a side.
constexpr int kMaxDrawableSide = 32767;

// ---- allocated colours and the colour hash -----------------------------------

struct Rgb {
    // The intensities the server granted, which can differ from those requested.
    unsigned short red, green, blue;
};

// Every colour allocated here, by pixel value. Iterating it runs in pixel order,
// which is the order the nearest-colour search takes; pixel values past 255,
// which deep colour-mapped displays hand out, are kept like any other.
std::map<unsigned long, Rgb>& allocatedColors() {
    static std::map<unsigned long, Rgb> table;
    return table;
}

// One remembered colour in a bucket's chain. The key is the colour as requested, not as granted,
// so the same request matches again even when the server rounded it.
struct HashNode {
    int red, green, blue;  // as requested
    unsigned long pixel;
    std::unique_ptr<HashNode> next;
};

constexpr int kHashBuckets = 256;
std::unique_ptr<HashNode> g_buckets[kHashBuckets];

int highByte(int intensity) { return (intensity >> 8) & 0xff; }

// Squared distance on the top 8 bits of each component. The largest value is 3 * 255 * 255 =
// 195075, just under the 0x30000 (196608) the searches start from, so the first candidate is
// accepted whatever its colour.
long highByteDistance(int r1, int g1, int b1, int r2, int g2, int b2) {
    const long dr = highByte(r1) - highByte(r2);
    const long dg = highByte(g1) - highByte(g2);
    const long db = highByte(b1) - highByte(b2);
    return dr * dr + dg * dg + db * db;
}

// When nothing has been allocated yet and the map is full, the nearest of the
// colour map's own cells is the best there is.
bool nearestCellOfMap(Display* display, Colormap colormap, XColor* color) {
    // The cap bounds both the array and the query sent to the server.
    const int entries = std::min(DefaultVisual(display, DefaultScreen(display))->map_entries, 4096);
    if (entries <= 0) return false;
    std::vector<XColor> cells(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) cells[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(display, colormap, cells.data(), entries);
    const XColor* best = nullptr;
    long best_distance = 0x30000;
    for (const XColor& cell : cells) {
        const long d =
            highByteDistance(cell.red, cell.green, cell.blue, color->red, color->green, color->blue);
        if (d < best_distance) {
            best = &cell;
            best_distance = d;
            if (d == 0) break;
        }
    }
    if (!best) return false;
    // The cell is only borrowed, not allocated: whoever owns it may still change its colour.
    color->pixel = best->pixel;
    color->red = best->red;
    color->green = best->green;
    color->blue = best->blue;
    return true;
}

bool depthCanBeFormatted(int depth) {
    switch (depth) {
        case 1:
        case 2:
        case 4:
        case 6:
        case 8:
        case 16:
        case 24:
            return true;
        default:
            return false;
    }
}

// Row padding in bits, as XCreateImage wants it (8, 16 or 32).
int scanlinePad(int depth) {
    if (depth == 16) return 16;
    if (depth == 24) return 32;
    return 8;
}

// Only a TrueColor visual's pixels are fixed by its masks. A DirectColor visual's
// colour map translates each component through cells of its own (not an identity
// ramp in general), so its colours are allocated like those of a colour-mapped
// visual; the values XAllocColor gives are whole pixels, kept in full.
bool isTrueColor(const Visual* visual) { return visual->c_class == TrueColor; }

// The pixel value of every table entry on this screen: from the visual's masks on
// TrueColor, otherwise through the hash or a new allocation.
void pixelValuesFor(Display* display, Screen* screen, const vl_color_table* table, unsigned long* pixels) {
    Visual* visual = DefaultVisualOfScreen(screen);
    const Colormap colormap = DefaultColormapOfScreen(screen);
    for (int i = 0; i < kVlColorTableSize; ++i) {
        const vl_color_table& entry = table[i];
        if (isTrueColor(visual)) {
            pixels[i] = vl_true_color_pixel(visual->red_mask, visual->green_mask, visual->blue_mask,
                                            entry.red, entry.green, entry.blue);
            continue;
        }
        unsigned long pixel = 0;
        // A colour met before reuses its pixel, which saves a round trip to the server and a cell
        // of the map.
        if (vl_color_hash_find(entry.red, entry.green, entry.blue, &pixel)) {
            pixels[i] = pixel;
            continue;
        }
        XColor color{};
        color.pixel = entry.pixel;
        color.red = entry.red;
        color.green = entry.green;
        color.blue = entry.blue;
        color.flags = DoRed | DoGreen | DoBlue;
        vl_alloc_nearest_color(display, colormap, &color);
        pixels[i] = color.pixel;
        // The key is taken from the table entry because the allocation has overwritten `color`
        // with the granted intensities. A nearest-colour substitute is remembered too, so later
        // images get the same pixel until the hash is cleared.
        vl_color_hash_add(entry.red, entry.green, entry.blue, color.pixel);
    }
}

// ---- the logo -----------------------------------------------------------------

int g_logo_width = 0;
int g_logo_height = 0;
bool g_logo_widget_size_known = false;
int g_logo_widget_width = 0;
int g_logo_widget_height = 0;
GC g_logo_gc = nullptr;
// Kept because vl_logo_forget_display gets no display argument but needs one to free the GC.
Display* g_logo_gc_display = nullptr;
// Frames already decoded (made or refused): a frame is decoded once at most.
bool g_logo_frame_tried[kVlLogoFrameCount] = {};

// Decodes frame k and uploads it into its slot, once.
Pixmap makeLogoFrame(Widget logo, int k) {
    if (g_logo_frame_tried[k]) return vl_logo_pixmaps[k];
    // Set before the work, so a frame that fails keeps its 0 slot and is not decoded again each
    // time the animation comes round.
    g_logo_frame_tried[k] = true;
    int width = 0, height = 0, transparent = -1;
    vl_color_table table[kVlColorTableSize];
    // libXpm only reads the strings; its interface predates const.
    unsigned char* data =
        vl_read_xpm_data(logo, const_cast<char**>(vl_logo_frames[k]), &width, &height, table, &transparent);
    // Takes over the buffer and answers 0 for a null one, so a failed read needs no check here.
    vl_logo_pixmaps[k] = vl_image_to_pixmap(logo, data, width, height, table);
    // The size comes from decoding, so it is recorded even when the server could not make the
    // pixmap.
    if (g_logo_width == 0 || g_logo_height == 0) {
        g_logo_width = width;
        g_logo_height = height;
    }
    return vl_logo_pixmaps[k];
}

// Slots and flags have to be reset together: an emptied slot whose flag stayed set would remain 0
// and never be built again.
void forgetLogoFrames() {
    std::fill(std::begin(vl_logo_pixmaps), std::end(vl_logo_pixmaps), Pixmap{0});
    std::fill(std::begin(g_logo_frame_tried), std::end(g_logo_frame_tried), false);
}

}  // namespace

// ---- colours --------------------------------------------------------------------

int vl_highest_bit(unsigned long mask) {
    // An unsigned long may have 64 bits; only the low 32 count. For example, 0xf800 gives 15.
    mask &= 0xffffffffUL;
    for (int bit = 31; bit >= 0; --bit)
        if (mask & (1UL << bit)) return bit;
    return -1;
}

// Worked example with masks 0xf800, 0x07e0 and 0x001f: for red 0xffff, green 0x8000 and blue 0,
// red keeps 5 bits (31, placed as 0xf800), green keeps 6 bits (32, placed as 0x0400) and blue adds
// nothing, giving 0xfc00.
unsigned long vl_true_color_pixel(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask,
                                  int red, int green, int blue) {
    auto place = [](unsigned long mask, int intensity) -> unsigned long {
        const int top = vl_highest_bit(mask);
        // An empty mask contributes nothing, and the search for its lowest bit below would never
        // end.
        if (top < 0) return 0;
        int low = 0;
        while (!(mask & (1UL << low))) ++low;
        const int bits = top - low + 1;
        // Capping the width at 16 keeps the shift count from going negative for a wider mask.
        const unsigned long value =
            (static_cast<unsigned long>(intensity) & 0xffff) >> (16 - std::min(bits, 16));
        return (value << low) & mask;
    };
    return place(red_mask, red) | place(green_mask, green) | place(blue_mask, blue);
}

// The weights add up to 1024, so white sums to 65535 * 1024, which shifted by 18 gives 255, the
// last bucket. Pure green gives 65535 * 601, shifted to 150.
int vl_color_hash_bucket(int red, int green, int blue) {
    const long sum = static_cast<long>(green & 0xffff) * 601 + static_cast<long>(red & 0xffff) * 306 +
                     static_cast<long>(blue & 0xffff) * 117;
    return static_cast<int>(sum >> 18) & (kHashBuckets - 1);
}

// Duplicates are not looked for. The new node goes to the front of its chain, so it hides an older
// one with the same intensities.
void vl_color_hash_add(int red, int green, int blue, unsigned long pixel) {
    auto& head = g_buckets[vl_color_hash_bucket(red, green, blue)];
    auto node = std::make_unique<HashNode>();
    node->red = red;
    node->green = green;
    node->blue = blue;
    node->pixel = pixel;
    // The old chain must move under the new node before the head is replaced, or it would be
    // destroyed.
    node->next = std::move(head);
    head = std::move(node);
}

void vl_color_hash_clear() {
    for (auto& head : g_buckets) {
        // Unlinked one by one so that a long chain never recurses deeply.
        while (head) head = std::move(head->next);
    }
}

// Compares the full intensities, since many colours share a bucket. On a miss `*pixel` is left
// untouched.
int vl_color_hash_find(int red, int green, int blue, unsigned long* pixel) {
    for (const HashNode* n = g_buckets[vl_color_hash_bucket(red, green, blue)].get(); n; n = n->next.get()) {
        if (n->red == red && n->green == green && n->blue == blue) {
            *pixel = n->pixel;
            return 1;
        }
    }
    return 0;
}

void vl_alloc_nearest_color(Display* display, Colormap colormap, XColor* color) {
    auto& table = allocatedColors();
    // A successful XAllocColor replaces the intensities with those granted. The copy keeps the
    // request, both to restore it after a failure and to measure distances from it.
    XColor wanted = *color;
    if (XAllocColor(display, colormap, color)) {
        // Recorded under the granted pixel, so two requests that share a cell make one entry.
        table[color->pixel] = Rgb{color->red, color->green, color->blue};
        return;
    }
    *color = wanted;
    if (table.empty()) {
        nearestCellOfMap(display, colormap, color);
        return;
    }
    // Only a strictly smaller distance replaces the candidate, so among equally near colours the
    // lowest pixel value wins.
    long best = 0x30000;
    auto candidate = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const long d = highByteDistance(it->second.red, it->second.green, it->second.blue, wanted.red,
                                        wanted.green, wanted.blue);
        if (d < best) {
            candidate = it;
            best = d;
            if (d == 0) break;
        }
    }
    if (candidate == table.end()) return;
    color->pixel = candidate->first;
    color->red = candidate->second.red;
    color->green = candidate->second.green;
    color->blue = candidate->second.blue;
}

// ---- packing and pixmaps --------------------------------------------------------

XImage* vl_pack_pixels(Display* display, Visual* visual, int depth, const unsigned long* pixels,
                       const unsigned char* data, int width, int height, int byte_order, int bit_order) {
    if (!depthCanBeFormatted(depth)) {
        std::fprintf(stderr, "Don't know how to format image for display of depth %d\n", depth);
        return nullptr;
    }
    if (!data || width <= 0 || height <= 0 || width > kMaxDrawableSide || height > kMaxDrawableSide)
        return nullptr;
    // With no data and a row length of 0, Xlib works out the bytes per line itself; the buffer is
    // allocated from that figure further down.
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), scanlinePad(depth), 0);
    if (!image) return nullptr;
    image->byte_order = byte_order;
    image->bitmap_bit_order = bit_order;
    // Has to follow the change of byte and bit order: it selects the pixel routines for them, and
    // XPutPixel below relies on those.
    if (!XInitImage(image)) {
        XDestroyImage(image);
        return nullptr;
    }
    // Must come from the malloc family, because XDestroyImage frees the buffer along with the
    // image.
    image->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    // The indexes lie row after row without padding, so `data` must hold width * height bytes, and
    // each byte must be a valid index into `pixels`.
    const unsigned char* p = data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) XPutPixel(image, x, y, pixels[*p++]);
    return image;
}

Pixmap vl_image_to_pixmap(Widget widget, unsigned char* data, int width, int height, vl_color_table* table) {
    // Takes ownership before the checks, so each early return frees the data as well.
    PixelBuffer owned(data);
    if (!data || !widget || !table) return 0;
    if (width <= 0 || height <= 0 || width > kMaxDrawableSide || height > kMaxDrawableSide) return 0;
    Display* display = XtDisplay(widget);
    Screen* screen = XtScreen(widget);
    Visual* visual = DefaultVisualOfScreen(screen);
    const int depth = DefaultDepthOfScreen(screen);
    // Asked before any colour is mapped, so a depth that cannot be packed costs no cells of the
    // colour map.
    if (!depthCanBeFormatted(depth)) {
        std::fprintf(stderr, "Don't know how to format image for display of depth %d\n", depth);
        return 0;
    }

    unsigned long pixels[kVlColorTableSize];
    pixelValuesFor(display, screen, table, pixels);
    XImage* image = vl_pack_pixels(display, visual, depth, pixels, data, width, height,
                                   ImageByteOrder(display), BitmapBitOrder(display));
    owned.reset();
    if (!image) return 0;

    // An unrealized widget has no window yet. XCreatePixmap uses the drawable only to find the
    // screen, so the root window serves as well.
    const Drawable where = XtIsRealized(widget) ? XtWindow(widget) : RootWindowOfScreen(screen);
    // The server may be unable to make a pixmap this large: then there is none.
    vl_x_error_trap trap(display);
    // Returns an identifier at once, before the server has said whether it could make the pixmap.
    const Pixmap pixmap = XCreatePixmap(display, where, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), static_cast<unsigned>(depth));
    XGCValues values{};
    values.function = GXcopy;
    GC gc = XCreateGC(display, pixmap, GCFunction, &values);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    // Only after this wait is it known whether the identifier names a usable pixmap. It is freed
    // even so, because the creation may have worked and the upload failed; the trap is still alive
    // to catch an error from the free itself.
    if (trap.failed()) {
        XFreePixmap(display, pixmap);
        return 0;
    }
    return pixmap;
}

// ---- the logo -------------------------------------------------------------------

int vl_logo_width() { return g_logo_width; }
int vl_logo_height() { return g_logo_height; }

// Frame 0 comes from vl_make_resting_logo, which also empties the slots, so it has to run before
// the loop.
Pixmap vl_make_logo_pixmaps(Widget logo) {
    vl_make_resting_logo(logo);
    for (int k = 1; k < kVlLogoFrameCount; ++k) makeLogoFrame(logo, k);
    return vl_logo_pixmaps[kVlLogoFrameCount - 1];
}

Pixmap vl_make_resting_logo(Widget logo) {
    // The readers get their view query before frame 0 is read. The hash is emptied as well, so
    // colours are asked for anew, while the table of allocated colours stays for the
    // nearest-colour search.
    vl_use_image_view_query();
    forgetLogoFrames();
    vl_color_hash_clear();
    return makeLogoFrame(logo, 0);
}

Pixmap vl_logo_frame(Widget logo, int k) {
    if (k < 0 || k >= kVlLogoFrameCount) return 0;
    if (!logo) return vl_logo_pixmaps[k];
    return makeLogoFrame(logo, k);
}

// For a 64 x 64 logo in a widget of 100 x 50, x is 18, and y would be -7 but is held at 0.
void vl_logo_offsets(int width, int height, int logo_width, int logo_height, int* x, int* y) {
    *x = std::max(0, (width - logo_width) / 2);
    *y = std::max(0, (height - logo_height) / 2);
}

void vl_draw_logo(Widget logo, Pixmap pixmap) {
    // Without a realized widget there is no window to copy into.
    if (!logo || !pixmap || !XtIsRealized(logo)) return;
    Display* display = XtDisplay(logo);
    if (!g_logo_widget_size_known) {
        Dimension width = 0, height = 0;
        XtVaGetValues(logo, XtNwidth, &width, XtNheight, &height, nullptr);
        g_logo_widget_width = width;
        g_logo_widget_height = height;
        g_logo_widget_size_known = true;
    }
    // A GC works for any drawable of the same root and depth, so later logo windows must share
    // both with the first.
    if (!g_logo_gc) {
        XGCValues values{};
        values.function = GXcopy;
        g_logo_gc = XCreateGC(display, XtWindow(logo), GCFunction, &values);
        g_logo_gc_display = display;
    }
    int x = 0, y = 0;
    vl_logo_offsets(g_logo_widget_width, g_logo_widget_height, g_logo_width, g_logo_height, &x, &y);
    XCopyArea(display, pixmap, XtWindow(logo), g_logo_gc, 0, 0, static_cast<unsigned>(g_logo_width),
              static_cast<unsigned>(g_logo_height), x, y);
}

void vl_logo_forget_display() {
    forgetLogoFrames();
    g_logo_width = g_logo_height = 0;
    g_logo_widget_size_known = false;
    g_logo_widget_width = g_logo_widget_height = 0;
    // Uses the display the GC was made on, which must still be open. A second call finds a null GC
    // and skips this.
    if (g_logo_gc) XFreeGC(g_logo_gc_display, g_logo_gc);
    g_logo_gc = nullptr;
    g_logo_gc_display = nullptr;
    // Pixel values mean nothing on another display: left here, they would be handed out there as
    // if allocated.
    allocatedColors().clear();
    vl_color_hash_clear();
}
