// The X bitmap, XPM version 1 and XPM readers against pbmtoxbm, ppmtoxpm and
// ImageMagick files and their netpbm decodings, and the readers' common entry.
#include "app/images/ReadBitmap.h"
#include "TempDir.h"
#include "app/images/XbmXpmReaders.h"
#include "GuardedBuffer.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace imagetest;

namespace {

vl_image_view g_view;         // what the current view looks like to the readers
vl_image_view g_widget_view;  // what an explicitly named widget looks like

int testQuery(Widget widget, vl_image_view* view) {
    *view = widget ? g_widget_view : g_view;
    return 1;
}

const vl_color_table kBlack = {1, 0, 0, 0, 7};
const vl_color_table kWhite = {0, 65535, 65535, 65535, 7};

class Readers : public ::testing::Test {
protected:
    void SetUp() override { useView(3, 0, kBlack, kWhite); }
    void TearDown() override { vl_set_image_view_query(nullptr); }

    static void useView(int visualClass, int reverse, vl_color_table fg, vl_color_table bg) {
        g_view = vl_image_view{};
        g_view.visual_class = visualClass;
        g_view.reverse_bitmap_colors = reverse;
        g_view.foreground = fg;
        g_view.background = bg;
        vl_set_image_view_query(testQuery);
    }

