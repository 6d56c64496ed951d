/*
 * Runs the hotlist module against real files in a private temporary home directory and compares
 * the trees it builds as text. The fixture points HOME at that directory, because start-up,
 * reading and saving look for their files below it. Trees reach a test in two ways: as the global
 * vl_hot_root_list, which TearDown frees, or as local roots handed to roots_, so a tree must have
 * just one of these owners when a test ends. The tests cover escaping, tree editing, reading back
 * what was saved, the older line format, unusable files that must be kept aside, and saves cut
 * short by SIGKILL.
 */
#include <gtest/gtest.h>

#include "app/history/vl_hotlist.h"
#include "access/HTUtils.h"
#include "app/vl_resources.h"
#include "EveryByte.h"
#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The tree as text, one line per node (its depth, position and texts), for
// comparing trees.
void shapeOf(const vl_hotlist_item* list, int depth, std::string& out) {
    // The line of a sub-list comes first and its members follow one level deeper, so a change of
    // nesting shows up even where the titles and their order stay the same.
    for (const vl_hotlist_item* m = list->first; m; m = m->next) {
        // Two blanks a level down to depth 3, and from there on the depth as a number ("d4 ").
        // Indenting every level would make the text grow with the square of the depth, which
        // matters for the tree of 3000 nested lists below.
        out += std::string(depth < 4 ? 2 * depth : 0, ' ') +
               (depth < 4 ? "" : "d" + std::to_string(depth) + " ");
        out += std::to_string(m->position) + " ";
        if (m->kind == vl_hot_kind::entry) {
            out += "[" + std::string(m->title) + "] <" + m->url + ">\n";
        } else {
            // A list may have no title and then prints as "-> []", whereas the entry branch needs
            // both its title and its URL to be set.
            out += "-> [" + std::string(m->title ? m->title : "") + "]\n";
            shapeOf(m, depth + 1, out);
        }
    }
}

std::string shape(const vl_hotlist_item* list) {
    std::string out;
    shapeOf(list, 0, out);
    return out;
}

// Appends an empty sub-list and returns it. The 1 asks for a list instead of an entry and position
// 0 means the end, which is why the new list is then `last`.
vl_hotlist_item* addList(vl_hotlist_item* list, const char* name) {
    EXPECT_EQ(vl_hot_add(list, 1, name, nullptr, 0), 1);
    return list->last;
}

class Hotlist : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        setenv("HOME", dir_.path().c_str(), 1);
        vl_resources_set_defaults();
        // The "<", ">" and "&" are there for the save test, which expects the author escaped in
        // the TITLE line. The literal must not be written to or freed through this pointer.
        vl_resources.defaultAuthorName = const_cast<char*>("Ann <Author> & Co");
        // The name without an extension is that of the older format. The reader is given this name
        // and finds the ".html" file beside it by itself.
        base_ = dir_.path() + "/varlin-hotlist-default";
    }
    void TearDown() override {
        // A test that leaves the global null passes null here. Setting it to null afterwards keeps
        // the next test from meeting a freed tree.
        vl_hot_free_root(vl_hot_root_list);
        vl_hot_root_list = nullptr;
        setenv("HOME", oldHome_.c_str(), 1);
    }
    // Reads `text` as a hotlist file; the root (freed at the end of the test).
    vl_hot_root* read(const std::string& text, const std::string& name = "varlin-hotlist-default.html") {
        dir_.write(name, text);
        // The argument is base_ whatever `name` was written, so the choice between the two files
        // is the reader's. A file that cannot be used gives null, which roots_ holds without
        // calling the deleter.
        vl_hot_root* root = vl_hot_read_file(base_.c_str());
        roots_.emplace_back(root);
        return root;
    }
    struct RootFree {
        void operator()(vl_hot_root* r) const { vl_hot_free_root(r); }
    };
    // Declared first and so destroyed last: the trees in roots_ are freed while the directory
    // still exists.
    testsupport::TempDir dir_;
    std::string oldHome_, base_;
    std::vector<std::unique_ptr<vl_hot_root, RootFree>> roots_;
};

