// The personal annotation store (files, log, index and the list shown with a
// document) and the parsing of group-annotation documents.
#include <gtest/gtest.h>
#include "EveryByte.h"
#include "TempDir.h"

#include "app/history/vl_group_annotations.h"
#include "app/history/vl_personal_annotations.h"
#include "app/vl_resources.h"
#include "app/windows/vl_annotate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string& path) { return testsupport::readFile(path); }

std::vector<std::string> lines(const std::string& text) { return testsupport::splitLines(text); }

// Only "." and ".." are left out. Other names that start with a dot are kept, so that a forgotten
// temporary file shows up in a comparison. A directory that cannot be opened gives an empty set.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Gives -1 when the path cannot be examined, so the tests also use it to ask whether a file is
// gone.
int modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Takes over a malloc'd result and frees it once the return value has been copied. Null becomes
// "<null>", so that "no list" can be compared like any other text.
std::string html(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? text : "<null>";
}

std::string fixture(const std::string& name) {
    // Without the variable, the path is relative to the directory the tests are started from.
    const char* dir = std::getenv("VARLIN_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/annotations/" + name;
}

// Each test has a private home directory and an empty index.
class PersonalAnnotations : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        // HOME has to be set before the store is initialised, as its directory lies below it.
        setenv("HOME", home_.path().c_str(), 1);
        vl_resources_set_defaults();
        dir_ = home_.path() + "/varlin-personal-annotations";
        vl_init_personal_annotations();
    }
    void TearDown() override {
        // The index is global, so without this the entries of one test would still be there in the
        // next.
        vl_pan_clear_table();
        setenv("HOME", oldHome_.c_str(), 1);
    }
    void writeLog(const std::string& text) {
        // The directory may be there already; the failure of mkdir is then of no interest.
        mkdir(dir_.c_str(), 0700);
        // The unnamed stream is closed at the end of the statement, so the log is complete on disk
        // before a restart reads it.
        std::ofstream(dir_ + "/LOG") << text;
    }
    // Reads the log again, as the next run does.
    void restart() {
        // Emptied first, so that whatever a test finds afterwards can only have come from the
        // disk.
        vl_pan_clear_table();
        vl_init_personal_annotations();
    }
    // The path goes in without escaping, so the result matches a listed link only when the home
    // path has no byte that needs it.
    std::string fileUrl(int id) const {
        return "file://localhost" + dir_ + "/PAN-" + std::to_string(id) + ".html";
    }

    testsupport::TempDir home_;
    std::string oldHome_, dir_;
};

