/*
 * Wraps POSIX and glibc calls for directories, file replacement, child programs and signals. An
 * atomic save runs in a fixed order: makeTemporaryFile opens a new file beside the target,
 * writeAll fills it, and fsync and close come before the rename that puts it in place; when one of
 * these fails, failRemoving deletes the temporary file. The file's name carries the host and
 * process id, which stale later takes apart to decide what removeStaleReplacementFiles may delete,
 * so the builder and the parser of that name must change together.
 */
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool socketInterfacePresent() { return true; }

void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// Stops at one character, so "/tmp//" becomes "/tmp" while "///" becomes "/" and not an empty
// string.
static std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string temporaryDirectory(const char* configured) {
    if (configured && *configured) return withoutTrailingSlash(configured);
    if (const char* env = std::getenv("TMPDIR"); env && *env) return withoutTrailingSlash(env);
    return "/tmp";
}

int makeTemporaryFile(std::string& path, const std::string& directory, const std::string& prefix,
                      const std::string& suffix) {
    std::string dir = directory.empty() ? temporaryDirectory() : withoutTrailingSlash(directory);
    std::string pattern = dir + (dir == "/" ? "" : "/") + prefix + "XXXXXX" + suffix;
    // mkstemps writes the chosen characters over the XXXXXX, so it needs a writable, terminated
    // copy. The suffix length tells it where the XXXXXX ends.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return -1;
    // The umask can take bits away from the mode the file was created with; this sets exactly
    // 0600.
    fchmod(fd, S_IRUSR | S_IWUSR);
    path.assign(buffer.data());
    return fd;
}

std::string makeTemporaryName(const std::string& directory, const std::string& prefix,
                              const std::string& suffix) {
    std::string path;
    const int fd = makeTemporaryFile(path, directory, prefix, suffix);
    if (fd < 0) return {};
    close(fd);
    return path;
}

namespace {

// Writes all of `data` to `fd`; false with errno set when it could not.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // One write may take only part of the data, so the loop goes on from where it stopped; a
        // signal that interrupts it only repeats the call.
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for callers that report it.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Fails with the errno of the step that failed, after removing `temp`.
bool failRemoving(const std::string& temp) {
    // unlink may change errno, so the cause is saved first. A zero errno becomes EIO, so that a
    // failure never looks like success.
    const int saved = errno ? errno : EIO;
    unlink(temp.c_str());
    errno = saved;
    return false;
}

// Writes `data` to a new file beside `path` with `mode` (and the owner of `keep`,
// when given) and renames it to `path`; nothing is left behind on failure.
bool writeThroughTemporary(const std::string& path, const std::string& data, mode_t mode,
                           const struct stat* keep) {
    const auto slash = path.rfind('/');
    // The temporary file must be in the target's own directory, as rename cannot cross file
    // systems: "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string temp;
    const int fd = makeTemporaryFile(temp, dir, replacementFilePrefix());
    if (fd < 0) return false;
    // The owner is kept where the system allows it; the mode is set after, as
    // a change of owner may clear its set-id bits.
    if (keep && fchown(fd, keep->st_uid, keep->st_gid) != 0) errno = 0;
    // fsync comes before the rename, so that the new name does not reach the disk ahead of the
    // data it stands for.
    if (fchmod(fd, mode) != 0 || !writeAll(fd, data) || fsync(fd) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return failRemoving(temp);
    }
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) return failRemoving(temp);
    return true;
}

// Truncates and rewrites the existing file, which keeps its inode and owner, but a failure
// part-way leaves it incomplete. saveFileAtomically falls back on this where a rename will not do.
bool writeInPlace(const std::string& path, const std::string& data) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = writeAll(fd, data);
    const int saved = errno;
    const bool closed = close(fd) == 0;
    // The error of the write counts, not whatever close left in errno.
    if (!written) errno = saved;
    return written && closed;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& data) {
    // Does not follow a symbolic link at `path`: the rename replaces the link itself.
    return writeThroughTemporary(path, data, S_IRUSR | S_IWUSR, nullptr);
}

