// Median-cut reduction: the box rules, and its error on a photograph-like
// picture next to netpbm's pnmquant.
#include "app/images/MedianCut.h"
#include "ImageTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

using namespace imagetest;

namespace {

struct Image {
    std::vector<unsigned char> pixels;
    vl_color_table colors[256];
    int width = 0, height = 1;

    // One pixel per colour, in table order; `repeat` copies of each.
    static Image ofColors(const std::vector<Rgb>& rgb, int repeat = 1) {
        Image img;
        vl_reset_color_table(img.colors);
        for (size_t i = 0; i < rgb.size(); ++i) {
            img.colors[i].red = static_cast<uint16_t>(rgb[i].r);
            img.colors[i].green = static_cast<uint16_t>(rgb[i].g);
            img.colors[i].blue = static_cast<uint16_t>(rgb[i].b);
            for (int k = 0; k < repeat; ++k) img.pixels.push_back(static_cast<unsigned char>(i));
        }
        img.width = static_cast<int>(img.pixels.size());
        return img;
    }
    void reduce(int n) { vl_reduce_colors(pixels.data(), &width, &height, colors, 256, n); }
    void collect() {
        unsigned char used[256];
        vl_quant_begin(256);
        vl_quant_collect_colors(pixels.data(), static_cast<long>(pixels.size()), colors, used);
    }
};

std::vector<Rgb> spread(int count) {
    std::vector<Rgb> rgb;
    for (int i = 0; i < count; ++i) rgb.push_back({i * 601 % 65536, i * 257 % 65536, i * 6007 % 65536});
    return rgb;
}

std::vector<int> boxReds(int box) {
    std::vector<int> reds;
    for (int n = vl_quant_boxes()[box].head; n >= 0; n = vl_quant_node(n)->box_next)
        reds.push_back(vl_quant_node(n)->red);
    std::sort(reds.begin(), reds.end());
    return reds;
}

TEST(MedianCut, HundredColoursBecomeExactlyFiftyBoxesHoldingTheirMeans) {
    const std::vector<Rgb> rgb = spread(100);
    Image img = Image::ofColors(rgb);
    img.reduce(50);
    std::set<int> used(img.pixels.begin(), img.pixels.end());
    EXPECT_EQ(used.size(), 50u);
    EXPECT_LT(*used.rbegin(), 50);
    // Every entry is the plain mean of the colours mapped to it.
    for (int box = 0; box < 50; ++box) {
        long sum = 0, count = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            if (img.pixels[i] == box) sum += rgb[i].r, ++count;
        ASSERT_GT(count, 0);
        EXPECT_EQ(img.colors[box].red, sum / count);
    }
}

TEST(MedianCut, ExactlyNColoursStillSplitIntoOneColourPerBox) {
    const std::vector<Rgb> rgb = spread(50);
    Image img = Image::ofColors(rgb);
    img.reduce(50);
    std::set<int> used(img.pixels.begin(), img.pixels.end());
    EXPECT_EQ(used.size(), 50u);
    for (size_t i = 0; i < rgb.size(); ++i) {
        const vl_color_table& c = img.colors[img.pixels[i]];
        EXPECT_EQ(c.red, rgb[i].r);
        EXPECT_EQ(c.green, rgb[i].g);
        EXPECT_EQ(c.blue, rgb[i].b);
    }
}

TEST(MedianCut, FewerColoursThanNKeepOneBoxEachAndBlackenTheRest) {
    Image img = Image::ofColors({{100, 0, 0}, {0, 200, 0}, {0, 0, 300}});
    img.reduce(10);
    EXPECT_EQ(vl_quant_box_count(), 3);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(img.colors[i].red | img.colors[i].green | img.colors[i].blue, 0);
}

TEST(MedianCut, SplittingFiveColoursGivesTheOldBoxTheTwoSmallest) {
    Image img = Image::ofColors({{500, 0, 0}, {100, 0, 0}, {400, 0, 0}, {200, 0, 0}, {300, 0, 0}});
    img.collect();
    vl_quant_make_boxes(2);
    EXPECT_EQ(boxReds(0), (std::vector<int>{100, 200}));
    EXPECT_EQ(boxReds(1), (std::vector<int>{300, 400, 500}));
    EXPECT_EQ(vl_quant_boxes()[0].count, 2);
    EXPECT_EQ(vl_quant_boxes()[1].count, 3);
}

TEST(MedianCut, TiesGoToTheEarlierBoxAndToRedBeforeGreen) {
    Image img = Image::ofColors({{0, 0, 0}, {100, 0, 0}, {1000, 0, 0}, {1100, 0, 0}});
    img.collect();
    vl_quant_make_boxes(3);  // boxes {0,100} and {1000,1100} tie; the first is split
    EXPECT_EQ(boxReds(0), (std::vector<int>{0}));
    EXPECT_EQ(boxReds(1), (std::vector<int>{1000, 1100}));
    EXPECT_EQ(boxReds(2), (std::vector<int>{100}));

    Image square = Image::ofColors({{0, 0, 0}, {100, 100, 0}});
    square.collect();
    vl_quant_make_boxes(1);
    int box = -1;
    EXPECT_EQ(vl_quant_widest_box(&box), 0);
    EXPECT_EQ(box, 0);
}

TEST(MedianCut, NOfOneOrLessGivesOneBoxWithTheMeanOfTheColours) {
    for (int n : {1, 0, -5}) {
        Image img = Image::ofColors({{0, 0, 0}, {300, 600, 900}, {600, 0, 0}});
        img.reduce(n);
        EXPECT_TRUE(
            std::all_of(img.pixels.begin(), img.pixels.end(), [](unsigned char v) { return v == 0; }));
        EXPECT_EQ(img.colors[0].red, 300);
        EXPECT_EQ(img.colors[0].green, 200);
        EXPECT_EQ(img.colors[0].blue, 300);
    }
}

TEST(MedianCut, EachDistinctColourWeighsTheSameHoweverManyPixelsUseIt) {
    Image img = Image::ofColors({{0, 0, 0}, {900, 0, 0}}, 1);
    img.pixels.insert(img.pixels.end(), 1000, 0);  // colour 0 used a thousand times more
    img.width = static_cast<int>(img.pixels.size());
    img.reduce(1);
    EXPECT_EQ(img.colors[0].red, 450);
}

TEST(MedianCut, PixelValuesAndFlagsOfTheTableStayAndEntriesPastNAreUntouched) {
    Image img = Image::ofColors(spread(20));
    img.colors[200] = {77, 1, 2, 3, 5};
    img.reduce(8);
    EXPECT_EQ(img.colors[3].pixel, 3u);
    EXPECT_EQ(img.colors[3].flags, 7);
    EXPECT_EQ(img.colors[200].red, 1);
    EXPECT_EQ(img.colors[200].flags, 5);
}

// ---- reduction of a list of colours ---------------------------------------

struct ListResult {
    int used = 0;
    std::vector<int> box_of;
    vl_color_table boxes[256];
};

ListResult reduceList(const std::vector<Rgb>& rgb, int n) {
    std::vector<vl_color_table> colors;
    for (const Rgb& c : rgb)
        colors.push_back(
            {0, static_cast<uint16_t>(c.r), static_cast<uint16_t>(c.g), static_cast<uint16_t>(c.b), 7});
    ListResult result;
    for (vl_color_table& b : result.boxes) b = {999, 1, 2, 3, 0};
    result.box_of.assign(rgb.size(), -1);
    result.used = vl_reduce_color_list(colors.data(), static_cast<int>(colors.size()), n,
                                       result.box_of.data(), result.boxes);
    return result;
}

Rgb boxColour(const ListResult& r, size_t entry) {
    const vl_color_table& b = r.boxes[r.box_of[entry]];
    return {b.red, b.green, b.blue};
}

long long distance2(const Rgb& a, const Rgb& b) {
    const long long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// A list of `count` colours scattered over the cube, each repeated 1 to 4 times.
std::vector<Rgb> scattered(int count) {
    std::vector<Rgb> rgb;
    unsigned state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, static_cast<int>(state >> 16); };
    for (int i = 0; i < count; ++i) {
        const Rgb c{next() % 65536, next() % 65536, next() % 65536};
        for (int k = next() % 4; k >= 0; --k) rgb.push_back(c);
    }
    return rgb;
}

TEST(MedianCutList, UpToNColoursAreKeptExactlyAndTheOtherEntriesAreBlack) {
    std::vector<Rgb> rgb = {{65535, 0, 0}, {0, 1, 2}, {65535, 0, 0}, {300, 65535, 7}, {0, 1, 2}};
    for (int n : {3, 4, 256}) {
        const ListResult r = reduceList(rgb, n);
        ASSERT_EQ(r.used, 3);
        for (size_t i = 0; i < rgb.size(); ++i) {
            const Rgb got = boxColour(r, i);
            EXPECT_EQ(std::tie(got.r, got.g, got.b), std::tie(rgb[i].r, rgb[i].g, rgb[i].b));
        }
        EXPECT_EQ(r.box_of[0], 0);  // boxes in order of first appearance
        EXPECT_EQ(r.box_of[1], 1);
        EXPECT_EQ(r.box_of[3], 2);
        for (int b = 0; b < n; ++b) {
            EXPECT_EQ(r.boxes[b].pixel, static_cast<uint32_t>(b));
            EXPECT_EQ(r.boxes[b].flags, 7);
            if (b >= 3) {
                EXPECT_EQ(r.boxes[b].red | r.boxes[b].green | r.boxes[b].blue, 0);
            }
        }
        EXPECT_EQ(r.boxes[n < 256 ? n : 255].flags, n < 256 ? 0 : 7);  // nothing past n is written
    }
    // All 256 colours of a table fit in 256 boxes.
    const ListResult r = reduceList(spread(256), 256);
    EXPECT_EQ(r.used, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(distance2(boxColour(r, i), spread(256)[i]), 0);
}

TEST(MedianCutList, NeverMoreBoxesThanAskedAndEveryEntryTakesTheNearest) {
    const std::vector<Rgb> rgb = scattered(3000);
    for (int n : {-3, 0, 1, 2, 7, 50, 256, 1000}) {
        const ListResult r = reduceList(rgb, n);
        const int bound = std::clamp(n, 1, 256);
        EXPECT_EQ(r.used, bound) << n;
        std::vector<Rgb> palette;
        for (int b = 0; b < r.used; ++b)
            palette.push_back({r.boxes[b].red, r.boxes[b].green, r.boxes[b].blue});
        for (size_t i = 0; i < rgb.size(); ++i) {
            ASSERT_GE(r.box_of[i], 0);
            ASSERT_LT(r.box_of[i], r.used);
            long long best = distance2(palette[0], rgb[i]);
            for (const Rgb& p : palette) best = std::min(best, distance2(p, rgb[i]));
            ASSERT_EQ(distance2(boxColour(r, i), rgb[i]), best) << "n " << n << ", entry " << i;
        }
    }
    EXPECT_EQ(reduceList({}, 10).used, 0);
}

// Small pictures with the palettes they must reduce to.
TEST(MedianCutList, NamedPicturesGiveTheirPalettes) {
    auto repeat = [](std::vector<Rgb> rgb, const std::vector<int>& times) {
        std::vector<Rgb> out;
        for (size_t i = 0; i < rgb.size(); ++i) out.insert(out.end(), static_cast<size_t>(times[i]), rgb[i]);
        return out;
    };
    std::vector<Rgb> ramp;  // 4096 grey levels, one entry each
    for (int v = 0; v < 4096; ++v) ramp.push_back({v * 16, v * 16, v * 16});
    struct Case {
        const char* name;
        std::vector<Rgb> list;
        int n;
        std::vector<Rgb> palette;  // in any order
    } cases[] = {
        // The cut falls where the weight halves, and each box takes the mean
        // of its entries: 0 three times and 100 once give 25.
        {"weighted",
         repeat({{0, 0, 0}, {100, 0, 0}, {1000, 0, 0}}, {3, 1, 10}),
         2,
         {{25, 0, 0}, {1000, 0, 0}}},
        // Two tight clusters far apart become their two means.
        {"clusters",
         {{0, 0, 0},
          {10, 20, 30},
          {20, 10, 0},
          {60000, 60000, 60000},
          {60010, 60000, 60000},
          {60020, 60030, 60000}},
         2,
         {{10, 10, 10}, {60010, 60010, 60000}}},
        // The axis of largest error is cut: blue here, though red spans as far
        // in one outlying colour.
        {"axis",
         repeat({{0, 0, 0}, {0, 0, 40000}, {40000, 0, 0}}, {50, 50, 1}),
         2,
         {{784, 0, 0}, {0, 0, 40000}}},
        // A grey ramp cut into 16 equal steps, each its middle.
        {"ramp", ramp, 16,
         [] {
             std::vector<Rgb> p;
             for (int k = 0; k < 16; ++k)
                 p.push_back({(k * 256 + 127) * 16 + 8, (k * 256 + 127) * 16 + 8, (k * 256 + 127) * 16 + 8});
             return p;
         }()},
    };
    for (const Case& c : cases) {
        const ListResult r = reduceList(c.list, c.n);
        std::vector<std::tuple<int, int, int>> got, want;
        for (int b = 0; b < r.used; ++b) got.emplace_back(r.boxes[b].red, r.boxes[b].green, r.boxes[b].blue);
        for (const Rgb& p : c.palette) want.emplace_back(p.r, p.g, p.b);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.name;
    }
}

// ---- the error on a photograph-like picture -------------------------------

std::vector<Rgb> reduceWithMedianCut(const Picture& photo, int n) {
    std::vector<vl_color_table> colors;
    for (const Rgb& p : photo.pixels)
        colors.push_back({0, static_cast<uint16_t>(p.r * 257), static_cast<uint16_t>(p.g * 257),
                          static_cast<uint16_t>(p.b * 257), 7});
    std::vector<int> box_of(colors.size());
    vl_color_table boxes[256];
    const int used =
        vl_reduce_color_list(colors.data(), static_cast<int>(colors.size()), n, box_of.data(), boxes);
    EXPECT_LE(used, n);
    std::vector<Rgb> out;
    for (int b : box_of) out.push_back({boxes[b].red >> 8, boxes[b].green >> 8, boxes[b].blue >> 8});
    return out;
}

std::vector<Rgb> reduceWithPnmquant(const std::string& photo, int n) {
    const std::string out = platform::makeTemporaryName("", "varlin-pnmquant", ".ppm");
    const std::string command = "pnmquant " + std::to_string(n) + " " + platform::shellQuote(photo) + " > " +
                                platform::shellQuote(out) + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const Picture p = readPnm(out);
    unlink(out.c_str());
    return p.pixels;
}

TEST(MedianCutOnAPhotograph, ErrorIsReportedNextToPnmquant) {
    const std::string path = fixture("photo.ppm");
    const Picture photo = readPnm(path);
    ASSERT_GT(photo.pixels.size(), 5000u);
    for (int n : {256, 50, 2}) {
        const double ours = psnr(reduceWithMedianCut(photo, n), photo.pixels);
        const std::vector<Rgb> theirs_pixels = reduceWithPnmquant(path, n);
        ASSERT_EQ(theirs_pixels.size(), photo.pixels.size());
        const double theirs = psnr(theirs_pixels, photo.pixels);
        std::printf("median cut to %3d colours: PSNR %.2f dB; pnmquant %.2f dB\n", n, ours, theirs);
        RecordProperty("psnr_" + std::to_string(n), std::to_string(ours));
        RecordProperty("pnmquant_psnr_" + std::to_string(n), std::to_string(theirs));
        // Weighing each pixel, the cut is at least as good as pnmquant's.
        EXPECT_GE(ours, theirs);
        EXPECT_GT(ours, n == 2 ? 10.0 : 20.0);
    }
}

TEST(MedianCutOnAPhotograph, A256ColourGifReducesTo50And2) {
    const Decoded gif = readImage(fixture("pam-256colours-97x61.gif"));
    ASSERT_NE(gif.data, nullptr);
    const Picture photo = readPnm(fixture("photo.ppm"));
    for (int n : {50, 2}) {
        Image img;
        std::copy(gif.colors, gif.colors + 256, img.colors);
        img.pixels.assign(gif.data.get(), gif.data.get() + gif.width * gif.height);
        img.width = gif.width;
        img.height = gif.height;
        img.reduce(n);
        std::vector<Rgb> out;
        std::set<int> used;
        for (unsigned char v : img.pixels) {
            used.insert(v);
            out.push_back({img.colors[v].red >> 8, img.colors[v].green >> 8, img.colors[v].blue >> 8});
        }
        EXPECT_EQ(static_cast<int>(used.size()), n);
        std::printf("256-colour GIF reduced to %d colours: PSNR %.2f dB\n", n, psnr(out, photo.pixels));
    }
}

}  // namespace
