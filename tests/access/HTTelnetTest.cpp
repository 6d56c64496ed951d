// Remote terminal sessions: the argument vectors for a table of URLs, hostile
// ones included, and real processes started through a recorder script in place
// of the terminal program.
#include "access/HTTelnet.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTParse.h"
#include "RecordingStream.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using testsupport::ScriptedBridge;
using testsupport::TempDir;
using Words = std::vector<std::string>;

// Each test may point the global xtermCommand at its own text; the fixture puts the old pointer
// back afterwards, so that no test leaves its terminal command to the next.
class HTTelnetTest : public ::testing::Test {
protected:
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    // Read while the fixture is constructed, before any SetUp replaces the global. Only the
    // pointer is kept, not a copy of the text.
    const char* savedCommand = xtermCommand;
    void SetUp() override { xtermCommand = "xterm"; }
    void TearDown() override {
        xtermCommand = savedCommand;
        // Reaps the processes a test left behind. A test that waits for its children itself must
        // clear the list, or they would be waited for twice.
        for (const int pid : bridge.children) waitpid(pid, nullptr, 0);
    }
};

// The rows fix three rules. A port counts from 1 to 65535 and is read from its leading digits, so
// 23x gives 23 while 0, 70000 and x23 give no port word. Telnet and tn3270 take the port as a bare
// word and turn the user into a hint; rlogin takes -p and -l and has no hint.
TEST_F(HTTelnetTest, ArgumentVectorsForATableOfUrls) {
    struct Case {
        const char* url;
        Words argv;
        const char* hint;
    };
    const Case cases[] = {
        {"telnet://h/", {"xterm", "-e", "telnet", "h"}, ""},
        {"telnet://guest@h:2323/", {"xterm", "-e", "telnet", "h", "2323"}, "guest"},
        {"telnet://h:70000/", {"xterm", "-e", "telnet", "h"}, ""},  // no such port
        {"telnet://h:65535/", {"xterm", "-e", "telnet", "h", "65535"}, ""},
        {"telnet://h:0/", {"xterm", "-e", "telnet", "h"}, ""},
        {"telnet://h:23x/", {"xterm", "-e", "telnet", "h", "23"}, ""},
        {"telnet://h:x23/", {"xterm", "-e", "telnet", "h"}, ""},
        {"tn3270://h/", {"xterm", "-e", "tn3270", "h"}, ""},
        {"tn3270://ibm@h:992/", {"xterm", "-e", "tn3270", "h", "992"}, "ibm"},
        {"rlogin://guest@h/", {"xterm", "-e", "rlogin", "h", "-l", "guest"}, ""},
        {"rlogin://h:513/", {"xterm", "-e", "rlogin", "h", "-p", "513"}, ""},
        {"rlogin://guest@h:513/", {"xterm", "-e", "rlogin", "h", "-p", "513", "-l", "guest"}, ""},
        // A password is never used, and does not cost the port.
        {"telnet://guest:secret@h:2323/", {"xterm", "-e", "telnet", "h", "2323"}, "guest"},
        // Hostile names (host names come lower-cased): nothing can become an option
        // or carry a shell character.
        {"telnet://-oProxyCommand=x/", {"xterm", "-e", "telnet", "oproxycommandx"}, ""},
        {"telnet://+-+-h/", {"xterm", "-e", "telnet", "h"}, ""},
        {"telnet://-%2Dh;rm%20-rf%20~/", {"xterm", "-e", "telnet", "2dhrm20-rf20"}, ""},
        {"rlogin://-froot@h/", {"xterm", "-e", "rlogin", "h", "-l", "froot"}, ""},
        {"rlogin://--@h/", {"xterm", "-e", "rlogin", "h"}, ""},
        {"telnet://`id`$(id)'\"h/", {"xterm", "-e", "telnet", "ididh"}, ""},
        {"telnet://a@b@h/", {"xterm", "-e", "telnet", "bh"}, "a"},
    };
    for (const Case& c : cases) {
        char* access = HTParse(c.url, "file:", PARSE_ACCESS);
        char* host = HTParse(c.url, "", PARSE_HOST);
        const HTTelnetSession session = HTTelnet_session(access, host);
        EXPECT_EQ(session.argv, c.argv) << c.url;
        EXPECT_EQ(session.loginHint, c.hint) << c.url;
        std::free(access);
        std::free(host);
    }
}

// None of these leaves a host name: it is absent, follows a user as nothing, or consists wholly of
// characters the filter drops.
TEST_F(HTTelnetTest, MalformedUrlsStartNothing) {
    for (const char* url : {"telnet://", "telnet:", "telnet://---/", "telnet://guest@/", "rlogin://;;/"}) {
        // Cleared for each URL, so that the comparison below also proves that one load gives
        // exactly one message.
        bridge.infos.clear();
        EXPECT_EQ(HTLoadAbsolute(url), 0) << url;
        EXPECT_EQ(bridge.infos, Words{"Cannot open remote session, because\nURL is malformed."}) << url;
    }
    // A missing access scheme gets the same answer as a missing host, even though "h" is usable.
    EXPECT_EQ(HTTelnet_remoteSession(nullptr, "h"), HT_NO_HOST);
    EXPECT_TRUE(bridge.children.empty());
}

