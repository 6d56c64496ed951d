// Parsing and laying out large generated documents with fonts made in memory:
// throughput in MB/s of document text, and the memory the parsed and laid-out
// document holds (heap in use after the layout, over the heap before it) next
// to the process's peak resident size. Run one size per process to read the
// peak of that size alone:
//   bench_layout --benchmark_filter='/1$'   and   --benchmark_filter='/10$'
// TableLayout times tables of 1,000 to 100,000 cells (and one of wide rows, one
// of spanning cells) over text of the same size: bench_layout --benchmark_filter=Table
#include "htmlwidget/HTMLFormat.h"
#include "htmlwidget/HTMLForms.h"
#include "htmlwidget/HTMLInstance.h"
#include "htmlwidget/HTMLMemoryFont.h"
#include "htmlwidget/HTMLParse.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::string& Page(int megabytes) {
    static std::map<int, std::string> pages;
    auto& page = pages[megabytes];
    if (page.empty()) {
        std::ifstream in(std::string(VARLIN_BENCH_PAGE_DIR) + "/big-" + std::to_string(megabytes) +
                         "mb.html");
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

double HeapInUseMB() { return mallinfo2().uordblks / 1e6; }

double PeakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1e3;
}

void ParseAndLayout(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    if (page.empty()) {
        state.SkipWithError("benchmark page missing");
        return;
    }
    Fonts fonts;
    double held = 0;
    int height = 0;
    for (auto _ : state) {
        const double before = HeapInUseMB();
        HTMLPart hw;
        HTMLPartSetDefaults(&hw);
        fonts.assignTo(hw);
        hw.text = const_cast<char*>(page.c_str());
        HTMLPartParseTexts(&hw);
        int width = 800;
        height = LayoutDocument(&hw, width);
        held = HeapInUseMB() - before;
        HTMLPartReleaseDocument(&hw);
        FreeFormControls(hw.form_controls);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
    state.counters["doc_MB"] = page.size() / 1e6;
    state.counters["held_MB"] = held;
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["height_px"] = height;
}

void Parse(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        mark_up* list = HTMLParseMarkup(nullptr, page.c_str());
        benchmark::DoNotOptimize(list);
        FreeMarkList(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
}

void Relayout(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    Fonts fonts;
    HTMLPart hw;
    HTMLPartSetDefaults(&hw);
    fonts.assignTo(hw);
    hw.text = const_cast<char*>(page.c_str());
    HTMLPartParseTexts(&hw);
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 640 : 800;  // a resize: the records are reused
        int w = width;
        benchmark::DoNotOptimize(LayoutDocument(&hw, w));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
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
    HTMLPartSetDefaults(&hw);
    fonts.assignTo(hw);
    hw.text = const_cast<char*>(html.c_str());
    HTMLPartParseTexts(&hw);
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

}  // namespace

BENCHMARK(ParseAndLayout)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Relayout)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(TableLayout)
    ->ArgsProduct({{1000, 10000, 100000}, {10}, {0}})
    ->Args({10000, 100, 0})
    ->Args({10000, 10, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
