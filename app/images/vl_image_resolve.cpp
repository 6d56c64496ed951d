/*
 * Turns the image source named in a page into an InlineImage. ImageResolve tries the built-in
 * icons drawn here, then the cache, and last a fetch into a temporary file that is decoded, cut to
 * the colour limit and stored in the cache. vl_image_record_from_decoded does the colour work,
 * giving each image a compact palette of the colours it uses. g_pages holds what each view's page
 * has cost so far; vl_image_page_begin resets it, and a page without room gets null even for a
 * cached image. Nothing resolves until vl_set_image_window_chooser has installed a function.
 */
#include "app/images/vl_image_resolve.h"
#include "app/vl_memory.h"

#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "htmlwidget/xt/HTMLWidget.h"
#include "access/HTFormat.h"
#include "htmlwidget/core/HTMLImages.h"
#include "access/HTUtils.h"
#include "app/images/MedianCut.h"
#include "app/images/ReadBitmap.h"
#include "xmx/Xmx.h"
#include "app/load/vl_fetch.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_view.h"
#include "app/load/vl_base_url.h"
#include "app/load/vl_request.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "app/load/vl_interrupt.h"

// The order must match kIconArt, because the position iconIndex finds here also selects the
// drawing and the kept record.
const char* const vl_internal_icon_names[kVlInternalIconCount] = {
    "internal-gopher-image",  "internal-gopher-movie",  "internal-gopher-menu",
    "internal-gopher-text",   "internal-gopher-sound",  "internal-gopher-index",
    "internal-gopher-telnet", "internal-gopher-binary", "internal-gopher-unknown",
};

