// Memory of streams that never end: the peak resident size of the library
// driver (varlin_get, with the default document bound of 256 MB) and of the
// program (Varlin under its own Xvfb, with a document bound of 4 MB) against a
// Gopher menu, a CSO reply, a news group list and article, an HTTP body, an FTP
// file, an HTTP header block and one news body line, none of which ends. A
// driver run ends when the process does, or after 20 seconds (the news line is
// only ever ended by the user or the load's time-out); the program is measured
// after 10 seconds, and beside it the same program on an ordinary text file as
// large as its bound (what showing such a document costs anyway).
//
//   build/bench/bench_endless_memory --benchmark_counters_tabular=true
//
// Counters: peak_MB (the whole process), growth_MB (over the same process on
// a small page), bound_MB (the document bound) and over_bound_MB (growth past
// the bound), ended (1 when the load ended by itself within the time); for the
// program also ordinary_MB (the growth on the ordinary file) and vs_ordinary.
#include "ProcStatus.h"
#include "EndlessServers.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Xvfb.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::EndlessServer;
using testsupport::ServerProcess;

constexpr int kSecondsAtMost = 20;   // for the driver
constexpr int kProgramSeconds = 10;  // the program, which never ends by itself
constexpr long kProgramBoundKb = 4096;
constexpr long kDriverBoundKb = 262144;

const EndlessServer kMore[] = {
    {"HttpHeaderBlock", "endless.py", "http", "http", "/headers"},
    {"NewsLongLine", "endless.py", "nntp", "news", "news:line@x"},
};

std::vector<EndlessServer> cases() {
    std::vector<EndlessServer> all(std::begin(testsupport::kEndlessServers),
                                   std::end(testsupport::kEndlessServers));
    all.insert(all.end(), std::begin(kMore), std::end(kMore));
    return all;
}

using bench::statusKb;

struct Run {
    long peakKb = 0;
    bool ended = false;
};

// Runs `args` with `news` as its news server until it ends or `seconds` have
// passed (then it is killed); its peak resident size.
Run runProcess(std::vector<std::string> args, const std::string& news, int seconds, const std::string& home) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("NNTPSERVER", news.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long lastPeak = 0;
    for (;;) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.peakKb = usage.ru_maxrss;
            run.ended = true;
            return run;
        }
        const long peak = statusKb(pid, "VmHWM:");
        if (peak > 0) lastPeak = peak;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    run.peakKb = lastPeak;
    return run;
}

void report(benchmark::State& state, const Run& run, long baseKb, long boundKb) {
    const double growth = static_cast<double>(run.peakKb - baseKb) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(run.peakKb) / 1024.0;
    state.counters["growth_MB"] = growth;
    state.counters["bound_MB"] = static_cast<double>(boundKb) / 1024.0;
    state.counters["over_bound_MB"] = growth - static_cast<double>(boundKb) / 1024.0;
    state.counters["ended"] = run.ended ? 1 : 0;
}

std::string smallPage(const testsupport::TempDir& dir) {
    return "file://" + dir.write("small.html", "<TITLE>Small</TITLE>A small page.\n");
}

// An ordinary text file as large as the program's bound, of lines like an
// endless body's.
std::string ordinaryFile(const testsupport::TempDir& dir) {
    std::string text;
    for (int n = 0; text.size() < static_cast<std::size_t>(kProgramBoundKb) * 1024; ++n)
        text += "Line " + std::to_string(n) + " of a body that ends.\n";
    return "file://" + dir.write("ordinary.txt", text);
}

void BM_DriverOnEndlessStream(benchmark::State& state, EndlessServer endless) {
    testsupport::TempDir home;
    ServerProcess server = ServerProcess::scripted(endless.script, {endless.mode});
    if (server.failed()) return state.SkipWithError("the server did not start");
    const std::string news = "127.0.0.1:" + std::to_string(server.port());
    Run run, base;
    for (auto _ : state) {
        base = runProcess({VARLIN_GET, smallPage(home)}, news, kSecondsAtMost, home.path());
        run = runProcess({VARLIN_GET, endless.url(server)}, news, kSecondsAtMost, home.path());
    }
    report(state, run, base.peakKb, kDriverBoundKb);
}

void BM_ProgramOnEndlessStream(benchmark::State& state, EndlessServer endless) {
    testsupport::Xvfb xvfb(24, 1024, 768);
    if (xvfb.failed()) return state.SkipWithError("no Xvfb");
    testsupport::TempDir home;
    ServerProcess server = ServerProcess::scripted(endless.script, {endless.mode});
    if (server.failed()) return state.SkipWithError("the server did not start");
    const std::string news = "127.0.0.1:" + std::to_string(server.port());
    auto program = [&](const std::string& url, int seconds) {
        return runProcess({VARLIN_PROGRAM, "-display", xvfb.display(), "-tmpdir", home.path(), "-xrm",
                           "Varlin*maxDocumentSize: " + std::to_string(kProgramBoundKb), url},
                          news, seconds, home.path());
    };
    Run run, base, ordinary;
    // The program does not end by itself: it is measured once the page has
    // had its time to load and show.
    for (auto _ : state) {
        base = program(smallPage(home), 3);
        run = program(endless.url(server), kProgramSeconds);
        ordinary = program(ordinaryFile(home), kProgramSeconds);
    }
    report(state, run, base.peakKb, kProgramBoundKb);
    // What showing a document as large as the bound costs anyway.
    const double ordinaryGrowth = static_cast<double>(ordinary.peakKb - base.peakKb);
    state.counters["ordinary_MB"] = ordinaryGrowth / 1024.0;
    state.counters["vs_ordinary"] = ordinaryGrowth > 0 ? (run.peakKb - base.peakKb) / ordinaryGrowth : 0;
}

const bool registered = [] {
    for (const EndlessServer& endless : cases()) {
        benchmark::RegisterBenchmark((std::string("driver/") + endless.name).c_str(),
                                     BM_DriverOnEndlessStream, endless)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("program/") + endless.name).c_str(),
                                     BM_ProgramOnEndlessStream, endless)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