TEST_F(PersonalAnnotations, AnnotationSurvivesARestartAndIsListedWithItsPage) {
    EXPECT_EQ(vl_pan_log_path(), dir_ + "/LOG");
    ASSERT_EQ(vl_new_personal_annotation("http://h/page.html", "Worth reading", "Ann (ann@h)",
                                         "line one\nline two\n"),
              1);
    // The annotation's own file is written when it is made, but its place under the URL reaches
    // the disk only with this call. Both are needed for it to be listed after a restart.
    ASSERT_EQ(vl_write_pan_log(), 1);

    EXPECT_EQ(modeOf(dir_), 0700);
    EXPECT_EQ(modeOf(dir_ + "/LOG"), 0600);
    EXPECT_EQ(modeOf(dir_ + "/PAN-1.html"), 0600);
    EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"LOG", "PAN-1.html"}));  // no temporary file left
    // After the format line and a second line come the URLs, one a line, each followed by the ids
    // of its annotations.
    EXPECT_EQ(slurp(dir_ + "/LOG"),
              "telk-varlin-personal-annotation-log-format-1\nPersonal\nhttp://h/page.html 1\n");

    const std::vector<std::string> file = lines(slurp(dir_ + "/PAN-1.html"));
    ASSERT_EQ(file.size(), 9u);
    EXPECT_EQ(file[0], "<telk-annotation-format-1>");
    EXPECT_EQ(file[1], "<title>Worth reading</title>");
    EXPECT_EQ(file[2], "<h1>Worth reading</h1>");
    EXPECT_EQ(file[3], "<address>Ann (ann@h)</address>");
    // The date depends on when the test runs, so only its tag is checked here; the date itself is
    // compared with the list further down.
    EXPECT_EQ(file[4].substr(0, 9), "<address>");
    EXPECT_EQ(file[5], std::string(38, '_'));
    EXPECT_EQ(file[6], "<pre>");
    EXPECT_EQ(file[7], "line one");
    // Cuts off the 9 characters of "<address>" and the 10 of "</address>". A line of 43 characters
    // leaves a date of 24.
    const std::string date = file[4].substr(9, file[4].size() - 9 - 10);

    restart();
    EXPECT_EQ(vl_pan_largest_id(), 1);
    EXPECT_EQ(html(vl_personal_annotations_html("http://h/page.html")),
              "<h2>Personal Annotations</h2>\n<ul>\n<li> <a href=\"" + fileUrl(1) +
                  "\">Worth reading</a>  (" + date + ")\n</ul>\n");
    EXPECT_EQ(html(vl_personal_annotations_html("http://h/other.html")), "<null>");

    // The block shown with the page: below the document by default, above it on top;
    // the anchor of the page's URL does not matter.
    const std::string list = html(vl_personal_annotations_html("http://h/page.html"));
    EXPECT_EQ(html(vl_annotation_block_for_url("http://h/page.html#part", 0)), "<hr>\n" + list);
    EXPECT_EQ(html(vl_annotation_block_for_url("http://h/page.html", 1)), list + "<hr>\n");
    EXPECT_EQ(html(vl_annotation_block_for_url("http://h/other.html", 0)), "<null>");
}

// The listed link escapes what would end the href or change what the path says,
// for every byte a directory name can hold.
TEST_F(PersonalAnnotations, EveryByteOfTheHomePathInTheListedLink) {
    // A slash cannot be part of a name, and neither can a NUL. The 254 bytes left still fit the
    // usual limit of 255 for one name.
    const std::string name = testsupport::everyByteBut("/");
    const std::string home = home_.path() + "/" + name;
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);
    // SetUp initialised the store with the plain home directory, so it has to start again to move
    // below the new one.
    restart();
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "T", "Ann", "text\n"), 1);

    const std::string list = html(vl_personal_annotations_html("http://h/a"));
    const std::string before = "<a href=\"file://localhost" + home_.path() + "/";
    const std::string after = "/varlin-personal-annotations/PAN-1.html\">";
    const auto from = list.find(before);
    const auto to = list.find(after);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << list;
    // Control bytes, the blank, DEL and everything from 128 up are written in hex, as are the
    // characters with a meaning in a link or in HTML: a "?" or "#" would end the path, a "%" would
    // be decoded, and a quote would close the href. Other punctuation stays as it is.
    EXPECT_EQ(
        list.substr(from + before.size(), to - from - before.size()),
        "%01%02%03%04%05%06%07%08%09%0A%0B%0C%0D%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F%20"
        "!%22%23$%25%26'()*+,-.0123456789:;%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqr"
        "stuvwxyz{|}~%7F%80%81%82%83%84%85%86%87%88%89%8A%8B%8C%8D%8E%8F%90%91%92%93%94%95%96%97%98%99%9A"
        "%9B%9C%9D%9E%9F%A0%A1%A2%A3%A4%A5%A6%A7%A8%A9%AA%AB%AC%AD%AE%AF%B0%B1%B2%B3%B4%B5%B6%B7%B8%B9%BA"
        "%BB%BC%BD%BE%BF%C0%C1%C2%C3%C4%C5%C6%C7%C8%C9%CA%CB%CC%CD%CE%CF%D0%D1%D2%D3%D4%D5%D6%D7%D8%D9%DA"
        "%DB%DC%DD%DE%DF%E0%E1%E2%E3%E4%E5%E6%E7%E8%E9%EA%EB%EC%ED%EE%EF%F0%F1%F2%F3%F4%F5%F6%F7%F8%F9%FA"
        "%FB%FC%FD%FE%FF");
    vl_pan_clear_table();
    std::filesystem::remove_all(home);
}

