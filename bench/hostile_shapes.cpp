// Pages of hostile shape in the HTML widget, each timed against an ordinary page
// of the same size: showing it (parse, layout, first paint), laying it out again
// for a new width, hit testing a grid of points, one search over the whole page,
// and drawing the view scrolled to the middle of the document in both directions.
// Every counter ratio_* is the hostile page's time over the ordinary page's; a
// formatter that is linear in its input keeps them small whatever the shape.
// Each iteration is one round that times both pages, the hostile one first in
// every other round, and each ratio is the median of the rounds' ratios, so that
// a round slowed by the rest of the machine moves no figure.
// Starts its own Xvfb when DISPLAY is unset. VARLIN_HOSTILE_SCALE (default 1)
// scales every page, for trying the shapes smaller.
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/xt/HTMLView.h"
#include "WidgetBenchSession.h"
#include "Xvfb.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

double Scale() {
    const char* s = std::getenv("VARLIN_HOSTILE_SCALE");
    const double v = s ? std::atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

std::size_t Scaled(double n) { return static_cast<std::size_t>(n * Scale()); }

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; i++) out += piece;
    return out;
}

// An ordinary page of about `size` bytes: headings, paragraphs of words with an
// anchor every twelve words, bold and italic words, entities, lists and
// preformatted blocks.
std::string OrdinaryPage(std::size_t size) {
    static const char* const words[] = {"the",     "lazy",   "fox",   "jumps", "over",  "brown", "dog",
                                        "lorem",   "ipsum",  "dolor", "sit",   "amet",  "motif", "widget",
                                        "browser", "anchor", "image", "form",  "table", "layout"};
    std::uint32_t seed = 1993;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffff;
    };
    auto word = [&] { return std::string(words[next() % 20]); };
    std::string out = "<html><head><title>Ordinary</title></head><body>\n";
    for (int section = 0; out.size() < size; section++) {
        out += "<h2>Section " + std::to_string(section) + "</h2>\n";
        for (int p = 0; p < 20 && out.size() < size; p++) {
            out += "<p>";
            for (int i = 0; i < 60; i++) {
                const unsigned r = next() % 100;
                if (i % 12 == 0)
                    out += "<a href=\"doc" + std::to_string(section) + "_" + std::to_string(p) + "_" +
                           std::to_string(i) + ".html\">" + word() + "</a>";
                else if (r < 3)
                    out += "<b>" + word() + "</b>";
                else if (r < 6)
                    out += "<i>" + word() + "</i>";
                else if (r < 7)
                    out += "&amp;" + word() + "&lt;";
                else
                    out += word();
                out += ' ';
            }
            out += '\n';
        }
        out += "<ul>";
        for (int i = 0; i < 10; i++) out += "<li>" + word() + " " + word() + "\n";
        out += "</ul>\n<pre>\n";
        for (int i = 0; i < 8; i++)
            out += "  " + word() + "   " + std::to_string(next()) + " " + word() + "\n";
        out += "</pre>\n";
    }
    return out + "</body></html>\n";
}

struct Shape {
    const char* name;
    std::function<std::string()> make;
};

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {"numeric_entities_without_semicolon", [] { return "<p>" + Repeat("&#65", Scaled(75000)); }},
        {"named_entities_without_semicolon", [] { return "<p>" + Repeat("&amp", Scaled(75000)); }},
        {"anchor_with_50000_attributes",
         [] {
             return "<p><a href=\"target.html\"" + Repeat(" x", Scaled(50000)) + ">" +
                    Repeat("word ", Scaled(40000)) + "</a>";
         }},
        {"100kB_href_around_40000_words",
         [] {
             return "<p><a href=\"http://example.org/" + std::string(Scaled(100000), 'h') + "\">" +
                    Repeat("word ", Scaled(40000)) + "</a>";
         }},
        {"1MB_word", [] { return "<p>" + std::string(Scaled(1000000), 'x'); }},
        {"10000_nested_lists",
         [] { return Repeat("<ul><li>item\n", Scaled(10000)) + Repeat("</ul>\n", Scaled(10000)); }},
        {"100000_links",
         [] {
             std::string out = "<p>";
             for (std::size_t i = 0; i < Scaled(100000); i++)
                 out += "<a href=\"l" + std::to_string(i) + "\">w</a> ";
             return out;
         }},
        {"1MB_preformatted_line", [] { return "<pre>" + Repeat("abc ", Scaled(250000)) + "</pre>"; }},
        {"400000_blank_lines", [] { return "<pre>" + Repeat(" \n", Scaled(400000)) + "</pre><p>end"; }},
        {"10000_cell_table",
         [] {
             std::string out = "<table border>";
             for (std::size_t i = 0; i < Scaled(10000); i++)
                 out += (i % 10 == 0 ? "<tr><td>cell " : "<td>cell ") + std::to_string(i);
             return out + "</table>";
         }},
        {"1MB_word_in_a_table_cell",
         [] { return "<table border><tr><td>" + std::string(Scaled(1000000), 'x') + "<td>b</table>"; }},
        {"cells_spanning_100_rows_and_columns",
         [] {
             return "<table border>" + Repeat("<tr><td colspan=100 rowspan=100>s", Scaled(20000)) +
                    "</table>";
         }},
        {"50000_tables_in_one", [] { return Repeat("<table><tr><td>t", Scaled(50000)) + "</table>end"; }},
    };
    return shapes;
}

