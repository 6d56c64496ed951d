// PostScript output of laid-out documents, checked by ghostscript: every program
// must render without error, and the text ghostscript finds on each page must be
// the document's.
#include "htmlwidget/HTMLPostScript.h"

#include "htmlwidget/HTMLLines.h"
#include "LayoutFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kMargin = 20;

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
    std::vector<std::string> args = {"gs",     "-q",         "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                     "-sDEVICE=" + device, "-sOutputFile=" + output, input};
    if (device == "png16m") args.insert(args.begin() + 1, "-r100");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir.path() + "/gs.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
            blank = !out.empty();
        } else {
            if (blank) out += ' ';
            blank = false;
            out += c;
        }
    }
    return out;
}

struct PostScript : ::testing::Test {
    std::unique_ptr<FontSet> fonts = MemoryFontSet();
    LayoutRun run{*fonts};
    testsupport::TempDir dir;

    std::string document(const std::string& html, int family = 0, float dpi = 72.0f) {
        run.layout(html, 500);
        run.hw.view_width = 500;
        run.hw.doc_width = 500;  // as the view sets it
        return Taken(PSdocumentOfPart(&run.hw, run.hw.elements, nullptr, 0, kMargin, family, dpi));
    }
    // The text ghostscript extracts from each page of `ps`.
    std::vector<std::string> pages(const std::string& ps) {
        EXPECT_EQ(RunGhostscript(dir, ps, "txtwrite", dir.path() + "/page-%d.txt"), 0) << dir.read("gs.log");
        std::vector<std::string> out;
        for (int n = 1;; ++n) {
            const std::string name = "page-" + std::to_string(n) + ".txt";
            if (access((dir.path() + "/" + name).c_str(), F_OK) != 0) break;
            out.push_back(Words(dir.read(name)));
        }
        return out;
    }
};

TEST(PostScriptScale, FollowsTheScreenAndTheViewWidth) {
    EXPECT_NEAR(ScreenDpiOf(1024, 270), 96.33f, 0.01f);
    const float scale = PSScaleFor(ScreenDpiOf(1024, 270), 500);
    EXPECT_NEAR(scale, 0.74742f, 0.00001f);
    EXPECT_EQ(PSPageHeightFor(scale), 895);
    const float narrow = PSScaleFor(ScreenDpiOf(1024, 270), 800);
    EXPECT_NEAR(narrow, 0.53814f, 0.00001f);
    EXPECT_EQ(PSPageHeightFor(narrow), 1244);
    for (int mm : {0, -5, 1}) EXPECT_EQ(ScreenDpiOf(1024, mm), 72.0f) << mm;
    EXPECT_EQ(ScreenDpiOf(0, 0), 72.0f);
    EXPECT_EQ(PSPageHeightFor(1.0f), 669);
}

TEST(PostScriptText, EscapesParenthesesBackslashesAndHighBytes) {
    EXPECT_EQ(PSEscapeText("a(b)c\\d"), "a\\(b\\)c\\\\d");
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
        "<title>A title\nover two lines</title><h1>Caf\xe9 (menu)</h1><ul><li>one<ul><li>two<ul><li>three</ul>"
        "</ul></ul><hr><p>back\\slash and <u>underlined</u> words<p><tt>fixed</tt> <b>bold</b> <i>italic</i>");
    EXPECT_NE(ps.find("%%Title: A title over two lines\n"), std::string::npos);
    EXPECT_NE(ps.find("(Caf\\351 \\(menu\\))S\n"), std::string::npos);
    EXPECT_NE(ps.find(" B\n"), std::string::npos);
    EXPECT_NE(ps.find(" OB\n"), std::string::npos);
    EXPECT_NE(ps.find("500 HR\n"), std::string::npos);
    EXPECT_NE(ps.find("(underlined)U\n"), std::string::npos);
    EXPECT_NE(ps.find("/scalfac 1.00000 D\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
    EXPECT_EQ(RunGhostscript(dir, ps, "nullpage", "/dev/null"), 0) << dir.read("gs.log");
    const auto text = pages(ps);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], "Caf\xc3\xa9 (menu) one two three back\\slash and underlined words fixed bold italic");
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
    const int per_page[] = {49, 51, 20};
    int line = 1;
    for (int page = 0; page < 3; ++page) {
        for (int k = 0; k < per_page[page]; ++k, ++line)
            expected[page] += (expected[page].empty() ? "" : " ") + std::string("Line ") + std::to_string(line);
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

}  // namespace