TEST_F(PersonalAnnotations, EditingRewritesTheFileAndDeletingRemovesIt) {
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "First", "Ann", "old text\n"), 1);
    vl_pan_contents read;
    // The annotation is found through its file URL, as when its page is being shown, and the texts
    // come from the file.
    ASSERT_EQ(vl_read_personal_annotation(fileUrl(1).c_str(), read), 1);
    EXPECT_TRUE(read.has_texts);
    EXPECT_EQ(read.id, 1);
    EXPECT_EQ(read.title, "First");
    EXPECT_EQ(read.author, "Ann");
    EXPECT_EQ(read.text, "old text\n");

    // An empty title and a null author both get a placeholder. The text is stored as given:
    // without a final newline, none is added on reading back.
    ASSERT_EQ(vl_modify_personal_annotation(1, "", nullptr, "new text"), 1);
    ASSERT_EQ(vl_read_personal_annotation(fileUrl(1).c_str(), read), 1);
    EXPECT_EQ(read.title, "Annotation with no title");
    EXPECT_EQ(read.author, "No author name");
    EXPECT_EQ(read.text, "new text");

    // Deleting removes the file at once, while the log changes only when it is next written.
    EXPECT_EQ(vl_delete_personal_annotation(1), 1);
    EXPECT_EQ(modeOf(dir_ + "/PAN-1.html"), -1);
    EXPECT_EQ(html(vl_personal_annotations_html("http://h/a")), "<null>");
    // The id is no longer in the index, so a second delete reports 0, just as an id that was never
    // given out does.
    EXPECT_EQ(vl_delete_personal_annotation(1), 0);
    EXPECT_EQ(vl_delete_personal_annotation(99), 0);
    ASSERT_EQ(vl_write_pan_log(), 1);
    // A URL whose last annotation has gone leaves no line behind; only the two header lines
    // remain.
    EXPECT_EQ(slurp(dir_ + "/LOG"), "telk-varlin-personal-annotation-log-format-1\nPersonal\n");
}

TEST_F(PersonalAnnotations, IdsOnlyRiseWithinARun) {
    // Only the log names ids 3 and 7; no files exist for them. The largest id is therefore taken
    // from the log.
    writeLog("telk-varlin-personal-annotation-log-format-1\nPersonal\nhttp://h/a 3 7\n");
    restart();
    EXPECT_EQ(vl_pan_largest_id(), 7);
    // Succeeds without a PAN-7.html on disk, so having a place in the index is enough to be
    // deleted.
    EXPECT_EQ(vl_delete_personal_annotation(7), 1);
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "t", "a", "x"), 1);
    ASSERT_EQ(vl_new_personal_annotation("http://h/b", "t", "a", "x"), 1);
    // The 7 that was just freed is not given out again: the next ids are 8 and 9, whichever URL
    // they go to. A link to a deleted annotation thus cannot lead to a newer one within the run.
    EXPECT_EQ(vl_pan_find_entry("http://h/a")->ids, (std::vector<int>{3, 8}));
    EXPECT_EQ(vl_pan_find_entry("http://h/b")->ids, (std::vector<int>{9}));

    // A file without a place in the log (a run that ended before writing it) is never written over.
    std::ofstream(dir_ + "/PAN-10.html") << "kept";
    ASSERT_EQ(vl_new_personal_annotation("http://h/b", "t", "a", "x"), 1);
    // 10 would have been next, but a file of that number exists, so the id moves on to 11.
    EXPECT_EQ(vl_pan_find_entry("http://h/b")->ids, (std::vector<int>{9, 11}));
    EXPECT_EQ(slurp(dir_ + "/PAN-10.html"), "kept");
}

