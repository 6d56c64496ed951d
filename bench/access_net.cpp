// The download path of the access library against curl: a 100 MB file served by
// a local nginx, loaded through the library into a file (the save-to-file mode
// the browser uses for binary transfers) and fetched by curl into a file.
//
//   build/bench/bench_access_net --benchmark_counters_tabular=true
//
// The library run reports "vs_curl": its time per download divided by curl's.
#include "NginxServer.h"
#include "TempDir.h"
#include "TransferBench.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr std::size_t kFileSize = 100u * 1024 * 1024;

struct Site {
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::NginxServer> nginx;
    std::string url;
    std::string out;

    Site() {
        transferbench::writeBigFile(dir.path() + "/big.bin", kFileSize);
        nginx = std::make_unique<testsupport::NginxServer>(dir.path());
        url = nginx->url("/big.bin");
        out = dir.path() + "/copy.bin";
    }
};

Site& site() {
    static Site s;
    return s;
}

double curlSeconds() { return transferbench::curlSeconds({"-o", site().out, site().url}); }

bool libraryDownload() { return transferbench::libraryIntoFile(site().url, site().out); }

void BM_CurlDownload(benchmark::State& state) {
    if (site().nginx->failed()) return state.SkipWithError("nginx did not start");
    transferbench::runCurl(state, curlSeconds, kFileSize);
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LibraryDownload(benchmark::State& state) {
    if (site().nginx->failed()) return state.SkipWithError("nginx did not start");
    transferbench::runLibrary(state, libraryDownload, curlSeconds, kFileSize, 5);
}
BENCHMARK(BM_LibraryDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
