/*
 * Checks which proxy is chosen for a URL scheme, and that temporary names come back as freshly
 * created, private, empty files. Both depend on the global vl_resources, so the defaults are put
 * back around the tests, and TempName gives each of its tests a directory of its own that is
 * removed afterwards. A returned name is heap memory for the caller to free, and the file is the
 * caller's to unlink.
 */
#include <gtest/gtest.h>

#include "vl_fetch.h"
#include "vl_resources.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ProxyForScheme, ExactSchemeNamesOnly) {
    vl_resources_set_defaults();
    static char http[] = "http://proxy:3128/", gopher[] = "http://gw/";
    vl_resources.httpProxy = http;
    vl_resources.gopherProxy = gopher;
    EXPECT_EQ(vl_proxy_for_scheme("http"), http);
    EXPECT_EQ(vl_proxy_for_scheme("gopher"), gopher);
    EXPECT_EQ(vl_proxy_for_scheme("ftp"), nullptr);
    EXPECT_EQ(vl_proxy_for_scheme("HTTP"), nullptr);
    EXPECT_EQ(vl_proxy_for_scheme("https"), nullptr);
    EXPECT_EQ(vl_proxy_for_scheme(nullptr), nullptr);
    vl_resources_set_defaults();
}

class TempName : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varlin-tmp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        vl_resources_set_defaults();
    }
    void TearDown() override {
        vl_resources_set_defaults();
        unsetenv("TMPDIR");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // The made name, checked to be a fresh private file in `dir`.
    void expectPrivateFileIn(const std::string& dir) {
        char* name = vl_temp_name();
        ASSERT_NE(name, nullptr);
        const std::string path = name;
        std::free(name);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path;
        EXPECT_EQ(path.find("//"), std::string::npos) << path;
        struct stat st {};
        // lstat does not follow links, so a symbolic link under this name would fail the
        // regular-file check.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        unlink(path.c_str());
    }
    std::string dir_;
};

TEST_F(TempName, InTheConfiguredDirectoryWithOneSlash) {
    std::string withSlash = dir_ + "/";
    // The resource points into this local string, which must therefore live until the last
    // vl_temp_name call that reads it.
    vl_resources.tmpDirectory = withSlash.data();
    expectPrivateFileIn(dir_);
    vl_resources.tmpDirectory = dir_.data();
    expectPrivateFileIn(dir_);
}

TEST_F(TempName, ElseInTmpdirAndEveryNameIsNew) {
    setenv("TMPDIR", dir_.c_str(), 1);
    expectPrivateFileIn(dir_);
    char* a = vl_temp_name();
    char* b = vl_temp_name();
    EXPECT_STRNE(a, b);
    unlink(a);
    unlink(b);
    std::free(a);
    std::free(b);
}

TEST_F(TempName, AnUnusableDirectoryGivesNull) {
    std::string missing = dir_ + "/missing";
    vl_resources.tmpDirectory = missing.data();
    EXPECT_EQ(vl_temp_name(), nullptr);
}

}  // namespace