TEST_F(PersonalAnnotations, AUrlListsAtMostTwentyAnnotations) {
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(
            vl_new_personal_annotation("http://h/busy", ("Note " + std::to_string(i)).c_str(), "a", "x"), 1);
    // The 21st and later get their files and ids but no place in the list.
    ASSERT_NE(vl_pan_find_entry("http://h/busy"), nullptr);
    EXPECT_EQ(vl_pan_find_entry("http://h/busy")->ids.size(), 20u);
    // Shows that the last annotation beyond the limit was really written, although no list leads
    // to it.
    EXPECT_EQ(slurp(dir_ + "/PAN-25.html").rfind(vl_pan_file_magic, 0), 0u);
    ASSERT_EQ(vl_write_pan_log(), 1);
    restart();
    ASSERT_NE(vl_pan_find_entry("http://h/busy"), nullptr);
    EXPECT_EQ(vl_pan_find_entry("http://h/busy")->ids.size(), 20u);
    const std::string list = html(vl_personal_annotations_html("http://h/busy"));
    // The ">" and "</a>" around the title keep "Note 1" from matching "Note 10" to "Note 19".
    EXPECT_NE(list.find(">Note 1</a>"), std::string::npos);
    EXPECT_NE(list.find(">Note 20</a>"), std::string::npos);
    EXPECT_EQ(list.find(">Note 21</a>"), std::string::npos);
    EXPECT_EQ(vl_new_personal_annotation("http://h/other", "t", "a", "x"), 1);
    // After the restart the log names ids 1 to 20 only, but PAN-21 to PAN-25 are still on disk and
    // are not written over, so 26 is the first free one.
    EXPECT_EQ(vl_pan_find_entry("http://h/other")->ids, std::vector<int>{26}) << "ids go on rising";

    // A log line that repeats one id endlessly gives an entry of twenty.
    std::string line = "http://h/loop";
    // The repeated 7 fills the entry's twenty places, and the 90 at the end of the line falls
    // beyond them.
    for (int i = 0; i < 200000; ++i) line += " 7";
    writeLog(std::string(vl_pan_log_magic) + "\nPersonal\n" + line + " 90\n");
    restart();
    ASSERT_NE(vl_pan_find_entry("http://h/loop"), nullptr);
    // Repeated ids are not merged: each takes a place until the twenty are used up.
    EXPECT_EQ(vl_pan_find_entry("http://h/loop")->ids, std::vector<int>(20, 7));
    EXPECT_EQ(vl_new_personal_annotation("http://h/loop2", "t", "a", "x"), 1);
    // Had the 90 been ignored along with the surplus ids, a later annotation could have been given
    // a number the log already uses.
    EXPECT_EQ(vl_pan_find_entry("http://h/loop2")->ids, std::vector<int>{91})
        << "an id past the twentieth still counts for the largest";

    // A URL and a title far longer than any line buffer are listed whole.
    const std::string longUrl = "http://h/" + std::string(3000, 'u');
    // Both the URL and the title are long, so the log line and the annotation file are each tested
    // with a line of over 3000 characters.
    const std::string longTitle(3000, 't');
    ASSERT_EQ(vl_new_personal_annotation(longUrl.c_str(), longTitle.c_str(), "a", "x"), 1);
    ASSERT_EQ(vl_write_pan_log(), 1);
    restart();
    EXPECT_NE(html(vl_personal_annotations_html(longUrl.c_str())).find(">" + longTitle + "</a>"),
              std::string::npos);
}

