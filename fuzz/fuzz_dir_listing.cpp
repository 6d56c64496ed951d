// The local directory listing built from hostile file names: each input makes a
// fresh directory in the private temporary directory of fuzz_sandbox.h with the
// entries it names, lists it through the "file" protocol (as the browser loads
// a directory URL) and removes it again.
//
// Input: byte 0 picks how the directory is loaded (its URL, with a trailing
// slash, or a ".multi" name in it); the rest, cut at line feeds, names one entry
// per line: a first byte "d" makes a directory, "l" a symbolic link to the
// previous entry, anything else a file holding the rest of the line. A "/" or a
// NUL in a name becomes "_". Checked: every link of the listing stays one
// attribute value, and the listing names no more entries than there are.
#include "fuzz_sandbox.h"

#include "access/HTAnchor.h"
#include "access/HTFile.h"
#include "access/HTParse.h"
#include "access/HText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string takeString(char* heap) {
    std::string text = heap ? heap : "";
    std::free(heap);
    return text;
}

void makeEntry(const std::string& directory, char kind, std::string name, const std::string& previous,
               std::set<std::string>& made) {
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == ".." || name.size() > 255 || made.count(name)) return;
    const std::string path = directory + "/" + name;
    bool ok = false;
    if (kind == 'd') {
        ok = mkdir(path.c_str(), 0700) == 0;
    } else if (kind == 'l') {
        ok = !previous.empty() && symlink(previous.c_str(), path.c_str()) == 0;
    } else {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const ssize_t written = write(fd, name.data(), name.size());
            ok = written >= 0;
            close(fd);
        }
    }
    if (ok) made.insert(name);
}

void checkListing(const std::string& text, std::size_t entries) {
    std::size_t links = 0;
    for (std::size_t at = text.find("<A HREF=\""); at != std::string::npos;
         at = text.find("<A HREF=\"", at + 1)) {
        ++links;
        const std::size_t value = at + 9;
        const std::size_t close = text.find("\">", value);
        if (close == std::string::npos) std::abort();
        for (std::size_t i = value; i < close; ++i)
            if (text[i] == '"' || text[i] == '<' || text[i] == '>' || text[i] == '\n') std::abort();
    }
    if (links > entries + 1) std::abort();  // the entries and "Parent Directory"
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsandbox::enter();
    if (size == 0) return 0;
    HTDirAccess = HT_DIR_ALL;
    const std::string directory = fuzzsandbox::directory() + "/listing";
    if (mkdir(directory.c_str(), 0700) != 0) std::abort();

    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::set<std::string> made;
    std::string previous;
    std::size_t start = 0;
    while (start <= input.size() && made.size() < 200) {
        const auto lf = input.find('\n', start);
        const std::string line =
            input.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!line.empty()) {
            makeEntry(directory, line[0], line.substr(1), previous, made);
            previous = line.substr(1);
        }
        if (lf == std::string::npos) break;
        start = lf + 1;
    }

    std::string url = "file://localhost" + directory;
    if (data[0] & 1) url += "/";
    if (data[0] & 2)
        url +=
            "/" + (made.empty() ? std::string("x") : takeString(HTEscape(made.begin()->c_str()))) + ".multi";
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
    const int status = HTLoadFile(url.c_str(), anchor, HTAtom_for("www/present"), nullptr);
    if (vl_current_htext) {
        const char* text = vl_htext_text(vl_current_htext);
        if (status == 29999 && !(data[0] & 2) && text) checkListing(text, made.size());
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }

    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    fuzzsandbox::expectNoFilesLeft();
    return 0;
}
