// Shared by the stream tests: fresh type tables and text buffers for each test,
// and the text the last load left in the application's current buffer.
#pragma once

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTFile.h"
#include "access/HTInit.h"
#include "access/HTFormat.h"
#include "access/HTMIME.h"
#include "access/HText.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace streamtest {

inline void dropCurrentText() {
    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
    }
    vl_current_htext = nullptr;
}

// The bytes of the current buffer (its whole length, counted NUL included),
// which is then released; empty when there is none. `exists` says whether
// there was a buffer at all.
inline std::string takeCurrentText(bool* exists = nullptr) {
    if (exists) *exists = vl_current_htext != nullptr;
    std::string text;
    if (vl_current_htext && vl_current_htext->text)
        text.assign(vl_current_htext->text, static_cast<std::size_t>(vl_current_htext->length));
    dropCurrentText();
    return text;
}

// Loads `url` straight into the file `path` (the application's save-to-file
// mode), with the mode set for this load alone. The load's result.
inline int loadIntoFile(const std::string& url, const std::string& path) {
    struct SaveToFile {
        std::string name;
        explicit SaveToFile(const std::string& path) : name(path) {
            vl_save_to_file = 1;
            vl_save_to_file_name = name.data();
        }
        ~SaveToFile() {
            vl_save_to_file = 0;
            vl_save_to_file_name = nullptr;
        }
    };
    int result = 0;
    {
        const SaveToFile mode(path);
        result = HTLoadAbsolute(url.c_str());
    }
    dropCurrentText();
    return result;
}

// Runs the command-line driver varlin_get on `url`, after `environment` (words
// such as "NAME=value " put before the command), and gives what it wrote to
// standard output; its exit status goes to *status.
inline std::string runDriver(const std::string& url, int* status, const std::string& environment = "") {
    const std::string command = environment + std::string(VARLIN_BINARY_DIR) + "/tests/access/varlin_get " +
                                platform::shellQuote(url) + " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

// Every test starts and ends with the built-in tables, no buffer, no Location
// and presentation mode.
struct FreshState {
    FreshState() { reset(); }
    ~FreshState() { reset(); }
    static void reset() {
        HTFormatDeleteAll();
        HTFileDeleteAll();
        dropCurrentText();
        std::free(HTMIME_location);
        HTMIME_location = nullptr;
        HTContentLength = -1;
        vl_save_to_file = 0;
        vl_save_to_file_name = nullptr;
        vl_binary_transfer = 0;
        // Only the built-in tables: no configuration file of this machine or of
        // the user running the tests is read.
        useDefaultTypeMap = 1;
        useDefaultExtensionMap = 1;
        globalTypeMap = personalTypeMap = "";
        globalExtensionMap = personalExtensionMap = "";
    }
};

}  // namespace streamtest
