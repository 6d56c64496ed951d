/*
 * Makes a uniquely named directory in the constructor, resolves names against it for writing and
 * reading, and deletes the tree in the destructor. The free functions need no such object.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varlin-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern must be writable and names the real
    // directory only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

std::string temporaryPattern(const std::string& prefix) {
    return (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
}

TempDir::~TempDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full.string();
}

std::string TempDir::read(const std::string& name) const {
    return readFile(name.starts_with("/") ? name : (std::filesystem::path(path_) / name).string());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    // "a\n\nb\n" gives "a", "" and "b": the final newline adds no empty line.
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

}  // namespace testsupport