TEST_F(PersonalAnnotations, LogsAreReadAsTheirFormatSays) {
    struct Case {
        const char* name;
        std::string log;
        const char* url;
        std::vector<int> ids;  // empty: no entry with ids
    };
    const std::string magic = "telk-varlin-personal-annotation-log-format-1\n";
    // Ids are taken only where a number above zero stands, so "0 x 9" gives 9 alone. A log with
    // the format line but no second line is read as holding nothing, and so is one whose first
    // line differs.
    const Case cases[] = {
        {"ordinary", magic + "Personal\nhttp://h/a 1 2\nhttp://h/b 5\n", "http://h/b", {5}},
        {"extra blanks", magic + "Personal\n  http://h/a   4   6 \n", "http://h/a", {4, 6}},
        {"zero and junk ids skipped", magic + "Personal\nhttp://h/a 0 x 9\n", "http://h/a", {9}},
        {"blank line costs nothing", magic + "Personal\n\nhttp://h/a 2\n", "http://h/a", {2}},
        {"no second line", magic, "http://h/a", {}},
        {"foreign file", "something else\nPersonal\nhttp://h/a 1\n", "http://h/a", {}},
        {"empty file", "", "http://h/a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeLog(c.log);
        restart();
        const vl_pan_entry* entry = vl_pan_find_entry(c.url);
        // A URL without an entry and an entry without ids count as the same here; the check on the
        // bare URL below tells them apart.
        EXPECT_EQ(entry ? entry->ids : std::vector<int>{}, c.ids);
    }

    // An entry without ids is not written back; a foreign log is kept aside.
    writeLog(magic + "Personal\nhttp://h/bare\nhttp://h/a 3\n");
    restart();
    // The URL alone is enough for an entry in the index, but with no ids it is dropped when the
    // log is written.
    ASSERT_NE(vl_pan_find_entry("http://h/bare"), nullptr);
    ASSERT_EQ(vl_write_pan_log(), 1);
    EXPECT_EQ(slurp(dir_ + "/LOG"), magic + "Personal\nhttp://h/a 3\n");

    writeLog("my own notes\n");
    // The complaint is made while the log is read, so the capture has to surround the restart.
    testing::internal::CaptureStderr();
    restart();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the annotation log " + dir_ + "/LOG is not in the log format"), std::string::npos)
        << told;
    EXPECT_NE(told.find("kept as " + dir_ + "/LOG.bad"), std::string::npos) << told;
    ASSERT_EQ(vl_write_pan_log(), 1);
    // Checked after a new log has been written, to show that the user's text outlives the write.
    EXPECT_EQ(slurp(dir_ + "/LOG.bad"), "my own notes\n");
}

TEST_F(PersonalAnnotations, UnreadableFilesAreLeftOutOfTheList) {
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "Kept", "a", "x"), 1);
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "Cut <b>here</b>", "a", "x"), 1);
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "Removed", "a", "x"), 1);
    // Removed behind the store's back: the index still holds id 3, and listing has to pass over it
    // without giving up on the others.
    std::remove((dir_ + "/PAN-3.html").c_str());
    const std::string list = html(vl_personal_annotations_html("http://h/a"));
    EXPECT_NE(list.find(">Kept</a>"), std::string::npos);
    EXPECT_NE(list.find(">Cut </a>"), std::string::npos);  // a title is read up to its first "<"
    EXPECT_EQ(list.find("Removed"), std::string::npos);

    // One file now lacks the format line and the other is gone. With nothing left to show, the
    // result is null and not a heading over an empty list.
    std::ofstream(dir_ + "/PAN-1.html") << "not an annotation\n";
    std::remove((dir_ + "/PAN-2.html").c_str());
    EXPECT_EQ(html(vl_personal_annotations_html("http://h/a")), "<null>");
}

