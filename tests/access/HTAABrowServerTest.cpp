// Basic access authorisation against real servers on 127.0.0.1: nginx with
// auth_basic and an htpasswd file made by openssl, and python3's http.server for
// what nginx never sends (folded challenges, protection templates, a refusal
// that arrives in two parts, other schemes, a proxy's refusals for two sites).
// What the client learns lasts for the run, so each test has folders of its own.
#include "access/HTAABrow.h"

#include "access/HTAccess.h"
#include "access/HTTP.h"
#include "NginxServer.h"
#include "platform/Platform.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testsupport::NginxServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::TempDir;

namespace {

struct User {
    std::string name, password, basic;  // basic: the base64 of name:password
    // Members are initialised in order, so `name` is already set when it serves as the default
    // here. Only a name that nginx escapes in its log needs its own value.
    std::string logged = name;          // the name as nginx logs it
};
// The position in this list picks the folder in TheAuthorizationLineOfEachUser, so a sixth user
// would need a folder t5 in Servers. The passwords cover a colon and a space, no characters at
// all, 60 digits (whose base64 must stay on one line), and bytes outside ASCII with a quote and a
// backslash.
const std::vector<User> kUsers = {
    {"alice", "wonderland", "YWayI7H1s05wSZMoyNDxWE=="},
    {"bob", "p:ss w0rd", "Ym5wMrS6t5AjggIjSB=="},
    {"carol", "", "Y2Fyb2w6"},
    {"dave", "012345678901234567890123456789012345678901234567890123456789",
     "ZGF2ZTowMTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODk="},
    {"\xc3\xa9mile", "na\xc3\xafve!\"\\", "w6ltaWxlOm5hw692ZSEiXA==", "\\xC3\\xA9mile"},
};

// Used both to write the files and to state what a load must give, so tests can compare the whole
// text and not just a part.
std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>\n";
}

// An htpasswd file of every user, the hashes made by openssl from a file of the
// passwords (so no password is on a command line).
std::string htpasswd(const TempDir& dir) {
    std::string passwords;
    // openssl reads one password per line and prints one hash per line in the same order, which is
    // what lets the second loop pair hashes with users. An empty password is simply an empty line.
    for (const auto& u : kUsers) passwords += u.password + "\n";
    const std::string in = dir.write("passwords", passwords);
    const std::string command = "openssl passwd -apr1 -in " + platform::shellQuote(in);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string hashes;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) hashes.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(hashes);
    std::string file, hash;
    for (const auto& u : kUsers) {
        // Fewer hashes than users means that openssl failed; the result is then an empty path.
        if (!std::getline(lines, hash)) return {};
        file += u.name + ":" + hash + "\n";
    }
    std::remove(in.c_str());
    return dir.write("htpasswd", file);
}

// One nginx and one python3 server for the whole suite.
struct Servers {
    // The directories are declared before the servers, so they are destroyed after the servers
    // that use them.
    TempDir site, secrets, python;
    // Held by pointer because nginx can start only once the pages, the password file and the
    // configuration text exist.
    std::unique_ptr<NginxServer> nginx;
    ServerProcess auth;
    std::string authLog;
    Servers() {
        const std::string users = htpasswd(secrets);
        for (const char* folder : {"members", "other", "wrong", "declined", "cancel", "driver", "t0", "t1",
                                   "t2", "t3", "t4", "open"})
            for (const char* name : {"a.html", "b.html"})
                site.write(std::string(folder) + "/" + name, page(std::string(folder) + " " + name));
        std::string protect;
        // Every folder but "open" gets a realm of its own, named after it: "members" has "Realm
        // members". As the client remembers credentials for the run, a test that shared a realm
        // with another could pass or fail by the order they run in.
        for (const char* folder :
             {"members", "other", "wrong", "declined", "cancel", "driver", "t0", "t1", "t2", "t3", "t4"})
            protect += std::string("location /") + folder + "/ { auth_basic \"Realm " + folder +
                       "\"; auth_basic_user_file " + users + "; }\n";
        // The log line holds the path, status, user and Authorization header. nginx writes "-" for
        // an empty value, so a request without credentials reads: /open/a.html 200 "-" "-".
        nginx = std::make_unique<NginxServer>(
            site.path(), protect + "access_log {DIR}/auth.log auth;",
            "log_format auth '$request_uri $status \"$remote_user\" \"$http_authorization\"';");
        authLog = python.path() + "/requests.log";
        auth = ServerProcess::scripted("auth_http.py", {authLog});
    }
    // nginx's record of each request: path, status, user and Authorization value.
    std::string nginxLog() const { return site.read(nginx->directory() + "/auth.log"); }
};

