// A page with GIF, X bitmap and XPM images served by nginx on 127.0.0.1 and shown
// in a real document window on displays of depth 8 (PseudoColor), 16 (TrueColor
// 5-6-5) and 24: every pixel on the screen is compared with the tools' own
// decodings; the temporary files are gone after decoding; the page seen again
// takes its images from the cache without fetching them.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "ImageTestSupport.h"
#include "NginxServer.h"
#include "TempDir.h"
#include "Xvfb.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"
#include "access/HTFormat.h"
#include "app/load/vl_fetch.h"
#include "app/load/vl_base_url.h"
#include "app/windows/vl_load.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <thread>

using testsupport::imageElement;
using testsupport::NginxServer;
using testsupport::settle;
using testsupport::TempDir;

namespace {

const char* kPage =
    "<html><head><title>Pictures</title></head><body><h1>Pictures</h1>\n"
    "<p><img src=\"pic.gif\"> <img src=\"clear.gif\"> <img src=\"bits.xbm\"> "
    "<img src=\"pix.xpm\"></p></body></html>\n";
const char* kOtherPage =
    "<html><head><title>More pictures</title></head><body><h1>More</h1>\n"
    "<p><img src=\"pix.xpm\"> <img src=\"pic.gif\"></p></body></html>\n";

// Served name, fixture file and its reference decoding.
struct Picture {
    const char* src;
    const char* fixture;
    const char* reference;
};
const Picture kPictures[] = {
    {"pic.gif", "g89-16colours-interlaced.gif", "g89-16colours-interlaced.ref.pnm"},
    {"clear.gif", "g89-transparent.gif", "g89-transparent.ref.pnm"},
    {"bits.xbm", "x11-width37.xbm", "x11-width37.ref.pnm"},
    {"pix.xpm", "ppm-12colours.xpm", "ppm-12colours.ref.pnm"},
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Colours of pixel values, asked of the server once each.
class Colours {
public:
    explicit Colours(Display* display) : display_(display) {}
    imagetest::Rgb of(unsigned long pixel) {
        auto it = known_.find(pixel);
        if (it != known_.end()) return it->second;
        XColor c{};
        c.pixel = pixel;
        XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return known_[pixel] = imagetest::Rgb{c.red >> 8, c.green >> 8, c.blue >> 8};
    }

private:
    Display* display_;
    std::map<unsigned long, imagetest::Rgb> known_;
};

// What a depth keeps of 8-bit components: 5-6-5 bits at 16, all 8 otherwise.
bool sameAtDepth(int depth, const imagetest::Rgb& a, const imagetest::Rgb& b) {
    const int rb = depth == 16 ? 3 : 0, gb = depth == 16 ? 2 : 0;
    return (a.r >> rb) == (b.r >> rb) && (a.g >> gb) == (b.g >> gb) && (a.b >> rb) == (b.b >> rb);
}

class ImagePage : public ::testing::TestWithParam<int> {};

TEST_P(ImagePage, ShowsEveryPictureInItsColoursAndTakesThemFromTheCacheTheSecondTime) {
    const int depth = GetParam();
    testsupport::Xvfb xvfb(depth);
    ASSERT_FALSE(xvfb.failed());
    setenv("DISPLAY", xvfb.display().c_str(), 1);

    TempDir site, home, scratch;
    site.write("a.html", kPage);
    site.write("b.html", kOtherPage);
    for (const Picture& p : kPictures) site.write(p.src, site.read(imagetest::fixture(p.fixture)));
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed());
    setenv("HOME", home.path().c_str(), 1);
    static char arg0[] = "Varlin", arg1[] = "-color", arg2[] = "-tmpdir";
    static std::string tmp, first;
    tmp = scratch.path();
    first = nginx.url("/a.html");
    char* argv[] = {arg0, arg1, arg2, tmp.data(), first.data(), nullptr};
    vl_toolkit_startup(5, argv);
    vl_open_first_window(nullptr, nullptr);
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    ASSERT_STREQ(window->current_node->title, "Pictures");

    const std::string screenshot =
        std::string(VARLIN_BINARY_DIR) + "/image-page-depth-" + std::to_string(depth) + ".png";
    const std::string command =
        "xwd -root -silent -display " + xvfb.display() + " | convert xwd:- png:'" + screenshot + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);

