// Local files and the type tables: a listing of a directory of 5000 files, the
// 5.5 MB benchmark page loaded from a local file, reading Debian's mailcap and
// mime.types, and guessing a type once the system's suffixes are registered.
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "access/HText.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Times file loads and type lookups through state the library keeps globally: the map path
// variables, the type tables and vl_current_htext. The loading benchmarks reset the paths and
// build their URL before the loop, then load, read the resulting length and release the text in
// each iteration. The type benchmarks point paths at system files, call HTReinitTypes, and reset
// the paths at the end so that later benchmarks do not inherit them.
void releaseCurrentText() {
    if (!vl_current_htext) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
}

// A directory of `count` files with assorted suffixes, made once.
const std::string& bigDirectory() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "varlin-bench-XXXXXX").string();
        // mkdtemp fills in the X's inside the string's own buffer, so pattern holds the real
        // directory name from here on.
        if (!mkdtemp(pattern.data())) std::abort();
        const char* suffixes[] = {".html", ".txt", ".gif", ".tar.gz", ".ps", ".c", ".unknown", ""};
        for (int i = 0; i < 5000; ++i) {
            // The index keeps names unique and i % 8 gives each suffix 625 files: 0 makes "file
            // 0.html", 3 "file 3.tar.gz" and 7 plain "file 7".
            const std::string name = pattern + "/file " + std::to_string(i) + suffixes[i % 8];
            if (std::FILE* f = std::fopen(name.c_str(), "w")) std::fclose(f);
        }
        std::atexit([] { std::filesystem::remove_all(bigDirectory()); });
        return pattern;
    }();
    return path;
}

void noConfigurationFiles() {
    globalTypeMap = personalTypeMap = "";
    globalExtensionMap = personalExtensionMap = "";
}

void BM_ListDirectory(benchmark::State& state) {
    noConfigurationFiles();
    // The first call to bigDirectory creates the files, so it has to stay outside the timed loop.
    const std::string url = "file://localhost" + bigDirectory();
    for (auto _ : state) {
        HTLoadFile(url.c_str(), nullptr, HTAtom_for("www/present"), nullptr);
        benchmark::DoNotOptimize(vl_current_htext->length);
        releaseCurrentText();
    }
}
BENCHMARK(BM_ListDirectory)->Unit(benchmark::kMillisecond);

#ifdef VARLIN_BENCH_PAGE
void BM_LoadLocalPage(benchmark::State& state) {
    noConfigurationFiles();
    const std::string url = std::string("file://localhost") + VARLIN_BENCH_PAGE;
    for (auto _ : state) {
        HTLoadFile(url.c_str(), nullptr, HTAtom_for("www/present"), nullptr);
        benchmark::DoNotOptimize(vl_current_htext->length);
        releaseCurrentText();
    }
}
BENCHMARK(BM_LoadLocalPage)->Unit(benchmark::kMillisecond);
#endif

void BM_ReadSystemTypeFiles(benchmark::State& state) {
    globalTypeMap = "/etc/mailcap";
    globalExtensionMap = "/etc/mime.types";
    personalTypeMap = personalExtensionMap = "";
    for (auto _ : state) HTReinitTypes();
    noConfigurationFiles();
}
BENCHMARK(BM_ReadSystemTypeFiles)->Unit(benchmark::kMicrosecond);

void BM_GuessTypeWithSystemSuffixes(benchmark::State& state) {
    globalExtensionMap = "/etc/mime.types";
    // Rereads the types before the loop, leaving only the lookups timed.
    HTReinitTypes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HTFileTypeName("/pub/archive/paper.ps.gz", "text/plain"));
        benchmark::DoNotOptimize(HTFileTypeName("/pub/no-such-suffix.qqq", "text/plain"));
    }
    // The path is cleared before the tables are rebuilt; the other order would read
    // /etc/mime.types again.
    noConfigurationFiles();
    HTReinitTypes();
}
BENCHMARK(BM_GuessTypeWithSystemSuffixes);

}  // namespace