// Made before the first test of the suite and deleted after the last. Both logs therefore cover
// the whole run, and a search in them must use a path that no other test loads.
Servers* servers = nullptr;

class AuthLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servers = new Servers; }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // A failed assertion here keeps the test body from running, so the tests can use the servers
    // without checking them again.
    void SetUp() override {
        ASSERT_FALSE(servers->nginx->failed()) << servers->nginx->errorLog();
        ASSERT_FALSE(servers->auth.failed()) << servers->auth.log();
        // A proxy set in the developer's environment would otherwise receive the requests meant
        // for 127.0.0.1.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(name);
    }
    // Runs even when an assertion ended the proxy test early, so its setting cannot reach the next
    // test.
    void TearDown() override { unsetenv("http_proxy"); }

    int load(const std::string& url) {
        const int result = HTLoadAbsolute(url.c_str());
        text_ = streamtest::takeCurrentText();
        // The collected text may end in a zero byte; it is dropped so that the text can equal
        // page() exactly.
        if (!text_.empty() && !text_.back()) text_.pop_back();
        return result;
    }
    std::string nginx(const std::string& path) const { return servers->nginx->url(path); }
    std::string python(const std::string& path) const { return servers->auth.url(path); }
    std::string host() const { return "127.0.0.1"; }

    // googletest makes a new fixture for each test, so the questions and messages counted below
    // are those of one test, while the credentials the client has learnt live on.
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    std::string text_;
};

