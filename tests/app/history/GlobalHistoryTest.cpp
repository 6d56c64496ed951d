#include <gtest/gtest.h>
#include "TempDir.h"

#include "app/history/vl_global_history.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const std::string& path) { return testsupport::readFile(path); }

std::vector<std::string> lines(const std::string& text) { return testsupport::splitLines(text); }

int countOf(const char* url) {
    int n = 0;
    for (const vl_gh_node* node = vl_history_table[vl_history_hash(url)].first; node; node = node->next)
        n += std::string(node->url) == url;
    return n;
}

// Each test gets an empty table and a private home directory.
class GlobalHistory : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testsupport::temporaryPattern("varlin-gh-");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        setenv("HOME", home_.c_str(), 1);
        vl_resources_set_defaults();
        file_ = home_ + "/varlin-global-history";
        vl_history_clear_table();
    }
    void TearDown() override {
        vl_history_clear_table();
        setenv("HOME", oldHome_.c_str(), 1);
        std::system(("rm -rf '" + home_ + "'").c_str());
    }
    void write(const std::string& text) { std::ofstream(file_) << text; }

    std::string home_, oldHome_, file_;
};

TEST(HistoryHash, SharedRuleWithItsWorkedExample) {
    EXPECT_EQ(vl_url_hash("abc", 200), 179);
    EXPECT_EQ(vl_url_hash("abc", 100), 79);
    EXPECT_EQ(vl_history_hash(""), 0);
    EXPECT_EQ(vl_history_hash(nullptr), 0);
    for (const char* s :
         {"\x80", "\xff\xfe\xfd", "http://h/\xe9\xe8", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"}) {
        const int bucket = vl_history_hash(s);
        EXPECT_GE(bucket, 0) << s;
        EXPECT_LT(bucket, 200) << s;
    }
}

TEST_F(GlobalHistory, AnAnchorDoesNotMakeANewVisit) {
    EXPECT_FALSE(vl_url_visited("http://h/page.html"));
    EXPECT_EQ(vl_history_mark_visited("http://h/page.html#part"), 1);
    EXPECT_TRUE(vl_url_visited("http://h/page.html"));
    EXPECT_TRUE(vl_url_visited("http://h/page.html#other"));
    EXPECT_TRUE(vl_url_visited("http://H:80/page.html"));  // the parser's normal form
    vl_history_mark_visited("http://h/page.html");
    EXPECT_EQ(countOf("http://h/page.html"), 1);
    EXPECT_FALSE(vl_history_contains("http://h/page.html#part"));  // exact test
    EXPECT_FALSE(vl_url_visited("http://h/PAGE.html"));
}

TEST_F(GlobalHistory, CredentialsAreNeverRecorded) {
    vl_global_history_open();
    vl_history_mark_visited("http://ann:s3cret@h.test/page.html#part");
    EXPECT_TRUE(vl_url_visited("http://h.test/page.html"));
    EXPECT_TRUE(vl_url_visited("http://bob:other@h.test/page.html"));
    EXPECT_TRUE(vl_history_contains("http://h.test/page.html"));
    ASSERT_EQ(vl_global_history_save(), 1);
    const std::string written = slurp(file_);
    EXPECT_NE(written.find("http://h.test/page.html "), std::string::npos) << written;
    EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
    EXPECT_EQ(written.find("ann"), std::string::npos) << written;
}

// Lookups of every length, long ones too, find what was stored and nothing
// else, and an emptied table finds nothing.
TEST_F(GlobalHistory, LookupsOfEveryLengthFindExactlyWhatIsStored) {
    const std::string longUrl = "http://h/" + std::string(5000, 'a');
    for (const std::string& url : {std::string("http://h/a"), longUrl}) {
        EXPECT_FALSE(vl_history_contains(url.c_str())) << url.size();
        vl_history_insert(vl_history_hash(url.c_str()), url.c_str());
        EXPECT_TRUE(vl_history_contains(url.c_str())) << url.size();
    }
    EXPECT_FALSE(vl_history_contains("http://h/b"));             // the same length
    EXPECT_FALSE(vl_history_contains((longUrl + "a").c_str()));  // both beyond the last length
    EXPECT_FALSE(vl_history_contains("http://h/ab"));            // a length nothing has
    EXPECT_FALSE(vl_history_contains(""));
    vl_history_clear_table();
    EXPECT_FALSE(vl_history_contains("http://h/a"));
    EXPECT_FALSE(vl_history_contains(longUrl.c_str()));
    vl_history_insert(vl_history_hash(""), "");
    EXPECT_TRUE(vl_history_contains(""));
}

// The widget's visited test answers, for every base and href, what resolving
// the href in full and looking it up gives: before and after that URL is
// visited, with the base changing between questions (its text too, in place).
TEST_F(GlobalHistory, VisitedFromABaseAnswersAsResolvingInFull) {
    const char* bases[] = {"http://127.0.0.1:8080/big.html",
                           "http://H.Test.:80/a/b/c.html",
                           "http://ann:pw@h/dir/page",
                           "http://h",
                           "http://h/a/./b/../c/",
                           "http://h/a?q=1/2",
                           "http://h/a#frag/x",
                           "gopher://g:70++/1/x",
                           "file:/usr/doc/a.html",
                           "file:///tmp/x",
                           "news:comp.lang",
                           "ftp://u@f/pub//deep/",
                           "/local/path",
                           "relative/base",
                           "",
                           "x",
                           "http://h/a//b@c/d",
                           "file:/a//page",
                           "e:a:/.//u:@//x#y/81/b.html",
                           "mailto:a@b",
                           "http://h/%7Eu/"};
    const char* hrefs[] = {"page.html", "doc1_2_3.html", "a@b.html", "a:b", "./x", "../up",
                           ".hidden",   "a/b",           "a?b",      "a#b", "",    "x",
                           "A B",       "\xe9t\xe9",     "~u",       "%41", "..",  "."};
    const auto visitedInFull = [](const char* href, const char* base) {
        char* url = vl_url_canonical(href, base);
        const int visited = vl_url_visited(url);
        std::free(url);
        return visited;
    };
    for (const char* base : bases) {
        for (const char* href : hrefs) {
            char* resolved = vl_url_canonical(href, base);
            const std::string where = std::string("base '") + base + "' href '" + href + "'";
            EXPECT_EQ(vl_url_visited_from(href, base), 0) << where;
            vl_history_mark_visited(resolved);
            EXPECT_EQ(vl_url_visited_from(href, "http://elsewhere/"),
                      visitedInFull(href, "http://elsewhere/"))
                << where;
            EXPECT_EQ(vl_url_visited_from(href, base), 1) << where << " as " << resolved;
            std::free(resolved);
            vl_history_clear_table();
        }
    }
    // The same buffer holding another base is another base.
    char base[] = "http://one/dir/page";
    EXPECT_EQ(vl_url_visited_from("next", base), 0);
    vl_history_mark_visited("http://two/dir/next");
    std::memcpy(base, "http://two", 10);
    EXPECT_EQ(vl_url_visited_from("next", base), 1);
    EXPECT_EQ(vl_url_visited_from(nullptr, base), 0);
}

TEST_F(GlobalHistory, SaveAndLoadGiveBackEveryUrlWithOneDate) {
    vl_global_history_open();
    ASSERT_STREQ(vl_global_history_path(), file_.c_str());
    const std::vector<std::string> urls = {"http://a/", "http://b/x.html", "file://localhost/tmp/y",
                                           "gopher://g/1"};
    for (const auto& url : urls) vl_history_mark_visited(url.c_str());
    vl_history_insert(vl_history_hash("http://a/"), "http://a/");  // a listed twice stays twice
    ASSERT_EQ(vl_global_history_save(), 1);

    const auto written = lines(slurp(file_));
    ASSERT_EQ(written.size(), 2 + urls.size() + 1);
    EXPECT_EQ(written[0], "telk-varlin-history-format-1");
    EXPECT_EQ(written[1], "Global");
    std::set<std::string> dates;
    for (size_t i = 2; i < written.size(); ++i) {
        const auto space = written[i].find(' ');
        ASSERT_NE(space, std::string::npos);
        dates.insert(written[i].substr(space + 1));
    }
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates.begin()->size(), 24u);  // ctime form without its newline

    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    vl_global_history_open();
    EXPECT_EQ(vl_global_history_problem(), nullptr);
    for (const auto& url : urls) EXPECT_TRUE(vl_history_contains(url.c_str())) << url;
    EXPECT_EQ(countOf("http://a/"), 2);
}

