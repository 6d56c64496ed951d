// The FTP retrieval path of the access library against curl: a 200 MB file served
// by a local pyftpdlib, loaded through the library into a file (the save-to-file
// mode the browser uses for binary transfers) and fetched by curl into a file,
// both over active-mode (PORT) data connections.
//
//   build/bench/bench_access_ftp --benchmark_counters_tabular=true
//
// The library run reports "vs_curl": its time per retrieval divided by curl's.
#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HText.h"
#include "FtpServers.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr std::size_t kFileSize = 200u * 1024 * 1024;

struct Site {
    testsupport::TempDir dir;
    testsupport::TempDir out;
    std::unique_ptr<testsupport::PyFtpdServer> server;
    std::string url;
    std::string copy;

    Site() {
        std::ofstream file(dir.path() + "/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (std::size_t written = 0; written < kFileSize; written += block.size())
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        file.close();
        server = std::make_unique<testsupport::PyFtpdServer>(dir.path());
        url = server->url("/big.bin");
        copy = out.path() + "/copy.bin";
    }
};

Site& site() {
    static Site s;
    return s;
}

double curlSeconds() {
    const std::string out = site().copy;
    const std::string url = site().url;
    const char* argv[] = {"curl", "-s",        "--ftp-port", "-",    "--disable-eprt",
                          "-o",   out.c_str(), url.c_str(),  nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool libraryRetrieval() {
    vl_save_to_file = 1;
    vl_save_to_file_name = site().copy.data();
    const int result = HTLoadAbsolute(site().url.c_str());
    vl_save_to_file = 0;
    vl_save_to_file_name = nullptr;
    if (vl_current_htext) vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
    return result == 1;
}

void BM_CurlRetrieval(benchmark::State& state) {
    if (site().server->failed()) return state.SkipWithError("pyftpdlib did not start");
    for (auto _ : state) {
        const double seconds = curlSeconds();
        if (seconds < 0) return state.SkipWithError("curl failed");
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CurlRetrieval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryRetrieval(benchmark::State& state) {
    if (site().server->failed()) return state.SkipWithError("pyftpdlib did not start");
    double library = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!libraryRetrieval()) return state.SkipWithError("the load failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        library += seconds;
    }
    // curl again, right after, on the same warm file.
    double curl = 0;
    for (int i = 0; i < 3; ++i) curl += curlSeconds();
    state.counters["vs_curl"] = (library / static_cast<double>(state.iterations())) / (curl / 3);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LibraryRetrieval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