TEST_F(AuthLoad, AProtectedPageLoadsAfterThePromptAndTheNextOneWithout) {
    bridge.promptAnswers = {"alice"};
    bridge.passwordAnswers = {"wonderland"};
    EXPECT_EQ(load(nginx("/members/a.html")), 1);
    EXPECT_EQ(text_, page("members a.html"));
    EXPECT_TRUE(bridge.said("Access without authorization denied -- retrying"));
    EXPECT_TRUE(bridge.said("Retrying with access authorization information."));
    // One login asks two questions, the name and then the password. The counts further down rest
    // on this: an unchanged count means that nothing was asked.
    ASSERT_EQ(bridge.questions.size(), 2u);
    EXPECT_EQ(bridge.questions[0],
              "Document is protected.\nEnter username for Realm members at " + host() + ": ");
    EXPECT_EQ(bridge.questions[1], "Enter password to authenticate yourself: ");

    // The same folder: no prompt, and the request carries the credentials at once.
    EXPECT_EQ(load(nginx("/members/b.html")), 1);
    EXPECT_EQ(text_, page("members b.html"));
    EXPECT_EQ(bridge.questions.size(), 2u);
    // The status 200 with credentials, together with no 401 for the same path, shows that they
    // went out with the first request and not after a refusal.
    EXPECT_NE(servers->nginxLog().find("/members/b.html 200 \"alice\" \"Basic YWayI7H1s05wSZMoyNDxWE==\""),
              std::string::npos)
        << servers->nginxLog();
    EXPECT_EQ(servers->nginxLog().find("/members/b.html 401"), std::string::npos);

    // An open page goes without; another protected folder asks for its own realm.
    EXPECT_EQ(load(nginx("/open/a.html")), 1);
    EXPECT_NE(servers->nginxLog().find("/open/a.html 200 \"-\" \"-\""), std::string::npos);
    bridge.promptAnswers = {"bob"};
    bridge.passwordAnswers = {"p:ss w0rd"};
    EXPECT_EQ(load(nginx("/other/a.html")), 1);
    EXPECT_EQ(text_, page("other a.html"));
    // Neither a password nor its encoded form may appear in a progress message. The encoded values
    // are searched without their padding, so that a form printed without it is found too.
    for (const auto& text : bridge.messages)
        for (const char* secret : {"wonderland", "p:ss", "YWayI7H1s05wSZMoyNDxWE", "Ym5wMrS6t5AjggIjSB"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    ASSERT_EQ(bridge.questions.size(), 4u);
    EXPECT_EQ(bridge.questions[2],
              "Document is protected.\nEnter username for Realm other at " + host() + ": ");
}

TEST_F(AuthLoad, WrongCredentialsOfferARetry) {
    bridge.promptAnswers = {"alice", ""};  // the second time, the name offered stays
    // The first password differs from the right one only in the case of its first letter, so this
    // also shows that case counts.
    bridge.passwordAnswers = {"Wonderland", "wonderland"};
    bridge.confirmAnswers = {1};
    EXPECT_EQ(load(nginx("/wrong/a.html")), 1);
    EXPECT_EQ(text_, page("wrong a.html"));
    // Name, password, "Retry?", name and password again make five.
    ASSERT_EQ(bridge.questions.size(), 5u);
    EXPECT_EQ(bridge.questions[2], "Authorization failed.  Retry?");
    // The repeated question lacks the "Document is protected." line that opens the first one.
    EXPECT_EQ(bridge.questions[3], "Enter username for Realm wrong at " + host() + ": ");

    // Declined: the server's own refusal is the page.
    bridge.promptAnswers = {"alice"};
    bridge.passwordAnswers = {"nonsense"};
    bridge.confirmAnswers = {0};
    // The result is 1 although access was refused, because the refusal is shown as a page like any
    // other. The closing tag below shows that all of it arrived.
    EXPECT_EQ(load(nginx("/declined/a.html")), 1);
    EXPECT_NE(text_.find("401 Authorization Required"), std::string::npos) << text_;
    EXPECT_NE(text_.find("</html>"), std::string::npos) << text_;
    EXPECT_EQ(text_.find("declined a.html"), std::string::npos);
    EXPECT_EQ(bridge.questions.back(), "Authorization failed.  Retry?");
}

TEST_F(AuthLoad, ACancelShowsTheRefusalAndTheNextLoadAsksAgain) {
    // An empty optional stands for a cancelled prompt, unlike the empty string in the test above,
    // which accepts the name offered.
    bridge.promptAnswers = {std::nullopt};
    EXPECT_EQ(load(nginx("/cancel/a.html")), 1);
    EXPECT_NE(text_.find("401 Authorization Required"), std::string::npos) << text_;
    ASSERT_EQ(bridge.questions.size(), 1u) << "no \"Retry?\" after a cancel";
    // Both requests went without an Authorization line.
    const std::string log = servers->nginxLog();
    // Counts every matching log line by searching again from one character past the last find. Two
    // are expected: the first request, and the one made again after the cancel.
    std::size_t refusals = 0;
    for (auto at = log.find("/cancel/a.html 401 \"-\" \"-\""); at != std::string::npos;
         at = log.find("/cancel/a.html 401 \"-\" \"-\"", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << log;

    bridge.promptAnswers = {"alice"};
    bridge.passwordAnswers = {"wonderland"};
    EXPECT_EQ(load(nginx("/cancel/b.html")), 1);
    EXPECT_EQ(text_, page("cancel b.html"));
    // One question from the cancelled load and two from this one. The new prompt is at index 1 and
    // has its full opening, so the cancel left no half-made login behind.
    ASSERT_EQ(bridge.questions.size(), 3u);
    EXPECT_EQ(bridge.questions[1],
              "Document is protected.\nEnter username for Realm cancel at " + host() + ": ");
}

TEST_F(AuthLoad, TheAuthorizationLineOfEachUser) {
    // User 2, for example, loads /t2/a.html. Each folder is a new realm, so the client must ask
    // again and cannot reuse the credentials of the user before.
    for (std::size_t i = 0; i < kUsers.size(); ++i) {
        const User& u = kUsers[i];
        const std::string folder = "/t" + std::to_string(i) + "/";
        bridge.promptAnswers = {u.name};
        bridge.passwordAnswers = {u.password};
        EXPECT_EQ(load(nginx(folder + "a.html")), 1) << u.name;
        EXPECT_EQ(text_, page("t" + std::to_string(i) + " a.html")) << u.name;
        // `logged` is compared with the name nginx took from the header, and `basic` with the
        // header itself, so both the encoding and what the server makes of it are checked.
        EXPECT_NE(
            servers->nginxLog().find(folder + "a.html 200 \"" + u.logged + "\" \"Basic " + u.basic + "\""),
            std::string::npos)
            << u.name << "\n"
            << servers->nginxLog();
    }
}

TEST_F(AuthLoad, AFoldedChallengeAndTheServersTemplate) {
    bridge.promptAnswers = {"folk"};
    bridge.passwordAnswers = {"tale"};
    EXPECT_EQ(load(python("/folded/a.html")), 1);
    EXPECT_NE(text_.find("inside /folded/a.html"), std::string::npos) << text_;
    ASSERT_EQ(bridge.questions.size(), 2u);
    EXPECT_EQ(bridge.questions[0], "Document is protected.\nEnter username for Folded at " + host() + ": ");

    // Under the template: at once with the credentials. Outside it (a.gif does
    // not match folded/*.html): first without, then with them, unasked.
    EXPECT_EQ(load(python("/folded/deeper/b.html")), 1);
    EXPECT_EQ(load(python("/folded/a.gif")), 1);
    EXPECT_EQ(bridge.questions.size(), 2u);
    const std::string log = servers->python.read(servers->authLog);
    // Each line of this log is a path, a tab and the Authorization value, with "-" for none.
    EXPECT_NE(log.find("/folded/deeper/b.html\tBasic Zm9sazp0YWxl\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/folded/deeper/b.html\t-\n"), std::string::npos) << log;
    // The two lines are searched as one string, so the request with credentials must directly
    // follow the refused one.
    EXPECT_NE(log.find("/folded/a.gif\t-\n/folded/a.gif\tBasic Zm9sazp0YWxl\n"), std::string::npos) << log;
}

TEST_F(AuthLoad, ARealmOfMegabytesIsShownCutInThePrompt) {
    bridge.promptAnswers = {"folk"};
    bridge.passwordAnswers = {"tale"};
    EXPECT_EQ(load(python("/vast/a.html")), 1);
    EXPECT_NE(text_.find("inside /vast/a.html"), std::string::npos) << text_.substr(0, 200);
    ASSERT_EQ(bridge.questions.size(), 2u);
    // "Vast " has 5 characters and 75 letters follow, so the realm is cut after 80 and the dots
    // are added.
    EXPECT_EQ(bridge.questions[0], "Document is protected.\nEnter username for Vast " + std::string(75, 'v') +
                                       "... at " + host() + ": ");
}

TEST_F(AuthLoad, ARefusalThatComesInTwoPartsIsShownWhole) {
    bridge.promptAnswers = {std::nullopt};
    EXPECT_EQ(load(python("/slow/a.html")), 1);
    // The start, the 30000 characters between and the end are searched as one string, so a load
    // that stopped after the first part, or lost some of the middle, fails.
    EXPECT_NE(
        text_.find("<html><body><p>start of the refusal " + std::string(30000, 'x') + " end of the refusal"),
        std::string::npos)
        << text_.substr(0, 200);
    EXPECT_EQ(bridge.questions.size(), 1u);
}

TEST_F(AuthLoad, SchemesBesideBasic) {
    EXPECT_EQ(load(python("/pubkey/a.html")), 1);
    // With a scheme the client cannot answer, it must say so, ask nothing and show the refusal.
    EXPECT_TRUE(bridge.said(
        "This client doesn't know how to compose authentication information for scheme `Pubkey'"));
    EXPECT_NE(text_.find("refused"), std::string::npos) << text_;
    EXPECT_TRUE(bridge.questions.empty());

    // Here answers are queued, and the protected page itself has to come back.
    bridge.promptAnswers = {"folk"};
    bridge.passwordAnswers = {"tale"};
    EXPECT_EQ(load(python("/both/a.html")), 1);
    EXPECT_NE(text_.find("inside /both/a.html"), std::string::npos) << text_;
}

TEST_F(AuthLoad, ThroughAProxyEachSiteHasItsOwnCredentials) {
    // The scripted server acts as the proxy and answers for both sites itself, so nothing needs to
    // listen on ports 1 and 2.
    setenv("http_proxy", servers->auth.url("/").c_str(), 1);
    bridge.promptAnswers = {"folk", "folk"};
    bridge.passwordAnswers = {"tale", "tale"};
    EXPECT_EQ(load("http://127.0.0.1:1/dir/a.html"), 1);
    EXPECT_NE(text_.find("inside http://127.0.0.1:1/dir/a.html"), std::string::npos) << text_;
    ASSERT_EQ(bridge.questions.size(), 2u);
    // The realm names the site with its port, while the host part of the prompt leaves the port
    // out.
    EXPECT_EQ(bridge.questions[0],
              "Document is protected.\nEnter username for Site 127.0.0.1:1 at 127.0.0.1: ");

    // Another site through the same proxy, same path: its own realm, asked for.
    EXPECT_EQ(load("http://127.0.0.1:2/dir/a.html"), 1);
    // Two questions for each site, 2 + 2 = 4; credentials reused from the first site would leave
    // the count at 2.
    ASSERT_EQ(bridge.questions.size(), 4u);
    EXPECT_EQ(bridge.questions[2],
              "Document is protected.\nEnter username for Site 127.0.0.1:2 at 127.0.0.1: ");
    // The first site's folder again: no question.
    EXPECT_EQ(load("http://127.0.0.1:1/dir/b.html"), 1);
    EXPECT_EQ(bridge.questions.size(), 4u);
    const std::string log = servers->python.read(servers->authLog);
    // The first request to the second site went without credentials, so those of the first were
    // not sent to it.
    EXPECT_NE(log.find("http://127.0.0.1:2/dir/a.html\t-\n"), std::string::npos) << log;
    EXPECT_NE(log.find("http://127.0.0.1:1/dir/b.html\tBasic Zm9sazp0YWxl\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("http://127.0.0.1:1/dir/b.html\t-\n"), std::string::npos) << log;
}

// The command-line driver (showing its progress texts), its answers on standard
// input; its exit status and what it wrote out. Its standard error goes to
// "stderr" in `dir`.
std::pair<int, std::string> drive(const std::string& url, const std::string& input, const TempDir& dir) {
    const std::string answers = dir.write("answers", input);
    // The command goes through a shell, so the address and both paths are quoted. Standard error
    // is overwritten by each call and must be read before the next one.
    const std::string command = std::string(VARLIN_BINARY_DIR) + "/tests/access/varlin_get -v " +
                                platform::shellQuote(url) + " < " + platform::shellQuote(answers) + " 2>" +
                                platform::shellQuote(dir.path() + "/stderr");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit status; -1 stands for a shell that did not exit
    // normally, or could not be started.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(AuthLoad, TheCommandLineDriverLogsInFromItsStandardInput) {
    TempDir dir;
    const auto [status, out] = drive(nginx("/driver/a.html"), "alice\nwonderland\n", dir);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, page("driver a.html"));
    // The questions are asked on standard error; the answers never appear.
    const std::string said = dir.read("stderr");
    EXPECT_NE(said.find("Document is protected.\nEnter username for Realm driver at 127.0.0.1: \n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Enter password to authenticate yourself: \n"), std::string::npos) << said;
    EXPECT_EQ(said.find("wonderland"), std::string::npos) << said;
    EXPECT_EQ(said.find("YWayI7H1s05wSZMoyNDxWE"), std::string::npos) << said;

    // Wrong, and the retry declined: the refusal, not the page.
    const auto [wrongStatus, wrongOut] = drive(nginx("/driver/b.html"), "alice\nwrong\nn\n", dir);
    EXPECT_EQ(wrongStatus, 0);
    EXPECT_EQ(wrongOut.find("driver b.html"), std::string::npos) << wrongOut;
    EXPECT_NE(wrongOut.find("401 Authorization Required"), std::string::npos) << wrongOut;
    EXPECT_NE(dir.read("stderr").find("Authorization failed.  Retry?\n"), std::string::npos);
    // Wrong, then right after "y".
    const auto [retryStatus, retryOut] =
        drive(nginx("/driver/b.html"), "alice\nwrong\ny\n\nwonderland\n", dir);
    EXPECT_EQ(retryStatus, 0);
    EXPECT_EQ(retryOut, page("driver b.html"));
}

}  // namespace
