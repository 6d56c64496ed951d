// Parsing and laying out large generated documents with fonts made in memory,
// at 0.5, 1, 5, 10, 20 and 50 MB (the argument is the page's size in kB):
// throughput in MB/s of document text and ns per byte, and the memory the
// parsed and laid-out document holds (heap in use after the layout, over the
// heap before it, and that per byte of the page) next to the process's peak
// resident size (and that per byte). Layout times the first layout of a parsed
// page and the freeing of its elements, that is ParseAndLayout without Parse;
// Relayout lays the same page out again at another width. Run one size per
// process to read the peak of that size alone:
//   bench_layout --benchmark_filter='/1000$'   and   --benchmark_filter='/50000$'
// TableLayout times tables of 1,000 to 100,000 cells (and one of wide rows, one
// of spanning cells) over text of the same size: bench_layout --benchmark_filter=Table
// GeneratedPage/0 parses and lays out the listing the FTP client writes for a
// directory of 1,000,000 files (each entry made by HTFTP_listingEntry), and
// GeneratedPage/1 a 100 MB news article page as the NNTP client writes it (the
// headers, then the body as one PRE of 72-column lines); run one per process
// to read its peak alone: --benchmark_filter='GeneratedPage/0/'.
#include "access/HTFTP.h"
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLParse.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The generated page of `kilobytes` kB, named by its size in MB ("big-0.5mb.html").
const std::string& Page(int kilobytes) {
    static std::map<int, std::string> pages;
    auto& page = pages[kilobytes];
    if (page.empty()) {
        std::string mb = std::to_string(kilobytes / 1000);
        if (kilobytes % 1000) mb += "." + std::to_string(kilobytes % 1000 / 100);
        std::ifstream in(std::string(VARLIN_BENCH_PAGE_DIR) + "/big-" + mb + "mb.html");
        std::ostringstream text;
        text << in.rdbuf();
        page = text.str();
    }
    return page;
}

struct Fonts {
    HTMLMemoryFont body{11, 2, 6}, bold{11, 2, 7}, italic{10, 2, 6}, fixed{11, 2, 7}, h1{16, 4, 10};
    void assignTo(HTMLPart& hw) {
        hw.font = &body;
        hw.boldFont = hw.fixedboldFont = hw.plainboldFont = &bold;
        hw.italicFont = hw.fixeditalicFont = hw.plainitalicFont = hw.addressFont = &italic;
        hw.fixedFont = hw.plainFont = hw.listingFont = hw.supSubFont = &fixed;
        hw.header1Font = hw.header2Font = hw.header3Font = &h1;
        hw.header4Font = hw.header5Font = hw.header6Font = &bold;
    }
};

// Heap in use, with what the element blocks map outside malloc.
double HeapInUseMB() { return (mallinfo2().uordblks + LayoutElementBytesMapped()) / 1e6; }

double PeakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1e3;
}