TEST_F(GlobalHistory, FileIsWrittenBucketByBucketNewestFirst) {
    vl_global_history_open();
    // Two URLs of one bucket: the later one is written first.
    const int bucket = vl_history_hash("http://first/");
    std::string second;
    for (int i = 0; second.empty(); ++i) {
        const std::string candidate = "http://x" + std::to_string(i) + "/";
        if (vl_history_hash(candidate.c_str()) == bucket) second = candidate;
    }
    vl_history_mark_visited("http://first/");
    vl_history_mark_visited(second.c_str());
    ASSERT_EQ(vl_global_history_save(), 1);
    const auto written = lines(slurp(file_));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[2].substr(0, second.size() + 1), second + " ");
    EXPECT_EQ(written[3].substr(0, 14), "http://first/ ");
}

TEST_F(GlobalHistory, ReadingTakesTheFirstBlankDelimitedWord) {
    const std::string longLine = "http://long/" + std::string(3000, 'z') + " date\n";
    write(
        "telk-varlin-history-format-1 and more\nanything\n"
        "   http://lead/ Mon Jan  1 00:00:00 2024\n"
        "http://with space/ date\n"
        "http://tab/\tx date\n" +
        longLine + "http://after/ date\n");
    vl_global_history_open();
    EXPECT_EQ(vl_global_history_problem(), nullptr);
    EXPECT_TRUE(vl_history_contains("http://lead/"));
    EXPECT_TRUE(vl_history_contains("http://with"));
    EXPECT_TRUE(vl_history_contains("http://tab/\tx"));
    EXPECT_TRUE(vl_history_contains(("http://long/" + std::string(2047 - 12, 'z')).c_str()));
    EXPECT_TRUE(vl_history_contains(std::string(3000 - 2035, 'z').c_str()));  // second piece
    EXPECT_TRUE(vl_history_contains("http://after/"));
}

