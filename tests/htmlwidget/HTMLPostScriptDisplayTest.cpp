// PostScript output of laid-out documents, checked by ghostscript: every program
// must render without error, and the text ghostscript finds on each page must be
// the document's.
#include "htmlwidget/xt/HTMLPostScript.h"

#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "LayoutFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <array>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program; it is handed to posix_spawnp so
// that ghostscript runs with the test's own environment.
extern char** environ;

namespace {

constexpr int kMargin = 20;

// Takes ownership of `text`, which must come from malloc or be null: the characters are copied
// before the buffer is freed. A null gives "(none)", so a missing program can be compared as a
// string and told apart from an empty one.
std::string Taken(char* text) {
    if (!text) return "(none)";
    std::string s(text);
    free(text);
    return s;
}

// Runs ghostscript on `ps` in `dir` with `device`, its messages in gs.log; the exit status.
int RunGhostscript(const testsupport::TempDir& dir, const std::string& ps, const std::string& device,
                   const std::string& output) {
    const std::string input = dir.write("doc.ps", ps);
    // argv below points into these strings, so the list must be complete, with the resolution
    // inserted, before the first pointer is taken, and must outlive the spawn call.
    std::vector<std::string> args = {
        "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + device, "-sOutputFile=" + output, input};
    // Goes right behind "gs" because ghostscript handles its arguments in order and an option has
    // to stand before the input file it applies to. The other devices keep their default
    // resolution.
    if (device == "png16m") args.insert(args.begin() + 1, "-r100");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir.path() + "/gs.log";
    // Appending keeps the messages of earlier runs in the same directory, so a failing test that
    // ran ghostscript more than once prints them all.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added: standard output must already be the log when
    // standard error is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Anything that reads standard input meets its end at once instead of waiting on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number and does not report through errno. A failed start, a
    // failed wait and a death by signal all give -1, which no exit status (0 to 255) can equal.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The words of `text`, blanks of every kind collapsed to one.
std::string Words(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            // Only remembers that a blank is due; it is written when the next word begins. Leading
            // blanks are dropped because `out` is still empty, and trailing ones because no word
            // follows: "\n a \t b\f" gives "a b".
            blank = !out.empty();
        } else {
            if (blank) out += ' ';
            blank = false;
            out += c;
        }
    }
    return out;
}

// A named picture with its colour map and pixels, for the documents below.
struct Picture {
    // `image` holds bare pointers into these vectors, so they must not grow once it is filled in,
    // and a copied Picture would still point at the vectors of the one it was copied from.
    std::vector<int> reds, greens, blues;
    std::vector<unsigned char> pixels;
    InlineImage image{};
};

// A map keeps its elements in place as others are added, so the InlineImage pointers given out by
// ResolvePicture hold until the picture is remade or the map is cleared.
std::map<std::string, Picture>& Pictures() {
    static std::map<std::string, Picture> pictures;
    return pictures;
}

// Makes picture `name`, `w` x `h`, from a colour map and the index of each pixel.
void MakePicture(const std::string& name, int w, int h, std::vector<std::array<int, 3>> colours,
                 int (*index)(int x, int y)) {
    Picture& p = Pictures()[name];
    // Empties a picture made earlier under the same name; the loops below append and would
    // otherwise add to its old colours and pixels.
    p = Picture{};
    for (const auto& c : colours) {
        p.reds.push_back(c[0]);
        p.greens.push_back(c[1]);
        p.blues.push_back(c[2]);
    }
    // Row by row from y 0, with x running fastest.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels.push_back(static_cast<unsigned char>(index(x, y)));
    p.image.width = w;
    p.image.height = h;
    p.image.color_count = static_cast<int>(colours.size());
    // The pointers are taken only now, after the last push_back, since a growing vector may move
    // its storage.
    p.image.reds = p.reds.data();
    p.image.greens = p.greens.data();
    p.image.blues = p.blues.data();
    // The name "empty" stands for a picture whose size is known but whose pixels are not there: a
    // null pixel pointer and `fetched` unset.
    p.image.pixel_bytes = name == "empty" ? nullptr : p.pixels.data();
    p.image.fetched = p.image.pixel_bytes != nullptr;
}

// Matches `src` against the names given to MakePicture. The result still belongs to Pictures(),
// and an unknown name gives null.
InlineImage* ResolvePicture(Widget, char* src, int) {
    auto found = Pictures().find(src);
    return found == Pictures().end() ? nullptr : &found->second.image;
}

// The pixels of a binary PPM file, as 0xRRGGBB values.
std::vector<unsigned> PpmPixels(const std::string& ppm, int* width) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> std::ws;
    // The blanks after the magic number were skipped above, so peek() sees the "#" of a comment
    // line if there is one.
    while (in.peek() == '#') {  // comment lines
        std::string comment;
        std::getline(in, comment);
    }
    in >> w >> h >> max;
    // Exactly one blank parts the header from the pixels. Skipping more would eat pixel bytes that
    // happen to have the value of a blank, such as 0x0a.
    in.get();
    std::vector<unsigned> out;
    // The product is taken in long so that a large page does not overflow int, and a file cut
    // short ends the loop.
    for (long i = 0; i < static_cast<long>(w) * h && in; ++i) {
        const int r = in.get(), g = in.get(), b = in.get();
        out.push_back(static_cast<unsigned>(r << 16 | g << 8 | b));
    }
    *width = w;
    return out;
}