    // Writes `text` to a temporary file that is removed with the fixture.
    std::string writeTemp(const std::string& text) {
        std::string path = testsupport::temporaryPattern("varlin-img-");
        const int fd = mkstemp(path.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        temps_.push_back(path);
        return path;
    }
    ~Readers() override {
        for (const auto& p : temps_) unlink(p.c_str());
    }

private:
    std::vector<std::string> temps_;
};

class XbmAgainstXbmtopbm : public Readers, public ::testing::WithParamInterface<const char*> {};

TEST_P(XbmAgainstXbmtopbm, BitsAgreeExactly) {
    const std::string name = GetParam();
    const Picture ref = readPnm(fixture(name + ".ref.pnm"));
    const Decoded d = readImage(fixture(name + ".xbm"));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.width, ref.width);
    EXPECT_EQ(d.height, ref.height);
    EXPECT_EQ(mismatches(d, ref), 0);
    EXPECT_EQ(d.transparent, -1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XbmAgainstXbmtopbm,
                         ::testing::Values("x11-width10", "x11-width20", "x11-width24", "x11-width32",
                                           "x11-width37", "x10-width10", "x10-width20", "x10-width24",
                                           "x10-width32", "x10-width37"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST_F(Readers, BitmapIndexesAreTheViewsPixelValuesOrSwappedWhenReversed) {
    const Picture ref = readPnm(fixture("x11-width37.ref.pnm"));
    Decoded d = readImage(fixture("x11-width37.xbm"));
    ASSERT_NE(d.data, nullptr);
    for (size_t i = 0; i < ref.pixels.size(); ++i) ASSERT_EQ(d.data.get()[i], ref.pixels[i].r == 0 ? 1 : 0);

    useView(3, 1, kBlack, kWhite);
    d = readImage(fixture("x11-width37.xbm"));
    ASSERT_NE(d.data, nullptr);
    for (size_t i = 0; i < ref.pixels.size(); ++i)  // set bits now show the background
        ASSERT_EQ(d.data.get()[i], ref.pixels[i].r == 0 ? 0 : 1);
}

TEST_F(Readers, BitmapOnTrueColorUsesIndexesZeroForSetAndOneForClear) {
    useView(kVlTrueColor, 0, {0x00ff00, 0, 65535, 0, 7}, {0x0000ff, 0, 0, 65535, 7});
    const Picture ref = readPnm(fixture("x10-width20.ref.pnm"));
    const Decoded d = readImage(fixture("x10-width20.xbm"));
    ASSERT_NE(d.data, nullptr);
    for (size_t i = 0; i < ref.pixels.size(); ++i) ASSERT_EQ(d.data.get()[i], ref.pixels[i].r == 0 ? 0 : 1);
    EXPECT_EQ(d.colors[0].green, 65535);  // the foreground
    EXPECT_EQ(d.colors[1].blue, 65535);   // the background
}

TEST_F(Readers, BitmapOnADeepColourMapThatIsNotTrueColorIsStillShown) {
    useView(3, 0, {70000, 0, 0, 0, 7}, {90000, 65535, 65535, 65535, 7});
    const Picture ref = readPnm(fixture("x11-width10.ref.pnm"));
    const Decoded d = readImage(fixture("x11-width10.xbm"));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(mismatches(d, ref), 0);
    EXPECT_TRUE(
        std::all_of(d.data.get(), d.data.get() + d.width * d.height, [](unsigned char v) { return v <= 1; }));
}

TEST_F(Readers, HostileBitmapsGiveNoImage) {
    for (const char* name : {"hostile-long-line.xbm", "hostile-negative-width.xbm", "hostile-huge.xbm",
                             "hostile-truncated.xbm", "hostile-bad-item.xbm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readImage(fixture(name)).data, nullptr);
    }
}

TEST_F(Readers, AHeaderLineOf79CharactersOrMoreMeansNoBitmap) {
    const std::string bitmap = "#define b_width 3\n#define b_height 1\nstatic char b_bits[] = {\n 0x05};\n";
    for (const auto& [length, accepted] :
         {std::pair{78, true}, std::pair{79, false}, std::pair{200, false}}) {
        SCOPED_TRACE(length);
        const std::string comment = "/*" + std::string(static_cast<size_t>(length) - 4, '-') + "*/\n";
        ASSERT_EQ(comment.size(), static_cast<size_t>(length) + 1);
        EXPECT_EQ(readImage(writeTemp(comment + bitmap)).data != nullptr, accepted);
    }
}

class XpmAgainstXpmtoppm : public Readers, public ::testing::WithParamInterface<const char*> {};

TEST_P(XpmAgainstXpmtoppm, ColoursAgreeExactly) {
    const std::string name = GetParam();
    const Picture ref = readPnm(fixture(name + ".ref.pnm"));
    const Decoded d = readImage(fixture(name + ".xpm"));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.width, ref.width);
    EXPECT_EQ(d.height, ref.height);
    EXPECT_EQ(mismatches(d, ref), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XpmAgainstXpmtoppm, ::testing::Values("ppm-12colours", "ppm-100colours"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST_F(Readers, XpmNoneBecomesTheTransparentIndexHoldingTheViewBackground) {
    useView(3, 0, kBlack, {0, 0x1200, 0x3400, 0x5600, 7});
    const Picture ref = readPnm(fixture("magick-transparent.ref.pnm"));
    const Decoded d = readImage(fixture("magick-transparent.xpm"));
    ASSERT_NE(d.data, nullptr);
    ASSERT_GE(d.transparent, 0);
    EXPECT_EQ(d.data.get()[0], d.transparent);  // the corner colour was made transparent
    EXPECT_EQ(d.colors[d.transparent].red, 0x1200);
    EXPECT_EQ(d.colors[d.transparent].blue, 0x5600);
    EXPECT_EQ(mismatches(d, ref, true), 0);
}

TEST_F(Readers, XpmWithMoreThan256ColoursIsReducedByMedianCut) {
    const Picture ref = readPnm(fixture("ppm-many-colours.ref.pnm"));
    const Decoded d = readImage(fixture("ppm-many-colours.xpm"));  // 2554 colours
    ASSERT_NE(d.data, nullptr);
    std::vector<Rgb> got(ref.pixels.size());
    std::set<int> used;
    for (size_t i = 0; i < got.size(); ++i) {
        got[i] = colorAt(d, i);
        used.insert(d.data.get()[i]);
    }
    EXPECT_GT(used.size(), 200u);
    EXPECT_GT(psnr(got, ref.pixels), 28.0);
}

TEST_F(Readers, OversizedXpmIsRefusedBeforeTheLibraryAllocatesIt) {
    EXPECT_EQ(readImage(fixture("hostile-huge.xpm")).data, nullptr);
}

// libXpm runs past the NUL after texts like these (an unterminated values line, a
// row cut short); the padding the reader adds must stop it before the unreadable
// page that follows.
TEST_F(Readers, LibraryStaysInsideThePaddedText) {
    std::ifstream in(fixture("hostile-unterminated-values.xpm"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    const std::string ordinary = [] {
        std::ifstream x(fixture("magick-transparent.xpm"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(x)), std::istreambuf_iterator<char>());
    }();
    for (const std::string& text : {file, ordinary.substr(0, ordinary.size() / 2), ordinary}) {
        std::string padded = text;
        padded.append(kVlXpmPadding, '\0');
        GuardedBuffer buffer(padded.data(), padded.size());
        ASSERT_TRUE(buffer);
        int w = 0, h = 0, t = -1;
        vl_color_table colors[256];
        std::free(vl_read_xpm_text(buffer.data(), text.size(), &w, &h, colors, &t));
    }
    EXPECT_EQ(readImage(fixture("hostile-unterminated-values.xpm")).data, nullptr);
}

// The values line is read and checked before the rest of the file, and no more
// of the file is read than the picture it announces can need.
TEST_F(Readers, XpmFileIsReadOnlyAsFarAsItsHeaderAllows) {
    struct Case {
        const char* values;
        size_t tail;  // bytes of comment after the values line
        bool decoded;
        size_t most_read;  // the reader stops within this many bytes
    } cases[] = {
        {"\"99999 99999 1 1\"", 8u << 20, false, 64u << 10},
        {"\"2 1 1 1\"", 8u << 20, false, 2u << 20},
        {"\"2 1 1 1\"", 1000, true, 64u << 10},
    };
    for (const Case& c : cases) {
        std::string text = "/* XPM */\nstatic char *x[] = {\n";
        text += c.values;
        text += ",\n\"a c #ff0000\",\n\"aa\"\n};\n/*";
        text.append(c.tail, 'x');
        text += "*/\n";
        const std::string path = writeTemp(text);
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        int w = 0, h = 0, t = -1;
        vl_color_table colors[256];
        unsigned char* data = vl_read_xpm_file(file, path.c_str(), &w, &h, colors, &t);
        EXPECT_EQ(data != nullptr, c.decoded) << c.values << " " << c.tail;
        EXPECT_LE(static_cast<size_t>(std::ftell(file)), c.most_read) << c.values << " " << c.tail;
        std::free(data);
        std::fclose(file);
    }
}

const char* kXpm1 =
    "#define thing_format 1\n"
    "#define thing_width 4\n"
    "#define thing_height 2\n"
    "#define thing_ncolors 3\n"
    "#define thing_chars_per_pixel 1\n"
    "static char * thing_mono[] = {\n"
    "\" \", \"white\", \".\", \"black\", \"X\", \"black\"\n"
    "} ;\n"
    "static char * thing_colors[] = {\n"
    "\" \" , \"#FF0000\",\n"
    "\".\" , \"green\",\n"
    "\"X\" , \"rgb:00/00/ff\"\n"
    "} ;\n"
    "static char * thing_pixels[] = {\n"
    "\" .X \",\n"
    "\"X.%c \"\n"
    "} ;\n";

TEST_F(Readers, Xpm1ArraysAreReadThroughTheBitmapReader) {
    char text[1024];
    std::snprintf(text, sizeof text, kXpm1, '.');
    const Decoded d = readImage(writeTemp(text));
    ASSERT_NE(d.data, nullptr);
    ASSERT_EQ(d.width, 4);
    ASSERT_EQ(d.height, 2);
    const unsigned char want[8] = {0, 1, 2, 0, 2, 1, 1, 0};
    EXPECT_TRUE(std::equal(want, want + 8, d.data.get()));
    EXPECT_EQ(d.colors[0].red, 0xFF00);  // X reads "#FF0000" left-justified
    EXPECT_EQ(d.colors[1].green, 65535);
    EXPECT_EQ(d.colors[2].blue, 65535);
    EXPECT_EQ(d.colors[3].pixel, 3u);
}

TEST_F(Readers, Xpm1UndeclaredKeysAreReportedAndShowColourZero) {
    char text[1024];
    std::snprintf(text, sizeof text, kXpm1, '?');
    const std::string path = writeTemp(text);
    ::testing::internal::CaptureStderr();
    const Decoded d = readImage(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.data.get()[6], 0);
    EXPECT_NE(err.find("Invalid Pixel ( ?) in file " + path), std::string::npos) << err;
}

TEST_F(Readers, Xpm1WithMoreThan256ColoursIsReduced) {
    std::string text =
        "#define many_format 1\n#define many_width 20\n#define many_height 15\n"
        "#define many_ncolors 300\n#define many_chars_per_pixel 2\n"
        "static char * many_colors[] = {\n";
    auto key = [](int i) { return std::string{char('A' + i / 26), char('a' + i % 26)}; };
    char spec[16];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(spec, sizeof spec, "#%02X%02X%02X", i % 256, (i * 7) % 256, 255 - i % 256);
        text += "\"" + key(i) + "\", \"" + spec + "\",\n";
    }
    text += "} ;\nstatic char * many_pixels[] = {\n";
    for (int y = 0; y < 15; ++y) {
        text += "\"";
        for (int x = 0; x < 20; ++x) text += key(y * 20 + x);
        text += "\",\n";
    }
    text += "} ;\n";
    const Decoded d = readImage(writeTemp(text));
    ASSERT_NE(d.data, nullptr);
    std::set<int> used(d.data.get(), d.data.get() + 300);
    EXPECT_GT(used.size(), 200u);
    for (int i = 0; i < 300; ++i) {
        const Rgb c = colorAt(d, static_cast<size_t>(i));
        EXPECT_NEAR(c.r, i % 256, 40);
        EXPECT_NEAR(c.b, 255 - i % 256, 40);
    }
}

TEST_F(Readers, OversizedXpm1IsNeverHandedToTheXpmLibrary) {
    // The bitmap reader refuses the size; the XPM reader must not let libXpm,
    // which also reads this old form, allocate it.
    const std::string text =
        "#define big_format 1\n#define big_width 60000\n#define big_height 60000\n"
        "#define big_ncolors 1\n#define big_chars_per_pixel 1\n"
        "static char * big_colors[] = {\n\"1 1 1 1\", \"red\"\n} ;\n"
        "static char * big_pixels[] = {\n\"1\"\n} ;\n";
    EXPECT_EQ(readImage(writeTemp(text)).data, nullptr);
}

TEST_F(Readers, InMemoryXpmTakesTheGivenWidgetsBackgroundForNone) {
    g_widget_view = g_view;
    g_widget_view.background = {0, 0x7800, 0x7000, 0x6B00, 7};
    const char* frame[] = {"3 2 3 1", "` c None", "a c #78706B", "b c red", "`ab", "ba`"};
    int w = 0, h = 0, transparent = -1;
    vl_color_table colors[256];
    std::unique_ptr<unsigned char, decltype(&std::free)> data(
        vl_read_xpm_data(reinterpret_cast<Widget>(&g_widget_view), const_cast<char**>(frame), &w, &h, colors,
                         &transparent),
        &std::free);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(transparent, 0);
    EXPECT_EQ(colors[0].red, 0x7800);
    EXPECT_EQ(colors[1].red, 0x7800);
    EXPECT_EQ(colors[1].blue, 0x6B00);
    EXPECT_EQ(colors[2].red, 65535);
    const unsigned char want[6] = {0, 1, 2, 2, 1, 0};
    EXPECT_TRUE(std::equal(want, want + 6, data.get()));
}

TEST_F(Readers, TheEntryPointRefusesWhatNoReaderAccepts) {
    int w, h, t;
    vl_color_table colors[256];
    EXPECT_EQ(ReadBitmap(nullptr, &w, &h, colors, &t), nullptr);
    EXPECT_EQ(ReadBitmap("", &w, &h, colors, &t), nullptr);
    EXPECT_EQ(ReadBitmap("/nonexistent/image.gif", &w, &h, colors, &t), nullptr);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(readImage(fixture("not-an-image.bin")).data, nullptr);  // a PNG
}

TEST_F(Readers, ADamagedGifGoesOnToTheOtherReaders) {
    // A file that starts like a GIF but holds a bitmap after its broken header.
    const std::string text =
        "GIF89a\n#define b_width 3\n#define b_height 1\nstatic char b_bits[] = {\n 0x05};\n";
    const Decoded d = readImage(writeTemp(text));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.width, 3);
    const unsigned char want[3] = {1, 0, 1};
    EXPECT_TRUE(std::equal(want, want + 3, d.data.get()));
}

TEST(ColorNames, ParsesTheXForms) {
    vl_color_table c{};
    ASSERT_TRUE(vl_parse_color("#abc", &c));
    EXPECT_EQ(c.red, 0xa000);
    EXPECT_EQ(c.blue, 0xc000);
    ASSERT_TRUE(vl_parse_color("#123456789abc", &c));
    EXPECT_EQ(c.green, 0x5678);
    ASSERT_TRUE(vl_parse_color("rgb:f/80/fff", &c));
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 0x80 * 65535 / 255);
    ASSERT_TRUE(vl_parse_color("Dark Slate Gray", &c));
    EXPECT_EQ(c.red, 47 * 257);
    EXPECT_FALSE(vl_parse_color("#12", &c));
    EXPECT_FALSE(vl_parse_color("no such colour", &c));
    EXPECT_FALSE(vl_parse_color("rgb:1/2", &c));
}

}  // namespace