TEST_F(PersonalAnnotations, OnlyFilesOfTheAnnotationDirectoryAreTheUsersOwn) {
    ASSERT_EQ(vl_new_personal_annotation("http://h/a", "Mine", "a", "x"), 1);
    mkdir((dir_ + "/sub").c_str(), 0700);
    // Exact copies of a genuine annotation, so when their URLs are refused it is for where they
    // lie and not for what they contain.
    std::ofstream(dir_ + "/sub/PAN-1.html") << slurp(dir_ + "/PAN-1.html");
    std::ofstream(home_.path() + "/PAN-1.html") << slurp(dir_ + "/PAN-1.html");
    symlink((dir_ + "/PAN-1.html").c_str(), (dir_ + "/PAN-5.html").c_str());

    // The host may be "localhost" or left out, upper case makes no difference in the scheme and
    // host, and a path through "sub/.." counts by where it leads.
    EXPECT_EQ(vl_pan_own_annotation_id(fileUrl(1).c_str()), 1);
    EXPECT_EQ(vl_pan_own_annotation_id(("file://" + dir_ + "/PAN-1.html").c_str()), 1);
    EXPECT_EQ(vl_pan_own_annotation_id(("FILE://LOCALHOST" + dir_ + "/sub/../PAN-1.html").c_str()), 1);
    // Each URL breaks one condition or more: the scheme, the host, the directory, the exact
    // "PAN-number.html" name, or the need for an ordinary file to exist. The encoded NUL matters
    // because, once decoded, it would end a C string right after a good name.
    const std::string hostile[] = {
        "http://evil.example/PAN-1.html",
        "http://localhost" + dir_ + "/PAN-1.html",
        "ftp://localhost" + dir_ + "/PAN-1.html",
        "file://evil.example" + dir_ + "/PAN-1.html",
        "file://localhost" + dir_ + "/sub/PAN-1.html",
        "file://localhost" + home_.path() + "/PAN-1.html",
        "file://localhost" + fixture("PAN-1.html"),
        "file://localhost" + dir_ + "/PAN-1.html?x",
        "file://localhost" + dir_ + "/PAN-1.html#x",
        "file://localhost" + dir_ + "/PAN-1.htmlx",
        "file://localhost" + dir_ + "/PAN-.html",
        "file://localhost" + dir_ + "/PAN-1x.html",
        "file://localhost" + dir_ + "/PAN-5.html",  // a link, not a file of the directory
        "file://localhost" + dir_ + "/PAN-2.html",  // no such file
        "file://localhost" + dir_ + "/PAN-1.html%00",
        "file://localhost" + dir_ + "/LOG",
        "file:PAN-1.html",
        "PAN-1.html",
        "",
    };
    for (const std::string& url : hostile) {
        SCOPED_TRACE(url);
        // Ids start at 1, so 0 can mean "not one of the user's own". A refused URL must also leave
        // the contents without an id or texts, whatever the file holds.
        EXPECT_EQ(vl_pan_own_annotation_id(url.c_str()), 0);
        vl_pan_contents contents;
        EXPECT_EQ(vl_read_personal_annotation(url.c_str(), contents), 0);
        EXPECT_EQ(contents.id, 0);
        EXPECT_FALSE(contents.has_texts);
    }
    EXPECT_EQ(vl_pan_own_annotation_id(nullptr), 0);
    // This test looks at the text alone, so the fixture passes although its place was refused
    // above. It cannot stand in for the check on the URL.
    EXPECT_EQ(vl_is_personal_annotation(slurp(fixture("PAN-1.html")).c_str()), 1);
}