bool saveFileAtomically(const std::string& path, const std::string& data) {
    std::string target = path;
    struct stat info {};
    // Renaming over a link would replace the link, so the path is resolved first and the file it
    // names becomes the target.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return writeInPlace(path, data);  // a link to nothing yet: the file is made there
        target = real;
        std::free(real);
    }
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return writeInPlace(target, data);
        if (writeThroughTemporary(target, data, info.st_mode & 07777, &info)) return true;
        // A folder the user may not write in can hold a file they may write:
        // that one can only be written in place.
        return errno == EACCES && access(target.c_str(), W_OK) == 0 && writeInPlace(target, data);
    }
    // errno is still that of the failed stat above. Only a missing file goes on to be created.
    if (errno != ENOENT) return false;
    // umask can be read only by setting it, so it is put back at once. With a mask of 022 the new
    // file gets 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return writeThroughTemporary(target, data, 0666 & ~mask, nullptr);
}

std::string asideName(const std::string& path) {
    std::string name = path + ".bad";
    struct stat info {};
    // lstat also counts a dangling link as a name that is taken.
    for (int n = 1; n < 1000 && lstat(name.c_str(), &info) == 0; ++n)
        name = path + ".bad." + std::to_string(n);
    return name;
}

bool keepFileAside(const std::string& path) {
    return rename(path.c_str(), asideName(path).c_str()) == 0 || errno == ENOENT;
}

namespace {

constexpr const char* kReplacementPrefix = ".varlin-new-";
constexpr size_t kUniqueLength = 6;  // the XXXXXX that mkstemp fills
constexpr time_t kOldFormAge = 60 * 60;

// Nine digits at most keep the value, up to 999999999, within a 32-bit int, so the std::stol in
// stale cannot overflow.
bool allDigits(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Signal 0 only tests for the process. EPERM means that it exists under another user, so ESRCH
// alone counts as gone.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Whether the name is one replaceFileAtomically left behind whose writer is gone.
bool stale(const std::string& directory, const std::string& name) {
    const std::string prefix = kReplacementPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    if (rest.size() == kUniqueLength) {  // the older form: only its age tells
        struct stat info {};
        return lstat((directory + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               time(nullptr) - info.st_mtime > kOldFormAge;
    }
    // <host>-<pid>-XXXXXX; the host name may hold '-' itself.
    if (rest.size() < kUniqueLength + 4 || rest[rest.size() - kUniqueLength - 1] != '-') return false;
    const std::string front = rest.substr(0, rest.size() - kUniqueLength - 1);
    // The last dash separates the process id: "my-host-123" splits into "my-host" and "123".
    const size_t dash = front.rfind('-');
    if (dash == std::string::npos) return false;
    const std::string host = front.substr(0, dash), pid = front.substr(dash + 1);
    if (host != hostName() || !allDigits(pid)) return false;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    // This process may still be writing its own files. An id of 0 would make kill address the
    // whole process group.
    if (owner <= 0 || owner == getpid()) return false;
    struct stat info {};
    return processGone(owner) && lstat((directory + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string replacementFilePrefix() {
    return std::string(kReplacementPrefix) + hostName() + "-" + std::to_string(getpid()) + "-";
}

int removeStaleReplacementFiles(const std::string& directory) {
    if (directory.empty()) return 0;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return 0;
    // The names are collected before anything is deleted, so that the directory does not change
    // while readdir walks it.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    int removed = 0;
    for (const std::string& name : names)
        if (stale(directory, name) && unlink((directory + "/" + name).c_str()) == 0) ++removed;
    return removed;
}

std::vector<int> crashSignals() { return {SIGSEGV, SIGBUS, SIGILL, SIGFPE}; }

// A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', which is still
// one word.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

bool runProgram(const std::string& command, const std::vector<std::string>& arguments,
                long long maxFileBytes) {
    return runProgramStatus(command, arguments, maxFileBytes) == 0;
}

int runProgramStatus(const std::string& command, const std::vector<std::string>& arguments,
                     long long maxFileBytes) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : command) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (words.empty()) return 127;
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must not change from here on. It is
    // built before the fork, which leaves the child little to do before it executes the program.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (maxFileBytes > 0) {
            const rlimit limit{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // An ignored signal stays ignored across exec; with the default action, passing the file
        // size limit ends the program.
        signal(SIGXFSZ, SIG_DFL);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void returnFreeMemory() { malloc_trim(0); }

std::string hostName() {
    // One byte less than the buffer is offered, so a name that is cut still ends in a zero byte.
    std::vector<char> name(256, '\0');
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
    return name.data();
}

}  // namespace platform