    // The view's own colours: bitmaps are drawn in them, transparency shows the background.
    Colours colours(vl_display);
    Pixel fg = 0, bg = 0;
    XtVaGetValues(window->view_work_area, XtNforeground, &fg, XtNbackground, &bg, nullptr);
    const imagetest::Rgb foreground = colours.of(fg), background = colours.of(bg);
    const HTMLWidget hw = reinterpret_cast<HTMLWidget>(window->view);
    const bool true_color = vl_visual_class == 4;

    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.src);
        const LayoutElement* e = imageElement(window->view, p.src);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->image, nullptr);
        const InlineImage& record = *e->image;
        ASSERT_NE(record.pixel_bytes, nullptr) << "no picture";
        const imagetest::Picture ref = imagetest::readPnm(imagetest::fixture(p.reference));
        ASSERT_EQ(record.width, ref.width);
        ASSERT_EQ(record.height, ref.height);

        // Which pixels are transparent, from the reader itself.
        int w = 0, h = 0, transparent = -1;
        vl_color_table table[kVlColorTableSize];
        std::unique_ptr<unsigned char, decltype(&std::free)> decoded(
            ReadBitmap(imagetest::fixture(p.fixture).c_str(), &w, &h, table, &transparent), &std::free);
        ASSERT_TRUE(decoded);
        const bool bitmap = std::strstr(p.src, ".xbm") != nullptr;
        // More colours than allowed are reduced on colour-mapped displays.
        const bool reduced = !true_color && record.color_count != 0 && [&] {
            bool used[256] = {};
            int n = 0;
            for (int i = 0; i < w * h; ++i)
                if (!used[decoded.get()[i]]) used[decoded.get()[i]] = true, ++n;
            return n > 50;
        }();

        const int border = hw->html.imageBorders ? 2 : 0;
        const int x0 = e->x - hw->html.scroll_x + border,
                  y0 = e->y - hw->html.scroll_y + e->y_offset + border;
        XImage* shown =
            XGetImage(vl_display, XtWindow(window->view_work_area), x0, y0, static_cast<unsigned>(ref.width),
                      static_cast<unsigned>(ref.height), AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr);
        int wrong = 0, far = 0;
        for (int y = 0; y < ref.height; ++y) {
            for (int x = 0; x < ref.width; ++x) {
                const int i = y * ref.width + x;
                const imagetest::Rgb on_screen = colours.of(XGetPixel(shown, x, y));
                const int index = record.pixel_bytes[i];
                const imagetest::Rgb in_record{record.reds[index] >> 8, record.greens[index] >> 8,
                                               record.blues[index] >> 8};
                if (!sameAtDepth(depth, on_screen, in_record)) ++wrong;
                imagetest::Rgb expected = ref.pixels[static_cast<size_t>(i)];
                if (bitmap) expected = expected.r == 0 ? foreground : background;
                if (decoded.get()[i] == transparent) expected = background;
                if (reduced && decoded.get()[i] != transparent) {
                    const int d = std::abs(in_record.r - expected.r) + std::abs(in_record.g - expected.g) +
                                  std::abs(in_record.b - expected.b);
                    if (d > 96) ++far;
                } else if (!sameAtDepth(depth, in_record, expected)) {
                    ++wrong;
                }
            }
        }
        XDestroyImage(shown);
        EXPECT_EQ(wrong, 0) << "pixels not shown in their colours";
        EXPECT_EQ(far, 0);
        EXPECT_EQ(vl_fetch_cached_image_data(nginx.url(std::string("/") + p.src).c_str()), &record);
    }

    // Decoded, the temporary files are gone.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

    // Another page with two of the pictures, then the first page again: each
    // picture was fetched once.
    vl_load_url(window, nginx.url("/b.html").c_str(), nullptr);
    settle();
    ASSERT_STREQ(window->current_node->title, "More pictures");
    vl_load_url(window, nginx.url("/a.html").c_str(), nullptr);
    settle();
    ASSERT_STREQ(window->current_node->title, "Pictures");
    const std::string log = nginx.accessLog();
    EXPECT_EQ(count(log, "GET /a.html "), 2) << log;
    EXPECT_EQ(count(log, "GET /b.html "), 1) << log;
    for (const Picture& p : kPictures) {
        EXPECT_EQ(count(log, std::string("GET /") + p.src + " "), 1) << log;
        const LayoutElement* e = imageElement(window->view, p.src);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->image->pixel_bytes, nullptr) << p.src;
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// A deep display that is not TrueColor: the bitmap is shown in the view's
// colours, the pictures are reduced, and the program goes on.
TEST(ImagePageOnDirectColor, ShowsTheBitmapAndReducesThePictures) {
    testsupport::Xvfb xvfb(24, 1280, 1024, {"-cc", "5"});
    ASSERT_FALSE(xvfb.failed());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    TempDir site, home, scratch;
    site.write("a.html", kPage);
    site.write("b.html", kOtherPage);
    for (const Picture& p : kPictures) site.write(p.src, site.read(imagetest::fixture(p.fixture)));
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed());
    setenv("HOME", home.path().c_str(), 1);
    static char arg0[] = "Varlin", arg1[] = "-color", arg2[] = "-tmpdir";
    static std::string tmp, first;
    tmp = scratch.path();
    first = nginx.url("/a.html");
    char* argv[] = {arg0, arg1, arg2, tmp.data(), first.data(), nullptr};
    vl_toolkit_startup(5, argv);
    ASSERT_EQ(vl_visual_class, 5);
    vl_open_first_window(nullptr, nullptr);
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_STREQ(window->current_node->title, "Pictures");

    Colours colours(vl_display);
    Pixel fg = 0, bg = 0;
    XtVaGetValues(window->view_work_area, XtNforeground, &fg, XtNbackground, &bg, nullptr);
    const imagetest::Rgb foreground = colours.of(fg), background = colours.of(bg);
    const LayoutElement* bits = imageElement(window->view, "bits.xbm");
    ASSERT_NE(bits, nullptr);
    ASSERT_NE(bits->image->pixel_bytes, nullptr);
    ASSERT_EQ(bits->image->color_count, 2);
    std::set<std::tuple<int, int, int>> shades;
    for (int i = 0; i < 2; ++i)
        shades.insert({bits->image->reds[i] >> 8, bits->image->greens[i] >> 8, bits->image->blues[i] >> 8});
    EXPECT_TRUE(shades.count({foreground.r, foreground.g, foreground.b}));
    EXPECT_TRUE(shades.count({background.r, background.g, background.b}));
    const LayoutElement* clear = imageElement(window->view, "clear.gif");
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(clear->image->pixel_bytes, nullptr);
    EXPECT_LE(clear->image->color_count, 51);

    vl_load_url(window, nginx.url("/b.html").c_str(), nullptr);
    settle();
    EXPECT_STREQ(window->current_node->title, "More pictures");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// The resolver called as the widget calls it, in a window of its own.
