// The logo's frames made into pixmaps and drawn into a logo widget on displays of
// depth 8 (PseudoColor), 16 (TrueColor 5-6-5) and 24, read back from the server
// and compared pixel by pixel with the decoded frames; colour cells shared through
// the hash; the nearest colour on a full colour map; packing byte orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Xvfb.h"

// After gtest: Xlib defines macros (None, Bool, Status) that gtest's own names would meet.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/images/vl_image_view.h"
#include "app/images/vl_pixmaps.h"

namespace {

struct Decoded {
    int width = 0, height = 0, transparent = -1;
    vl_color_table table[kVlColorTableSize];
    std::unique_ptr<unsigned char, decltype(&std::free)> data{nullptr, &std::free};
};

// A toolkit on its own Xvfb of the given depth, with a shell holding a plain
// widget named "logo".
class LogoDisplay {
public:
    explicit LogoDisplay(int depth, const std::vector<std::string>& extra = {}, int width = 80,
                         int height = 70)
        : xvfb_(depth, 400, 300, extra) {
        if (xvfb_.failed()) return;
        XtToolkitInitialize();
        app_ = XtCreateApplicationContext();
        int argc = 0;
        display_ =
            XtOpenDisplay(app_, xvfb_.display().c_str(), "logotest", "LogoTest", nullptr, 0, &argc, nullptr);
        if (!display_) return;
        shell_ = XtVaAppCreateShell("logotest", "LogoTest", applicationShellWidgetClass, display_, XtNwidth,
                                    width, XtNheight, height, nullptr);
        background_ = allocate(0xc0c0, 0xb0b0, 0x9090);
        logo_ = XtVaCreateManagedWidget("logo", widgetClass, shell_, XtNwidth, width, XtNheight, height,
                                        XtNbackground, background_, XtNborderWidth, 0, nullptr);
        XtRealizeWidget(shell_);
        XSync(display_, False);
    }
    ~LogoDisplay() {
        vl_set_image_view_query(nullptr);
        vl_logo_forget_display();
        if (shell_) XtDestroyWidget(shell_);
        if (display_) XtCloseDisplay(display_);
        if (app_) XtDestroyApplicationContext(app_);
    }
    bool ready() const { return logo_ != nullptr; }
    Display* display() const { return display_; }
    Widget logo() const { return logo_; }
    Pixel background() const { return background_; }
    Colormap colormap() const { return DefaultColormap(display_, DefaultScreen(display_)); }
    bool trueColor() const {
        const int c = DefaultVisual(display_, DefaultScreen(display_))->c_class;
        return c == TrueColor || c == DirectColor;
    }
    Pixel allocate(unsigned short r, unsigned short g, unsigned short b) const {
        XColor c{};
        c.red = r;
        c.green = g;
        c.blue = b;
        c.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(display_, colormap(), &c);
        return c.pixel;
    }
    XColor colorOf(unsigned long pixel) const {
        XColor c{};
        c.pixel = pixel;
        XQueryColor(display_, colormap(), &c);
        return c;
    }
    void screenshot(const std::string& name) const {
        const char* dir = std::getenv("VARLIN_SCREENSHOT_DIR");
        if (!dir) return;
        const std::string command = "xwd -root -silent -display " + xvfb_.display() + " | convert xwd:- '" +
                                    std::string(dir) + "/" + name + ".png'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

private:
    testsupport::Xvfb xvfb_;
    XtAppContext app_ = nullptr;
    Display* display_ = nullptr;
    Widget shell_ = nullptr;
    Widget logo_ = nullptr;
    Pixel background_ = 0;
};

Decoded decodeFrame(Widget logo, int k) {
    Decoded d;
    d.data.reset(vl_read_xpm_data(logo, const_cast<char**>(vl_logo_frames[k]), &d.width, &d.height, d.table,
                                  &d.transparent));
    return d;
}

// The significant bits a depth keeps of each component: its 5-6-5 or 8 bits.
bool sameColor(int depth, const XColor& shown, const vl_color_table& wanted) {
    const int red_bits = depth == 16 ? 5 : 8, green_bits = depth == 16 ? 6 : 8, blue_bits = red_bits;
    return (shown.red >> (16 - red_bits)) == (wanted.red >> (16 - red_bits)) &&
           (shown.green >> (16 - green_bits)) == (wanted.green >> (16 - green_bits)) &&
           (shown.blue >> (16 - blue_bits)) == (wanted.blue >> (16 - blue_bits));
}

class LogoAtDepth : public ::testing::TestWithParam<int> {};

// Draws frame k (already made) into the 80 x 70 logo widget and reads it back
// from the server: the frame centred at 8,3 in its own colours, its transparent
// corners and the rest of the widget in the widget's background.
void expectFrameShown(LogoDisplay& x, int depth, int k, const std::string& screenshot = {}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    ASSERT_NE(vl_logo_pixmaps[k], 0u);
    vl_draw_logo(x.logo(), vl_logo_pixmaps[k]);
    XSync(x.display(), False);
    if (!screenshot.empty()) x.screenshot(screenshot);
    XImage* shown = XGetImage(x.display(), XtWindow(x.logo()), 0, 0, 80, 70, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    const Decoded frame = decodeFrame(x.logo(), k);
    ASSERT_TRUE(frame.data);
    ASSERT_GE(frame.transparent, 0);
    // Outside the frame: the widget's own background.
    EXPECT_EQ(XGetPixel(shown, 0, 0), x.background());
    EXPECT_EQ(XGetPixel(shown, 79, 69), x.background());
    int wrong = 0;
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 64; ++col) {
            const unsigned long pixel = XGetPixel(shown, 8 + col, 3 + row);
            const int index = frame.data.get()[row * 64 + col];
            if (index == frame.transparent) {
                if (pixel != x.background()) ++wrong;
            } else if (!sameColor(depth, x.colorOf(pixel), frame.table[index])) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    XDestroyImage(shown);
}

// Makes the frames, draws three of them and reads them back.
void expectFramesDrawnInTheirColours(LogoDisplay& x, int depth, const std::string& name) {
    const Pixmap last = vl_make_logo_pixmaps(x.logo());
    EXPECT_EQ(last, vl_logo_pixmaps[kVlLogoFrameCount - 1]);
    for (Pixmap p : vl_logo_pixmaps) ASSERT_NE(p, 0u);
    EXPECT_EQ(vl_logo_width(), 64);
    EXPECT_EQ(vl_logo_height(), 64);
    for (int k : {0, 7, 24}) expectFrameShown(x, depth, k, k == 7 ? name : std::string());
}

TEST_P(LogoAtDepth, FramesAreDrawnCentredInTheirOwnColoursOverTheWidgetsBackground) {
    const int depth = GetParam();
    LogoDisplay x(depth);
    ASSERT_TRUE(x.ready());
    expectFramesDrawnInTheirColours(x, depth, "logo-depth-" + std::to_string(depth));
}

TEST(LogoOnDirectColor, FramesAreDrawnInTheirOwnColours) {
    LogoDisplay x(24, {"-cc", "5"});
    ASSERT_TRUE(x.ready());
    ASSERT_EQ(DefaultVisual(x.display(), DefaultScreen(x.display()))->c_class, DirectColor);
    expectFramesDrawnInTheirColours(x, 24, "logo-directcolor");
}

INSTANTIATE_TEST_SUITE_P(Depths, LogoAtDepth, ::testing::Values(8, 16, 24),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

// A window starts with the resting frame alone; a turning logo makes each other
// frame when first shown, once, in the same colours as frames made at once, and
// on a colour map without a colour request of its own.
TEST_P(LogoAtDepth, FramesOtherThanTheRestingOneAreMadeWhenFirstShown) {
    const int depth = GetParam();
    LogoDisplay x(depth);
    ASSERT_TRUE(x.ready());
    const Pixmap resting = vl_make_resting_logo(x.logo());
    ASSERT_NE(resting, 0u);
    EXPECT_EQ(resting, vl_logo_pixmaps[0]);
    EXPECT_EQ(vl_logo_width(), 64);
    for (int k = 1; k < kVlLogoFrameCount; ++k) EXPECT_EQ(vl_logo_pixmaps[k], 0u) << k;
    expectFrameShown(x, depth, 0);

    auto requestsFor = [&](int k) {
        const unsigned long before = NextRequest(x.display());
        EXPECT_NE(vl_logo_frame(x.logo(), k), 0u);
        return NextRequest(x.display()) - before;
    };
    const unsigned long seventh = requestsFor(7);
    EXPECT_GT(seventh, 0u);
    EXPECT_EQ(requestsFor(24), seventh);
    EXPECT_EQ(requestsFor(7), 0u);
    EXPECT_EQ(vl_logo_frame(nullptr, 3), 0u);  // only looks
    EXPECT_EQ(vl_logo_frame(x.logo(), kVlLogoFrameCount), 0u);
    for (int k = 1; k < kVlLogoFrameCount; ++k) EXPECT_EQ(vl_logo_pixmaps[k] != 0, k == 7 || k == 24) << k;
    expectFrameShown(x, depth, 7, "logo-lazy-depth-" + std::to_string(depth));
    expectFrameShown(x, depth, 24);
}

TEST(LogoOnAColourMap, FramesShareTheirCellsAndAColourSeenBeforeNeedsNoRequest) {
    LogoDisplay x(8);
    ASSERT_TRUE(x.ready());
    ASSERT_FALSE(x.trueColor());
    vl_make_logo_pixmaps(x.logo());
    // Every colour of every frame went into the hash, under the cell that shows it.
    for (int k = 0; k < kVlLogoFrameCount; ++k) {
        const Decoded frame = decodeFrame(x.logo(), k);
        for (int i = 0; i < kVlColorTableSize; ++i) {
            const vl_color_table& c = frame.table[i];
            unsigned long pixel = 0;
            ASSERT_EQ(vl_color_hash_find(c.red, c.green, c.blue, &pixel), 1) << k << ":" << i;
            EXPECT_TRUE(sameColor(8, x.colorOf(pixel), c));
        }
    }

    // Three colours new to the hash cost three allocation requests the first time
    // and none the second.
    vl_color_table table[kVlColorTableSize];
    vl_reset_color_table(table);
    table[0] = {0, 0x1111, 0x2222, 0x3333, kVlColorFlagsRGB};
    table[1] = {1, 0x4444, 0x5555, 0x6666, kVlColorFlagsRGB};
    table[2] = {2, 0x7777, 0x8888, 0x9999, kVlColorFlagsRGB};
    auto requestsFor = [&] {
        auto* data = static_cast<unsigned char*>(std::calloc(4 * 4, 1));
        for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(i % 3);
        const unsigned long before = NextRequest(x.display());
        const Pixmap p = vl_image_to_pixmap(x.logo(), data, 4, 4, table);
        const unsigned long used = NextRequest(x.display()) - before;
        EXPECT_NE(p, 0u);
        XFreePixmap(x.display(), p);
        return used;
    };
    const unsigned long first = requestsFor();
    const unsigned long second = requestsFor();
    EXPECT_EQ(first - second, 3u);
}

TEST(LogoOnAColourMap, AFullMapGivesTheNearestColourAllocatedSoFar) {
    LogoDisplay x(8);
    ASSERT_TRUE(x.ready());
    ASSERT_FALSE(x.trueColor());
    vl_make_logo_pixmaps(x.logo());
    // Take every remaining cell.
    unsigned long cell = 0;
    int taken = 0;
    while (XAllocColorCells(x.display(), x.colormap(), False, nullptr, 0, &cell, 1)) ++taken;
    EXPECT_GT(taken, 100);

    // Near the frames' teal #21717C: that teal's cell, and its intensities.
    XColor wanted{};
    wanted.red = 0x2400;
    wanted.green = 0x6e00;
    wanted.blue = 0x7f00;
    wanted.flags = DoRed | DoGreen | DoBlue;
    vl_alloc_nearest_color(x.display(), x.colormap(), &wanted);
    unsigned long teal = 0;
    ASSERT_EQ(vl_color_hash_find(0x2100, 0x7100, 0x7c00, &teal), 1);
    EXPECT_EQ(wanted.pixel, teal);
    EXPECT_EQ(wanted.red >> 8, 0x21);
    EXPECT_EQ(wanted.green >> 8, 0x71);
    EXPECT_EQ(wanted.blue >> 8, 0x7c);

    // A new image on the full map is still made, in the nearest colours.
    vl_color_table table[kVlColorTableSize];
    vl_reset_color_table(table);
    table[0] = {0, 0xe000, 0xb800, 0x6000, kVlColorFlagsRGB};  // near the lightest amber #E8B965
    table[1] = {1, 0x1000, 0x3800, 0x4000, kVlColorFlagsRGB};  // near the darkest teal #0E3B43
    auto* data = static_cast<unsigned char*>(std::malloc(2));
    data[0] = 0;
    data[1] = 1;
    const Pixmap p = vl_image_to_pixmap(x.logo(), data, 2, 1, table);
    ASSERT_NE(p, 0u);
    XImage* image = XGetImage(x.display(), p, 0, 0, 2, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(x.colorOf(XGetPixel(image, 0, 0)).red >> 8, 0xe8);
    EXPECT_EQ(x.colorOf(XGetPixel(image, 1, 0)).green >> 8, 0x3b);
    XDestroyImage(image);
    XFreePixmap(x.display(), p);
}

TEST(LogoOnAnUnsupportedDepth, SaysSoOncePerFrameAndMakesNoPixmaps) {
    LogoDisplay x(15);
    ASSERT_TRUE(x.ready());
    testing::internal::CaptureStderr();
    const Pixmap last = vl_make_logo_pixmaps(x.logo());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last, 0u);
    for (Pixmap p : vl_logo_pixmaps) EXPECT_EQ(p, 0u);
    std::string expected;
    for (int k = 0; k < kVlLogoFrameCount; ++k)
        expected += "Don't know how to format image for display of depth 15\n";
    EXPECT_EQ(said, expected);
    // Drawing a missing frame does nothing.
    vl_draw_logo(x.logo(), vl_logo_pixmaps[0]);
    XSync(x.display(), False);
}

TEST(PackingForTrueColor, FollowsTheImageByteOrder) {
    LogoDisplay x(24);
    ASSERT_TRUE(x.ready());
    Display* d = x.display();
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    const unsigned char data[1] = {0};
    auto bytes = [&](int depth, unsigned long pixel, int order) {
        unsigned long pixels[kVlColorTableSize] = {pixel};
        XImage* image = vl_pack_pixels(d, visual, depth, pixels, data, 1, 1, order, order);
        std::string out;
        if (!image) return out;
        out.assign(image->data, static_cast<size_t>(image->bits_per_pixel / 8));
        XDestroyImage(image);
        return out;
    };
    const unsigned long rgb888 = vl_true_color_pixel(0xff0000, 0xff00, 0xff, 120 << 8, 112 << 8, 107 << 8);
    EXPECT_EQ(bytes(24, rgb888, MSBFirst), std::string("\x00\x78\x70\x6b", 4));
    EXPECT_EQ(bytes(24, rgb888, LSBFirst), std::string("\x6b\x70\x78\x00", 4));
    const unsigned long rgb565 = vl_true_color_pixel(0xf800, 0x7e0, 0x1f, 120 << 8, 112 << 8, 107 << 8);
    EXPECT_EQ(bytes(16, rgb565, MSBFirst), std::string("\x7b\x8d", 2));
    EXPECT_EQ(bytes(16, rgb565, LSBFirst), std::string("\x8d\x7b", 2));
}

}  // namespace
