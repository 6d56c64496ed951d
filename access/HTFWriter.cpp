#include "access/HTFWriter.h"

#include "access/HTAlert.h"
#include "access/HTFile.h"
#include "access/HTUtils.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int vl_save_to_file = 0;
char* vl_save_to_file_name = nullptr;
int vl_binary_transfer = 0;
const char* uncompressCommand = "uncompress";
const char* gunzipCommand = "gunzip -f -n";

namespace {

const char* const kUnit = "HTFWriter.cpp";
const char* const kUncompressFailed = "Unable to uncompress compressed data;\nresults may be in error.";

struct HTFWriter : HTStream {
    std::FILE* fp;
    char* fnam;         // the file being written
    char* end_command;  // what to do with the file at the end, or null
    int compressed;
    int interrupted;
    int write_error;
    bool created;     // fnam is a file this writer made (and so may remove)
    char* target;     // save-to-file mode: the name the finished file is given
    int target_mode;  // its permission bits
    char* refusal;    // why the presentation's viewer cannot start, or null
    bool bounded;     // a hand-over nobody asked for: at most HTDocumentLimit bytes
    bool too_large;   // it went past that bound; the file is not kept
    long long written;
};

HTFWriter* self(HTStream* me) { return static_cast<HTFWriter*>(me); }

bool contains(const char* text, const char* part) { return text && std::strstr(text, part); }

std::string quoted(const char* name) { return platform::shellQuote(name ? name : ""); }

// ---------------------------------------------------------------------------
// Viewer commands.

std::string expandCommand(const char* command, const char* file) {
    const std::string name = quoted(file);
    enum { Plain, Single, Double } state = Plain;
    std::string out;
    for (const char* p = command ? command : ""; *p; ++p) {
        const char c = *p;
        if (c == '%') {
            const char next = p[1];
            if (next == 's') {
                // Inside quotes of the command's own the quoting is closed around
                // the name, so the name is one word however it is spelt.
                if (state == Single)
                    out += "'" + name + "'";
                else if (state == Double)
                    out += "\"" + name + "\"";
                else
                    out += name;
                ++p;
            } else if (next == '%') {
                out += '%';
                ++p;
            } else if (next == '{') {
                const char* close = std::strchr(p, '}');
                p = close ? close : p + std::strlen(p) - 1;
            } else if (next) {
                ++p;  // another mailcap parameter: left out
            }
            continue;
        }
        out += c;
        if (c == '\\' && state != Single && p[1]) {
            out += *++p;
        } else if (c == '\'' && state != Double) {
            state = state == Single ? Plain : Single;
        } else if (c == '"' && state != Single) {
            state = state == Double ? Plain : Double;
        }
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A mailcap command as it goes into the end command, which runs it in the
// background and removes the file after it: a "#" comment is left out (it would
// swallow the rest of the line), and so are blanks and any "&" or ";" at its
// end (the viewer runs in the background anyway; either would end the group
// with an empty command).
std::string viewerCommand(const char* command) {
    const std::string text = command ? command : "";
    enum { Plain, Single, Double } state = Plain;
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == Single) {
            if (c == '\'') state = Plain;
        } else if (c == '\\') {
            ++i;
        } else if (state == Double) {
            if (c == '"') state = Plain;
        } else if (c == '\'') {
            state = Single;
        } else if (c == '"') {
            state = Double;
        } else if (c == '#' && (i == 0 || isBlank(text[i - 1]))) {
            end = i;
            break;
        }
    }
    while (end > 0 && (isBlank(text[end - 1]) || text[end - 1] == '&' || text[end - 1] == ';') &&
           !(end > 1 && text[end - 2] == '\\'))
        --end;
    std::size_t start = 0;
    while (start < end && isBlank(text[start])) ++start;
    return text.substr(start, end - start);
}

std::string endCommand(const char* command, const char* file) {
    if (contains(command, "varlin-internal-reference"))
        return std::string("<varlin-internal-reference \"") + (file ? file : "") + "\">\n";
    const std::string viewer = viewerCommand(command);
    const std::string name = quoted(file);
    if (contains(viewer.c_str(), "%s") || contains(viewer.c_str(), "varlin-internal"))
        return "(" + expandCommand(viewer.c_str(), file) + " ; /bin/rm -f " + name + ") &";
    return "((cat " + name + " | " + expandCommand(viewer.c_str(), file) + "); /bin/rm -f " + name + ") &";
}

// True when `program` names something the shell can run: a shell word of its
// own, or an executable file (found along PATH when the name has no "/").
bool runnable(const std::string& program) {
    static const char* const kShellWords[] = {"exec",  "eval",   "command", "env",  "nohup", "if",   "for",
                                              "while", "until",  "case",    "{",    "(",     "!",    ".",
                                              "cd",    "echo",   "printf",  "test", "[",     "true", "false",
                                              "set",   "export", "trap",    "exit"};
    for (const char* word : kShellWords)
        if (program == word) return true;
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = colon > start ? dirs.substr(start, colon - start) : ".";
        struct stat info {};
        const std::string candidate = dir + "/" + program;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

// Why the viewer `command` for `type` cannot start, or "" when it can be tried.
// Only a command whose first word is a plain program name is looked up; what the
// shell makes of anything else shows when the command runs.
std::string viewerRefusal(const char* command, HTAtom* type) {
    if (contains(command, "varlin-internal")) return "";
    const std::string typeName = type ? HTAtom_name(type) : "this document";
    const std::string viewer = viewerCommand(command);
    if (viewer.empty()) return "No viewer command for " + typeName + "; the document is not shown.";
    std::size_t wordEnd = 0;
    while (wordEnd < viewer.size() && !isBlank(viewer[wordEnd])) ++wordEnd;
    const std::string program = viewer.substr(0, wordEnd);
    const bool plain = program.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                           "0123456789._+-/") == std::string::npos &&
                       program[0] != '-';
    if (plain && !runnable(program))
        return "Could not start the viewer for " + typeName + ": no program \"" + program + "\".";
    return "";
}

// Runs a command line through the shell; true when it exited with status 0.
bool runShell(const std::string& line) {
    const int status = std::system(line.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------
// Files.

bool exists(const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0;
}

// Gives `from` the name `to` without replacing a file already called `to`.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0;
    if (errno == EEXIST || exists(to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;  // a file system without hard links
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int currentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<int>(mask);
}

void noteWriteError(HTFWriter* w) {
    HTProgress("Error writing to temporary file.");
    w->write_error = 1;
}

void cannotOpen(HTFWriter* w) {
    HTProgress("Can't open temporary file -- serious problem.");
    w->write_error = 1;
}

void closeFile(HTFWriter* w) {
    if (w->fp && std::fclose(w->fp) != 0 && !w->interrupted) w->write_error = 1;
    w->fp = nullptr;
}

void removeOwnFile(HTFWriter* w) {
    if (w->created && w->fnam) unlink(w->fnam);
    w->created = false;
}

std::FILE* openDescriptor(int fd) {
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

// A viewer's file: the application's temporary name with the type's suffix.
void openViewerFile(HTFWriter* w, HTPresentation* pres, HTAtom* format_in) {
    char* reserved = HTBridge_current().temp_name();
    if (!reserved) return cannotOpen(w);
    const std::string base = reserved;
    std::free(reserved);
    std::string suffix = pres ? HTFileSuffix(pres->rep) : "";
    if (suffix.empty() && format_in) suffix = HTFileSuffix(format_in);  // a wildcard presentation
    // A suffix from a mime.types file only ever extends the name: it never
    // leads into another directory.
    if (suffix.find('/') != std::string::npos) suffix.clear();

    const std::string name = base + suffix;
    // The reserved name is ours already; a name with a suffix is made new, never
    // taken over from someone else.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (suffix.empty() ? O_TRUNC : O_EXCL);
    const int fd = open(name.c_str(), flags, 0600);
    if (!suffix.empty()) unlink(base.c_str());
    w->fp = openDescriptor(fd);
    if (!w->fp) return cannotOpen(w);
    w->fnam = HTStrDup(name.c_str(), kUnit, "HTSaveAndExecute");
    w->created = true;
}

// Save-to-file mode: a private file beside the requested name, renamed into
// place when complete. A name that is a link or not a regular file (a device,
// say) is written directly.
void openSaveFile(HTFWriter* w) {
    if (!vl_save_to_file_name || !*vl_save_to_file_name) return cannotOpen(w);
    const std::string requested = vl_save_to_file_name;
    struct stat info {};
    const bool present = lstat(requested.c_str(), &info) == 0;
    if (present && !S_ISREG(info.st_mode)) {
        w->fnam = HTStrDup(requested.c_str(), kUnit, "HTSaveAndExecute");
        w->fp = std::fopen(requested.c_str(), "wb");
        if (!w->fp) cannotOpen(w);
        return;
    }
    std::string temporary;
    const int fd = platform::makeTemporaryFile(temporary, directoryOf(requested), ".varlin-save-");
    w->fp = openDescriptor(fd);
    if (!w->fp) {
        if (fd >= 0) unlink(temporary.c_str());
        return cannotOpen(w);
    }
    w->fnam = HTStrDup(temporary.c_str(), kUnit, "HTSaveAndExecute");
    w->created = true;
    w->target = HTStrDup(requested.c_str(), kUnit, "HTSaveAndExecute");
    w->target_mode = present ? static_cast<int>(info.st_mode & 07777) : (0666 & ~currentUmask());
}

// Moves a finished save file to the requested name; false (reported) on failure.
bool placeSaveFile(HTFWriter* w) {
    if (!w->target) return true;
    chmod(w->fnam, static_cast<mode_t>(w->target_mode));
    if (std::rename(w->fnam, w->target) != 0) {
        HTProgress("Could not store the data under the name asked for.");
        removeOwnFile(w);
        return false;
    }
    std::free(w->fnam);
    w->fnam = w->target;
    w->target = nullptr;
    w->created = false;  // the file is the application's now
    return true;
}

// ---------------------------------------------------------------------------
// The stream.

void HTFWriter_put_block(HTStream* me, const char* bytes, int length) {
    HTFWriter* w = self(me);
    if (w->write_error || w->interrupted || w->too_large || !w->fp || !bytes || length <= 0) return;
    w->written += length;
    if (w->bounded && w->written > HTDocumentLimit) {
        // The rest is not even written, nor read: the file is dropped when the
        // writer ends.
        w->too_large = true;
        HTTransferStop = HT_STOP_ENOUGH;
        return;
    }
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(length), w->fp) != static_cast<std::size_t>(length))
        noteWriteError(w);
}

void HTFWriter_put_character(HTStream* me, char c) { HTFWriter_put_block(me, &c, 1); }

void HTFWriter_put_string(HTStream* me, const char* s) {
    if (s) HTFWriter_put_block(me, s, static_cast<int>(std::strlen(s)));
}

void HTFWriter_end_document(HTStream* me) {
    HTFWriter* w = self(me);
    if (!w->interrupted && !w->write_error && w->fp && std::fflush(w->fp) != 0) noteWriteError(w);
}

// Closes and removes the file in every case, so that an interrupted transfer
// leaves neither an open file nor a partial one.
void HTFWriter_handle_interrupt(HTStream* me) {
    HTFWriter* w = self(me);
    w->interrupted = 1;
    closeFile(w);
    removeOwnFile(w);
}

void releaseWriter(HTFWriter* w) {
    std::free(w->fnam);
    std::free(w->end_command);
    std::free(w->target);
    std::free(w->refusal);
    delete w;
}

void showOverride(const char* end_command) {
    HText* text = vl_htext_set_current(vl_htext_new());
    vl_htext_puts(text, contains(end_command, "varlin-internal-reference") ? end_command
                                                                           : "<varlin-access-override>\n");
    vl_htext_finish(text);
}

void HTFWriter_free(HTStream* me) {
    HTFWriter* w = self(me);
    if (w->interrupted) return releaseWriter(w);
    closeFile(w);
    if (w->too_large) {
        removeOwnFile(w);
        const std::string message = "This document is larger than the limit of " +
                                    std::to_string((HTDocumentLimit + (1 << 20) - 1) >> 20) +
                                    " MB for one document; it was not kept.";
        HTAlert(message.c_str());
        showOverride(nullptr);
        return releaseWriter(w);
    }
    if (w->write_error) {
        removeOwnFile(w);
        HTProgress("Insufficient temporary disk space; could not transfer data.");
        return releaseWriter(w);
    }
    if (!vl_binary_transfer && w->compressed) HTCompressedFileToFile(w->fnam, w->compressed);
    if (!placeSaveFile(w)) return releaseWriter(w);
    if (vl_save_to_file && !vl_binary_transfer) return releaseWriter(w);

    bool handedOver = false;
    bool kept = false;  // someone took the file, or a viewer will remove it
    if (w->end_command) {
        if (contains(w->end_command, "varlin-internal-dump")) {
            kept = HTBridge_current().save_binary_file(w->fnam) != 0;
            handedOver = true;
        } else if (w->refusal) {
            HTAlert(w->refusal);  // nothing will read the file
            removeOwnFile(w);
        } else if (!contains(w->end_command, "varlin-internal-reference")) {
            HTProgress("Spawning external viewer.");
            // The viewer runs in the background: the shell answers at once, and
            // only a line it could not run at all gives a failure.
            if (!runShell(w->end_command)) {
                HTAlert("Could not start the external viewer; the document is not shown.");
                removeOwnFile(w);
            } else {
                kept = true;  // the viewer's command line removes the file
            }
        } else {
            kept = true;  // the reference line names the file
        }
    }
    showOverride(w->end_command);
    // The binary-save dialog is shown once, even for a presentation that already
    // handed the file over.
    if (vl_binary_transfer && !handedOver) kept = HTBridge_current().save_binary_file(w->fnam) != 0;
    // A file that nobody took is not left behind.
    if (!kept && w->fnam) {
        if (vl_binary_transfer || w->created) unlink(w->fnam);
        w->created = false;
    }
    releaseWriter(w);
}

const HTStreamClass HTFWriterClass = {
    "FileWriter",         HTFWriter_free,      HTFWriter_end_document,     HTFWriter_put_character,
    HTFWriter_put_string, HTFWriter_put_block, HTFWriter_handle_interrupt,
};

HTStream* saveAndExecute(HTPresentation* pres, HTAtom* format_in, int compressed) {
    auto* w = new (std::nothrow) HTFWriter{};
    if (!w) HTOutOfMemory(kUnit, "HTSaveAndExecute");
    w->isa = &HTFWriterClass;
    w->compressed = compressed;
    if (vl_save_to_file) {
        openSaveFile(w);
        return w;
    }
    openViewerFile(w, pres, format_in);
    if (w->fp && pres) {
        w->end_command = HTStrDup(endCommand(pres->command, w->fnam).c_str(), kUnit, "HTSaveAndExecute");
        const std::string refusal = viewerRefusal(pres->command, format_in);
        if (!refusal.empty()) w->refusal = HTStrDup(refusal.c_str(), kUnit, "HTSaveAndExecute");
    }
    // The catch-all hand-over is not asked for: it is bounded like a document.
    w->bounded = !vl_binary_transfer && contains(w->end_command, "varlin-internal-dump");
    return w;
}

// ---------------------------------------------------------------------------
// Decompression.

// Decompressed data may take no more than a document, and never less than a
// megabyte (an inline image is decompressed the same way).
long long decompressedLimit() { return std::max<long long>(HTDocumentLimit, 1LL << 20) + 4096; }

void compressedFileToFile(const char* file_name, int compressed) {
    if (compressed != 1 && compressed != 2) return;
    if (!file_name) return;
    HTProgress("Preparing to uncompress data.");
    const std::string name = file_name;
    const std::string packed = name + (compressed == 1 ? ".Z" : ".gz");
    if (!moveWithoutReplacing(name, packed)) {
        HTBridge_current().info(kUncompressFailed);
        return;
    }
    const char* command = compressed == 1 ? uncompressCommand : gunzipCommand;
    HTProgress("Uncompressing data.");
    // The decompressor is run directly, never through a shell.
    if (platform::runProgram(command ? command : "", {packed}, decompressedLimit()) && exists(name)) {
        HTProgress("Data uncompressed.");
        return;
    }
    HTBridge_current().info(kUncompressFailed);
    // The data stays under the name it was written to.
    if (!exists(name) && exists(packed)) std::rename(packed.c_str(), name.c_str());
}

void compressedHText(HText* text, int compressed, int plain) {
    if (compressed != 1 && compressed != 2) return;
    const int length = vl_htext_length(text);
    if (length == 0) return;  // never finished (an interrupted transfer)
    const int size = length - 1;
    if (size == 0) {
        std::fprintf(stderr, "[HTCompressedHText] size_of_data 0; punting\n");
        return;
    }
    char* reserved = HTBridge_current().temp_name();
    if (!reserved) return HTBridge_current().info(kUncompressFailed);
    const std::string name = reserved;
    std::free(reserved);

    std::FILE* out =
        openDescriptor(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        unlink(name.c_str());
        return HTBridge_current().info(kUncompressFailed);
    }
    const bool written = std::fwrite(vl_htext_text(text), 1, static_cast<std::size_t>(size), out) ==
                         static_cast<std::size_t>(size);
    if (std::fclose(out) != 0 || !written)
        HTBridge_current().info("Unable to write compressed data to local disk;\nresults may be in error.");

    HTCompressedFileToFile(name.c_str(), compressed);
    vl_htext_clear2(text);
    vl_htext_set_current(text);
    if (plain) vl_htext_puts(text, "<PLAINTEXT>\n");
    if (std::FILE* in = std::fopen(name.c_str(), "rb")) HTFileCopyToText(in, text);
    unlink(name.c_str());
}

}  // namespace

HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor*, HTStream*, HTAtom* format_in,
                           int compressed) {
    return HTGuardAllocation(kUnit, "HTSaveAndExecute",
                             [&] { return saveAndExecute(pres, format_in, compressed); });
}

bool HTFWriter_isWriter(const HTStream* stream) { return stream && stream->isa == &HTFWriterClass; }

char* HTFWriter_endCommand(const char* command, const char* file_name) {
    const std::string line =
        HTGuardAllocation(kUnit, "HTFWriter_endCommand", [&] { return endCommand(command, file_name); });
    return HTStrDup(line.c_str(), kUnit, "HTFWriter_endCommand");
}

char* HTFWriter_expandCommand(const char* command, const char* file_name) {
    const std::string line = HTGuardAllocation(kUnit, "HTFWriter_expandCommand",
                                               [&] { return expandCommand(command, file_name); });
    return HTStrDup(line.c_str(), kUnit, "HTFWriter_expandCommand");
}

void HTCompressedFileToFile(const char* file_name, int compressed) {
    HTGuardAllocation(kUnit, "HTCompressedFileToFile", [&] { compressedFileToFile(file_name, compressed); });
}

void HTCompressedHText(HText* text, int compressed, int plain) {
    HTGuardAllocation(kUnit, "HTCompressedHText", [&] { compressedHText(text, compressed, plain); });
}
