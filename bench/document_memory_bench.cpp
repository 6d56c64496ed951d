// What one hostile document costs in memory, before and after its bounds: the
// peak resident size of a process that takes the document in the way the
// browser does, and what it still holds once the next page has replaced it.
//   bold_50MB          50 MB of "<b>" presented as HTML and parsed into mark-up
//                      records, then a small next page
//   html_body_3GB      a 3 GB text/html body pushed through the stream stack
//   local_file_2GB     a 2 GB (sparse) local text file loaded through "file"
// Each case runs in a child process of its own, so that every peak is that
// case's alone: "unbounded" is the library without bounds (as it was), "bounded"
// with the default bounds and the memory handed back when a document leaves.
// Counters: peak_MB, after_next_page_MB.
#include "access/HTAnchor.h"
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HText.h"
#include "htmlwidget/core/HTMLParse.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Bounds { Unbounded, Bounded };

long residentKilobytes() {
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void dropCurrentText() {
    if (!vl_current_htext) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
}

// The document leaves: its text and records are freed, the next page is shown.
void nextPage(Bounds bounds, mark_up*& marks) {
    FreeMarkList(marks);
    marks = HTMLParseMarkup(nullptr, "<TITLE>Next</TITLE><P>A small page.");
    if (bounds == Bounds::Bounded) platform::returnFreeMemory();
}

void presentHtml(long long bytes, const std::string& pattern) {
    HTStream* s = HTStreamStack(HTAtom_for("text/html"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    std::string block;
    while (block.size() < (1u << 20)) block += pattern;
    for (long long sent = 0; sent < bytes; sent += static_cast<long long>(block.size()))
        s->isa->put_block(s, block.data(), static_cast<int>(block.size()));
    s->isa->end_document(s);
    s->isa->free(s);
}

// One case, in this process (the child): peak and after-next-page sizes in KB.
void runCase(const std::string& name, Bounds bounds, long& peakKb, long& afterKb) {
    if (bounds == Bounds::Unbounded) {
        HTDocumentLimit = LLONG_MAX;  // the text buffer's own 2 GB cap is all there was
        HTMLMarkupLimit = 0;
    }
    mark_up* marks = nullptr;
    if (name == "bold_50MB") {
        presentHtml(50LL << 20, "<b>");
        marks = HTMLParseMarkup(nullptr, vl_htext_text(vl_current_htext));
        dropCurrentText();
    } else if (name == "html_body_3GB") {
        presentHtml(3LL << 30, "<P>Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n");
        dropCurrentText();
    } else if (name == "local_file_2GB") {
        std::string dir = std::filesystem::temp_directory_path().string() + "/varlin-bench-XXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        const std::string path = dir + "/big.txt";
        { std::ofstream(path) << "first line\n"; }
        std::filesystem::resize_file(path, 2LL << 30);
        const std::string url = "file://localhost" + path;
        HTLoadFile(url.c_str(), HTAnchor_parent(HTAnchor_findAddress(url.c_str())), HTAtom_for("www/present"),
                   nullptr);
        std::filesystem::remove_all(dir);
        dropCurrentText();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    peakKb = usage.ru_maxrss;
    nextPage(bounds, marks);
    afterKb = residentKilobytes();
    FreeMarkList(marks);
}

void BM_DocumentMemory(benchmark::State& state, const std::string& name, Bounds bounds) {
    long peakKb = 0, afterKb = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) std::abort();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            long figures[2] = {0, 0};
            runCase(name, bounds, figures[0], figures[1]);
            if (write(pipeFds[1], figures, sizeof figures) != sizeof figures) _exit(1);
            _exit(0);
        }
        close(pipeFds[1]);
        long figures[2] = {0, 0};
        if (read(pipeFds[0], figures, sizeof figures) != sizeof figures)
            state.SkipWithError("the case failed");
        close(pipeFds[0]);
        waitpid(child, nullptr, 0);
        peakKb = figures[0];
        afterKb = figures[1];
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["after_next_page_MB"] = static_cast<double>(afterKb) / 1024.0;
}

void registerCases() {
    for (const char* name : {"bold_50MB", "html_body_3GB", "local_file_2GB"}) {
        benchmark::RegisterBenchmark((std::string(name) + "/unbounded").c_str(), BM_DocumentMemory, name,
                                     Bounds::Unbounded)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/bounded").c_str(), BM_DocumentMemory, name,
                                     Bounds::Bounded)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (registerCases(), true);

}  // namespace
