// The HTML widget with a 1.5 MB generated page: showing it (parse, layout and the
// first paint), repainting the View, and scrolling through the whole document one
// page at a time as the scroll bar's page increment does; and form pages of text
// fields and option menus, shown at growing sizes (the time a field should stay
// flat) and scrolled through. Each step waits for the server (XSync), so the
// times include drawing, not only sending requests.
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/xt/HTMLView.h"
#include "WidgetBenchSession.h"
#include "Xvfb.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The file is read on the first call and kept for the whole run. The string is not const, so that
// data() gives the writable pointer passed to HTMLShowDocument.
std::string& Page() {
    static std::string text = [] {
        std::ifstream in(VARLIN_WIDGET_BENCH_PAGE, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

using widgetbench::Session;

Session& TheSession() { return widgetbench::TheSession("bench_htmlwidget_draw"); }

void BM_ShowLargeDocument(benchmark::State& state) {
    Session& s = TheSession();
    static char empty[] = "";
    for (auto _ : state) {
        HTMLShowDocument(s.html, Page().data(), nullptr, nullptr, 0, nullptr, nullptr);
        s.Settle();
        // With the clock stopped, an empty document replaces the large one, so each timed show
        // starts from an empty widget and the cost of taking the page down is left out. Settling
        // before the clock resumes keeps that work out of the next measurement.
        state.PauseTiming();
        HTMLShowDocument(s.html, empty, nullptr, nullptr, 0, nullptr, nullptr);
        s.Settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_ShowLargeDocument)->Unit(benchmark::kMillisecond);

void BM_RepaintView(benchmark::State& state) {
    Session& s = TheSession();
    // Shown once and settled before the loop, so that only the repaint is timed.
    HTMLShowDocument(s.html, Page().data(), nullptr, nullptr, 0, nullptr, nullptr);
    s.Settle();
    for (auto _ : state) {
        RepaintWholeView(s.hw());
        s.Settle();
    }
}
BENCHMARK(BM_RepaintView)->Unit(benchmark::kMicrosecond);

// Shows `text` and scrolls through it to the end, one page at a time.
void ScrollThrough(benchmark::State& state, char* text) {
    Session& s = TheSession();
    HTMLShowDocument(s.html, text, nullptr, nullptr, 0, nullptr, nullptr);
    s.Settle();
    HTMLWidget hw = s.hw();
    const int page = hw->html.view_height - 18;
    const int last = hw->html.doc_height - hw->html.view_height;
    int64_t pages = 0;
    for (auto _ : state) {
        ViewScrollTo(hw, hw->html.verticalScrollBar, 0);
        s.Settle();
        for (int y = page; y <= last; y += page, pages++) {
            ViewScrollTo(hw, hw->html.verticalScrollBar, y);
            s.Settle();
        }
    }
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["doc_height"] = hw->html.doc_height;
}

void BM_ScrollThroughPageByPage(benchmark::State& state) { ScrollThrough(state, Page().data()); }
BENCHMARK(BM_ScrollThroughPageByPage)->Unit(benchmark::kMillisecond)->Iterations(2);

// `fields` text fields, one to a paragraph, and an option menu of 100 options
// after every 40 of them.
std::string FormPage(int fields) {
    std::string page = "<html><body><h1>A long form</h1><form>";
    for (int i = 0; i < fields; ++i) {
        page += "<p>Field number " + std::to_string(i) + " <input name=f" + std::to_string(i) + " size=20>\n";
        if ((i + 1) % 40 != 0) continue;
        page += "<p>Menu <select name=s" + std::to_string(i) + ">";
        for (int j = 0; j < 100; ++j)
            page += "<option>Option " + std::to_string(j) + " of menu " + std::to_string(i);
        page += "</select>\n";
    }
    return page + "</form></body></html>";
}

// The fields' widgets are the application's: it takes them back with the list.
void DropDocument(Session& s) {
    static char empty[] = "";
    FormControl* controls = HTMLFormControlList(s.html);
    HTMLShowDocument(s.html, empty, nullptr, nullptr, 0, nullptr, nullptr);
    HTMLDestroyFormControls(controls);
    s.Settle();
}

void BM_ShowFormPage(benchmark::State& state) {
    Session& s = TheSession();
    std::string page = FormPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HTMLShowDocument(s.html, page.data(), nullptr, nullptr, 0, nullptr, nullptr);
        s.Settle();
        state.PauseTiming();
        DropDocument(s);
        state.ResumeTiming();
    }
    // Items: fields; the time a field is what stays flat.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ShowFormPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ScrollThroughFormPage(benchmark::State& state) {
    std::string page = FormPage(2000);
    ScrollThrough(state, page.data());
    DropDocument(TheSession());
}
BENCHMARK(BM_ScrollThroughFormPage)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return widgetbench::RunOnADisplay(argc, argv, "bench_htmlwidget_draw"); }
