#include <gtest/gtest.h>
#include "TempDir.h"

#include "app/load/vl_fetch.h"
#include "app/vl_resources.h"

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
        std::string pattern = testsupport::temporaryPattern("varlin-tmp-");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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
        EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path;
        EXPECT_EQ(path.find("//"), std::string::npos) << path;
        struct stat st {};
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

#include "access/HText.h"

namespace {

// Makes a current buffer holding `text` and strips it; returns what is shown.
struct Stripped {
    std::string shown;
    bool headIsStorage;
    bool null;
};

Stripped strip(const std::string& text) {
    HText* buffer = vl_htext_new();
    vl_htext_write(buffer, text.data(), static_cast<int>(text.size()));
    char* storage = buffer->text;
    char* shown = vl_strip_plaintext();
    Stripped result{shown ? std::string(shown, buffer->texthead + buffer->length) : "",
                    buffer->texthead == storage, shown == nullptr};
    EXPECT_EQ(shown, buffer->text);
    std::free(buffer->texthead);
    vl_htext_free_record(buffer);
    return result;
}

TEST(StripPlaintext, RedundantWrappersAreSkippedAndTheHeadKept) {
    const std::string body = " and enough text to be longer than thirty bytes";
    const struct {
        std::string in, out;
    } cases[] = {
        {"<PLAINTEXT>\n<title>T</title>" + body, "<title>T</title>" + body},
        {"<plaintext>\n<HTML><body>" + body, "<HTML><body>" + body},
        {"<plaintext>\n<BASE href=x>" + body, "<BASE href=x>" + body},
        {"<plaintext><PLAINTEXT>just text" + body, "<PLAINTEXT>just text" + body},
        {"<plaintext>\nplain text here" + body, "<plaintext>\nplain text here" + body},
        {"<Plaintext>\n<title>T</title>" + body, "<Plaintext>\n<title>T</title>" + body},
        {"<TITLE>Document</TITLE>\n<PLAINTEXT>\n<title>Real</title>" + body, "<title>Real</title>" + body},
        {"<TITLE>Document</TITLE>\n<PLAINTEXT>\nplain" + body,
         "<TITLE>Document</TITLE>\n<PLAINTEXT>\nplain" + body},
        {"<h1>ordinary</h1>" + body, "<h1>ordinary</h1>" + body},
    };
    for (const auto& c : cases) {
        const Stripped s = strip(c.in);
        EXPECT_EQ(s.shown, c.out) << c.in;
        EXPECT_TRUE(s.headIsStorage);
    }
}

TEST(StripPlaintext, ThirtyBytesOrLessAreNeverStripped) {
    const std::string thirty = "<PLAINTEXT>\n<title>abcdefghijk";
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(strip(thirty).shown, thirty);
    EXPECT_EQ(strip(thirty + "x").shown, "<title>abcdefghijkx");
}

TEST(StripPlaintext, NoBufferOrNoText) {
    vl_htext_set_current(nullptr);
    EXPECT_EQ(vl_strip_plaintext(), nullptr);
    HText* empty = vl_htext_new();
    empty->texthead = reinterpret_cast<char*>(1);
    EXPECT_EQ(vl_strip_plaintext(), nullptr);
    EXPECT_EQ(empty->texthead, nullptr);
    vl_htext_free_record(empty);
}

TEST(StripPlaintext, AWrapperCutShortAtTheEndIsLeftAlone) {
    // The buffer ends inside the wrapper: nothing past its end is compared.
    const std::string text = "<TITLE>Document</TITLE>\n<PLAINTEXT>\n<ti";
    EXPECT_EQ(strip(text).shown, text);
}

}  // namespace
