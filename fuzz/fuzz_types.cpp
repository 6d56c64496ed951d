// Feeds arbitrary type configuration files to the readers: the first byte picks
// a mailcap file or a mime.types file, the rest is the file. Every registered
// viewer command is then expanded into the file writer's end command, and the
// line and word splitters run over the same bytes.
#include "access/HTFWriter.h"
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One private file for every input: made with mkstemp and unlinked at once, so
// nothing is left behind; the readers open it again through /proc/self/fd.
int scratchDescriptor() {
    static const int fd = [] {
        std::string name;
        const int made = platform::makeTemporaryFile(name, "", "fuzz-types-");
        if (made < 0) std::abort();
        unlink(name.c_str());
        return made;
    }();
    return fd;
}

const std::string& scratchFile() {
    static const std::string path = "/proc/self/fd/" + std::to_string(scratchDescriptor());
    return path;
}

void writeScratch(const char* data, std::size_t size) {
    const int fd = scratchDescriptor();
    if (ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

void expandEveryCommand() {
    for (void* object : HTListObjects{HTConversions}) {
        const auto* pres = static_cast<const HTPresentation*>(object);
        std::free(HTFWriter_endCommand(pres->command, "/tmp/a b'c.gif"));
    }
}

void splitLinesAndWords() {
    std::FILE* file = std::fopen(scratchFile().c_str(), "r");
    if (!file) std::abort();
    char line[64];
    while (!HTGetLine(line, sizeof line, file)) {
        char word[sizeof line];
        while (line[0]) HTGetWord(word, line, ' ', '\t');
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    writeScratch(text, size - 1);
    if (data[0] & 1) {
        HTLoadTypesConfigFile(scratchFile().c_str());
        expandEveryCommand();
        const std::string command(text, size - 1);
        std::free(HTFWriter_expandCommand(command.c_str(), "/tmp/x"));
        HTFormatDeleteAll();
    } else {
        HTLoadExtensionsConfigFile(scratchFile().c_str());
        HTFileFormat("/dir/name.ext.gz", nullptr, HTAtom_for("text/plain"), nullptr);
        HTFileDeleteAll();
    }
    splitLinesAndWords();
    return 0;
}