// `run` is built on `*fonts`, so `fonts` must stay declared before it: members are made in this
// order and destroyed in reverse. Each test gets a fixture, and so a directory, of its own.
struct PostScript : ::testing::Test {
    std::unique_ptr<FontSet> fonts = MemoryFontSet();
    LayoutRun run{*fonts};
    testsupport::TempDir dir;

    // Lays `html` out at a width of 500 and returns the program for it. At the default 72 dots per
    // inch a document pixel is one point, which the tests that count pixels and lines rely on.
    std::string document(const std::string& html, int family = 0, float dpi = 72.0f) {
        run.layout(html, 500);
        run.hw.view_width = 500;
        run.hw.doc_width = 500;  // as the view sets it
        return Taken(PSdocumentOfPart(&run.hw, run.hw.elements, nullptr, 0, kMargin, family, dpi));
    }
    // The text ghostscript extracts from each page of `ps`.
    std::vector<std::string> pages(const std::string& ps) {
        // Ghostscript replaces %d by the page number, from 1, and writes a file for each page.
        // EXPECT is used because ASSERT can't return from a function that has a result.
        EXPECT_EQ(RunGhostscript(dir, ps, "txtwrite", dir.path() + "/page-%d.txt"), 0) << dir.read("gs.log");
        std::vector<std::string> out;
        for (int n = 1;; ++n) {
            const std::string name = "page-" + std::to_string(n) + ".txt";
            // The first missing number ends the list. A later call in the same test overwrites the
            // files page by page.
            if (access((dir.path() + "/" + name).c_str(), F_OK) != 0) break;
            out.push_back(Words(dir.read(name)));
        }
        return out;
    }
};

// 1024 pixels on 270 mm are 1024 * 25.4 / 270 = 96.33 dots per inch, and 72 / 96.33 = 0.74742. A
// view of 800 shrinks that further, to 0.72 of it. The page height is counted in document pixels,
// so it grows as the scale falls: 669 at 1, 895 at 0.747, 1244 at 0.538.
TEST(PostScriptScale, FollowsTheScreenAndTheViewWidth) {
    EXPECT_NEAR(ScreenDpiOf(1024, 270), 96.33f, 0.01f);
    const float scale = PSScaleFor(ScreenDpiOf(1024, 270), 500);
    EXPECT_NEAR(scale, 0.74742f, 0.00001f);
    EXPECT_EQ(PSPageHeightFor(scale), 895);
    const float narrow = PSScaleFor(ScreenDpiOf(1024, 270), 800);
    EXPECT_NEAR(narrow, 0.53814f, 0.00001f);
    EXPECT_EQ(PSPageHeightFor(narrow), 1244);
    // Sizes that can't be real fall back to 72: none, a negative one, and 1 mm, which would make
    // some 26,000 dots per inch.
    for (int mm : {0, -5, 1}) EXPECT_EQ(ScreenDpiOf(1024, mm), 72.0f) << mm;
    EXPECT_EQ(ScreenDpiOf(0, 0), 72.0f);
    EXPECT_EQ(PSPageHeightFor(1.0f), 669);
}

