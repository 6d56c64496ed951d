// Shared by the transfer benchmarks that compare the access library with curl:
// a big file of varied bytes, curl timed into a file, the library's
// save-to-file load (the mode the browser uses for binary transfers), and the
// pair of benchmarks that report "vs_curl" (the library's time per transfer
// divided by curl's, curl run again right after on the same warm file).
#pragma once

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HText.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace transferbench {

// Writes `size` bytes (a whole number of megabytes) of varied data to `path`.
inline void writeBigFile(const std::string& path, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t written = 0; written < size; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Seconds curl took with these arguments (after "curl -s"), or -1 when it failed.
inline double curlSeconds(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"curl", "-s"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Loads `url` through the library into the file `out`; true when it loaded.
inline bool libraryIntoFile(const std::string& url, std::string& out) {
    vl_save_to_file = 1;
    vl_save_to_file_name = out.data();
    const int result = HTLoadAbsolute(url.c_str());
    vl_save_to_file = 0;
    vl_save_to_file_name = nullptr;
    if (vl_current_htext) vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
    return result == 1;
}

// curl's transfers, each timed by hand.
template <typename Curl>
void runCurl(benchmark::State& state, Curl curl, std::size_t size) {
    for (auto _ : state) {
        const double seconds = curl();
        if (seconds < 0) return state.SkipWithError("curl failed");
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The library's transfers, then `rounds` of curl's for the ratio.
template <typename Library, typename Curl>
void runLibrary(benchmark::State& state, Library library, Curl curl, std::size_t size, int rounds) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!library()) return state.SkipWithError("the load failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    double curlTotal = 0;
    for (int i = 0; i < rounds; ++i) curlTotal += curl();
    state.counters["vs_curl"] = (total / static_cast<double>(state.iterations())) / (curlTotal / rounds);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace transferbench
