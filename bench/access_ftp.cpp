// The FTP retrieval path of the access library against curl: a 200 MB file served
// by a local pyftpdlib, loaded through the library into a file (the save-to-file
// mode the browser uses for binary transfers) and fetched by curl into a file,
// both over active-mode (PORT) data connections.
//
//   build/bench/bench_access_ftp --benchmark_counters_tabular=true
//
// The library run reports "vs_curl": its time per retrieval divided by curl's.
#include "FtpServers.h"
#include "TempDir.h"
#include "TransferBench.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr std::size_t kFileSize = 200u * 1024 * 1024;

struct Site {
    testsupport::TempDir dir;
    testsupport::TempDir out;
    std::unique_ptr<testsupport::PyFtpdServer> server;
    std::string url;
    std::string copy;

    Site() {
        transferbench::writeBigFile(dir.path() + "/big.bin", kFileSize);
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
    return transferbench::curlSeconds({"--ftp-port", "-", "--disable-eprt", "-o", site().copy, site().url});
}

bool libraryRetrieval() { return transferbench::libraryIntoFile(site().url, site().copy); }

void BM_CurlRetrieval(benchmark::State& state) {
    if (site().server->failed()) return state.SkipWithError("pyftpdlib did not start");
    transferbench::runCurl(state, curlSeconds, kFileSize);
}
BENCHMARK(BM_CurlRetrieval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryRetrieval(benchmark::State& state) {
    if (site().server->failed()) return state.SkipWithError("pyftpdlib did not start");
    transferbench::runLibrary(state, libraryRetrieval, curlSeconds, kFileSize, 3);
}
BENCHMARK(BM_LibraryRetrieval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
