// Shared by the file-writer and local-file tests: compressed fixtures made with
// the real gzip and compress, a viewer that records how it was started, and a
// look at what a directory holds.
#pragma once

#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace filetest {

inline bool fileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// `data` compressed by `tool` ("gzip" or "compress"), made in `dir`.
inline std::string compressWith(const testsupport::TempDir& dir, const std::string& tool,
                                const std::string& data) {
    const std::string plain = dir.write(".plain-input", data);
    const std::string packed = plain + ".packed";
    const std::string line = tool + " -f -c " + plain + " > " + packed;
    (void)std::system(line.c_str());  // compress answers 2 when the data did not shrink
    std::string bytes = dir.read(packed);
    std::filesystem::remove(plain);
    std::filesystem::remove(packed);
    return bytes;
}

// Waits (up to 10 s) until `ready` holds.
template <typename Ready>
bool waitUntil(Ready ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// A viewer script: it writes each argument in brackets on a line of
// `record + ".args"`, the data it was shown (its first argument when that names
// a file, else its standard input) to `record + ".data"`, and then creates
// `record` to say it is done.
struct RecordingViewer {
    std::string script;
    std::string record;

    explicit RecordingViewer(const testsupport::TempDir& dir, const std::string& name = "viewer") {
        record = dir.path() + "/" + name + ".record";
        script =
            dir.write(name + ".sh",
                      "#!/bin/sh\n"
                      "out='" +
                          record +
                          "'\n"
                          "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.args\"\n"
                          "if [ -f \"$1\" ]; then cat \"$1\" > \"$out.data\"; else cat > \"$out.data\"; fi\n"
                          ": > \"$out\"\n");
        chmod(script.c_str(), 0755);
    }
    bool ran() const {
        return waitUntil([this] { return fileExists(record); });
    }
    std::string args(const testsupport::TempDir& dir) const { return dir.read(record + ".args"); }
    std::string data(const testsupport::TempDir& dir) const { return dir.read(record + ".data"); }
};

// The names in a directory.
inline std::set<std::string> namesIn(const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace filetest