namespace {

// Makes the window that shows a view current (vl_set_image_window_chooser).
bool (*chooseWindow)(Widget view) = nullptr;

constexpr const char* kInternalPrefix = "internal-";
// Counted without the closing NUL, so that strncmp compares the prefix alone.
constexpr size_t kInternalPrefixLength = 9;

// The icons drawn row by row, '#' for a set bit: a framed picture, a strip of
// film, a folder, a page of text with a folded corner, a loudspeaker with sound
// waves, a framed searching glass, a terminal, a page of ones and zeros, and a
// blank page.
const char* const kIconArt[kVlInternalIconCount] = {
    // image
    "...................."
    ".##################."
    ".#................#."
    ".#.##############.#."
    ".#.#............#.#."
    ".#.#........##..#.#."
    ".#.#.......####.#.#."
    ".#.#........##..#.#."
    ".#.#............#.#."
    ".#.#....#.......#.#."
    ".#.#...###......#.#."
    ".#.#..#####..#..#.#."
    ".#.#.#######.##.#.#."
    ".#.##############.#."
    ".#.##############.#."
    ".#................#."
    ".##################."
    "...................."
    "...................."
    "...................."
    "...................."
    "...................."
    "....................",
    // movie
    "...................."
    ".##################."
    ".#.#.#.#.#.#.#.#.#.."
    ".##################."
    ".#....#.....#.....#."
    ".#....#.....#.....#."
    ".#.##.#.###.#.##..#."
    ".#.##.#.###.#.##..#."
    ".#....#.....#.....#."
    ".#....#.....#.....#."
    ".##################."
    ".#.#.#.#.#.#.#.#.#.."
    ".##################."
    ".#....#.....#.....#."
    ".#....#.....#.....#."
    ".#..#.#..#..#.###.#."
    ".#.##.#.###.#.###.#."
    ".#....#.....#.....#."
    ".#....#.....#.....#."
    ".##################."
    ".#.#.#.#.#.#.#.#.#.."
    ".##################."
    "....................",
    // menu
    "...................."
    "...................."
    "...................."
    ".######............."
    ".#....#............."
    ".#.....###########.."
    ".#...............#.."
    ".#################.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#...............#.."
    ".#################.."
    "...................."
    "...................."
    "...................."
    "....................",
    // text
    "...................."
    "..###########......."
    "..#.........##......"
    "..#.........#.#....."
    "..#.#######.#..#...."
    "..#.........####...."
    "..#.#######....#...."
    "..#............#...."
    "..#.##########.#...."
    "..#............#...."
    "..#.##########.#...."
    "..#............#...."
    "..#.##########.#...."
    "..#............#...."
    "..#.##########.#...."
    "..#............#...."
    "..#.#######....#...."
    "..#............#...."
    "..##############...."
    "...................."
    "...................."
    "...................."
    "....................",
    // sound
    "...................."
    "...................."
    ".........#.........."
    "........##.....#...."
    ".......#.#..#...#..."
    "......#..#...#...#.."
    ".####....#....#...#."
    ".#..#....#.#..#...#."
    ".#..#....#..#..#..#."
    ".#..#....#..#..#...#"
    ".#..#....#..#..#...#"
    ".#..#....#..#..#...#"
    ".#..#....#..#..#..#."
    ".#..#....#.#..#...#."
    ".####....#....#...#."
    "......#..#...#...#.."
    ".......#.#..#...#..."
    "........##.....#...."
    ".........#.........."
    "...................."
    "...................."
    "...................."
    "....................",
    // index
    "...................."
    ".##################."
    ".#................#."
    ".#.....#####......#."
    ".#....#.....#.....#."
    ".#...#.......#....#."
    ".#...#.......#....#."
    ".#...#.......#....#."
    ".#...#.......#....#."
    ".#...#.......#....#."
    ".#....#.....#.....#."
    ".#.....######.....#."
    ".#..........###...#."
    ".#...........###..#."
    ".#............###.#."
    ".#.............##.#."
    ".#................#."
    ".##################."
    "...................."
    "...................."
    "...................."
    "...................."
    "....................",
    // telnet
    "...................."
    "..###############..."
    "..#.............#..."
    "..#.###########.#..."
    "..#.#.........#.#..."
    "..#.#.#.......#.#..."
    "..#.#..#......#.#..."
    "..#.#.#..###..#.#..."
    "..#.#.........#.#..."
    "..#.#.........#.#..."
    "..#.###########.#..."
    "..#.............#..."
    "..###############..."
    ".......#.....#......"
    "....###########....."
    "...#...........#...."
    "..#.#.#.#.#.#.#.#..."
    ".#.#.#.#.#.#.#.#.#.."
    ".#################.."
    "...................."
    "...................."
    "...................."
    "....................",
    // binary
    "...................."
    "..###########......."
    "..#.........##......"
    "..#.........#.#....."
    "..#.#..##...#..#...."
    "..#.#.#..#..####...."
    "..#.#.#..#..#..#...."
    "..#.#..##...#..#...."
    "..#............#...."
    "..#..##...#..#.#...."
    "..#.#..#.##.##.#...."
    "..#.#..#..#..#.#...."
    "..#..##..###.###...."
    "..#............#...."
    "..#.#..##...#..#...."
    "..#.#.#..#..#..#...."
    "..#.#.#..#..#..#...."
    "..#.#..##...#..#...."
    "..##############...."
    "...................."
    "...................."
    "...................."
    "....................",
    // unknown
    "...................."
    "..###########......."
    "..#.........##......"
    "..#.........#.#....."
    "..#.........#..#...."
    "..#.........####...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..#............#...."
    "..##############...."
    "...................."
    "...................."
    "...................."
    "....................",
};

// Each row is padded to whole bytes: a width of 20 takes (20 + 7) / 8 = 3 bytes.
constexpr int kIconRowBytes = (kVlInternalIconWidth + 7) / 8;
using IconBits = std::array<unsigned char, kIconRowBytes * kVlInternalIconHeight>;

// Packs a drawing into X bitmap form, where the lowest bit of a byte is the leftmost pixel. A '#'
// at x = 10 sets bit 2 of byte 1 in its row. A drawing shorter than the grid leaves the remaining
// bits clear.
IconBits bitsOfArt(const char* art) {
    IconBits bits{};
    const size_t length = std::strlen(art);
    for (int y = 0; y < kVlInternalIconHeight; ++y)
        for (int x = 0; x < kVlInternalIconWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kVlInternalIconWidth + static_cast<size_t>(x);
            if (at < length && art[at] == '#')
                bits[static_cast<size_t>(y) * kIconRowBytes + static_cast<size_t>(x / 8)] |=
                    static_cast<unsigned char>(1u << (x % 8));
        }
    return bits;
}

// The bits are made on the first call and then kept, so the pointers vl_internal_icon_bits hands
// out stay valid while the program runs.
const std::array<IconBits, kVlInternalIconCount>& iconBits() {
    static const std::array<IconBits, kVlInternalIconCount> all = [] {
        std::array<IconBits, kVlInternalIconCount> made{};
        for (int i = 0; i < kVlInternalIconCount; ++i) made[static_cast<size_t>(i)] = bitsOfArt(kIconArt[i]);
        return made;
    }();
    return all;
}

// The icon records and the view colours their pixmaps are drawn in, kept for
// the life of the process.
InlineImage* g_icon_records[kVlInternalIconCount] = {};
// A separate flag is needed because 0 can be a real pixel value.
bool g_icon_colors_known = false;
Pixel g_icon_foreground = 0;
Pixel g_icon_background = 0;

// Without a current view it stores nothing and returns false, so a later call tries again. It has
// to succeed before iconRecord draws a pixmap in these colours.
bool readIconColors() {
    if (g_icon_colors_known) return true;
    if (!vl_current_view_widget) return false;
    XtVaGetValues(vl_current_view_widget, XtNforeground, &g_icon_foreground, XtNbackground,
                  &g_icon_background, nullptr);
    g_icon_colors_known = true;
    return true;
}

int iconIndex(const char* src) {
    for (int i = 0; i < kVlInternalIconCount; ++i)
        if (std::strcmp(src, vl_internal_icon_names[i]) == 0) return i;
    return -1;
}

InlineImage* newRecord() {
    auto* image = static_cast<InlineImage*>(vl_calloc(1, sizeof(InlineImage), "newRecord"));
    return image;
}

InlineImage* iconRecord(int index) {
    InlineImage*& record = g_icon_records[index];
    if (!record) {
        record = newRecord();
        record->width = kVlInternalIconWidth;
        record->height = kVlInternalIconHeight;
        record->internal = 1;
    }
    // Tested apart from the record's creation, so a record that still has no pixmap gets one on a
    // later call, once there is a view.
    if (!record->image && vl_current_view_widget) {
        Display* display = XtDisplay(vl_current_view_widget);
        const int screen = DefaultScreen(display);
        record->image = XCreatePixmapFromBitmapData(
            display, RootWindow(display, screen),
            reinterpret_cast<char*>(const_cast<unsigned char*>(vl_internal_icon_bits(index))),
            kVlInternalIconWidth, kVlInternalIconHeight, g_icon_foreground, g_icon_background,
            static_cast<unsigned>(DefaultDepth(display, screen)));
    }
    return record;
}

// The background of the current view in the default colour map, or the readers'
// own default without a view.
vl_color_table viewBackground() {
    vl_image_view view;
    // A failed query may have filled in part of the view, so it is put back to the defaults, whose
    // background is white.
    if (!vl_image_view_of(nullptr, &view)) view = vl_image_view{};
    return view.background;
}

// A temporary file that is removed when the fetch and decoding are over.
class TemporaryImageFile {
public:
    TemporaryImageFile() : name_(vl_temp_name()) {}
    ~TemporaryImageFile() {
        if (!name_) return;
        // Runs on every way out of fetchAndDecode. When the fetch created no file, unlink merely
        // fails.
        unlink(name_);
        std::free(name_);
    }
    // Copying is ruled out because two objects with one name would both remove the file and free
    // the string.
    TemporaryImageFile(const TemporaryImageFile&) = delete;
    TemporaryImageFile& operator=(const TemporaryImageFile&) = delete;
    const char* name() const { return name_; }

private:
    char* name_;
};

// Numbers the colour indexes by first appearance: slots[index] is 1 + its new number.
int numberColorsUsed(const unsigned char* data, size_t pixels, std::array<int, kVlColorTableSize>& slots) {
    slots.fill(0);
    int counter = 1;
    for (size_t i = 0; i < pixels; ++i)
        if (slots[data[i]] == 0) slots[data[i]] = counter++;
    return counter;
}

int* newIntensities(int count) {
    // Asks for at least one element, so a count of zero or less still yields an array that can be
    // freed like the others.
    auto* values = static_cast<int*>(
        vl_calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(int), "newIntensities"));
    return values;
}