// A part with the benchmark's fonts and `html` parsed into its mark-up lists.
void ParsePage(HTMLPart& hw, Fonts& fonts, const std::string& html) {
    HTMLPartSetDefaults(&hw);
    fonts.assignTo(hw);
    hw.text = const_cast<char*>(html.c_str());
    HTMLPartParseTexts(&hw);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Time and memory per byte of the page.
void PerByte(benchmark::State& state, const std::string& page, double held_mb, double seconds) {
    const double bytes = static_cast<double>(page.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
    if (state.iterations() > 0) state.counters["ns_per_byte"] = seconds * 1e9 / state.iterations() / bytes;
    state.counters["doc_MB"] = bytes / 1e6;
    if (held_mb >= 0) {
        state.counters["held_MB"] = held_mb;
        state.counters["held_per_byte"] = held_mb * 1e6 / bytes;
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["peak_rss_per_byte"] = PeakRssMB() * 1e6 / bytes;
}

// Parses and lays out `page` once per iteration, and frees it all again.
void MeasureParseAndLayout(benchmark::State& state, const std::string& page) {
    Fonts fonts;
    double held = 0, seconds = 0;
    int height = 0;
    for (auto _ : state) {
        const double start = Now();
        const double before = HeapInUseMB();
        HTMLPart hw;
        ParsePage(hw, fonts, page);
        int width = 800;
        height = LayoutDocument(&hw, width);
        held = HeapInUseMB() - before;
        HTMLPartReleaseDocument(&hw);
        FreeFormControls(hw.form_controls);
        seconds += Now() - start;
    }
    PerByte(state, page, held, seconds);
    state.counters["height_px"] = height;
}

void ParseAndLayout(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    if (page.empty()) {
        state.SkipWithError("benchmark page missing");
        return;
    }
    MeasureParseAndLayout(state, page);
}

// The layout half of ParseAndLayout: the page is parsed once, and each
// iteration lays it out into an empty element list and frees the elements.
void Layout(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    if (page.empty()) {
        state.SkipWithError("benchmark page missing");
        return;
    }
    Fonts fonts;
    HTMLPart hw;
    ParsePage(hw, fonts, page);
    double held = 0, seconds = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        const double start = Now();
        const double before = HeapInUseMB();
        int width = 800;
        benchmark::DoNotOptimize(LayoutDocument(&hw, width));
        held = HeapInUseMB() - before;
        const double laid_out = Now();
        state.PauseTiming();
        elements = 0;
        for (LayoutElement* e = hw.elements; e; e = e->next) ++elements;
        state.ResumeTiming();
        const double counted = Now();
        HTMLPartReleaseLayout(&hw);
        FreeFormControls(hw.form_controls);
        hw.form_controls = nullptr;
        seconds += (laid_out - start) + (Now() - counted);
    }
    PerByte(state, page, held, seconds);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["element_bytes"] = sizeof(LayoutElement);
    HTMLPartReleaseDocument(&hw);
}

void Parse(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        const double start = Now();
        mark_up* list = HTMLParseMarkup(nullptr, page.c_str());
        benchmark::DoNotOptimize(list);
        FreeMarkList(list);
        seconds += Now() - start;
    }
    PerByte(state, page, -1, seconds);
}

void Relayout(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    Fonts fonts;
    HTMLPart hw;
    ParsePage(hw, fonts, page);
    int width = 800;
    double seconds = 0;
    for (auto _ : state) {
        const double start = Now();
        width = width == 800 ? 640 : 800;  // a resize: the records are reused
        int w = width;
        benchmark::DoNotOptimize(LayoutDocument(&hw, w));
        seconds += Now() - start;
    }
    PerByte(state, page, -1, seconds);
    HTMLPartReleaseDocument(&hw);
    FreeFormControls(hw.form_controls);
}

// A table of `cells` cells in `columns` columns, every cell a few words (and
// with `spans` every third cell spanning two columns and two rows), and text
// of the same size in paragraphs of the same words.
std::string TableOfCells(int cells, int columns, bool spans) {
    std::string html = "<table border>";
    for (int i = 0; i < cells; ++i) {
        if (i % columns == 0) html += "\n<tr>";
        html += spans && i % 3 == 0 ? "<td colspan=2 rowspan=2>" : "<td>";
        html += "cell " + std::to_string(i) + " of words";
    }
    return html + "</table>";
}

std::string TextOfSize(std::size_t size) {
    std::string html;
    for (int i = 0; html.size() < size; ++i)
        html += (i % 10 == 0 ? "\n<p>" : " ") + ("cell " + std::to_string(i) + " of words");
    return html;
}

double SecondsToLayout(const std::string& html, Fonts& fonts) {
    const auto start = std::chrono::steady_clock::now();
    HTMLPart hw;
    ParsePage(hw, fonts, html);
    int width = 800;
    benchmark::DoNotOptimize(LayoutDocument(&hw, width));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    HTMLPartReleaseDocument(&hw);
    return seconds;
}

// Parse and layout of a table against text of the same size: `ratio_over_text`
// stays flat as the cells grow when the table's layout is linear in its cells.
void TableLayout(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
    const std::string table = TableOfCells(cells, columns, state.range(2) != 0);
    const std::string text = TextOfSize(table.size());
    Fonts fonts;
    double table_seconds = 0, text_seconds = 0;
    for (auto _ : state) {
        const double t = SecondsToLayout(table, fonts);
        text_seconds += SecondsToLayout(text, fonts);
        table_seconds += t;
        state.SetIterationTime(t);
    }
    state.counters["cells"] = cells;
    state.counters["doc_kB"] = table.size() / 1e3;
    state.counters["ratio_over_text"] = table_seconds / text_seconds;
    state.counters["ns_per_cell"] = table_seconds / state.iterations() / cells * 1e9;
}

// Pages of hostile shape for the layout alone, each laid out again for a new
// width against the generated page cut to the same size: `ratio` is the shape's
// time over the ordinary page's (bench_hostile_shapes measures the same shapes
// in the widget, drawing included).
std::string HostileShape(int which) {
    std::string html;
    switch (which) {
        case 0:
            html = "<table border>";
            for (int i = 0; i < 20000; i++) html += "<tr><td colspan=100 rowspan=100>s";
            return html + "</table>";
        case 1:
            html = "<pre>";
            for (int i = 0; i < 400000; i++) html += " \n";
            return html + "</pre><p>end";
        default:
            for (int i = 0; i < 50000; i++) html += "<table><tr><td>t";
            return html + "</table>end";
    }
}

double SecondsToRelayout(HTMLPart& hw, int width) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LayoutDocument(&hw, width));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HostileRelayout(benchmark::State& state) {
    static const char* const names[] = {"cells_spanning_100_rows_and_columns", "400000_blank_lines",
                                        "50000_tables_in_one"};
    const std::string shape = HostileShape(static_cast<int>(state.range(0)));
    const std::string ordinary = Page(1000).substr(0, shape.size());
    state.SetLabel(names[state.range(0)]);
    Fonts fonts;
    HTMLPart hostile_hw, ordinary_hw;
    for (auto [hw, text] : {std::pair{&hostile_hw, &shape}, std::pair{&ordinary_hw, &ordinary}}) {
        ParsePage(*hw, fonts, *text);
        int width = 800;
        LayoutDocument(hw, width);
    }
    double hostile = 0, plain = 0;
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 640 : 800;
        hostile += SecondsToRelayout(hostile_hw, width);
        plain += SecondsToRelayout(ordinary_hw, width);
        state.SetIterationTime(hostile);
    }
    state.counters["ratio"] = hostile / plain;
    state.counters["hostile_ms"] = hostile / state.iterations() * 1e3;
    state.counters["ordinary_ms"] = plain / state.iterations() * 1e3;
    for (HTMLPart* hw : {&hostile_hw, &ordinary_hw}) {
        HTMLPartReleaseDocument(hw);
        FreeFormControls(hw->form_controls);
    }
}

