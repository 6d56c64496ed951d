// A private temporary directory for one test, removed with everything in it when
// the object goes away.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to path()/name (creating folders on the way) and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;
    // Reads path()/name whole ("" when missing); an absolute name is read as it is.
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// A mkstemp/mkdtemp pattern for a name beginning with `prefix` in the temporary
// directory ($TMPDIR when set, as everything the tests make).
std::string temporaryPattern(const std::string& prefix);

// A file read whole ("" when missing).
std::string readFile(const std::string& path);

// The lines of `text`, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace testsupport