// What the images of the page shown in each view have cost, by canonical URL, so
// that one page never takes more than maxPageImagesSize kilobytes of decoded
// pixels however many images it has. A page begins with each display.
struct PageImages {
    // The sum of the sizes in `counted`; the two must be changed together.
    long bytes = 0;
    std::unordered_map<std::string, long> counted;
    bool reported = false;
};
// Adding other views leaves references to an entry valid, which ImageResolve needs as it holds one
// during a fetch. Erasing the entry ends them.
std::unordered_map<Widget, PageImages> g_pages;

// The limit in bytes, never below 1 even for a setting of zero or less. A setting of 2048 gives
// 2097152.
long pageLimit() { return std::max(1L, static_cast<long>(vl_resources.maxPageImagesSize) * 1024L); }

// One byte a pixel plus three int arrays of colours. With 4-byte ints, a 100 by 50 image of 16
// colours counts 5000 + 3 * 16 * 4 = 5192 bytes.
long decodedBytes(const InlineImage* image) {
    return static_cast<long>(image->width) * image->height +
           3L * std::max(image->color_count, 0) * static_cast<long>(sizeof(int));
}

void reportFullPage(PageImages& page, const char* url) {
    // One message a page is enough; vl_image_page_begin clears the flag with the rest of the
    // entry.
    if (page.reported) return;
    page.reported = true;
    char* shown = vl_url_without_credentials(url);  // no password reaches the log
    std::fprintf(stderr, "Images of this page take more than %ld kilobytes: %s and later ones not shown.\n",
                 pageLimit() / 1024, shown ? shown : "");
    std::free(shown);
}

