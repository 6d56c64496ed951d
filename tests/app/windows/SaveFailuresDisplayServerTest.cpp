// Saves that fail because the home directory is read-only or full: the hotlist,
// an annotation, a saved document and, at exit, the global history and the
// annotation log. Each failure is told (a dialog over the window that asked, or
// standard error where there is no window), nothing the user had is lost, and
// what is still in memory is written once there is room again. The home is a
// small tmpfs of its own: the tests run as root, so only a mount can refuse
// writes, and they skip where mounting is not permitted.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "app/history/vl_hotlist.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_annotate.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/windows/vl_menubar.h"
#include "app/windows/vl_save_dialogs.h"
#include "app/windows/vl_window.h"
#include "xmx/Xmx.h"

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using testsupport::compoundText;
using testsupport::messageText;
using testsupport::settle;
using testsupport::shownMessageBox;
using testsupport::TempDir;

namespace {

// A tmpfs mounted on a private folder for one test and unmounted when it goes,
// whatever the test did.
class SmallHome {
public:
    explicit SmallHome(const char* options) {
        mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options) == 0;
        error_ = errno;
    }
    ~SmallHome() {
        if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallHome(const SmallHome&) = delete;
    SmallHome& operator=(const SmallHome&) = delete;

    bool mounted() const { return mounted_; }
    std::string why() const { return std::strerror(error_); }
    const std::string& path() const { return dir_.path(); }
    std::string write(const std::string& name, const std::string& text) const {
        return dir_.write(name, text);
    }
    std::string read(const std::string& name) const { return dir_.read(name); }
    bool makeReadOnly() const {
        return mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system to its last page.
    void fill() const {
        const int fd = open((dir_.path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }
    void makeRoom() const { unlink((dir_.path() + "/filler").c_str()); }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
    int error_ = 0;
};

const char kHotlistFile[] = "varlin-hotlist-default.html";
const char kHistoryFile[] = "varlin-global-history";

// What a home holds before the program starts: a hotlist of one entry and a
// history of one visit.
void furnish(const SmallHome& home) {
    home.write(kHotlistFile,
               "<HTML>\n<!-- telk-xvarlin-hotlist-format-2 -->\n<TITLE>Hotlist</TITLE>\nDefault\n<UL>\n"
               "<LI> <A HREF=\"http://old.example/\"> Old entry</A>\n</UL>\n</HTML>\n");
    home.write(kHistoryFile,
               "telk-varlin-history-format-1\nGlobal\nhttp://old.example/ Mon Jan  4 10:00:00 2027\n");
}

void menu(vl_window* window, int code) {
    XmxWindowIdSet(window->id);
    vl_menubar_callback(nullptr, XmxTokenEncode(code), nullptr);
    settle();
}

// The error box over `parent` says that `path` could not be saved (as `what`)
// for `reason`; it is answered, which takes it away.
void expectSaveError(Widget parent, const std::string& verb, const std::string& path, const char* reason) {
    Widget box = shownMessageBox(parent);
    ASSERT_NE(box, nullptr) << verb << " " << path;
    EXPECT_EQ(messageText(box), verb + ":   " + path + "Save Error:   " + reason);
    EXPECT_EQ(compoundText(box, XmNdialogTitle), "Save Error");
    XtCallCallbacks(box, XmNokCallback, nullptr);
    settle();
    EXPECT_EQ(shownMessageBox(parent), nullptr);
}

// The home as the program saw it at start-up and the browser's first window on
// a page outside it; what start-up wrote on standard error.
struct Session {
    TempDir pages;
    std::string page;
    std::string told;
    vl_window* window = nullptr;

    explicit Session(const SmallHome& home) {
        // Saved as text it needs more room than the file it replaces gives back.
        std::string words;
        for (int i = 0; i < 3000; ++i) words += "word" + std::to_string(i) + " ";
        page = "file://localhost" +
               pages.write("page.html", "<title>A Page</title><h1>Worth keeping</h1><p>" + words + "</p>");
        testing::internal::CaptureStderr();
        testsupport::startBrowser(page, home.path());
        told = testing::internal::GetCapturedStderr();
        window = current_win;
    }
};

// Add Current, an edit in the Hotlist View and an annotation Commit each fail
// for `reason` and say so; the hotlist in memory keeps the changes and the
// Annotate window stays open with its text.
void expectEverySaveOfTheWindowTold(const SmallHome& home, vl_window* window, const char* reason) {
    const std::string hotlist = home.path() + "/" + kHotlistFile;
    menu(window, vl_item_add_to_hotlist);
    expectSaveError(window->shell, "Unable to Save Hotlist", hotlist, reason);
    ASSERT_NE(vl_hot_root_list->last, nullptr);
    EXPECT_STREQ(vl_hot_root_list->last->title, "A Page");

    ASSERT_EQ(vl_hot_view(window), 1);
    settle();
    ASSERT_EQ(vl_hot_edit_position(window, 1), 1);
    XtPointer data = nullptr;
    XtVaGetValues(window->hotlist_edit_dialog, XmNuserData, &data, nullptr);
    auto* record = static_cast<vl_hot_entry_record*>(data);
    XmTextFieldSetString(record->title_field, const_cast<char*>("Renamed entry"));
    XmxWindowIdSet(window->id);
    vl_hot_entry_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    expectSaveError(window->hotlist_window, "Unable to Save Hotlist", hotlist, reason);
    EXPECT_STREQ(vl_hot_root_list->first->title, "Renamed entry");

    menu(window, vl_item_annotate);
    XmTextSetString(window->annotate_text, const_cast<char*>("A note worth keeping.\n"));
    XmxWindowIdSet(window->id);
    vl_annotate_window_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_TRUE(XtIsManaged(window->annotate_window));
    testsupport::screenshot("save-failure-annotation");
    expectSaveError(window->annotate_window, "Unable to Save Annotation",
                    home.path() + "/varlin-personal-annotations/PAN-1.html", reason);
    EXPECT_TRUE(XtIsManaged(window->annotate_window));
    char* text = XmTextGetString(window->annotate_text);
    EXPECT_STREQ(text, "A note worth keeping.\n");
    XtFree(text);
}

// The file-error layout on standard error for a file that could not be saved.
std::string saveErrorText(const std::string& what, const std::string& path, const char* reason) {
    return "\nUnable to Save " + what + ":\n   " + path + "\n\nSave Error:\n   " + reason + "\n";
}

TEST(SaveFailures, AReadOnlyHomeTellsOfEverySaveThatFails) {
    GTEST_FLAG_SET(death_test_style, "fast");
    SmallHome home("size=1m,mode=0755");
    if (!home.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << home.why();
    furnish(home);
    ASSERT_TRUE(home.makeReadOnly());
    const std::vector<std::string> before = home.names();
    Session session(home);
    ASSERT_NE(session.window, nullptr);
    const char* reason = "Read-only file system";
    const std::string hotlist = home.path() + "/" + kHotlistFile;
    // The start-up save of the hotlist has no window to tell it in.
    EXPECT_NE(session.told.find(saveErrorText("Hotlist", hotlist, reason)), std::string::npos)
        << session.told;

    expectEverySaveOfTheWindowTold(home, session.window, reason);

    // At exit everything is told on standard error, and the program still ends normally.
    const std::string atExit =
        saveErrorText("Hotlist", hotlist, reason) +
        saveErrorText("Global History", home.path() + "/" + kHistoryFile, reason) +
        saveErrorText("Annotation Log", home.path() + "/varlin-personal-annotations/LOG", reason);
    std::string pattern;
    for (const char c : atExit) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) pattern += '\\';
        pattern += c;
    }
    EXPECT_EXIT(vl_exit_program(), testing::ExitedWithCode(0), pattern);
    EXPECT_EQ(home.names(), before);
}

TEST(SaveFailures, AFullHomeLosesNothingAndSavesOnceThereIsRoom) {
    GTEST_FLAG_SET(death_test_style, "fast");
    SmallHome home("size=256k,mode=0755");
    if (!home.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << home.why();
    furnish(home);
    const std::string oldHotlist = home.read(kHotlistFile), oldHistory = home.read(kHistoryFile);
    const std::string saved = home.write("saved.txt", "the document saved before\n");
    home.fill();
    Session session(home);
    ASSERT_NE(session.window, nullptr);
    const char* reason = "No space left on device";
    expectEverySaveOfTheWindowTold(home, session.window, reason);

    // Save As over a file of the full disk: told, the old file whole, no partial file beside it.
    const std::vector<std::string> before = home.names();
    vl_window* window = session.window;
    ASSERT_EQ(vl_save_dialog(window), 1);
    settle();
    testsupport::chooseFile(window->save_dialog, saved);
    Widget box = shownMessageBox(window->save_dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), "Unable to save document:   " + saved + "Save Error:   " + reason);
    EXPECT_EQ(home.read("saved.txt"), "the document saved before\n");
    EXPECT_EQ(home.names(), before);
    EXPECT_EQ(home.read(kHotlistFile), oldHotlist);
    EXPECT_EQ(home.read(kHistoryFile), oldHistory);

    // With room again the same Commit files the note once, and exit writes the
    // hotlist kept in memory and the session's history.
    home.makeRoom();
    XmxWindowIdSet(window->id);
    vl_annotate_window_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_FALSE(XtIsManaged(window->annotate_window));
    EXPECT_NE(home.read("varlin-personal-annotations/PAN-1.html").find("A note worth keeping."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/varlin-personal-annotations/PAN-2.html"));
    EXPECT_EXIT(vl_exit_program(), testing::ExitedWithCode(0), "^$");
    const std::string hotlist = home.read(kHotlistFile);
    EXPECT_NE(hotlist.find("Renamed entry"), std::string::npos) << hotlist;
    EXPECT_NE(hotlist.find("> A Page</A>"), std::string::npos) << hotlist;
    const std::string history = home.read(kHistoryFile);
    EXPECT_NE(history.find("http://old.example/ "), std::string::npos) << history;
    EXPECT_NE(history.find("/page.html "), std::string::npos) << history;
}

// Files in the places of the hotlist, the history and the annotation log that
// read as none of their formats are told of at start-up and kept as ".bad"
// before new ones are written: the hotlist at once, the others at exit.
TEST(SaveFailures, FilesOfNoKnownFormatAreKeptAsBadAndTold) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir home;
    std::mt19937 random(34);
    std::string noise(200 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    noise[0] = 'x';
    const std::string files[] = {kHotlistFile, kHistoryFile, "varlin-personal-annotations/LOG"};
    for (const std::string& name : files) home.write(name, noise);
    home.write("varlin-hotlist-default.html.bad", "kept from before");

    TempDir pages;
    testing::internal::CaptureStderr();
    testsupport::startBrowser("file://localhost" + pages.write("page.html", "<title>A Page</title>"),
                              home.path());
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_NE(current_win, nullptr);
    EXPECT_NE(told.find("the hotlist file " + home.path() + "/" + kHotlistFile + " is not a text file"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("(the file is kept as " + home.path() + "/" + kHotlistFile + ".bad.1)"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("is not in the history format"), std::string::npos) << told;
    EXPECT_NE(told.find("the annotation log " + home.path() +
                        "/varlin-personal-annotations/LOG is not in the "
                        "log format"),
              std::string::npos)
        << told;
    EXPECT_EQ(home.read("varlin-hotlist-default.html.bad"), "kept from before");
    EXPECT_EQ(home.read("varlin-hotlist-default.html.bad.1"), noise);
    EXPECT_NE(home.read(kHotlistFile).find("telk-xvarlin-hotlist-format-2"), std::string::npos);

    EXPECT_EXIT(vl_exit_program(), testing::ExitedWithCode(0), "^$");
    for (const std::string& name : {std::string(kHistoryFile), files[2]}) {
        EXPECT_EQ(home.read(name + ".bad"), noise) << name;
        EXPECT_EQ(home.read(name).rfind("telk-varlin-", 0), 0u) << name;
    }
}

}  // namespace
