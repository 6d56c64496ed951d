#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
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
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return -1;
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

bool replaceFileAtomically(const std::string& path, const std::string& data) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string temp;
    const int fd = makeTemporaryFile(temp, dir, ".varlin-new-");
    if (fd < 0) return false;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = errno ? errno : EIO;
            close(fd);
            unlink(temp.c_str());
            errno = saved;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

std::vector<int> crashSignals() { return {SIGSEGV, SIGBUS, SIGILL, SIGFPE}; }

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

std::string hostName() {
    std::vector<char> name(256, '\0');
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
    return name.data();
}

}  // namespace platform
