// The HTML widget with a 1.5 MB generated page: showing it (parse, layout and the
// first paint), repainting the View, and scrolling through the whole document one
// page at a time as the scroll bar's page increment does. Each step waits for the
// server (XSync), so the times include drawing, not only sending requests.
#include "htmlwidget/HTML.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLView.h"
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

struct Session {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    Widget html = nullptr;
    HTMLWidget hw() const { return reinterpret_cast<HTMLWidget>(html); }
    void Settle() {
        XSync(display, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
};

Session& TheSession() {
    static Session s = [] {
        Session n;
        XtToolkitInitialize();
        n.app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "bench";
        char* argv[] = {name, nullptr};
        n.display = XtOpenDisplay(n.app, nullptr, "bench", "Bench", nullptr, 0, &argc, argv);
        if (!n.display) {
            fprintf(stderr, "bench_htmlwidget_draw: no display\n");
            exit(1);
        }
        n.shell = XtVaAppCreateShell("bench", "Bench", applicationShellWidgetClass, n.display, nullptr);
        static const char font[] = "-adobe-times-medium-r-normal--14-*-75-75-*-*-iso8859-1";
        n.html = XtVaCreateManagedWidget("html", htmlViewWidgetClass, n.shell, XtNwidth, 800, XtNheight, 600,
                                         XtVaTypedArg, HTMLNfont, XtRString, font, sizeof font, nullptr);
        XtRealizeWidget(n.shell);
        n.Settle();
        return n;
    }();
    return s;
}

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

int main(int argc, char** argv) {
    std::unique_ptr<testsupport::Xvfb> server;
    if (!getenv("DISPLAY")) {
        server = std::make_unique<testsupport::Xvfb>(24);
        if (server->failed()) {
            fprintf(stderr, "bench_htmlwidget_draw: Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", server->display().c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
