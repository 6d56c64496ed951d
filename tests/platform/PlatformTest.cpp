/*
 * Checks the platform helpers against the real system: environment variables, temporary and saved
 * files, files left by dead processes, quoting and running programs. The tests work on actual
 * files, mostly in directories made for the purpose, and compare modes, contents and directory
 * listings afterwards. Where a process must die or live under a limit, a forked child does it, so
 * the test program itself is unaffected. Environment variables and the umask belong to the whole
 * process, so a test that changes them puts them back.
 */
#include "platform/Platform.h"
#include "TempDir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Restores a variable when the scope ends, also when a failed assertion leaves the test early. The
// optional tells a variable that was unset from one that was empty: the first is removed again,
// the second is set back to nothing.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    explicit EnvGuard(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
    }
    ~EnvGuard() { old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str()); }
};

TEST(Platform, HomeComesFromTheEnvironmentThenThePasswordDatabase) {
    EnvGuard home("HOME");
    setenv("HOME", "/some/where", 1);
    EXPECT_EQ(platform::homeDirectory(), "/some/where");
    unsetenv("HOME");
    const std::string fallback = platform::homeDirectory();
    EXPECT_FALSE(fallback.empty());
    // With HOME unset, the password database has to give the answer; /tmp would mean that the
    // lookup found nothing of use.
    EXPECT_NE(fallback, "/tmp");
}