using widgetbench::Session;

// Rounds per shape: enough for a median that one slow round cannot move.
constexpr int kRounds = 9;

Session& TheSession() { return widgetbench::TheSession("bench_hostile_shapes"); }

struct Times {
    double show = 0, layout = 0, hit = 0, find = 0, draw = 0;
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Times TimesOf(Session& s, std::string& page) {
    HTMLWidget hw = s.hw();
    Times t;
    t.show = Seconds([&] {
        HTMLShowDocument(s.html, page.data(), nullptr, nullptr, 0, nullptr, nullptr);
        s.Settle();
    });
    t.layout = Seconds([&] {
        RelayoutView(hw);
        RepaintWholeView(hw);
        s.Settle();
    });
    t.hit = Seconds([&] {
        int pos;
        for (int x = 5; x < hw->html.view_width; x += hw->html.view_width / 8)
            for (int y = 5; y < hw->html.view_height; y += 8)
                benchmark::DoNotOptimize(ElementAtPoint(hw, x, y, &pos));
    });
    t.find = Seconds([&] {
        // Absent from every page: the search reads all of it, and the pattern
        // repeats itself to tempt a matcher into going back over the text.
        std::string pattern = std::string(63, 'x') + "#";
        DocPosition start{0, 0}, end{0, 0};
        benchmark::DoNotOptimize(HTMLFindString(s.html, pattern.data(), &start, &end, 0, 0));
    });
    t.draw = Seconds([&] {
        const int max_y = std::max(hw->html.doc_height - hw->html.view_height, 0);
        const int max_x = std::max(hw->html.doc_width - hw->html.view_width, 0);
        if (hw->html.use_vbar) ViewScrollTo(hw, hw->html.verticalScrollBar, max_y / 2);
        if (hw->html.use_hbar) ViewScrollTo(hw, hw->html.horizontalScrollBar, max_x / 2);
        RepaintWholeView(hw);
        s.Settle();
    });
    static char empty[] = "";
    HTMLShowDocument(s.html, empty, nullptr, nullptr, 0, nullptr, nullptr);
    s.Settle();
    return t;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median over the rounds of the hostile time over the ordinary time of the
// same round.
double MedianRatio(const std::vector<Times>& hostile, const std::vector<Times>& plain, double Times::*part) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < hostile.size(); i++)
        if (plain[i].*part > 0) ratios.push_back(hostile[i].*part / plain[i].*part);
    return Median(ratios);
}

void BM_HostileShape(benchmark::State& state, const Shape* shape) {
    Session& s = TheSession();
    std::string page = shape->make();
    std::string ordinary = OrdinaryPage(page.size());
    std::vector<Times> hostile, plain;
    for (auto _ : state) {
        if (hostile.size() % 2 == 0) {
            hostile.push_back(TimesOf(s, page));
            plain.push_back(TimesOf(s, ordinary));
        } else {
            plain.push_back(TimesOf(s, ordinary));
            hostile.push_back(TimesOf(s, page));
        }
    }
    std::vector<double> shows;
    for (const Times& t : hostile) shows.push_back(t.show);
    state.counters["page_kB"] = page.size() / 1e3;
    state.counters["show_ms"] = Median(shows) * 1e3;
    state.counters["ratio_show"] = MedianRatio(hostile, plain, &Times::show);
    state.counters["ratio_layout"] = MedianRatio(hostile, plain, &Times::layout);
    state.counters["ratio_hit"] = MedianRatio(hostile, plain, &Times::hit);
    state.counters["ratio_find"] = MedianRatio(hostile, plain, &Times::find);
    state.counters["ratio_draw"] = MedianRatio(hostile, plain, &Times::draw);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Shape& shape : Shapes())
        benchmark::RegisterBenchmark(shape.name, BM_HostileShape, &shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRounds)
            ->UseRealTime();
    return widgetbench::RunOnADisplay(argc, argv, "bench_hostile_shapes");
}
