/*
 * Exercises start-up from the first scan of the arguments to the loaded state, then the crash
 * handler and the exit that saves the history. Much of this works through process-wide state:
 * vl_resources, the environment, the signal handlers and the history table. Tests that depend on
 * resources therefore start from the defaults, and those that load a history clear the table
 * again. HomeDir points HOME at a fresh directory for each of its tests, which keeps the pid and
 * history files out of the user's own.
 */
#include <gtest/gtest.h>
#include "TempDir.h"

#include "app/vl_resources.h"
#include "access/HTFWriter.h"
#include "access/HTInit.h"
#include "access/HTGopher.h"
#include "access/HTTelnet.h"
#include "access/HTWSRC.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "platform/Platform.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Puts the program name in front and a null pointer at the end, which the count leaves out:
// {"-mono"} is scanned with a count of 2. The strings are literals behind a const_cast, so the
// scan must not write to them. A display_name that points at one stays valid after the local argv
// is gone.
vl_prescan_result prescan(std::vector<const char*> args) {
    args.insert(args.begin(), "Varlin");
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    return vl_prescan_arguments(static_cast<int>(args.size()), argv.data());
}

TEST(Prescan, LastColourChoiceWinsAndNdDropsTheFallbacks) {
    struct Case {
        std::vector<const char*> args;
        bool colour, forced, none;
    };
    // The third case starts with "-mono" and ends with "-color", so colour is on and forced: the
    // later option overrides the earlier, and the document name between them does not stop the
    // scan. With no option at all, colour is on but not forced.
    const Case cases[] = {
        {{}, true, false, false},
        {{"-mono"}, false, true, false},
        {{"-mono", "x.html", "-color"}, true, true, false},
        {{"-color", "-mono"}, false, true, false},
        {{"-nd", "-mono"}, false, true, true},
        {{"-monochrome"}, true, false, false},  // exact words only
    };
    for (const Case& c : cases) {
        const vl_prescan_result r = prescan(c.args);
        EXPECT_EQ(r.colour, c.colour) << c.args.size();
        EXPECT_EQ(r.colour_forced, c.forced);
        EXPECT_EQ(r.no_fallbacks, c.none);
        EXPECT_EQ(vl_choose_fallbacks(r) == nullptr, c.none);
    }
    EXPECT_EQ(vl_choose_fallbacks(prescan({"-mono"})), vl_fallback_resources(false));
    EXPECT_EQ(vl_choose_fallbacks(prescan({"-color"})), vl_fallback_resources(true));
}

TEST(Prescan, DisplayTakesTheNextArgument) {
    EXPECT_STREQ(prescan({"-display", ":7", "-mono"}).display_name, ":7");
    EXPECT_FALSE(prescan({"-display", "-mono"}).colour_forced);  // "-mono" is the name
    // A trailing "-display" has no argument to take, so the name stays null.
    EXPECT_EQ(prescan({"-mono", "-display"}).display_name, nullptr);
}

TEST(Prescan, UnopenableDisplayLeavesColourOn) {
    // Names under .invalid are reserved and do not resolve, so the display cannot be opened and
    // the probe has to keep the colour setting that the prescan made.
    vl_prescan_result r = prescan({"-display", "nosuchhost.invalid:99"});
    vl_probe_display_colour(r);
    EXPECT_TRUE(r.colour);
}

TEST(MachineName, TheLongerNameWinsAndTiesGoToTheShortName) {
    EXPECT_EQ(vl_pick_machine_name("box", "box.example.org"), "box.example.org");
    EXPECT_EQ(vl_pick_machine_name("box.example.org", "box"), "box.example.org");
    EXPECT_EQ(vl_pick_machine_name("abc", "xyz"), "abc");
}

TEST(MachineName, FullHostnameResourceIsUsedWhenLonger) {
    vl_resources_set_defaults();
    // An array and not a literal, because the resource is a non-const char pointer. The resource
    // wins only by length, so these 38 characters must outnumber those of the machine's own name.
    static char full[] = "a-very-long-full-host-name.example.org";
    vl_resources.fullHostname = full;
    vl_find_machine_name();
    EXPECT_STREQ(vl_machine_name, full);
    vl_resources.fullHostname = nullptr;
}

class HomeDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testsupport::temporaryPattern("varlin-home-");
        // mkdtemp fills in the end of the pattern in place, so the string is the directory's real
        // name only after this call; home_ is copied from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", oldHome_.c_str(), 1);
        std::system(("rm -rf '" + home_ + "'").c_str());
    }
    std::string home_, oldHome_;
};

std::string slurp(const std::string& path) { return testsupport::readFile(path); }

TEST_F(HomeDir, PidFileHoldsThePidPrivately) {
    ASSERT_EQ(vl_pid_file_path(), home_ + "/.varlinpid");
    ASSERT_TRUE(vl_write_pid_file());
    EXPECT_EQ(slurp(home_ + "/.varlinpid"), std::to_string(getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(stat((home_ + "/.varlinpid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second start replaces the old file.
    ASSERT_TRUE(vl_write_pid_file());
    EXPECT_EQ(slurp(home_ + "/.varlinpid"), std::to_string(getpid()) + "\n");
}

TEST_F(HomeDir, PidFileNeverWritesThroughALink) {
    const std::string victim = home_ + "/victim";
    { std::ofstream(victim) << "keep"; }
    ASSERT_EQ(symlink(victim.c_str(), (home_ + "/.varlinpid").c_str()), 0);
    ASSERT_TRUE(vl_write_pid_file());
    // The victim's unchanged text shows that nothing was written through the link. lstat, which
    // reports on the link itself, then shows that a regular file has taken its place.
    EXPECT_EQ(slurp(victim), "keep");
    struct stat st {};
    ASSERT_EQ(lstat((home_ + "/.varlinpid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(HomeDir, UnwritableHomeIsSkippedSilently) {
    chmod(home_.c_str(), 0500);
    // A privileged user can write despite mode 0500, so the refusal under test could not happen.
    if (access(home_.c_str(), W_OK) == 0) GTEST_SKIP() << "running with privileges";
    EXPECT_FALSE(vl_write_pid_file());
    chmod(home_.c_str(), 0700);
}

TEST_F(HomeDir, HomeFilePaths) {
    EXPECT_EQ(vl_home_file_path("mailcap"), home_ + "/mailcap");
    // A null name gives an empty path, not the home directory itself.
    EXPECT_EQ(vl_home_file_path(nullptr), "");
}

TEST(Directories, DocsFromEnvironmentElseBundledPages) {
    vl_resources_set_defaults();
    unsetenv("VARLIN_DOCS_DIRECTORY");
    setenv("TMPDIR", "/var/tmp", 1);
    ASSERT_TRUE(vl_settle_directories());
    EXPECT_STREQ(vl_resources.docsDirectory, vl_default_docs_directory());
    EXPECT_STREQ(vl_resources.tmpDirectory, "/var/tmp");

    // Settling stores its results in vl_resources, so the defaults go back first; otherwise this
    // case would begin with the docsDirectory of the one before.
    vl_resources_set_defaults();
    setenv("VARLIN_DOCS_DIRECTORY", "http://docs.example/varlin", 1);
    ASSERT_TRUE(vl_settle_directories());
    EXPECT_STREQ(vl_resources.docsDirectory, "http://docs.example/varlin");

    vl_resources_set_defaults();
    // Set but empty differs from unset: without the variable the bundled pages are used, while an
    // empty value makes settling fail.
    setenv("VARLIN_DOCS_DIRECTORY", "", 1);
    EXPECT_FALSE(vl_settle_directories());
    unsetenv("VARLIN_DOCS_DIRECTORY");
    unsetenv("TMPDIR");
    vl_resources_set_defaults();
}

TEST(CrashHandler, MessageNamesVersionAndAddress) {
    const std::string& m = vl_crash_message();
    EXPECT_EQ(
        m.rfind("\nCongratulations, you have found a bug in\nTelk Varlin 2.5 on Unknown Platform.\n\n", 0),
        0u);
    EXPECT_NE(m.find("  dbx> where\n"), std::string::npos);
    EXPECT_NE(m.find(".  We thank you for your support.\n\n...exiting Telk Varlin now.\n\n"),
              std::string::npos);
}

TEST(CrashHandlerDeathTest, FaultPrintsTheMessageAndAborts) {
    // This style runs each death test in a newly started copy of the test program, so the crash
    // handlers and the raised signal stay out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int sig : {SIGSEGV, SIGFPE}) {
        // Dying of SIGABRT and not of the raised signal shows that the handler ran, printed its
        // message and then aborted.
        EXPECT_EXIT(
            {
                vl_install_crash_handler();
                raise(sig);
            },
            ::testing::KilledBySignal(SIGABRT), "found a bug in\nTelk Varlin");
    }
}

TEST(CrashHandler, BrokenPipesAreIgnored) {
    vl_install_crash_handler();
    struct sigaction current {};
    // With a null second argument sigaction only reads the current setting. While SIGPIPE is
    // ignored, writing to a closed pipe or socket fails with EPIPE; the default action would end
    // the process.
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

}  // namespace

#include "access/HTFormat.h"
#include "access/HTTP.h"
#include "app/history/vl_global_history.h"

namespace {

// Returns the array so that the caller can keep it alive across the call and reuse the variable.
// The count passed beside it leaves out the closing null, so {"Varlin"} goes with 1.
std::vector<char*> argvOf(std::vector<const char*>& args) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    return argv;
}

TEST(FirstDocuments, StartDocumentFromTheCommandLineHomeFromTheEnvironment) {
    vl_resources_set_defaults();
    unsetenv("WWW_HOME");
    std::vector<const char*> none = {"Varlin"};
    auto argv = argvOf(none);
    vl_first_documents d = vl_choose_first_documents(1, argv.data());
    EXPECT_EQ(d.home, vl_default_home_document());
    EXPECT_EQ(d.start, "");

    setenv("WWW_HOME", "http://home.example/", 1);
    std::vector<const char*> withUrl = {"Varlin", "gopher://g/1"};
    argv = argvOf(withUrl);
    d = vl_choose_first_documents(2, argv.data());
    EXPECT_EQ(d.home, "http://home.example/");
    EXPECT_EQ(d.start, "gopher://g/1");

    std::vector<const char*> emptyArg = {"Varlin", ""};
    argv = argvOf(emptyArg);
    // An empty argument counts as no start document, the same result as giving none.
    EXPECT_EQ(vl_choose_first_documents(2, argv.data()).start, "");
    unsetenv("WWW_HOME");
}

TEST(FirstDocuments, BareFileNamesBecomeFileUrls) {
    vl_resources_set_defaults();
    unsetenv("WWW_HOME");
    static char home[] = "/srv/start.html";
    vl_resources.homeDocument = home;
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    std::vector<const char*> args = {"Varlin", "notes.html"};
    auto argv = argvOf(args);
    const vl_first_documents d = vl_choose_first_documents(2, argv.data());
    ASSERT_EQ(chdir(cwd), 0);
    std::free(cwd);
    EXPECT_EQ(d.home, "file://localhost/srv/start.html");
    EXPECT_EQ(d.start, "file://localhost/tmp/notes.html");
    vl_resources_set_defaults();
}

TEST_F(HomeDir, StartUpStateLoadsTheHistoryAndWritesThePidFile) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before start-up reads it.
    std::ofstream(home_ + "/varlin-global-history")
        << "telk-varlin-history-format-1\nGlobal\nhttp://before/ Sun Dec 27 12:00:00 2026\n";
    vl_resources_set_defaults();
    vl_resources.twirlIncrement = 512;
    static char terminal[] = "xterm -fn 9x15";
    vl_resources.xtermCommand = terminal;
    vl_resources.tweakGopherTypes = False;
    vl_resources.maxWaisResponses = 50;
    static char server[] = "http://annotations.example/";
    vl_resources.annotationServer = server;
    ASSERT_TRUE(vl_load_start_up_state());
    // Start-up clears the annotation server even though one was set above.
    EXPECT_EQ(vl_resources.annotationServer, nullptr);
    EXPECT_TRUE(vl_history_contains("http://before/"));
    EXPECT_EQ(slurp(home_ + "/.varlinpid"), std::to_string(getpid()) + "\n");
    EXPECT_NE(vl_machine_name, nullptr);
    EXPECT_STREQ(HTAppName, "Varlin");
    EXPECT_STREQ(HTAppVersion, "2.5");
    // Start-up hands settings from vl_resources on to separate globals: the 512 stored above comes
    // back here, and the type maps, terminal, Gopher and WAIS values are checked the same way.
    EXPECT_EQ(twirlIncrement, 512);
    // The type configuration: personal files from the home directory.
    EXPECT_EQ(std::string(personalTypeMap), home_ + "/mailcap");
    EXPECT_EQ(std::string(personalExtensionMap), home_ + "/mime.types");
    EXPECT_STREQ(globalTypeMap, vl_resources.globalTypeMap);
    EXPECT_EQ(useDefaultTypeMap, 1);
    EXPECT_STREQ(gunzipCommand, "gunzip -f -n");
    // The terminal, Gopher and WAIS settings.
    EXPECT_STREQ(xtermCommand, "xterm -fn 9x15");
    EXPECT_EQ(tweakGopherTypes, 0);
    EXPECT_EQ(maxWaisResponses, 50);
    // The table outlives the test, so clearing it keeps this entry from being found by a later
    // one.
    vl_history_clear_table();
    vl_resources_set_defaults();
}

// A save killed while writing keeps the old history but leaves its temporary
// file in the home directory; the next start-up removes it.
TEST_F(HomeDir, StartUpRemovesWhatASaveKilledWhileWritingLeft) {
    const std::string history = home_ + "/varlin-global-history";
    std::ofstream(history) << "telk-varlin-history-format-1\nGlobal\nhttp://kept/ Sun Dec 27 12:00:00 2026\n";
    const pid_t writer = fork();
    if (writer == 0) {
        std::string text = "telk-varlin-history-format-1\nGlobal\n";
        // 256u << 20 is 268435456 bytes (256 MiB), which keeps the writer busy long enough for the
        // parent to see the temporary file and kill it halfway.
        text.append(256u << 20, 'x');
        platform::replaceFileAtomically(history, text);
        _exit(0);
    }
    ASSERT_GT(writer, 0);
    // Counts the directory entries whose names begin with ".varlin-new-", the prefix of the
    // temporary files that replacing a file uses.
    auto leftovers = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home_))
            if (entry.path().filename().string().rfind(".varlin-new-", 0) == 0) ++n;
        return n;
    };
    // Looks about once a millisecond, for at most 2000 rounds, and stops as soon as the temporary
    // file exists.
    for (int i = 0; i < 2000 && leftovers() == 0; ++i) usleep(1000);
    // SIGKILL cannot be caught, so the writer gets no chance to remove its temporary file.
    kill(writer, SIGKILL);
    // Once the writer has been collected it can no longer rename or remove anything, so the count
    // below is final.
    waitpid(writer, nullptr, 0);
    ASSERT_EQ(leftovers(), 1);

    vl_resources_set_defaults();
    ASSERT_TRUE(vl_load_start_up_state());
    EXPECT_EQ(leftovers(), 0);
    EXPECT_TRUE(vl_history_contains("http://kept/"));
    vl_history_clear_table();
    vl_resources_set_defaults();
}

TEST_F(HomeDir, WithoutGlobalHistoryNothingIsRead) {
    std::ofstream(home_ + "/varlin-global-history")
        << "telk-varlin-history-format-1\nGlobal\nhttp://before/ d\n";
    vl_resources_set_defaults();
    vl_resources.useGlobalHistory = False;
    // Switching the history off is no failure: loading still returns true and merely passes the
    // file over.
    ASSERT_TRUE(vl_load_start_up_state());
    EXPECT_FALSE(vl_history_contains("http://before/"));
    vl_resources_set_defaults();
}

TEST_F(HomeDir, ExitWritesTheHistoryAndEndsWithStatusZero) {
    // The child must share this test's home directory: fork it, don't re-run.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            vl_resources_set_defaults();
            vl_load_start_up_state();
            vl_history_mark_visited("http://visited.example/page");
            vl_exit_program();
        },
        ::testing::ExitedWithCode(0), "");
    // The leading newline and the closing space pin down the whole URL, so a longer address that
    // merely contains it would not match.
    EXPECT_NE(slurp(home_ + "/varlin-global-history").find("\nhttp://visited.example/page "),
              std::string::npos);
}

TEST_F(HomeDir, AnEmptyDocsDirectoryStopsStartUp) {
    vl_resources_set_defaults();
    setenv("VARLIN_DOCS_DIRECTORY", "", 1);
    EXPECT_FALSE(vl_load_start_up_state());
    unsetenv("VARLIN_DOCS_DIRECTORY");
    vl_history_clear_table();
    vl_resources_set_defaults();
}

}  // namespace
