// The annotation readers: any bytes as the annotation log, as an annotation
// file listed with its page and read back for editing, as a URL said to name an
// annotation, or as a group-annotation document with its URL. The first byte
// chooses. Everything happens in a private home directory under TMPDIR that is
// removed when the run ends.
#include "app/history/vl_group_annotations.h"
#include "app/history/vl_personal_annotations.h"
#include "app/vl_resources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string& home() {
    static std::string path;
    return path;
}

// Runs at exit. home() is first called in enter() before this handler is registered, so its static
// string is destroyed only after the handler has used it.
void removeHome() {
    std::error_code ignored;
    if (!home().empty()) std::filesystem::remove_all(home(), ignored);
}

// Sets up once per process: a non-empty home() marks the work as done, so later inputs return at
// once and share the directory.
void enter() {
    if (!home().empty()) return;
    const char* outer = std::getenv("TMPDIR");
    std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/varlin-fuzz-pan-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    home() = pattern;
    std::atexit(removeHome);
    setenv("HOME", pattern.c_str(), 1);
    vl_resources_set_defaults();
    vl_init_personal_annotations();
    if (vl_pan_directory().empty() || !vl_ensure_pan_directory()) std::abort();
}

// Mode "wb" truncates, so a shorter input keeps no tail of the one before.
void writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter();
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The table outlives a call; entries from the previous input would otherwise mix with this
    // one's.
    vl_pan_clear_table();
    switch (mode) {
        case 0: {
            writeFile(vl_pan_log_path(), input);
            vl_read_pan_log(vl_pan_log_path().c_str());
            // Each listed entry must be found again by its URL, and its ids must lie between 1 and
            // the largest id.
            for (const vl_pan_bucket& bucket : vl_pan_table)
                for (const vl_pan_entry* entry = bucket.first; entry; entry = entry->next) {
                    if (!vl_pan_find_entry(entry->url.c_str())) std::abort();
                    for (int id : entry->ids)
                        if (id <= 0 || id > vl_pan_largest_id()) std::abort();
                }
            if (!vl_write_pan_log()) std::abort();
            break;
        }
        case 1: {
            writeFile(vl_pan_file_path(1), input);
            vl_pan_entry_add_id(vl_pan_new_entry(vl_pan_hash("u"), "u"), 1);
            std::free(vl_personal_annotations_html("u"));
            vl_pan_contents contents;
            const std::string url = "file://localhost" + vl_pan_file_path(1);
            // Whatever bytes the file holds, the read must succeed and report id 1.
            if (!vl_read_personal_annotation(url.c_str(), contents) || contents.id != 1) std::abort();
            break;
        }
        case 2: {
            vl_pan_contents contents;
            // Refusing the URL is fine; only an accepted one must give a positive id.
            if (vl_read_personal_annotation(input.c_str(), contents) && contents.id <= 0) std::abort();
            break;
        }
        default: {
            const size_t newline = input.find('\n');
            // With no newline, npos makes the whole input the URL and the text stays empty;
            // "ab\ncd" gives "ab" and "cd".
            const std::string url = input.substr(0, newline);
            const std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);
            vl_grpan_contents contents;
            const int parsed = vl_parse_group_annotation(url.c_str(), text.c_str(), contents);
            // Checked one way only: text that parses must also be recognised, but recognised text
            // may fail to parse.
            if (parsed && !vl_is_group_annotation(text.c_str())) std::abort();
            break;
        }
    }
    return 0;
}
