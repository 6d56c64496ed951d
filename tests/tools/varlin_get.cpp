// A small test driver: loads one URL through the access library, as the browser
// would for display, and writes the presented text to standard output.
//
//   varlin_get [-v] [-o FILE] URL
//
// -v shows the library's progress texts and alerts on standard error; -o loads
// the document straight into FILE (the save-to-file mode) instead. Exit status 0
// loaded, 1 failed, 2 interrupted, 3 loaded but incomplete (the server sent less
// than it announced), 64 usage. Proxies come from the environment
// (http_proxy, ...). A redirected load names its last Location on standard error.
//
// The library's questions and prompts (a user name and password for a protected
// page, "Retry?") are written to standard error and answered from standard input,
// a line each: a prompt takes the line as its answer, a question takes "y" or
// "yes" for yes; the end of the input cancels. A password typed at a terminal is
// not echoed.
#include "access/HTAccess.h"
#include "access/HTAlert.h"
#include "access/HTFWriter.h"
#include "access/HText.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

class StderrBridge : public HTBridge {
public:
    explicit StderrBridge(bool verbose) : verbose_(verbose) {}
    void tracker_show(const char* text) override {
        if (verbose_) std::fprintf(stderr, "%s\n", text ? text : "");
    }
    int confirm(const char* question) override {
        ask(question);
        char* line = readLine(false);
        const bool yes = line && (std::strcmp(line, "y") == 0 || std::strcmp(line, "yes") == 0 ||
                                  std::strcmp(line, "Y") == 0 || std::strcmp(line, "Yes") == 0);
        std::free(line);
        return yes ? 1 : 0;
    }
    char* prompt(const char* question) override {
        ask(question);
        return readLine(false);
    }
    char* prompt_password(const char* question) override {
        ask(question);
        return readLine(true);
    }

private:
    static void ask(const char* question) {
        std::fprintf(stderr, "%s\n", question ? question : "");
        std::fflush(stderr);
    }
    // One line of standard input without its line end (malloc'd), or null at the
    // end of the input. A secret line is wiped from the reading buffer.
    static char* readLine(bool secret) {
        termios saved{};
        const bool quiet = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        char* line = nullptr;
        std::size_t capacity = 0;
        const ssize_t length = getline(&line, &capacity, stdin);
        if (quiet) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            std::fputc('\n', stderr);
        }
        if (length < 0) {
            std::free(line);
            return nullptr;
        }
        std::size_t end = static_cast<std::size_t>(length);
        while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) line[--end] = '\0';
        char* answer = strdup(line);
        if (secret) explicit_bzero(line, capacity);
        std::free(line);
        return answer;
    }
    bool verbose_;
};

int usage() {
    std::fprintf(stderr, "usage: varlin_get [-v] [-o FILE] URL\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    platform::ignoreBrokenPipes();
    bool verbose = false;
    std::string output;
    const char* url = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (!url && argv[i][0] != '-')
            url = argv[i];
        else
            return usage();
    }
    if (!url) return usage();

    StderrBridge bridge(verbose);
    HTBridge_set(&bridge);
    if (!output.empty()) {
        vl_save_to_file = 1;
        vl_save_to_file_name = output.data();
    }
    const int result = HTLoadAbsolute(url);
    vl_save_to_file = 0;
    vl_save_to_file_name = nullptr;
    if (HTRedirectedURL) std::fprintf(stderr, "redirected to %s\n", HTRedirectedURL);

    if (result == 1 && output.empty() && vl_current_htext && vl_current_htext->text) {
        std::size_t length = static_cast<std::size_t>(vl_current_htext->length);
        if (length > 0 && vl_current_htext->text[length - 1] == '\0') --length;  // the buffer's own NUL
        std::fwrite(vl_current_htext->text, 1, length, stdout);
    }
    HTBridge_set(nullptr);
    if (result == 1) return HTLoadIncomplete() ? 3 : 0;
    return result == -1 ? 2 : 1;
}