TEST(ImageResolver, AnswersIconsCachedAndFetchedImagesAndNothingElse) {
    TempDir site, home, scratch;
    site.write("a.html", kPage);
    site.write("late.gif", site.read(imagetest::fixture("g89-3colours-13x7.gif")));
    site.write("junk.gif", site.read(imagetest::fixture("not-an-image.bin")));
    NginxServer nginx(site.path());
    ASSERT_FALSE(nginx.failed());
    setenv("HOME", home.path().c_str(), 1);
    static char arg0[] = "Varlin", arg1[] = "-color", arg2[] = "-tmpdir", arg3[] = "-dil";
    static std::string tmp, first;
    tmp = scratch.path();
    first = nginx.url("/a.html");
    char* argv[] = {arg0, arg1, arg2, tmp.data(), arg3, first.data(), nullptr};
    vl_toolkit_startup(6, argv);
    vl_open_first_window(nullptr, nullptr);
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    Widget view = window->view;
    auto gets = [&](const std::string& path) { return count(nginx.accessLog(), "GET " + path + " "); };
    char src_late[] = "late.gif", src_junk[] = "junk.gif", src_gone[] = "gone.gif";
    // With delayed image loads the page fetched none of its pictures.
    EXPECT_EQ(gets("/pic.gif"), 0);

    // A widget that is no window's view.
    EXPECT_EQ(ImageResolve(window->logo, src_late, 0), nullptr);
    EXPECT_EQ(ImageResolve(view, nullptr, 0), nullptr);

    // The built-in icons: one record each, for good.
    char menu[] = "internal-gopher-menu", text[] = "internal-gopher-text",
         other[] = "internal-gopher-nothing";
    InlineImage* icon = ImageResolve(view, menu, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ImageResolve(view, menu, 0), icon);
    EXPECT_EQ(icon->internal, 1);
    EXPECT_EQ(icon->width, 20);
    EXPECT_EQ(icon->height, 23);
    EXPECT_NE(icon->image, 0u);
    EXPECT_EQ(icon->pixel_bytes, nullptr);
    EXPECT_EQ(icon->color_count, 0);
    InlineImage* text_icon = ImageResolve(view, text, 0);
    ASSERT_NE(text_icon, nullptr);
    EXPECT_NE(text_icon, icon);
    // Any other internal name is a relative URL like every other.
    EXPECT_EQ(ImageResolve(view, other, 0), nullptr);
    EXPECT_EQ(gets("/internal-gopher-nothing"), 1);

    // No-load: nothing fetched while the image is not cached.
    EXPECT_EQ(ImageResolve(view, src_late, 1), nullptr);
    EXPECT_EQ(gets("/late.gif"), 0);
    InlineImage* late = ImageResolve(view, src_late, 0);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->width, 13);
    EXPECT_EQ(late->height, 7);
    EXPECT_EQ(late->color_count, 3);
    EXPECT_EQ(late->internal, 0);
    EXPECT_EQ(gets("/late.gif"), 1);
    EXPECT_EQ(ImageResolve(view, src_late, 1), late);
    EXPECT_EQ(gets("/late.gif"), 1);

    // Purged from the cache: fetched again into a new record.
    vl_image_cache_purge_all();
    EXPECT_EQ(late->pixel_bytes, nullptr);
    EXPECT_EQ(ImageResolve(view, src_late, 1), nullptr);
    InlineImage* again = DelayedImageResolve(view, src_late);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->pixel_bytes, nullptr);
    EXPECT_EQ(gets("/late.gif"), 2);
    EXPECT_EQ(vl_loading_inline_images, 0);
    std::free(late);  // the purged record was the widget's to keep; here the test holds it

    // What no reader takes, and what the server does not have: nothing, and no file left.
    EXPECT_EQ(ImageResolve(view, src_junk, 0), nullptr);
    EXPECT_EQ(ImageResolve(view, src_gone, 0), nullptr);
    EXPECT_EQ(gets("/junk.gif"), 1);
    EXPECT_EQ(gets("/gone.gif"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

    // After an interruption the document's other images are not fetched, until
    // the user asks for one.
    vl_interrupted = 1;
    EXPECT_EQ(ImageResolve(view, src_gone, 0), nullptr);
    EXPECT_EQ(gets("/gone.gif"), 1);
    EXPECT_EQ(DelayedImageResolve(view, src_gone), nullptr);
    EXPECT_EQ(gets("/gone.gif"), 2);
    EXPECT_EQ(vl_interrupted, 0);

    // A view of another window makes that window current, with its document as the base.
    vl_window* second = vl_window_open_near(window);
    settle();
    ASSERT_EQ(current_win, second);
    EXPECT_EQ(ImageResolve(view, src_late, 0), again);
    EXPECT_EQ(current_win, window);
    EXPECT_STREQ(vl_current_base_url, first.c_str());
    EXPECT_EQ(ImageResolve(second->view, src_late, 0), nullptr);  // no document: base "lose"
    EXPECT_EQ(current_win, second);
    EXPECT_STREQ(vl_current_base_url, "lose");
}

INSTANTIATE_TEST_SUITE_P(Depths, ImagePage, ::testing::Values(8, 16, 24),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