TEST(HotlistEscaping, EveryByteOfATextAndOfAUrl) {
    using Changed = std::map<char, std::string>;
    // The maps are compared whole, so a byte escaped beyond these four fails the test just as a
    // forgotten one does.
    const Changed entities = {{'"', "&quot;"}, {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
    Changed inUrl = entities;
    // In a URL the quote takes the percent form, which is part of the URL itself, while the other
    // three stay entities. That is why a saved quote reads back as %22 further down.
    inUrl['"'] = "%22";
    const auto text = [](const std::string& s) { return vl_hot_escaped(s.c_str()); };
    const auto url = [](const std::string& s) { return vl_hot_escaped(s.c_str(), true); };
    EXPECT_EQ(testsupport::changedBytes(text, 1), entities);
    EXPECT_EQ(testsupport::changedBytes(url, 1), inUrl);
    EXPECT_EQ(vl_hot_escaped("<a href=\"x\">&"), "&lt;a href=&quot;x&quot;&gt;&amp;");
    EXPECT_EQ(vl_hot_escaped(nullptr), "");
}

TEST_F(Hotlist, TreeOperationsKeepPositionsAndPaths) {
    // The path goes in as a heap copy that nothing here frees. The title is a plain literal.
    vl_hot_root* root = vl_hot_new_root(strdup("/x"), "Top");
    roots_.emplace_back(root);
    // Without a title and without a URL there is nothing to add, and the call reports 0. One of
    // the two is enough: the entry added below with a URL alone is listed as "Unnamed".
    EXPECT_EQ(vl_hot_add(root, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(vl_hot_add(root, 0, "", "", 0), 0);
    vl_hot_add(root, 0, "one", "http://one/", 0);
    vl_hotlist_item* a = addList(root, "A");
    vl_hotlist_item* b = addList(a, "B");
    // Titles are cleaned when added: the leading newline and blanks go and the inner newline
    // becomes a blank, giving "two lines".
    vl_hot_add(root, 0, "\n  two\nlines", "u2", 0);
    vl_hot_add(root, 0, "first", "u0", 1);  // before the member at 1
    vl_hot_add(root, 0, "last", "u9", 99);  // beyond the end: appended
    vl_hot_add(root, 0, nullptr, "only-url", 0);
    EXPECT_EQ(shape(root),
              "1 [first] <u0>\n2 [one] <http://one/>\n3 -> [A]\n  1 -> [B]\n4 [two lines] <u2>\n"
              "5 [last] <u9>\n6 [Unnamed] <only-url>\n");
    // The root's own title is not part of a path, so the root is "/" and B inside A is "/A/B".
    // HTHeapString takes charge of the returned string.
    EXPECT_EQ(HTHeapString(vl_hot_list_path(root)).get(), std::string("/"));
    EXPECT_EQ(HTHeapString(vl_hot_list_path(b)).get(), std::string("/A/B"));
    // The outer list is the first argument. A list counts as inside itself, and containment does
    // not hold the other way round.
    EXPECT_TRUE(vl_hot_is_inside(a, b));
    EXPECT_TRUE(vl_hot_is_inside(b, b));
    EXPECT_FALSE(vl_hot_is_inside(b, a));

    vl_hot_add(b, 0, "deep", "u-deep", 0);
    // Copied after "deep" was added two levels down, so equal shapes show that the whole subtree
    // was copied. The differing `first` pointers show that no member is shared, which lets `a` be
    // freed below while the copy lives on.
    vl_hotlist_item* copy = vl_hot_copy_list(a);
    EXPECT_EQ(copy->parent, nullptr);
    // Placed before the second member: "one" moves to 3 and the original A to 4.
    vl_hot_insert_at(root, copy, 2);
    EXPECT_EQ(copy->parent, root);
    EXPECT_EQ(shape(copy), shape(a));
    EXPECT_NE(copy->first, a->first);

    vl_hot_unlink(root, a);  // its members are released; a stays ours
    vl_hot_free_item(a);
    // With A gone from place 4, "two lines" has to move up from 5 to 4. Unlinking is followed by
    // this call before the positions are compared.
    vl_hot_renumber(root);
    EXPECT_EQ(shape(root),
              "1 [first] <u0>\n2 -> [A]\n  1 -> [B]\n    1 [deep] <u-deep>\n3 [one] <http://one/>\n"
              "4 [two lines] <u2>\n5 [last] <u9>\n6 [Unnamed] <only-url>\n");
}

// Every file written reads back (nested) to the same tree, whatever the texts hold.
TEST_F(Hotlist, NestedTreesWithHostileTextsReadBackAsWritten) {
    // The path must be base_ plus ".html": saving writes to root->path, while the later read
    // starts from base_.
    vl_hot_root* root = vl_hot_new_root(strdup((base_ + ".html").c_str()), "My <b>list</b> & \"more\"");
    roots_.emplace_back(root);
    // Written without escaping, this title would close its own link and list and open others, and
    // the quotes in the URL would end the HREF value early.
    vl_hot_add(root, 0, "</A></UL><UL><A HREF=\"x\">trap", "http://h/?a=1&b=<2>&c=\"3\"", 0);
    vl_hotlist_item* a = addList(root, "</UL> & <UL>");
    // The title already looks escaped, so its "&" has to be escaped once more; otherwise it would
    // come back as "& < literally".
    vl_hot_add(a, 0, "&amp; &lt; literally", "javascript:\"><script>", 0);
    // A real title equal to the placeholder for missing titles, which must survive as an ordinary
    // one.
    vl_hotlist_item* b = addList(a, "Unnamed");
    vl_hot_add(b, 0, "plain", "http://plain/", 0);
    addList(b, "empty");
    // Comes after B has closed, so it reads back into A only if the end of the sub-list returns
    // the reader to the right parent.
    vl_hot_add(a, 0, "after the sub-list", "ftp://f/", 0);
    vl_hot_add(root, 0, "title with  two  blanks", "http://x/ y", 0);
    vl_hot_add(root, 0, "<!-- not a comment -->", "", 0);
    vl_hotlist_item* deep = root;
    // Each list goes into the one before it, so writing, reading and freeing all have to cope with
    // 3000 levels.
    for (int i = 0; i < 3000; ++i) deep = addList(deep, ("level " + std::to_string(i)).c_str());
    vl_hot_add(deep, 0, "bottom", "http://bottom/", 0);

    // Lent to the global for the save only. roots_ already owns this tree, so the global must be
    // null again before TearDown, or the tree would be freed twice.
    vl_hot_root_list = root;
    ASSERT_EQ(vl_hot_save(), 1);
    vl_hot_root_list = nullptr;
    struct stat info {};
    ASSERT_EQ(stat(root->path, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = dir_.read("varlin-hotlist-default.html");
    // A find that may only match at 0 tests how the file begins. The TITLE line names the author,
    // and the hotlist's own title is the escaped text line before the first <UL>.
    EXPECT_EQ(text.rfind("<HTML>\n<!-- telk-xvarlin-hotlist-format-2 -->\n"
                         "<TITLE>Hotlist from Ann &lt;Author&gt; &amp; Co</TITLE>\n"
                         "My &lt;b&gt;list&lt;/b&gt; &amp; &quot;more&quot;\n<UL>\n"
                         "<LI> <A HREF=\"http://h/?a=1&amp;b=&lt;2&gt;&amp;c=%223%22\"> &lt;/A&gt;",
                         0),
              0u)
        << text.substr(0, 400);

    vl_hot_root* back = vl_hot_read_file(base_.c_str());
    roots_.emplace_back(back);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->title, root->title);
    EXPECT_STREQ(back->path, root->path);
    // A '"' in a URL comes back as %22, the same URL.
    std::string expected = shape(root);
    // Each pass removes one match and puts in text that cannot match again, so the loop ends. Only
    // the URLs are adapted: quotes in titles come back as quotes.
    for (size_t at; (at = expected.find("c=\"3\"")) != std::string::npos;)
        expected.replace(at, 5, "c=%223%22");
    for (size_t at; (at = expected.find("javascript:\"")) != std::string::npos;)
        expected.replace(at, 12, "javascript:%22");
    EXPECT_EQ(shape(back), expected);
}

TEST_F(Hotlist, PagesOfLinksReadFlat) {
    struct Case {
        const char* name;
        const char* page;
        const char* title;  // null: none
        const char* tree;
    };
    // In the first page a title attribute wins over the link's text, text is trimmed in front but
    // keeps its trailing blank, a blank text becomes "Unnamed", and a link without href gets an
    // empty URL. In the second, the link nested in the first list lands at position 2 of the one
    // flat list.
    const Case cases[] = {
        {"links outside any list",
         "<html><title>My links</title><body>Intro <a href=\"http://a/\" title=\"Attr &amp; title\">x</a>"
         "<p><a href=http://b/>  Text\n of b </a><a href=\"http://c/\"> </a><a>no href</a></body>",
         "My links",
         "1 [Attr & title] <http://a/>\n2 [Text  of b ] <http://b/>\n3 [Unnamed] <http://c/>\n"
         "4 [no href] <>\n"},
        {"two top-level lists lose their nesting",
         "<title>T</title>one<ul><li><a href=u1>1</a><ul><li><a href=u2>2</a></ul></ul>"
         "two<ul><li><a href=u3>3</a></ul>",
         "T", "1 [1] <u1>\n2 [2] <u2>\n3 [3] <u3>\n"},
        {"no title", "<a href=u>x</a>", nullptr, "1 [x] <u>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl_hot_root* root = read(c.page);
        ASSERT_NE(root, nullptr);
        if (c.title)
            EXPECT_STREQ(root->title, c.title);
        else
            EXPECT_EQ(root->title, nullptr);
        EXPECT_EQ(shape(root), c.tree);
    }
}

TEST_F(Hotlist, OldFormatIsConvertedAtStartUp) {
    // After the format line and the name, the older format holds pairs of lines: a URL with its
    // date, then a title. Just the first pair is expected back, as the second has an empty title
    // line, which ends the reading.
    const std::string old =
        "telk-xvarlin-hotlist-format-1\nMy Old List\n"
        "http://a/ Mon Jan  1 00:00:00 1996\nFirst <page>\n"
        "  ftp://b/x Tue\n\n Second\n"  // leading blanks of the title are cleaned
        "http://c/ \nnot reached\n";    // nothing after the URL: the reading ends
    dir_.write("varlin-hotlist-default", old);
    // The capture spans both calls, since the message has to appear exactly once over reading and
    // saving together.
    testing::internal::CaptureStderr();
    ASSERT_EQ(vl_hot_init(), 1);
    ASSERT_EQ(vl_hot_save(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Your hotlist file has been updated and is now saved as:\n" + base_ + ".html\n");
    EXPECT_STREQ(vl_hot_root_list->title, "My Old List");
    EXPECT_EQ(shape(vl_hot_root_list), "1 [First <page>] <http://a/>\n");
    // The conversion writes a new file beside the older one and leaves that one as it was, byte
    // for byte.
    EXPECT_EQ(dir_.read("varlin-hotlist-default"), old);

    // The second start reads the converted file.
    ASSERT_EQ(vl_hot_init(), 1);
    EXPECT_STREQ(vl_hot_root_list->title, "My Old List");
    EXPECT_EQ(shape(vl_hot_root_list), "1 [First <page>] <http://a/>\n");
    EXPECT_EQ(vl_hot_root_list->path, base_ + ".html");
}

TEST_F(Hotlist, OldFormatEdges) {
    EXPECT_EQ(shape(read("telk-xvarlin-hotlist-format-1\nN\nu1 d\nt1\nu2 d\nt2\n", "varlin-hotlist-default")),
              "1 [t1] <u1>\n2 [t2] <u2>\n");
    // Removed so that the reads below can only find the ".html" file. They put the older format
    // under that name, so it is the content that decides how a file is read.
    unlink((base_).c_str());
    // A title line missing or empty drops its entry and ends the reading.
    EXPECT_EQ(shape(read("telk-xvarlin-hotlist-format-1\nN\nu1 d\nt1\nu2 d\n\nu3 d\nt3\n")), "1 [t1] <u1>\n");
    EXPECT_EQ(shape(read("telk-xvarlin-hotlist-format-1\nN\nu1 d\nt1\nu2 d")), "1 [t1] <u1>\n");
    // No name line: nothing.
    EXPECT_EQ(read("telk-xvarlin-hotlist-format-1\n\nu1 d\nt1\n"), nullptr);
}

TEST_F(Hotlist, MissingOrEmptyFileStartsAnEmptyDefaultList) {
    ASSERT_EQ(vl_hot_init(), 1);
    EXPECT_STREQ(vl_hot_root_list->title, "Default");
    EXPECT_EQ(vl_hot_root_list->first, nullptr);
    // The path is set even when no file exists, so the first save knows where to write.
    EXPECT_EQ(vl_hot_root_list->path, base_ + ".html");
    dir_.write("varlin-hotlist-default.html", "");
    ASSERT_EQ(vl_hot_init(), 1);
    EXPECT_STREQ(vl_hot_root_list->title, "Default");
}

// A file that is there but cannot be used is never replaced by an empty hotlist.
TEST_F(Hotlist, UnreadableFileIsKeptNotOverwritten) {
    // The format line is right but the name line is empty, which makes the reader give up on the
    // whole file.
    const std::string unusable = "telk-xvarlin-hotlist-format-1\n\nu d\nt\n";
    dir_.write("varlin-hotlist-default.html", unusable);
    testing::internal::CaptureStderr();
    ASSERT_EQ(vl_hot_init(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("starting with an empty hotlist"), std::string::npos) << err;
    ASSERT_EQ(vl_hot_save(), 1);
    // Compared after the save, which is the step that could have destroyed the user's text.
    EXPECT_EQ(dir_.read("varlin-hotlist-default.html.bad"), unusable);
    EXPECT_NE(dir_.read("varlin-hotlist-default.html").find("Default\n<UL>\n</UL>\n"), std::string::npos);

    if (geteuid() != 0) {  // root reads every file
        const std::string kept = "<ul><li><a href=u>t</a></ul>";
        dir_.write("varlin-hotlist-default.html", kept);
        // A readable older file is put beside the unreadable one, to show that start-up does not
        // quietly fall back to outdated entries.
        dir_.write("varlin-hotlist-default", "telk-xvarlin-hotlist-format-1\nOld\nu d\nt\n");
        // Mode 0 stops reading but not renaming, which needs rights on the directory only, so the
        // file can still be put aside.
        chmod((base_ + ".html").c_str(), 0);
        testing::internal::CaptureStderr();
        vl_hot_init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(vl_hot_root_list->first, nullptr);  // the older file is not read in its place
        vl_hot_save();
        chmod((base_ + ".html.bad").c_str(), 0600);
        EXPECT_EQ(dir_.read("varlin-hotlist-default.html.bad"), kept);
    }
}

// Whatever is in the hotlist's place but reads as neither format is kept aside,
// and said so, before the first save writes an empty hotlist; a page with a
// title or links, or an empty hotlist written here, is read as a hotlist.
TEST_F(Hotlist, FilesThatHoldNoHotlistAreKeptAsBad) {
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(34);
    std::string noise(200 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    noise[0] = 'x';  // not a NUL at the start: that case is below
    // `kept` stands for two results at once: the message on standard error and the ".bad" copy.
    // The texts are std::string because some hold NUL bytes, which a C string would cut short.
    const struct {
        const char* name;
        std::string text;
        bool kept;
    } cases[] = {
        {"random bytes", noise, true},
        {"NUL bytes first", std::string(3, '\0') + "telk-xvarlin-hotlist-format-1\nOld\n", true},
        {"NUL bytes later", "<ul><li><a href=u>t</a></ul>" + std::string(1, '\0'), true},
        {"notes without links", "buy milk\ncall Ann\n", true},
        {"blank", " \n\n", false},
        {"page with links", "<p><a href=\"http://a/\">A</a>", false},
        {"page with a title", "<title>Links to come</title>", false},
        {"empty hotlist", "<HTML>\n<!-- telk-xvarlin-hotlist-format-2 -->\n\n<UL>\n</UL>\n</HTML>\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a ".bad" file from an earlier case would be taken for one made by a case
        // that should leave none.
        std::remove((base_ + ".html.bad").c_str());
        dir_.write("varlin-hotlist-default.html", c.text);
        testing::internal::CaptureStderr();
        ASSERT_EQ(vl_hot_init(), 1);
        const std::string told = testing::internal::GetCapturedStderr();
        // Comparing the search result with `kept` also fails when the message appears for a file
        // that was read properly.
        EXPECT_EQ(told.find("starting with an empty hotlist (the file is kept as " + base_ + ".html.bad)") !=
                      std::string::npos,
                  c.kept)
            << told;
        ASSERT_EQ(vl_hot_save(), 1);
        EXPECT_EQ(dir_.read(base_ + ".html.bad"), c.kept ? c.text : "");
        if (c.kept) {
            EXPECT_NE(dir_.read(base_ + ".html").find("Default\n<UL>\n</UL>\n"), std::string::npos);
        }
    }
}

TEST_F(Hotlist, SaveIntoAMissingFolderFailsAndSays) {
    // Saving does not create the folders on the way to the file. The root belongs to the global
    // alone, so TearDown frees it.
    vl_hot_root_list = vl_hot_new_root(strdup((dir_.path() + "/no/such/file.html").c_str()), "X");
    EXPECT_EQ(vl_hot_save(), 0);
}

// A save killed at any moment leaves the old file or the new one, whole.
TEST_F(Hotlist, SaveKilledAtRandomLeavesOldOrNewFile) {
    vl_hot_root_list = vl_hot_new_root(strdup((base_ + ".html").c_str()), "Old");
    vl_hot_add(vl_hot_root_list, 0, "old", "http://old/", 0);
    ASSERT_EQ(vl_hot_save(), 1);
    const std::string oldText = dir_.read("varlin-hotlist-default.html");
    // The title is a heap string belonging to the root, so its replacement has to be one too.
    std::free(vl_hot_root_list->title);
    vl_hot_root_list->title = strdup("New");
    // A thousand entries make the new file much longer than the old one, so a mixture or a partly
    // written file cannot pass for either.
    for (int i = 0; i < 1000; ++i)
        vl_hot_add(vl_hot_root_list, 0, ("entry " + std::to_string(i)).c_str(),
                   ("http://example.org/" + std::string(40, 'x') + std::to_string(i)).c_str(), 0);
    const std::string newText = vl_hotlist_format2_text(vl_hot_root_list);

    // Kills fall anywhere over about two saves' time.
    const auto before = std::chrono::steady_clock::now();
    // Timed with the new tree, the one the children will save, so that the delays fit this
    // machine.
    ASSERT_EQ(vl_hot_save(), 1);
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before)
            .count();
    // If a save takes 300 microseconds, the delays run from 0 to 800: some kills come before the
    // first save ends and others during later ones.
    std::uniform_int_distribution<long> delay(0, 2 * saveTime + 200);
    std::mt19937 random(27);
    int sawOld = 0, sawNew = 0;
    for (int trial = 0; trial < 100; ++trial) {
        // Each trial starts from the old file, so that both outcomes stay possible.
        const std::string path = base_ + ".html";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(oldText.c_str(), f);
        std::fclose(f);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Never leaves the loop, so the child cannot go on into the test's clean-up and remove
            // the directory its parent still uses.
            for (;;) vl_hot_save();
        }
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been waited for, nothing writes any more and the file read next is in
        // its final state.
        waitpid(child, &status, 0);
        const std::string now = dir_.read("varlin-hotlist-default.html");
        ASSERT_TRUE(now == oldText || now == newText) << "trial " << trial << ": " << now.size() << " bytes";
        (now == oldText ? sawOld : sawNew)++;
    }
    // The counts are printed, not checked, because timing decides how the kills are spread over
    // the two outcomes.
    std::printf("killed saves left the old file %d times, the new one %d times\n", sawOld, sawNew);
}

}  // namespace
