// PostScript of a 300 KB generated page against html2ps on the same page. The
// page is laid out once with fonts made in memory; each iteration writes the
// whole program. html2ps runs once to the null device, and the PostScript
// benchmark reports its own time as a ratio to that run ("vs_html2ps").
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/xt/HTMLPostScript.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Times the writing of PostScript for one laid-out page and sets it against a single outside run
// of html2ps. Function-local statics hold the page text, the laid-out document and the html2ps
// time, so each is made at first use and shared by later calls. The first benchmark asks for the
// html2ps time only after its own loop, which keeps that run out of the measured iterations; the
// second one reports the stored number.
extern char** environ;

namespace {

std::string& Page() {
    static std::string text = [] {
        std::ifstream in(VARLIN_PS_BENCH_PAGE, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

// The part inside `record` keeps pointers to the three fonts and into `text`, so these members
// must live as long as the laid-out document.
struct LaidOut {
    HTMLMemoryFont body{11, 2, 6}, fixed{10, 3, 7}, big{20, 5, 12};
    std::unique_ptr<HTMLRec> record = std::make_unique<HTMLRec>();
    std::string text = Page();
    HTMLPart& part() { return record->html; }
    LaidOut() {
        // Zeroing must come before HTMLPartSetDefaults, as it would wipe the values set there.
        std::memset(static_cast<void*>(record.get()), 0, sizeof(HTMLRec));
        HTMLPart& p = part();
        HTMLPartSetDefaults(&p);
        p.widget = reinterpret_cast<Widget>(record.get());
        p.font = p.italicFont = p.boldFont = p.addressFont = &body;
        p.fixedFont = p.fixedboldFont = p.fixeditalicFont = p.plainFont = &fixed;
        p.plainboldFont = p.plainitalicFont = p.listingFont = p.supSubFont = &fixed;
        p.header1Font = p.header2Font = p.header3Font = &big;
        p.header4Font = p.header5Font = p.header6Font = &body;
        p.view_width = 600;
        p.doc_width = 600;
        p.text = text.data();
        p.html_objects = HTMLParseMarkup(nullptr, p.text);
        int w = 600;
        p.doc_height = LayoutDocument(&p, w);
    }
    // A destructor's body runs before the members are destroyed, so the fonts, the text and the
    // record still exist here.
    ~LaidOut() { HTMLPartReleaseDocument(&part()); }
};

// Seconds html2ps takes for the page, its output thrown away.
double Html2psSeconds() {
    static const double seconds = [] {
        std::string program = VARLIN_HTML2PS, page = VARLIN_PS_BENCH_PAGE;
        char* argv[] = {program.data(), page.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        // Stays 0 when the process cannot be started, and the caller then leaves out the ratio.
        double result = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // Read after waitpid, so the time covers starting the program, its whole run and its
            // exit.
            result = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }();
    return seconds;
}

void BM_PostScriptOfPage(benchmark::State& state) {
    // The library may call this function several times with growing iteration counts; the static
    // keeps parsing and layout to one run.
    static LaidOut doc;
    size_t bytes = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        char* ps =
            PSdocumentOfPart(&doc.part(), doc.part().elements, nullptr, 0, doc.part().marginWidth, 0, 72.0f);
        // Only the call itself is summed, without strlen and free. With 100 iterations adding up
        // to 0.5 s and html2ps taking 2 s, the counter shows 0.5 / 100 / 2 = 0.0025.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = ps ? std::strlen(ps) : 0;
        free(ps);
    }
    state.counters["ps_bytes"] = static_cast<double>(bytes);
    const double html2ps = Html2psSeconds();
    if (html2ps > 0 && state.iterations() > 0)
        state.counters["vs_html2ps"] = total / static_cast<double>(state.iterations()) / html2ps;
}
BENCHMARK(BM_PostScriptOfPage)->Unit(benchmark::kMillisecond);

void BM_Html2psOfPage(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(Html2psSeconds());
}
BENCHMARK(BM_Html2psOfPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