TEST(GroupAnnotations, DocumentsAreParsedFromFixtures) {
    struct Case {
        const char* file;
        const char* url;
        int result;
        const char* title;
        const char* author;
        const char* body;
        int id;
    };
    // The id is the number after the dash in the last part of the URL: "12-34.html" gives 34, with
    // or without a server in front. "note.html" has no such number, so its texts are filled in but
    // the result is 0. The truncated document keeps the title it reached and gets no id, even
    // though its URL has one.
    const Case cases[] = {
        {"12-34.html", "http://annotations.example/group/12-34.html", 1, "Review of the parser",
         "Ada Lovelace (ada@example.org)", "The state table misses one case.\nSecond line of the note.\n",
         34},
        {"12-34.html", "12-34.html", 1, "Review of the parser", "Ada Lovelace (ada@example.org)",
         "The state table misses one case.\nSecond line of the note.\n", 34},
        {"note.html", "http://annotations.example/group/note.html", 0, "Named wrongly", "Bob", "body\n", 0},
        {"truncated.html", "http://annotations.example/1-2.html", 0, "Only a title", "", "", 0},
        {"PAN-1.html", "http://annotations.example/1-2.html", 0, "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = slurp(fixture(c.file));
        // A fixture that was not found would otherwise look like a parser that finds nothing.
        ASSERT_FALSE(text.empty());
        // Fresh for each case, so that texts from the previous document cannot hide a field left
        // unset.
        vl_grpan_contents contents;
        EXPECT_EQ(vl_parse_group_annotation(c.url, text.c_str(), contents), c.result);
        EXPECT_EQ(contents.title, c.title);
        EXPECT_EQ(contents.author, c.author);
        EXPECT_EQ(contents.body, c.body);
        EXPECT_EQ(contents.id, c.id);
    }
    vl_grpan_contents contents;
    EXPECT_EQ(vl_parse_group_annotation("1-2.html", nullptr, contents), 0);
    EXPECT_EQ(vl_parse_group_annotation("1-2.html", "", contents), 0);
    EXPECT_EQ(vl_is_group_annotation(slurp(fixture("12-34.html")).c_str()), 1);
    // The line that opens a personal annotation does not make a document a group annotation.
    EXPECT_EQ(vl_is_group_annotation("<telk-annotation-format-1>"), 0);
    // Every cut of a document ends the parse without a crash.
    const std::string whole = slurp(fixture("12-34.html"));
    // Runs from the empty text up to and including the whole document. The results are not looked
    // at, as the point is that the parser stays within a text that may stop in the middle of any
    // tag.
    for (size_t n = 0; n <= whole.size(); ++n) {
        const std::string cut = whole.substr(0, n);
        vl_parse_group_annotation("1-2.html", cut.c_str(), contents);
    }
}

TEST(GroupAnnotations, RequestsWithoutAServerSendNothing) {
    vl_resources_set_defaults();
    // With no server configured there is nowhere to send to: the three changing calls report 0 and
    // the listing gives null.
    vl_resources.annotationServer = nullptr;
    EXPECT_EQ(vl_grpan_set("http://h/a", "t", "a", "x"), 0);
    EXPECT_EQ(vl_grpan_change("http://h/a", "t", "a", "x"), 0);
    EXPECT_EQ(vl_grpan_delete("http://h/a"), 0);
    EXPECT_EQ(vl_group_annotations_html("http://h/a"), nullptr);
    // Starts at 5 so that the 0 afterwards shows the failing call set it, and did not just leave
    // it alone.
    int length = 5;
    EXPECT_EQ(vl_grpan_transport("ANN_GET ", "grpan://s/url=\"u\";=", nullptr, 0, &length), nullptr);
    EXPECT_EQ(length, 0);

    // The requests are built as plain text, apart from any sending, so their exact form can be
    // checked without a server. The URL, title and user are quoted, the date and length are not,
    // and ";=" closes the request.
    EXPECT_EQ(vl_grpan_fetch_request("server", "http://h/a"), "grpan://server/url=\"http://h/a\";=");
    EXPECT_EQ(
        vl_grpan_set_request("server", "http://h/a", "T", "A", "Sun Dec 27 18:00:00 2026", 12),
        "grpan://server/url=\"http://h/a\";title=\"T\";user=\"A\";date=Sun Dec 27 18:00:00 2026;length=12;=");
    // A backslash goes before each quote and each backslash. Without the second, a text ending in
    // a backslash would cancel the quote that closes its field in a request.
    EXPECT_EQ(html(vl_escape_quotes("a \"b\" c\\d")), "a \\\"b\\\" c\\\\d");
    // Null stays null, so the pointer is compared directly and there is nothing to free.
    EXPECT_EQ(vl_escape_quotes(nullptr), nullptr);
}

}  // namespace
