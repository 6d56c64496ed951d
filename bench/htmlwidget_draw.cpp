// The HTML widget with a 1.5 MB generated page: showing it (parse, layout and the
// first paint), repainting the View, and scrolling through the whole document one
// page at a time as the scroll bar's page increment does. Each step waits for the
// server (XSync), so the times include drawing, not only sending requests.
#include "htmlwidget/HTML.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLView.h"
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
    HTMLShowDocument(s.html, Page().data(), nullptr, nullptr, 0, nullptr, nullptr);
    s.Settle();
    for (auto _ : state) {
        RepaintWholeView(s.hw());
        s.Settle();
    }
}
BENCHMARK(BM_RepaintView)->Unit(benchmark::kMicrosecond);

void BM_ScrollThroughPageByPage(benchmark::State& state) {
    Session& s = TheSession();
    HTMLShowDocument(s.html, Page().data(), nullptr, nullptr, 0, nullptr, nullptr);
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
BENCHMARK(BM_ScrollThroughPageByPage)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return widgetbench::RunOnADisplay(argc, argv, "bench_htmlwidget_draw"); }
