// The global-history file reader: any bytes as the history file.
#include "app/history/vl_global_history.h"
#include "fuzz_sandbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>

// The file the inputs are written to, in a private directory inside TMPDIR
// that goes with everything in it when the run ends.
static std::string& historyDirectory() {
    static std::string path;
    return path;
}

static void removeHistoryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(historyDirectory(), ignored);
}

static std::string historyFile() {
    static std::string path = [] {
        const char* outer = std::getenv("TMPDIR");
        std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/varlin-fuzz-history-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        historyDirectory() = pattern;
        std::atexit(removeHistoryDirectory);
        return pattern + "/history";
    }();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = historyFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // A bad file is reported on standard error; that is kept out of the run's log.
    fuzzsandbox::withoutStandardError([&] { vl_global_history_load(path.c_str()); });
    // Every URL read can be found again in its bucket.
    for (const vl_gh_bucket& bucket : vl_history_table)
        for (const vl_gh_node* node = bucket.first; node; node = node->next)
            if (!vl_history_contains(node->url)) std::abort();
    vl_history_clear_table();
    return 0;
}