// Blanks and tabs separate words, and runs of them or those at either end make no empty argument.
// A null command falls back to plain xterm.
TEST_F(HTTelnetTest, TheTerminalCommandKeepsItsOwnWords) {
    xtermCommand = "  xterm -fn\t9x15 ";
    EXPECT_EQ(HTTelnet_session("telnet", "h").argv, (Words{"xterm", "-fn", "9x15", "-e", "telnet", "h"}));
    xtermCommand = nullptr;
    EXPECT_EQ(HTTelnet_session("telnet", "h").argv, (Words{"xterm", "-e", "telnet", "h"}));
}

// Filtering turns the name into "-+-xy+", and dropping the leading signs then gives "xy+". In the
// opposite order the "-" behind "=/ " would survive as the first character, and the name could be
// read as an option.
TEST_F(HTTelnetTest, CleanNameFiltersFirstThenDropsLeadingSigns) {
    char name[] = "-+=/ -x y\"+";
    HTTelnet_cleanName(name);
    EXPECT_STREQ(name, "xy+");
}

// A session reaches a real process: the recorder script writes its arguments,
// one per line, to the file its first word names.
class HTTelnetProcessTest : public HTTelnetTest {
protected:
    // Must stay declared before record, whose initializer uses its path.
    TempDir dir;
    std::string record = dir.path() + "/argv";
    // Holds the characters xtermCommand points to, so it has to live as long as the test and must
    // not change after SetUp.
    std::string command;
    // Replaces the base SetUp without calling it, since it sets xtermCommand itself; the base
    // TearDown still restores the pointer.
    void SetUp() override {
        // The script shifts its first word away, so the record begins with "-e". It writes to a
        // temporary name and renames it, so a file called argv is complete whenever it exists.
        const std::string script = dir.write("recorder",
                                             "#!/bin/sh\nout=$1; shift\nfor a; do echo \"$a\"; done > "
                                             "\"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
        chmod(script.c_str(), 0755);
        command = script + " " + record;
        xtermCommand = command.c_str();
    }
    // Waiting comes first because the file is only sure to be there once the script has ended.
    // Clearing the list keeps TearDown from waiting for the same pids again.
    std::string recorded() {
        for (const int pid : bridge.children) waitpid(pid, nullptr, 0);
        bridge.children.clear();
        return dir.read("argv");
    }
};

TEST_F(HTTelnetProcessTest, LoadsStartTheRecorderWithoutAShell) {
    EXPECT_EQ(HTLoadAbsolute("telnet://guest@h:2323/"), 0);  // no document
    ASSERT_EQ(bridge.children.size(), 1u);
    EXPECT_EQ(recorded(), "-e\ntelnet\nh\n2323\n");
    // The hint waits on a timer of the application, not in the load.
    EXPECT_EQ(
        bridge.laterInfos,
        (std::vector<std::pair<int, std::string>>{{2000, "When you are connected, log in as 'guest'."}}));
    EXPECT_TRUE(bridge.infos.empty());

    // The semicolon and the percent sign are dropped and the rest stays one argument, "htouch20x".
    // The recorder replaces the file of the first load.
    EXPECT_EQ(HTLoadAbsolute("rlogin://root@h;touch%20x/"), 0);
    EXPECT_EQ(recorded(), "-e\nrlogin\nhtouch20x\n-l\nroot\n");
    EXPECT_EQ(bridge.laterInfos.size(), 1u);  // rlogin shows no hint
}

// The load still returns 0, because the failure happens in the child after it was started. The
// child has to exit with 127 and not carry on as a second copy of the test program.
TEST_F(HTTelnetProcessTest, AProgramThatCannotStartEndsItsProcessAtOnce) {
    xtermCommand = "/nonexistent/terminal";
    EXPECT_EQ(HTLoadAbsolute("telnet://h/"), 0);
    ASSERT_EQ(bridge.children.size(), 1u);
    int status = 0;
    ASSERT_EQ(waitpid(bridge.children[0], &status, 0), bridge.children[0]);
    bridge.children.clear();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
}

// Calls the loader directly, since it needs to pass a sink. The refusal must come before a process
// starts or anything is written to the sink.
TEST_F(HTTelnetProcessTest, ALoadIntoAStreamIsRefused) {
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("telnet://h/"));
    testsupport::RecordingStream sink;
    EXPECT_EQ(HTLoadTelnet("telnet://h/", anchor, HTAtom_for("www/present"), &sink), HT_NO_MODULE);
    EXPECT_TRUE(bridge.said("Can't output a live session -- it has to be interactive"));
    EXPECT_TRUE(bridge.children.empty());
    EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