// Counts the image on its page; false (and nothing counted) when the page has
// no room left for it. An image counted before costs nothing more.
bool chargePage(PageImages& page, const char* url, const InlineImage* image) {
    if (page.counted.count(url)) return true;
    const long bytes = decodedBytes(image);
    // Reaching the limit exactly is allowed: with a limit of 1000 and 900 counted, an image of 100
    // bytes fits and one of 101 does not.
    if (page.bytes + bytes > pageLimit()) {
        reportFullPage(page, url);
        return false;
    }
    page.bytes += bytes;
    page.counted.emplace(url, bytes);
    return true;
}

// Fetches `url` into a temporary file and decodes it; null on failure.
InlineImage* fetchAndDecode(const char* url) {
    // Stays -1, meaning no transparent colour, unless the reader sets it.
    int transparent = -1;
    TemporaryImageFile file;
    if (!file.name()) return nullptr;
    vl_interrupted = 0;
    if (!vl_pull_er_over_virgin(url, file.name())) return nullptr;
    int width = 0, height = 0;
    vl_color_table table[kVlColorTableSize];
    vl_reset_color_table(table);
    unsigned char* data = ReadBitmap(file.name(), &width, &height, table, &transparent);
    if (!data) return nullptr;
    const vl_color_table background = viewBackground();
    // Done before the record is built, so that a colour reduction there works with the colour the
    // transparent pixels will show. The range check keeps a bad index from writing outside the
    // table.
    if (transparent >= 0 && transparent < kVlColorTableSize) {
        table[transparent].red = background.red;
        table[transparent].green = background.green;
        table[transparent].blue = background.blue;
        table[transparent].flags = kVlColorFlagsRGB;
    }
    // Hands over `data`, which must not be freed here afterwards.
    return vl_image_record_from_decoded(data, width, height, table, transparent, background,
                                        vl_resources.colorsPerInlinedImage, vl_visual_class);
}

}  // namespace

