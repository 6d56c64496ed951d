// The global-history file reader: any bytes as the history file.
#include "app/history/vl_global_history.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

static std::string historyFile() {
    static std::string path = [] {
        char pattern[] = "/tmp/fuzz-history-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = historyFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // A bad file is reported on standard error; keep that out of the run's log,
    // but let crash reports through.
    static const int devNull = open("/dev/null", O_WRONLY);
    std::fflush(stderr);
    const int savedErr = dup(2);
    dup2(devNull, 2);
    vl_global_history_load(path.c_str());
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    // Every URL read can be found again in its bucket.
    for (const vl_gh_bucket& bucket : vl_history_table)
        for (const vl_gh_node* node = bucket.first; node; node = node->next)
            if (!vl_history_contains(node->url)) std::abort();
    vl_history_clear_table();
    return 0;
}
