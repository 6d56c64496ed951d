/*
 * Checks how an address is turned into a protocol module and a physical address, and what becomes
 * of the module's result. HTLoad leaves its choice on the anchor, after a proxy or gateway from
 * the environment or the ScriptedBridge has had its say; HTLoadAbsolute reduces results to 1, -1
 * or 0 and follows redirections. Where replies matter, a fake module takes them from a queue and
 * logs the addresses it was given, so a test fills the queue before it loads. Queue, log and
 * environment are shared by the whole program, and the fixture clears them before and after each
 * test.
 */
#include "access/HTAccess.h"

#include "access/HTAnchor.h"
#include "access/HTMIME.h"
#include "access/HTString.h"
#include "ScriptedBridge.h"

#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::ScriptedBridge;

namespace {

// A protocol module for the scheme "fake" whose replies the test scripts: each
// load takes the next (result, Location) pair.
struct FakeReply {
    int result;
    // Null stands for a reply without a Location header.
    const char* location;
};
// Taken from the front, one for each load. When the queue is empty, a load simply succeeds.
std::deque<FakeReply> fakeReplies;
std::vector<std::string> fakeLoads;  // the physical addresses loaded, in order

// Plays the part of a network module: it logs the address, then gives back the next scripted
// result. The redirection target does not travel in the return value but in the global
// HTMIME_location, where the dispatcher looks for it.
int fakeLoad(const char* address, HTParentAnchor*, HTAtom*, HTStream*) {
    fakeLoads.emplace_back(address);
    if (fakeReplies.empty()) return HT_LOADED;
    // Copied, because pop_front destroys the element it came from.
    const FakeReply reply = fakeReplies.front();
    fakeReplies.pop_front();
    // The previous target is freed and cleared first, so a reply without a location cannot pass on
    // the one from an earlier reply.
    std::free(HTMIME_location);
    HTMIME_location = nullptr;
    if (reply.location) HTSACopy(&HTMIME_location, reply.location);
    return reply.result;
}

// Registration hands over the address of this object, so it has to last as long as the program.
// The null member means the module offers no stream for saving.
HTProtocol fakeProtocol{"fake", fakeLoad, nullptr};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // A static initialiser runs once, so the module is registered for the first test and not
        // again for later ones, although this method runs twice for each test.
        static bool registered = HTRegisterProtocol(&fakeProtocol);
        (void)registered;
        fakeReplies.clear();
        fakeLoads.clear();
        // The machine running the tests may have some of these set, which would silently reroute
        // the loads below.
        for (const char* name :
             {"http_proxy", "ftp_proxy", "wais_proxy", "news_proxy", "fake_proxy", "WWW_ftp_GATEWAY",
              "WWW_wais_GATEWAY", "WWW_fake_GATEWAY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
    // Clearing again afterwards keeps the variables set by the last test here from reaching other
    // tests in the same program.
    void TearDown() override { SetUp(); }

    HTParentAnchor* anchorFor(const char* address) { return HTAnchor_parent(HTAnchor_findAddress(address)); }
    // An anchor without a protocol gives an empty string, so a missing choice fails as a mismatch
    // and not as a null access.
    std::string chosen(HTParentAnchor* anchor) {
        return HTAnchor_protocol(anchor) ? HTAnchor_protocol(anchor)->name : "";
    }

    ScriptedBridge bridge;
};

TEST_F(Dispatcher, PicksTheModuleByScheme) {
    struct Case {
        const char* address;
        const char* protocol;
    };
    // An address without any scheme, such as a plain path, goes to the file module.
    for (const Case& c :
         {Case{"news:comp.infosystems", "news"}, Case{"/usr/doc/a.html", "file"}, Case{"http://h/x", "http"},
          Case{"ftp://h/x", "ftp"}, Case{"gopher://h/", "gopher"}, Case{"telnet://h", "telnet"},
          Case{"tn3270://h", "tn3270"}, Case{"rlogin://h", "rlogin"}}) {
        HTParentAnchor* anchor = anchorFor(c.address);
        ASSERT_EQ(HTLoad(c.address, anchor), 0) << c.address;
        EXPECT_EQ(chosen(anchor), c.protocol) << c.address;
        // With no proxy or gateway set, the physical address is the requested one, unchanged.
        EXPECT_STREQ(HTAnchor_physical(anchor), c.address);
        EXPECT_EQ(HTUsingProxy + HTUsingGateway, 0);
    }
}

TEST_F(Dispatcher, SchemesCompareWithoutCase) {
    struct Case {
        const char* address;
        const char* protocol;
    };
    for (const Case& c :
         {Case{"HTTP://h/x", "http"}, Case{"News:comp.infosystems", "news"}, Case{"FILE:///etc/motd", "file"},
          Case{"Ftp://h/x", "ftp"}, Case{"FAKE://h/x", "fake"}, Case{"TelNet://h", "telnet"}}) {
        HTParentAnchor* anchor = anchorFor(c.address);
        ASSERT_EQ(HTLoad(c.address, anchor), 0) << c.address;
        EXPECT_EQ(chosen(anchor), c.protocol) << c.address;
    }
    // The pointers are compared, so both spellings must find the very same module.
    EXPECT_EQ(HTFindProtocol("HTTP"), HTFindProtocol("http"));
    // The proxy variable of a scheme written in capitals is the usual lower-case one.
    setenv("fake_proxy", "http://proxy.example:3128/", 1);
    HTParentAnchor* anchor = anchorFor("FAKE://h/x");
    ASSERT_EQ(HTLoad("FAKE://h/x", anchor), 0);
    // The scheme is put in small letters just to find the variable; the address handed to the
    // proxy keeps its capitals.
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://proxy.example:3128/FAKE://h/x");
    EXPECT_EQ(HTUsingProxy, 1);
}

TEST_F(Dispatcher, SchemesWithoutAModuleFailQuietly) {
    // HTLoad reports the specific code, while HTLoadAbsolute below turns the same failure into a
    // plain 0.
    EXPECT_EQ(HTLoad("nope:x", anchorFor("nope:x")), HT_NO_MODULE);
    EXPECT_EQ(HTLoadAbsolute("NOPE:x"), 0);
    EXPECT_EQ(HTLoadAbsolute(nullptr), 0);
    EXPECT_TRUE(bridge.messages.empty());
}

TEST_F(Dispatcher, AProxyFromTheEnvironmentTakesTheWholeUrl) {
    setenv("fake_proxy", "http://proxy.example:3128/", 1);
    HTParentAnchor* anchor = anchorFor("fake://h/x");
    ASSERT_EQ(HTLoad("fake://h/x", anchor), 0);
    // The requested address is appended whole to the proxy's. The module chosen is then the one
    // for the proxy's scheme, http, and the fake one is left out.
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://proxy.example:3128/fake://h/x");
    EXPECT_EQ(chosen(anchor), "http");
    EXPECT_EQ(HTUsingProxy, 1);
    EXPECT_EQ(HTUsingGateway, 0);
}

TEST_F(Dispatcher, AProxyWithoutItsTrailingSlashIsTheSamePrefix) {
    for (const char* proxy :
         {"http://proxy.example:3128/", "http://proxy.example:3128", "proxy.example:3128"}) {
        setenv("fake_proxy", proxy, 1);
        HTParentAnchor* anchor = anchorFor("fake://h/x");
        ASSERT_EQ(HTLoad("fake://h/x", anchor), 0) << proxy;
        EXPECT_STREQ(HTAnchor_physical(anchor), "http://proxy.example:3128/fake://h/x") << proxy;
        EXPECT_EQ(HTUsingProxy, 1);
    }
    unsetenv("fake_proxy");
    // With the variable unset the application's setting applies, and it has its missing slash
    // added in the same way.
    bridge.proxies = {{"fake", "http://configured:8080"}};
    HTParentAnchor* anchor = anchorFor("fake://h/x");
    ASSERT_EQ(HTLoad("fake://h/x", anchor), 0);
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://configured:8080/fake://h/x");
}

TEST_F(Dispatcher, NoProxyNamesHostsReachedDirectly) {
    setenv("fake_proxy", "http://proxy.example:3128/", 1);
    struct Case {
        const char* no_proxy;
        const char* address;
        bool direct;
    };
    for (const Case& c : {
             Case{"example.org", "fake://example.org/x", true},
             Case{"example.org", "fake://www.EXAMPLE.org:81/x", true},
             Case{"example.org", "fake://notexample.org/x", false},
             Case{".example.org", "fake://example.org/x", true},
             Case{".example.org", "fake://a.b.example.org/x", true},
             Case{" other.test , example.org ", "fake://example.org/x", true},
             Case{"other.test,,", "fake://example.org/x", false},
             Case{"127.0.0.1", "fake://127.0.0.1:8080/x", true},
             Case{"127.0.0.1:8080", "fake://127.0.0.1:8080/x", true},
             Case{"127.0.0.1:8080", "fake://127.0.0.1:9090/x", false},
             Case{"*", "fake://anything.test/x", true},
             Case{"example.org", "fake://ann:pw@example.org/x", true},
             Case{"", "fake://example.org/x", false},
         }) {
        // The final 1 makes setenv replace the value left by the previous case.
        setenv("no_proxy", c.no_proxy, 1);
        HTParentAnchor* anchor = anchorFor(c.address);
        ASSERT_EQ(HTLoad(c.address, anchor), 0);
        EXPECT_EQ(HTUsingProxy, c.direct ? 0 : 1) << c.no_proxy << " " << c.address;
        // Checked both ways: the physical address equals the requested one exactly when the proxy
        // is bypassed.
        EXPECT_EQ(std::string(HTAnchor_physical(anchor)) == c.address, c.direct)
            << c.no_proxy << " " << c.address;
    }
    // The capitalised name is read when the usual one is unset.
    unsetenv("no_proxy");
    setenv("NO_PROXY", "example.org", 1);
    HTParentAnchor* anchor = anchorFor("fake://example.org/x");
    ASSERT_EQ(HTLoad("fake://example.org/x", anchor), 0);
    EXPECT_EQ(HTUsingProxy, 0);
    // It exempts from the application's proxy setting too.
    unsetenv("fake_proxy");
    // The proxy variable is gone by now, so this setting is the one proxy left to be exempted
    // from.
    bridge.proxies = {{"fake", "http://configured:8080/"}};
    ASSERT_EQ(HTLoad("fake://example.org/x", anchor), 0);
    EXPECT_EQ(HTUsingProxy, 0);
    EXPECT_STREQ(HTAnchor_physical(anchor), "fake://example.org/x");
}

TEST_F(Dispatcher, AnEmptyProxyVariableLeavesTheApplicationsSetting) {
    // A variable that is set but empty counts as no proxy given, not as an order to go without
    // one.
    setenv("http_proxy", "", 1);
    bridge.proxies = {{"http", "http://configured:8080/"}};
    HTParentAnchor* anchor = anchorFor("http://h/x");
    ASSERT_EQ(HTLoad("http://h/x", anchor), 0);
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://configured:8080/http://h/x");
    EXPECT_EQ(HTUsingProxy, 1);
}

TEST_F(Dispatcher, AProxyBeatsAGateway) {
    setenv("WWW_ftp_GATEWAY", "http://gateway/", 1);
    setenv("ftp_proxy", "http://proxy/", 1);
    HTParentAnchor* anchor = anchorFor("ftp://h/f");
    ASSERT_EQ(HTLoad("ftp://h/f", anchor), 0);
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://proxy/ftp://h/f");
    EXPECT_EQ(HTUsingProxy, 1);
    EXPECT_EQ(HTUsingGateway, 0);

    // Loading the same anchor again must choose afresh: the gateway now applies, the physical
    // address is replaced and the proxy flag goes back from 1 to 0.
    unsetenv("ftp_proxy");
    ASSERT_EQ(HTLoad("ftp://h/f", anchor), 0);
    EXPECT_STREQ(HTAnchor_physical(anchor), "http://gateway/ftp://h/f");
    EXPECT_EQ(HTUsingProxy, 0);
    EXPECT_EQ(HTUsingGateway, 1);
}

TEST_F(Dispatcher, WaisGoesToTheDefaultGatewayOverHttp) {
    HTParentAnchor* anchor = anchorFor("wais://h:210/db");
    ASSERT_EQ(HTLoad("wais://h:210/db", anchor), 0);
    // SetUp has removed the gateway variable, so the built-in default is used, and the address
    // follows it with nothing in between.
    EXPECT_EQ(std::string(HTAnchor_physical(anchor)), std::string(HTDefaultWAISGateway) + "wais://h:210/db");
    EXPECT_EQ(chosen(anchor), "http");
    EXPECT_EQ(HTUsingGateway, 1);
}

TEST_F(Dispatcher, ReducesModuleResultsToLoadedInterruptedFailed) {
    // The last code, -3, is given as a bare number; like the named failures it comes out as 0, and
    // a cancelled load alone gives -1.
    for (const auto& [code, result] : std::vector<std::pair<int, int>>{{HT_LOADED, 1},
                                                                       {HT_INTERRUPTED, -1},
                                                                       {HT_NOT_LOADED, 0},
                                                                       {HT_NO_HOST, 0},
                                                                       {HT_ERROR, 0},
                                                                       {-3, 0}}) {
        fakeReplies = {{code, nullptr}};
        EXPECT_EQ(HTLoadAbsolute("fake://h/x"), result) << code;
        // Without a redirection there is no final address to report, so the variable stays null
        // after successes and failures alike.
        EXPECT_EQ(HTRedirectedURL, nullptr);
    }
}

TEST_F(Dispatcher, FollowsRedirectionsResolvedAgainstTheRequestedUrl) {
    // The first target starts with a slash and replaces the whole path. The second is relative and
    // is resolved against the address just loaded, "/b/first", so it becomes "/b/second?x=1" and
    // not "/a/second?x=1".
    fakeReplies = {{HT_REDIRECTING, "/b/first"}, {HT_REDIRECTING, "second?x=1"}, {HT_LOADED, nullptr}};
    EXPECT_EQ(HTLoadAbsolute("fake://host/a/start"), 1);
    EXPECT_EQ(fakeLoads, (std::vector<std::string>{"fake://host/a/start", "fake://host/b/first",
                                                   "fake://host/b/second?x=1"}));
    ASSERT_NE(HTRedirectedURL, nullptr);
    EXPECT_STREQ(HTRedirectedURL, "fake://host/b/second?x=1");
}

TEST_F(Dispatcher, GivesUpAfterTwentyRedirections) {
    // Thirty replies are more than will be used, so the loading stops because of the limit and not
    // because the queue ran dry.
    for (int i = 0; i < 30; ++i) fakeReplies.push_back({HT_REDIRECTING, "/again"});
    EXPECT_EQ(HTLoadAbsolute("fake://host/start"), 0);
    EXPECT_EQ(fakeLoads.size(), 21u);  // the request and twenty redirections
    EXPECT_TRUE(bridge.said("Too many redirections"));
}

TEST_F(Dispatcher, TwentyRedirectionsAreStillFollowed) {
    // The twentieth redirection empties the queue, so load number 21 gets the default success.
    // Together with the test above this fixes the limit exactly.
    for (int i = 0; i < 20; ++i) fakeReplies.push_back({HT_REDIRECTING, "/again"});
    EXPECT_EQ(HTLoadAbsolute("fake://host/start"), 1);
    EXPECT_EQ(fakeLoads.size(), 21u);
}

TEST_F(Dispatcher, RefusesRedirectionsFromTheNetworkToLocalSchemes) {
    for (const char* target :
         {"file:///etc/passwd", "telnet://h", "rlogin://h", "tn3270://h", "FILE:///etc/passwd",
          "File:/etc/passwd", "TELNET://h", "rLogin://h", "TN3270://h"}) {
        // A new bridge for each target, so the message looked for cannot be one left over from the
        // target before.
        ScriptedBridge local;
        // Assigning replaces the whole queue, including the second reply, which a refused
        // redirection leaves unused.
        fakeReplies = {{HT_REDIRECTING, target}, {HT_LOADED, nullptr}};
        fakeLoads.clear();
        EXPECT_EQ(HTLoadAbsolute("fake://host/x"), 0) << target;
        EXPECT_EQ(fakeLoads.size(), 1u);
        EXPECT_TRUE(local.said("refused")) << target;
    }
    // The same guard, whatever the case of the scheme the request itself had.
    ScriptedBridge local;
    fakeReplies = {{HT_REDIRECTING, "file:///etc/passwd"}, {HT_LOADED, nullptr}};
    fakeLoads.clear();
    EXPECT_EQ(HTLoadAbsolute("FAKE://host/x"), 0);
    EXPECT_EQ(fakeLoads.size(), 1u);
    EXPECT_TRUE(local.said("Redirection to a file: URL refused."));
}

// A module that loads something else on the same anchor while it works (as the
// local-file module hands a remote file: URL to FTP) and then reads the address
// it was given.
std::string reenteredAddress;
int reenteringLoad(const char* address, HTParentAnchor* anchor, HTAtom*, HTStream*) {
    // The new address is much longer than the old one, so the anchor's earlier storage is unlikely
    // to survive. The argument read on the next line must therefore not depend on it.
    HTAnchor_setPhysical(anchor, "fake://other/a/much/longer/address/than/the/first/one");
    reenteredAddress = address;
    return HT_LOADED;
}
HTProtocol reenteringProtocol{"reenter", reenteringLoad, nullptr};

TEST_F(Dispatcher, AModuleKeepsItsAddressWhenTheAnchorsChanges) {
    // Registered here, once, because the fixture registers just the fake module.
    static bool registered = HTRegisterProtocol(&reenteringProtocol);
    (void)registered;
    EXPECT_EQ(HTLoadAbsolute("reenter://host/x"), 1);
    EXPECT_EQ(reenteredAddress, "reenter://host/x");
}

TEST_F(Dispatcher, ARedirectionWithoutLocationFailsAndLoadsNothingElse) {
    // The first redirection works and leaves a location behind; the second has none. If the old
    // one were used again, "/elsewhere" would be loaded a second time and the third reply would
    // turn the result into a success.
    fakeReplies = {{HT_REDIRECTING, "/elsewhere"}, {HT_REDIRECTING, nullptr}, {HT_LOADED, nullptr}};
    EXPECT_EQ(HTLoadAbsolute("fake://host/x"), 0);
    EXPECT_EQ(fakeLoads.size(), 2u);
    EXPECT_TRUE(bridge.said("Location"));
}

TEST_F(Dispatcher, SearchLoadsTheKeywordsAgainstTheAnchor) {
    HTParentAnchor* here = anchorFor("fake://host/dir/index");
    // The blanks and the line feed around the keyword are dropped, and the rest is resolved
    // against the anchor's address, where it takes the place of "index".
    EXPECT_EQ(HTSearch("  found \n", here), 1);
    EXPECT_EQ(fakeLoads, (std::vector<std::string>{"fake://host/dir/found"}));
}

TEST_F(Dispatcher, SaveStreamComesFromTheAnchorsProtocol) {
    // An anchor that was never loaded has no protocol yet, and asking it for a stream gives null.
    EXPECT_EQ(HTSaveStream(anchorFor("fake://never/loaded")), nullptr);
    HTParentAnchor* anchor = anchorFor("fake://host/x");
    // Loading first puts the protocol on the anchor, so the null below comes from the module's own
    // empty member.
    HTLoad("fake://host/x", anchor);
    EXPECT_EQ(HTSaveStream(anchor), nullptr);  // no built-in module uploads
}

}  // namespace
