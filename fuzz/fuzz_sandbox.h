// What every fuzz target that reaches the type tables, the file writer or the
// temporary directory runs inside, so that no input can start a viewer or leave
// a file behind:
//   - a private temporary directory (made once, named by TMPDIR for the whole
//     run, removed with everything in it when the target exits);
//   - type tables without a single viewer: no built-in viewer table and no
//     mailcap or mime.types file is read, and enter() aborts when a presentation
//     that would run a command is registered all the same.
// After each input, expectNoFilesLeft() aborts when the input left a file in
// the private directory (the fuzzer then reports that input).
#pragma once

#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "access/HTList.h"
#include "access/HText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsandbox {

inline std::string& directory() {
    static std::string path;
    return path;
}

inline void removeDirectory() {
    if (directory().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory(), ignored);
}

// True when a registered presentation would run a command of its own.
inline bool hasViewer() {
    for (void* object : HTListObjects{HTConversions}) {
        const auto* pres = static_cast<const HTPresentation*>(object);
        if (pres->command && !std::strstr(pres->command, "varlin-internal")) return true;
    }
    return false;
}

// Once per run, before the first input.
inline void enter() {
    if (!directory().empty()) return;
    const char* outer = std::getenv("TMPDIR");
    std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/varlin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    directory() = pattern;
    setenv("TMPDIR", pattern.c_str(), 1);
    std::atexit(removeDirectory);

    useDefaultTypeMap = 0;
    globalTypeMap = "";
    personalTypeMap = "";
    globalExtensionMap = "";
    personalExtensionMap = "";
    // Decompression runs the real decompressor on the data (never a shell); one
    // that is not installed simply fails. A small document bound keeps a
    // decompression bomb quick.
    HTDocumentLimit = 1 << 20;
    HTFormatInit();
    if (hasViewer()) std::abort();
}

// Runs `work` with standard error going nowhere: what the readers report of a
// bad file would flood the run's log. Crash reports come after it returns.
template <typename Work>
void withoutStandardError(Work&& work) {
    static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(devNull, 2);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

// Aborts when anything is left in the private directory.
inline void expectNoFilesLeft() {
    DIR* dir = opendir(directory().c_str());
    if (!dir) std::abort();
    bool empty = true;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    closedir(dir);
    if (!empty) std::abort();
}

}  // namespace fuzzsandbox
