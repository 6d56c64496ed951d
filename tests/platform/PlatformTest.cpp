#include "platform/Platform.h"

#include <cstdlib>
#include <optional>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    EXPECT_NE(fallback, "/tmp");
}

TEST(Platform, TemporaryDirectoryPrefersTheSettingThenTmpdir) {
    EnvGuard tmpdir("TMPDIR");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(platform::temporaryDirectory("/x/y/"), "/x/y");
    EXPECT_EQ(platform::temporaryDirectory(nullptr), "/var/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::temporaryDirectory(""), "/tmp");
}

TEST(Platform, TemporaryFilesArePrivateAndUnique) {
    std::string a, b;
    const int fa = platform::makeTemporaryFile(a, "/tmp", "vt", ".gif");
    const int fb = platform::makeTemporaryFile(b, "/tmp", "vt", ".gif");
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".gif");
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fa);
    close(fb);
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST(Platform, ReplacingAFileKeepsTheOldOneWhenTheDirectoryIsGone) {
    char dir[] = "/tmp/varlin-replace-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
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
    EXPECT_FALSE(platform::replaceFileAtomically(std::string(dir) + "/missing/file", "x"));
    unlink(path.c_str());
    rmdir(dir);
}

TEST(Platform, ShellQuotingKeepsEveryByte) {
    EXPECT_EQ(platform::shellQuote("plain"), "'plain'");
    EXPECT_EQ(platform::shellQuote("it's; rm -rf /"), "'it'\\''s; rm -rf /'");
    EXPECT_EQ(platform::shellQuote(""), "''");
}

}  // namespace