// The result points into the shared icon table and is not to be freed; an index out of range gives
// null.
const unsigned char* vl_internal_icon_bits(int index) {
    if (index < 0 || index >= kVlInternalIconCount) return nullptr;
    return iconBits()[static_cast<size_t>(index)].data();
}

// Takes over `data`, which must come from malloc: it becomes the record's pixel_bytes and is
// renumbered in place, or is freed when a dimension is not positive. The palette holds just the
// colours that occur, numbered by first appearance. Pixels 7, 7, 3 become 0, 0, 1 with a
// color_count of 2, entry 0 taken from table[7] and entry 1 from table[3].
InlineImage* vl_image_record_from_decoded(unsigned char* data, int width, int height, vl_color_table* table,
                                          int transparent, const vl_color_table& background, int max_colors,
                                          int visual_class) {
    if (!data) return nullptr;
    if (width <= 0 || height <= 0) {
        std::free(data);
        return nullptr;
    }
    // An index past the table can match no entry, so it is treated like -1, no transparency.
    if (transparent >= kVlColorTableSize) transparent = -1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    InlineImage* image = newRecord();
    image->width = width;
    image->height = height;
    image->pixel_bytes = data;

    std::array<int, kVlColorTableSize> slots{};
    int counter = numberColorsUsed(data, pixels, slots);
    std::vector<unsigned char> mask;
    if (transparent >= 0) {
        // Remembers which pixels were transparent while `data` still holds the original indexes;
        // the reduction below rewrites them.
        mask.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) mask[i] = data[i] == transparent ? 1 : 0;
    }
    int n = counter - 1;
    const int limit = max_colors < 1 ? 1 : max_colors;
    bool extra_background = false;
    // A TrueColor visual keeps all the colours, however many there are. On the other visuals an
    // image is reduced only when it uses more than the limit, which is at least 1.
    if (n > limit && visual_class != kVlTrueColor) {
        vl_reduce_colors(data, &image->width, &image->height, table, kVlColorTableSize, limit);
        // The reduction has changed the indexes in `data`, so the first numbering no longer
        // applies and is made again.
        counter = numberColorsUsed(data, pixels, slots);
        n = counter - 1;
        if (transparent >= 0) {
            // The transparent pixels were merged into a box; they get an entry of their own.
            extra_background = true;
            // `counter` is already one more than the number of colours, which leaves room for the
            // background entry. With 50 colours left, counter is 51, n becomes 51 and the
            // background is entry 50; the palette can thus exceed the limit by one.
            n = counter;
        }
    }

    image->color_count = n;
    image->reds = newIntensities(n);
    image->greens = newIntensities(n);
    image->blues = newIntensities(n);
    for (int index = 0; index < kVlColorTableSize; ++index) {
        if (!slots[static_cast<size_t>(index)]) continue;
        const int entry = slots[static_cast<size_t>(index)] - 1;
        // Without a reduction the transparent index still means transparent and takes the
        // background. After one, the same index may stand for ordinary merged colours, so it keeps
        // its table colour and the mask decides instead.
        const bool shows_background = !extra_background && index == transparent;
        image->reds[entry] = shows_background ? background.red : table[index].red;
        image->greens[entry] = shows_background ? background.green : table[index].green;
        image->blues[entry] = shows_background ? background.blue : table[index].blue;
    }
    if (extra_background) {
        image->reds[n - 1] = background.red;
        image->greens[n - 1] = background.green;
        image->blues[n - 1] = background.blue;
    }
    // Comes last because it overwrites the old indexes that `slots` is keyed by. Masked pixels go
    // to the background entry, and the others to their slot number less one.
    for (size_t i = 0; i < pixels; ++i) {
        if (extra_background && mask[i])
            data[i] = static_cast<unsigned char>(n - 1);
        else
            data[i] = static_cast<unsigned char>(slots[data[i]] - 1);
    }
    return image;
}