TEST(PostScriptText, EscapesParenthesesBackslashesAndHighBytes) {
    EXPECT_EQ(PSEscapeText("a(b)c\\d"), "a\\(b\\)c\\\\d");
    // The escape is the octal value of the byte taken as unsigned, 0xe9 = 351, even where plain
    // char is signed and the byte is negative.
    EXPECT_EQ(PSEscapeText("caf\xe9"), "caf\\351");
    EXPECT_EQ(PSEscapeText("\xff\x80"), "\\377\\200");
    EXPECT_EQ(PSEscapeText(""), "");
}

TEST_F(PostScript, NoStartGivesNoProgram) {
    run.layout("", 400);
    EXPECT_EQ(Taken(PSdocumentOfPart(&run.hw, nullptr, nullptr, 0, kMargin, 0, 72.0f)), "(none)");
}

TEST_F(PostScript, TextBulletsAndRulesRenderAndReadBack) {
    const std::string ps = document(
        "<title>A title\nover two lines</title><h1>Caf\xe9 "
        "(menu)</h1><ul><li>one<ul><li>two<ul><li>three</ul>"
        "</ul></ul><hr><p>back\\slash and <u>underlined</u> words<p><tt>fixed</tt> <b>bold</b> "
        "<i>italic</i>");
    // The line break in the title must become a blank, since a newline would end the %%Title
    // comment.
    EXPECT_NE(ps.find("%%Title: A title over two lines\n"), std::string::npos);
    EXPECT_NE(ps.find("(Caf\\351 \\(menu\\))S\n"), std::string::npos);
    EXPECT_NE(ps.find(" B\n"), std::string::npos);
    EXPECT_NE(ps.find(" OB\n"), std::string::npos);
    EXPECT_NE(ps.find("500 HR\n"), std::string::npos);
    EXPECT_NE(ps.find("(underlined)U\n"), std::string::npos);
    EXPECT_NE(ps.find("/scalfac 1.00000 D\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
    // The nullpage device draws nothing, so this run checks only that the program executes without
    // a PostScript error.
    EXPECT_EQ(RunGhostscript(dir, ps, "nullpage", "/dev/null"), 0) << dir.read("gs.log");
    const auto text = pages(ps);
    ASSERT_EQ(text.size(), 1u);
    // Ghostscript writes UTF-8, so the byte e9 comes back as c3 a9. The title, the bullets and the
    // rule are not part of the page's text.
    EXPECT_EQ(text[0], "Caf\xc3\xa9 (menu) one two three back\\slash and underlined words fixed bold italic");
    // With the variable set, the page is also drawn as a picture into that directory for looking
    // at; the outcome of that run is not tested.
    if (const char* shots = getenv("VARLIN_SCREENSHOTS"))
        RunGhostscript(dir, ps, "png16m", std::string(shots) + "/postscript-styles.png");
}

TEST_F(PostScript, LongDocumentsAreCutIntoPages) {
    std::string html;
    for (int i = 1; i <= 120; ++i) html += "Line " + std::to_string(i) + "<br>";
    const std::string ps = document(html);
    // 669 pixels a page, lines of 13 from y 20: line 50 (top 657) would end at
    // 670 and begins page 2, which then holds 51 lines from that top.
    EXPECT_NE(ps.find("%%Pages: 3\n"), std::string::npos);
    EXPECT_EQ(RunGhostscript(dir, ps, "nullpage", "/dev/null"), 0) << dir.read("gs.log");
    const auto text = pages(ps);
    ASSERT_EQ(text.size(), 3u);
    std::vector<std::string> expected(3);
    // A page of 669 holds 51 whole lines of 13; the first begins at 20 and holds (669 - 20) / 13 =
    // 49, which leaves 20 of the 120 for the third.
    const int per_page[] = {49, 51, 20};
    int line = 1;
    for (int page = 0; page < 3; ++page) {
        for (int k = 0; k < per_page[page]; ++k, ++line)
            expected[page] +=
                (expected[page].empty() ? "" : " ") + std::string("Line ") + std::to_string(line);
        EXPECT_EQ(text[page], expected[page]) << page;
    }
    if (const char* shots = getenv("VARLIN_SCREENSHOTS"))
        RunGhostscript(dir, ps, "png16m", std::string(shots) + "/postscript-page-%d.png");
}

TEST_F(PostScript, BulletRadiiFollowTheLineHeightAndLevel) {
    const std::string ps = document("<ul><li>a<ul><li>b<ul><li>c</ul></ul></ul>");
    // Lines of height 13: 13 / 5.5 and 13 / 7.5.
    EXPECT_NE(ps.find(" 2.363636 B\n"), std::string::npos);
    EXPECT_NE(ps.find(" 2.363636 OB\n"), std::string::npos);
    EXPECT_NE(ps.find(" 1.733333 B\n"), std::string::npos);
}

TEST_F(PostScript, EveryFamilyRenders) {
    for (int family = 0; family <= 3; ++family) {
        // 96 dots per inch, where the other documents here take the default 72.
        const std::string ps = document("<h1>Head</h1><h2>Sub</h2>Body <b>bold</b> <i>it</i>", family, 96.0f);
        EXPECT_EQ(RunGhostscript(dir, ps, "nullpage", "/dev/null"), 0) << family << dir.read("gs.log");
        auto text = pages(ps);
        ASSERT_EQ(text.size(), 1u) << family;
        // Ghostscript guesses blanks from the glyphs' gaps, which differ between
        // its stand-in fonts: compare the letters.
        std::erase(text[0], ' ');
        EXPECT_EQ(text[0], "HeadSubBodyboldit") << family;
    }
}

// A packet is a count byte and its data. A count n below 128 means n + 1 copies of the one byte
// after it; from 128 up, n - 127 bytes follow as they are. So 300 sevens pack as 128 + 128 + 44,
// with counts 127, 127 and 43, and {1, 2, 3} as 130, 1, 2, 3.
TEST(PostScriptRunLength, PacksRunsAndLiterals) {
    struct Case {
        std::vector<unsigned char> row;
        std::vector<unsigned char> packed;
    };
    std::vector<unsigned char> equal(300, 7);
    std::vector<unsigned char> varied(130);
    // Alternating 0 and 1 leaves no two equal neighbours, so the row is all literals. It is two
    // bytes longer than the largest literal packet, which forces a second one: 255 for 128 bytes,
    // then 129 for two.
    for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<unsigned char>(i & 1);
    std::vector<unsigned char> varied_packed = {255};
    varied_packed.insert(varied_packed.end(), varied.begin(), varied.begin() + 128);
    varied_packed.insert(varied_packed.end(), {129, 0, 1});
    const Case cases[] = {
        {equal, {127, 7, 127, 7, 43, 7}},
        {{1, 2, 3, 3}, {130, 1, 2, 3, 0, 3}},
        {{5}, {0, 5}},
        {{4, 4, 9}, {1, 4, 0, 9}},
        {{1, 2}, {129, 1, 2}},
        {varied, varied_packed},
    };
    for (const Case& c : cases) {
        // Twice the row is the most that packing can need: a packet for a single byte takes two,
        // as {5} gives {0, 5}.
        std::vector<unsigned char> out(c.row.size() * 2);
        const int n = PSrunLengthPack(c.row.data(), out.data(), static_cast<int>(c.row.size()));
        out.resize(static_cast<size_t>(n));
        EXPECT_EQ(out, c.packed) << c.row.size();
    }
}

TEST_F(PostScript, ImagesOfEveryKindArePrinted) {
    const int kRed = 0xff0000, kBlue = 0x0000ff;
    // Colour: left half red, right half blue, one green column.
    MakePicture("colour", 40, 20, {{65535, 0, 0}, {0, 0, 65535}, {0, 65535, 0}}, [](int x, int) {
        return x == 39 ? 2 : x < 20 ? 0 : 1;
    });
    // Grey: three levels in bands.
    MakePicture("grey", 30, 20, {{0, 0, 0}, {32768, 32768, 32768}, {65535, 65535, 65535}},
                [](int x, int) { return x / 10; });
    // Two colours, white (0) and black (1): written inverted so white stays white.
    MakePicture("bw", 13, 20, {{65535, 65535, 65535}, {0, 0, 0}}, [](int x, int) { return x < 5 ? 1 : 0; });
    MakePicture("empty", 20, 20, {{0, 0, 0}}, [](int, int) { return 0; });
    // Has to be set before document(), whose layout asks for the pictures.
    run.hw.resolveImageFunction = ResolvePicture;
    const std::string ps =
        document("<img src=colour> <img src=grey> <a href=x><img src=bw></a> <img src=empty>");
    // The string holds one row of pixels: 40 * 3 = 120 bytes here, 30 * 1 for the grey picture,
    // and 13 bits rounded up to 2 bytes for the one of two colours.
    EXPECT_NE(ps.find("/pix 120 string def"), std::string::npos);  // colour: 3 bytes a pixel
    EXPECT_NE(ps.find("/pix 30 string def"), std::string::npos);   // grey: 1
    EXPECT_NE(ps.find("/pix 2 string def"), std::string::npos);    // two colours: a bit
    // The colour tables are in hexadecimal, with the 16-bit levels of the colour map cut to 8
    // bits: 65535 is ff and 32768 is 80.
    EXPECT_NE(ps.find("ff0000 0000ff 00ff00 \npop pop\n"), std::string::npos);
    EXPECT_NE(ps.find("00 80 ff \npop pop\n"), std::string::npos);
    EXPECT_NE(ps.find("SQ fill\ngrestore\n"), std::string::npos);
    // The picture without pixels is drawn as a light grey box in its place.
    EXPECT_NE(ps.find("0.9 setgray SQ fill"), std::string::npos);
    // Each colour row: 20 red, 19 blue, 1 green, one line each.
    EXPECT_NE(ps.find("\n130012010002\n"), std::string::npos) << "the first row's packets";
    EXPECT_EQ(RunGhostscript(dir, ps, "nullpage", "/dev/null"), 0) << dir.read("gs.log");

    // At 72 dots per inch one document pixel is one device pixel.
    const std::string out = dir.path() + "/page.ppm";
    ASSERT_EQ(RunGhostscript(dir, ps, "ppmraw", out), 0) << dir.read("gs.log");
    int width = 0;
    const auto pixels = PpmPixels(dir.read(out), &width);
    ASSERT_GT(width, 0);
    std::map<unsigned, int> counts;
    for (unsigned p : pixels) ++counts[p];
    std::ostringstream seen;  // for failures: the colours found
    for (const auto& [colour, n] : counts) seen << std::hex << colour << std::dec << ": " << n << "\n";
    SCOPED_TRACE(seen.str());
    // The expected counts are columns times rows of each band; the tolerance allows for pixels on
    // the edges falling to either side.
    EXPECT_NEAR(counts[kRed], 20 * 20, 40);
    EXPECT_NEAR(counts[kBlue], 19 * 20, 40);
    EXPECT_NEAR(counts[0x00ff00], 20, 10);
    EXPECT_NEAR(counts[0x808080], 10 * 20, 30);
    // 0.9 * 255 is 229.5, between e5 and e6, so the shades it may be rounded to are added up. A
    // colour that is not on the page counts as 0.
    EXPECT_NEAR(counts[0xe5e5e5] + counts[0xe5e6e5] + counts[0xe6e6e6], 20 * 20, 40);  // 0.9 grey: no pixels
    // Black: the grey image's black band, the bitmap's black columns and the
    // anchor's border box (17 x 24 less the white part of the bitmap, 8 x 20).
    EXPECT_NEAR(counts[0x000000], 10 * 20 + 17 * 24 - 8 * 20, 40);
    if (const char* shots = getenv("VARLIN_SCREENSHOTS"))
        RunGhostscript(dir, ps, "png16m", std::string(shots) + "/postscript-images.png");
    // The map is static and would carry the pictures into later tests. The layout's pointers to
    // them end here, so nothing may print this document afterwards.
    Pictures().clear();
}

}  // namespace