// The generated pages of GeneratedPage, made once.
const std::string& GeneratedHtml(int which) {
    static std::map<int, std::string> pages;
    std::string& page = pages[which];
    if (!page.empty()) return page;
    if (which == 0) {
        const std::string path = "/pub/many";
        page = HTFTP_listingHead(path) + HTFTP_parentEntry(path);
        char line[96];
        for (int i = 0; i < 1000000; ++i) {
            std::snprintf(line, sizeof line,
                          "-rw-r--r--   1 ftp      ftp          %6d Jan  5 01:%02d file%07d.txt",
                          static_cast<int>(i * 7919LL % 999983), i % 60, i);
            page += HTFTP_listingEntry(line, path);
        }
        page += "</DL>\n";
    } else {
        page =
            "<TITLE>Re: a very long article</TITLE>\n<H1>Re: a very long article</H1>\n"
            "<B>From</B>: A. Writer &lt;writer@example.org&gt;<BR>\n<B>Newsgroups</B>: "
            "<A HREF=\"news:alt.test\">alt.test</A><BR>\n<PRE>\n";
        const std::string words =
            "the quick brown fox jumps over the lazy dog and then &lt;rests&gt; a while ";
        std::string row;
        while (page.size() < 100000000) {
            row.clear();
            for (std::size_t at = page.size() % 13; row.size() < 72; at = (at + 7) % words.size())
                row += words[at];
            page += row;
            page += '\n';
        }
        page += "</PRE>\n";
    }
    return page;
}

void GeneratedPage(benchmark::State& state) {
    MeasureParseAndLayout(state, GeneratedHtml(static_cast<int>(state.range(0))));
}

}  // namespace

// Page sizes in kB.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int kb : {500, 1000, 5000, 10000, 20000, 50000}) b->Arg(kb);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(ParseAndLayout)->Apply(Sizes);
BENCHMARK(Parse)->Apply(Sizes);
BENCHMARK(Layout)->Apply(Sizes);
BENCHMARK(Relayout)->Apply(Sizes);
BENCHMARK(GeneratedPage)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileRelayout)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(TableLayout)
    ->ArgsProduct({{1000, 10000, 100000}, {10}, {0}})
    ->Args({10000, 100, 0})
    ->Args({10000, 10, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
