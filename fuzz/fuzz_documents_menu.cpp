// The documents-menu reader: any bytes as the user's documents-menu file. Every
// entry read is a separator or a labelled item with its own code, and nothing is
// read beyond the table.
#include "platform/Platform.h"
#include "xmx/Xmx2.h"
#include "app/windows/vl_menubar.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// One private file for every input, unlinked at once so nothing is left behind;
// the reader opens it again through /proc/self/fd.
int scratchDescriptor() {
    static const int fd = [] {
        std::string name;
        const int made = platform::makeTemporaryFile(name, "", "fuzz-documents-");
        if (made < 0) std::abort();
        unlink(name.c_str());
        return made;
    }();
    return fd;
}

void writeScratch(const uint8_t* data, size_t size) {
    const int fd = scratchDescriptor();
    if (ftruncate(fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeScratch(data, size);
    const std::string path = "/proc/self/fd/" + std::to_string(scratchDescriptor());

    // Faults of the file are reported on standard error; keep them out of the log.
    static const int devNull = open("/dev/null", O_WRONLY);
    std::fflush(stderr);
    const int savedErr = dup(2);
    dup2(devNull, 2);
    const int count = vl_read_documents_menu(path.c_str());
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);

    if (count < 0 || count > vl_documents_max_entries) std::abort();
    int seen = 0;
    for (const XmxMenuItemSpec* e = vl_documents_table(); e->label; ++e, ++seen) {
        if (seen >= vl_documents_max_entries) std::abort();
        const bool separator = std::strcmp(e->label, "----") == 0 && !e->callback;
        if (!separator && e->token != vl_item_documents_first + seen) std::abort();
        if (!separator && std::strlen(e->label) > 2047) std::abort();
    }
    if (seen != count) std::abort();
    vl_forget_documents_menu();
    return 0;
}