// The caller does not own the result: icon records are kept here for later calls, and other images
// are held by the cache. Null means not available, whether from a failure, an interrupt, a full
// page or `noload`.
InlineImage* ImageResolve(Widget widget, char* src, int noload) {
    if (!src) return nullptr;
    // Comes before everything else because the steps below read the current view and the current
    // base URL.
    if (!chooseWindow || !chooseWindow(widget)) return nullptr;

    if (std::strncmp(src, kInternalPrefix, kInternalPrefixLength) == 0) {
        if (!readIconColors()) return nullptr;
        const int index = iconIndex(src);
        // An unknown name with the prefix falls through and is resolved like any other source.
        if (index >= 0) return iconRecord(index);
    }

    char* url = vl_url_canonical(src, vl_current_base_url ? vl_current_base_url : "");
    if (!url) return nullptr;
    PageImages& page = g_pages[widget];
    InlineImage* cached = vl_fetch_cached_image_data(url);
    // The pixels are tested as well, since vl_free_image_info can leave an image without them;
    // such an image is fetched again.
    if (cached && cached->pixel_bytes) {
        const bool room = chargePage(page, url, cached);
        std::free(url);
        return room ? cached : nullptr;
    }
    // With `noload` set, only icons and images already in the cache are returned.
    if (noload || vl_interrupted) {
        std::free(url);
        return nullptr;
    }
    // A full page stops here, before any fetch is begun. What is left also becomes the ceiling for
    // the decoding below.
    const long left = pageLimit() - page.bytes;
    if (left <= 0) {
        reportFullPage(page, url);
        std::free(url);
        return nullptr;
    }
    InlineImage* image = nullptr;
    {
        // No reader allocates more than the page has left.
        vl_image_byte_limit_scope limit(left);
        image = fetchAndDecode(url);
    }
    if (image) {
        // A refetch after a purge replaces the earlier count of the same image.
        long& counted = page.counted[url];
        // Only the difference is added. A new URL starts from a count of 0 and is charged in full;
        // one counted at 5000 bytes that decodes to 5000 again adds nothing.
        page.bytes += decodedBytes(image) - counted;
        counted = decodedBytes(image);
        // Storing may purge older images to make room, but what those have cost their page stays
        // counted.
        vl_cache_data(url, image, 0);
    }
    std::free(url);
    return image;
}

InlineImage* DelayedImageResolve(Widget widget, char* src) {
    // Cleared first, because ImageResolve fetches nothing while an earlier interrupt is still
    // flagged.
    vl_interrupted = 0;
    InlineImage* image = nullptr;
    {
        // The inline-image request settings last for this block only, so they are gone before the
        // interrupt is handled.
        const vl_request_settings images(vl_request_for_inline_images());
        image = ImageResolve(widget, src, 0);
    }
    // An interrupt during this load is used up here, so it does not also stop the next one.
    if (vl_interrupted) {
        vl_interrupted = 0;
        vl_logo_reset();
    }
    return image;
}

// Replacing the whole entry drops the byte count, the counted URLs and the reported flag together,
// so images seen on the previous page are charged anew.
void vl_image_page_begin(Widget view) { g_pages[view] = PageImages{}; }

void vl_image_page_forget(Widget view) { g_pages.erase(view); }

long vl_image_page_bytes(Widget view) {
    // Uses find because indexing the map would create an entry for a view that has none.
    const auto found = g_pages.find(view);
    return found == g_pages.end() ? 0 : found->second.bytes;
}

// Passing null makes ImageResolve return null for every source.
void vl_set_image_window_chooser(bool (*choose)(Widget view)) { chooseWindow = choose; }