TEST_F(GlobalHistory, BlankLinesArePassedOverAndNewlinesNeverJoinAUrl) {
    write("telk-varlin-history-format-1\nGlobal\nhttp://one/ d\n   \n\nhttp://bare/\nhttp://two/ d\n");
    vl_global_history_open();
    EXPECT_TRUE(vl_history_contains("http://one/"));
    EXPECT_TRUE(vl_history_contains("http://bare/"));
    EXPECT_TRUE(vl_history_contains("http://two/"));
    int total = 0;
    for (const vl_gh_bucket& bucket : vl_history_table) total += bucket.count;
    EXPECT_EQ(total, 3);
}

TEST_F(GlobalHistory, MissingFileIsAQuietEmptyStart) {
    vl_global_history_open();
    EXPECT_EQ(vl_global_history_problem(), nullptr);
    EXPECT_EQ(vl_history_table[0].count, 0);
}

TEST_F(GlobalHistory, CorruptFileIsReportedKeptAndNotWrittenOver) {
    write("not a history\nhttp://lost/ d\n");
    testing::internal::CaptureStderr();
    vl_global_history_open();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(vl_global_history_problem(), nullptr);
    EXPECT_NE(said.find("not in the history format"), std::string::npos) << said;
    EXPECT_FALSE(vl_history_contains("http://lost/"));

    vl_history_mark_visited("http://new/");
    ASSERT_EQ(vl_global_history_save(), 1);
    EXPECT_EQ(slurp(file_ + ".bad"), "not a history\nhttp://lost/ d\n");
    EXPECT_EQ(lines(slurp(file_))[2].substr(0, 12), "http://new/ ");
}

TEST_F(GlobalHistory, UnreadableFileIsReported) {
    mkdir(file_.c_str(), 0700);  // a directory in its place cannot be read as a file
    testing::internal::CaptureStderr();
    vl_global_history_open();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(vl_global_history_problem(), nullptr);
}

TEST_F(GlobalHistory, FailedWriteKeepsTheOldFile) {
    const std::string old = "telk-varlin-history-format-1\nGlobal\nhttp://old/ d\n";
    write(old);
    vl_global_history_open();
    for (int i = 0; i < 50; ++i) vl_history_mark_visited(("http://new/" + std::to_string(i)).c_str());
    // A file-size limit makes the write fail part way, whatever our privileges.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int written = vl_global_history_save();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(slurp(file_), old);
    // Nothing is left behind beside it.
    EXPECT_EQ(std::system(("test $(ls -A '" + home_ + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