TEST(Platform, TemporaryDirectoryPrefersTheSettingThenTmpdir) {
    EnvGuard tmpdir("TMPDIR");
    setenv("TMPDIR", "/var/tmp/", 1);
    // The setting wins although TMPDIR is set, and the slash at its end is dropped. Null and the
    // empty text below both count as no setting.
    EXPECT_EQ(platform::temporaryDirectory("/x/y/"), "/x/y");
    EXPECT_EQ(platform::temporaryDirectory(nullptr), "/var/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::temporaryDirectory(""), "/tmp");
}

TEST(Platform, TemporaryFilesArePrivateAndUnique) {
    std::string a, b;
    const int fa = platform::makeTemporaryFile(a, "/tmp", "vt", ".gif");
    // The first file still exists while the second is made with the same prefix and suffix, so the
    // two names have to differ.
    const int fb = platform::makeTemporaryFile(b, "/tmp", "vt", ".gif");
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".gif");
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // Mode 0600 lets no other user read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fa);
    close(fb);
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST(Platform, ReplacingAFileKeepsTheOldOneWhenTheDirectoryIsGone) {
    std::string pattern = testsupport::temporaryPattern("varlin-replace-");
    // mkdtemp writes the name it chose into the pattern itself, so the pointer taken next names
    // the real directory.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const char* dir = pattern.c_str();
    const std::string path = std::string(dir) + "/file";
    ASSERT_TRUE(platform::replaceFileAtomically(path, "one"));
    ASSERT_TRUE(platform::replaceFileAtomically(path, "two"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "two");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The parent directory does not exist, so there is no place for a new file and the call has to
    // report failure.
    EXPECT_FALSE(platform::replaceFileAtomically(std::string(dir) + "/missing/file", "x"));
    unlink(path.c_str());
    rmdir(dir);
}

// The names a directory holds, but "." and "..".
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A user's save goes through a file beside the target: an existing file keeps
// its mode, a link stays a link, a device is written in place, and a write that
// fails (here at a file-size limit) leaves the old file whole and nothing else.
TEST(Platform, SavingAFileReplacesItWholeOrNotAtAll) {
    testsupport::TempDir dir;
    // A fixed mask makes the mode of a new file predictable: 0666 without the bits of 022 is 0644.
    const mode_t mask = umask(022);
    EXPECT_TRUE(platform::saveFileAtomically(dir.path() + "/new.txt", "new"));
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const std::string old = dir.write("old.txt", std::string(5000, 'o'));
    chmod(old.c_str(), 0640);
    // The target is relative, so it is resolved from the directory of the link and not from the
    // current one.
    symlink("old.txt", (dir.path() + "/link.txt").c_str());
    EXPECT_TRUE(platform::saveFileAtomically(dir.path() + "/link.txt", "through the link"));
    EXPECT_EQ(dir.read("old.txt"), "through the link");
    ASSERT_EQ(lstat((dir.path() + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Successful calls need not clear errno, so it is set to 0 first to show that the value
    // checked comes from this save. Writing to /dev/full fails with ENOSPC, as on a full disk.
    errno = 0;
    EXPECT_FALSE(platform::saveFileAtomically("/dev/full", "x"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(platform::saveFileAtomically("/dev/null", "x"));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // The device must still be a device: renaming a new file over it would have left a regular
    // file there.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    umask(mask);

    const std::vector<std::string> before = namesIn(dir.path());
    // The size limit is set in a child because an ordinary process cannot raise a hard limit
    // again, and it would hold for the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal kills a process that writes beyond its limit. Ignored, it lets
        // the write fail with EFBIG, which the code can handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        errno = 0;
        // 12288 bytes against a limit of 4096, so the write is bound to fail before the new text
        // is complete.
        const bool saved = platform::saveFileAtomically(old, std::string(12 * 1024, 'n'));
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program, and its status carries the result to the parent.
        _exit(!saved && errno == EFBIG ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dir.read("old.txt"), "through the link");
    EXPECT_EQ(namesIn(dir.path()), before);

    if (geteuid() != 0) {  // root may write in any folder
        // No entry can be made in a folder of mode 0555, so there is no way to write a file beside
        // the target. The existing file is still writable by its owner and is saved in place,
        // while a new file has to fail.
        chmod(dir.path().c_str(), 0555);
        EXPECT_TRUE(platform::saveFileAtomically(old, "in place"));
        EXPECT_FALSE(platform::saveFileAtomically(dir.path() + "/another.txt", "x"));
        // Write permission must return before the files in the folder can be removed.
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(dir.read("old.txt"), "in place");
    }
}

// A file that cannot be read is kept aside under the first free ".bad" name.
TEST(Platform, FilesKeptAsideNeverReplaceEachOther) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/hotlist";
    EXPECT_EQ(platform::asideName(path), path + ".bad");
    // Each round writes the file anew and moves it away. The first takes ".bad", the second finds
    // that name in use and takes ".bad.1", the third ".bad.2", so the oldest copy keeps the plain
    // name.
    for (const char* text : {"first", "second", "third"}) {
        dir.write("hotlist", text);
        EXPECT_TRUE(platform::keepFileAside(path));
    }
    EXPECT_EQ(dir.read("hotlist.bad"), "first");
    EXPECT_EQ(dir.read("hotlist.bad.1"), "second");
    EXPECT_EQ(dir.read("hotlist.bad.2"), "third");
    EXPECT_TRUE(platform::keepFileAside(path));  // nothing there: nothing to keep
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"hotlist.bad", "hotlist.bad.1", "hotlist.bad.2"}));
}

TEST(Platform, ShellQuotingKeepsEveryByte) {
    EXPECT_EQ(platform::shellQuote("plain"), "'plain'");
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
    // added and the quotes are opened again. The semicolon stays inside them and is no separator
    // for the shell.
    EXPECT_EQ(platform::shellQuote("it's; rm -rf /"), "'it'\\''s; rm -rf /'");
    // Without the pair of quotes an empty argument would vanish from the command line and shift
    // the ones after it.
    EXPECT_EQ(platform::shellQuote(""), "''");
}

}  // namespace

// What a save killed while writing leaves is removed when its process is gone,
// and nothing else: a running writer's file, another host's, the older form
// while it is recent, and files of other names stay.
TEST(Platform, StaleReplacementFilesOfGoneProcessesAreRemoved) {
    std::string pattern = testsupport::temporaryPattern("varlin-stale-");
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const char* dir = pattern.c_str();
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, a finished child still holds its process number, so a check for a
    // running process would find it.
    waitpid(child, nullptr, 0);  // a process that is gone
    const std::string host = platform::hostName();
    const std::string gone = std::to_string(child), alive = std::to_string(getppid());
    // A current name is made of the prefix, the host, the process number and six characters. The
    // cases vary one part at a time: a live process, another host, whose processes cannot be
    // checked from here, a short ending and a number that is none. Names without host and number
    // tell nothing about their writer, so age decides: the recent one stays and the two-hour-old
    // one goes.
    struct Case {
        std::string name;
        bool old;  // untouched for two hours
        bool removed;
    } cases[] = {
        {".varlin-new-" + host + "-" + gone + "-Ab3dEf", false, true},
        {".varlin-new-" + host + "-" + alive + "-Ab3dEf", true, false},
        {".varlin-new-" + host + "-" + std::to_string(getpid()) + "-Ab3dEf", true, false},
        {".varlin-new-other" + host + "-" + gone + "-Ab3dEf", true, false},
        {".varlin-new-" + host + "-" + gone + "-Ab3d", true, false},
        {".varlin-new-" + host + "-x" + gone + "-Ab3dEf", true, false},
        {".varlin-new-Zx81aB", false, false},
        {".varlin-new-Qw12eR", true, true},
        {"varlin-global-history", true, false},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(dir) + "/" + c.name;
        std::ofstream(path) << "partial";
        if (c.old) {
            // Both times are set back 7200 seconds, which is two hours.
            const struct timespec times[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
    // The name fits that of a dead process in full, but it belongs to a directory, which has to
    // stay.
    const std::string directory = std::string(dir) + "/.varlin-new-" + host + "-" + gone + "-Dir123";
    mkdir(directory.c_str(), 0700);
    // Two of the names above are marked as removed: the one of the dead process and the old one
    // without a host.
    EXPECT_EQ(platform::removeStaleReplacementFiles(dir), 2);
    for (const Case& c : cases) {
        const std::string path = std::string(dir) + "/" + c.name;
        EXPECT_EQ(access(path.c_str(), F_OK) != 0, c.removed) << c.name;
        // For files already removed this fails without effect; the others must go, or the rmdir at
        // the end would find the directory not empty.
        unlink(path.c_str());
    }
    struct stat info {};
    EXPECT_EQ(stat(directory.c_str(), &info), 0);
    rmdir(directory.c_str());
    // This process's own temporary files carry its host and number.
    EXPECT_EQ(platform::replacementFilePrefix(),
              ".varlin-new-" + host + "-" + std::to_string(getpid()) + "-");
    rmdir(dir);
}

// A program is run without a shell: its arguments reach it as they are.
TEST(Platform, ProgramsRunWithoutAShell) {
    EXPECT_TRUE(platform::runProgram("true", {}));
    EXPECT_FALSE(platform::runProgram("false", {}));
    EXPECT_FALSE(platform::runProgram("", {}));
    EXPECT_FALSE(platform::runProgram("varlin-no-such-program", {"x"}));
    std::string made;
    const int fd = platform::makeTemporaryFile(made);
    ASSERT_GE(fd, 0);
    close(fd);
    // If a shell read the argument, the text after the semicolon would run as a second command and
    // create this file. Its absence is checked below.
    const std::string trap = made + "-trap";
    // The command itself is split at its spaces, of which there may be several, into the program
    // and its first argument. The argument from the list stays in one piece, so test looks for a
    // file of that whole odd name and fails.
    EXPECT_FALSE(platform::runProgram("test  -f", {made + "; touch " + trap}));
    EXPECT_TRUE(platform::runProgram("test  -f", {made}));
    struct stat info {};
    EXPECT_NE(stat(trap.c_str(), &info), 0);
    unlink(made.c_str());

    // The exit status tells a program that is not there from one that failed.
    EXPECT_EQ(platform::runProgramStatus("varlin-no-such-program", {"x"}), 127);
    // The list element "exit 3" reaches the shell as a single argument after -c, so its status 3
    // comes back unchanged.
    EXPECT_EQ(platform::runProgramStatus("/bin/sh -c", {"exit 3"}), 3);
    // Here the shell kills itself with a signal. A process ended that way has no exit status,
    // which is reported as -1.
    EXPECT_EQ(platform::runProgramStatus("/bin/sh -c", {"kill -9 $$"}), -1);
    EXPECT_EQ(platform::runProgramStatus("true", {}), 0);
}
