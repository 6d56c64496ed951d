// Access authorisation without a network: scheme names, templates, argument
// lists, base64, the header-line reader, and the client's exchange with a
// server's refusals (the rest of each reply fed in as it would arrive).
#include "access/HTAABrow.h"

#include "access/HTAAUtil.h"
#include "access/HTAssoc.h"
#include "access/HTUU.h"
#include "ScriptedBridge.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::ScriptedBridge;

namespace {

// Takes ownership of a heap string: copies it, frees it and returns the copy, so an expectation
// can compare the value without leaking it. A null pointer becomes "<null>", which makes a missing
// result fail as an ordinary mismatch; freeing null does nothing.
std::string take(char* heap) {
    std::string text = heap ? heap : "<null>";
    std::free(heap);
    return text;
}

std::string encoded(const std::string& plain) {
    // The extra byte is room for the terminator, which the encoder writes after the coded text and
    // which its returned length does not count.
    std::string out(HTUU_encodedLength(plain.size()) + 1, '\0');
    const int length =
        HTUU_encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data());
    EXPECT_EQ(out[static_cast<std::size_t>(length)], '\0');
    // Cut down to the returned length, because a std::string comparison would also count trailing
    // zero bytes.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(HTAAUtil, SchemeAndMethodNames) {
    // A name must match whole but may be followed by a space: "BASIC realm" is Basic, while the
    // mere prefix "Bas" is Unknown.
    struct Case {
        const char* text;
        HTAAScheme scheme;
    } cases[] = {
        {"Basic", HTAAScheme::Basic},           {"basic", HTAAScheme::Basic},
        {"BASIC realm", HTAAScheme::Basic},     {"None", HTAAScheme::None},
        {"pubkey", HTAAScheme::Pubkey},         {"KerberosV4", HTAAScheme::KerberosV4},
        {"kerberosv5", HTAAScheme::KerberosV5}, {"Digest", HTAAScheme::Unknown},
        {"Bas", HTAAScheme::Unknown},           {"", HTAAScheme::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(HTAAScheme_enum(c.text), c.scheme) << c.text;
    EXPECT_EQ(HTAAScheme_enum(nullptr), HTAAScheme::Unknown);
    EXPECT_STREQ(HTAAScheme_name(HTAAScheme::Unknown), "UNKNOWN");
    EXPECT_STREQ(HTAAScheme_name(HTAAScheme::Basic), "Basic");
    EXPECT_STREQ(HTAAScheme_name(HTAAScheme::KerberosV5), "KerberosV5");
    // A number outside the named schemes still yields printable text, so callers never have to
    // handle a null name for it.
    EXPECT_STREQ(HTAAScheme_name(static_cast<HTAAScheme>(6)), "THIS-IS-A-BUG");

    EXPECT_EQ(HTAAMethod_enum("get"), HTAAMethod::Get);
    EXPECT_EQ(HTAAMethod_enum("PUT"), HTAAMethod::Put);
    EXPECT_EQ(HTAAMethod_enum("GETS"), HTAAMethod::Unknown);
    EXPECT_STREQ(HTAAMethod_name(HTAAMethod::Put), "PUT");
    EXPECT_STREQ(HTAAMethod_name(static_cast<HTAAMethod>(9)), "THIS-IS-A-BUG");
    HTList* methods = HTList_new();
    // The list stores a pointer to this local array, so deleting the list must leave its objects
    // alone. The array is writable because the list takes a pointer to non-const.
    char get[] = "Get";
    HTList_addObject(methods, get);
    EXPECT_TRUE(HTAAMethod_inList(HTAAMethod::Get, methods));
    EXPECT_FALSE(HTAAMethod_inList(HTAAMethod::Put, methods));
    HTList_delete(methods);
}

TEST(HTAAUtil, TemplatesMatchPathsAndAreMadeFromThem) {
    struct Case {
        const char* tmplate;
        const char* path;
        bool match;
    } cases[] = {
        {"a/*", "a/b.html", true},
        {"a/*", "a/", true},
        {"a/*", "b/c.html", false},
        {"a/*", "a", false},
        {"a/*.html", "a/b.html", true},
        {"a/*.html", "a/b.gif", false},
        {"a/*.html", "a/.html", true},
        {"a/*.html", "a/html", false},
        {"a/b.html", "a/b.html", true},
        {"a/b.html", "a/b.htm", false},
        {"*", "", true},
        {"*", "x/y/z", true},
        {"", "", true},
        {"a/*", "A/b.html", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTAA_templateMatch(c.tmplate, c.path), c.match) << c.tmplate << " " << c.path;
    EXPECT_FALSE(HTAA_templateMatch(nullptr, "a"));

    EXPECT_EQ(take(make_template("a/b.html")), "a/*");
    EXPECT_EQ(take(make_template("a/b/c")), "a/b/*");
    EXPECT_EQ(take(make_template("index.html")), "*");
    EXPECT_EQ(take(make_template(nullptr)), "*");
    EXPECT_EQ(take(make_template("a/")), "a/*");
}

// An argument list as "name=value;" pairs in list order (newest first).
std::string pairs(HTAssocList* list) {
    // Deletes the list it is given, so a caller must not use the list afterwards. The text is
    // built before the deletion because names and values are read from the entries.
    std::string out;
    for (void* object : HTListObjects{list}) {
        const auto* assoc = static_cast<HTAssoc*>(object);
        out += std::string(assoc->name) + "=" + assoc->value + ";";
    }
    HTAssocList_delete(list);
    return out;
}

TEST(HTAAUtil, ArgumentListsOfWwwAuthenticateLines) {
    // An item without a name is filed under its position. In the third case realm is item 1, the
    // bare y is item 2 and so becomes "2=y", and z has an empty quoted value. Commas and equals
    // signs inside quotes do not split, a missing closing quote runs to the end of the text, and
    // empty items between commas leave no entry.
    struct Case {
        const char* text;
        const char* pairs;
    } cases[] = {
        {" realm=\"a, b\", domain=c", "domain=c;realm=a, b;"},
        {"realm=x", "realm=x;"},
        {"  realm = x , y ,\tz=\"\" ", "z=;2=y;realm=x;"},
        {"one, two", "2=two;1=one;"},
        {"realm=\"unterminated, still", "realm=unterminated, still;"},
        {",,realm=x,,", "realm=x;"},
        {"", ""},
        {"\"a=b\"", "1=a=b;"},
    };
    for (const auto& c : cases) EXPECT_EQ(pairs(HTAA_parseArgList(c.text)), c.pairs) << c.text;
}

TEST(HTAssoc, NamesMatchWholeWithoutRegardToCase) {
    HTAssocList* list = HTAssocList_new();
    // The longer name goes in first, so a lookup that compared just the first five letters would
    // return "wrong" for "realm". The lookup of "real" below checks the opposite mistake.
    HTAssoc_add(list, "realmx", "wrong");
    EXPECT_EQ(HTAssocList_lookup(list, "realm"), nullptr);
    HTAssoc_add(list, "Realm", "right");
    EXPECT_STREQ(HTAssocList_lookup(list, "REALM"), "right");
    EXPECT_STREQ(HTAssocList_lookup(list, "realmx"), "wrong");
    EXPECT_EQ(HTAssocList_lookup(list, "real"), nullptr);
    HTAssoc_add(nullptr, "a", "b");  // nothing happens
    HTAssocList_delete(list);
}

TEST(HTUU, EncodesAsMimeBase64AndDecodesBack) {
    // Three bytes become four characters, and a shorter tail is padded: "u" gives two characters
    // and "==", "u:" gives three and "=". The last case uses bytes above 127, which would go wrong
    // if they were treated as negative numbers.
    struct Case {
        const char* plain;
        const char* coded;
    } cases[] = {
        {"", ""},
        {"u", "dQ=="},
        {"u:", "dTo="},
        {"u:p", "dTpw"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.plain), c.coded) << c.plain;
        unsigned char out[64] = {};
        const int length = HTUU_decode(c.coded, out, sizeof out);
        // Built from the returned length, since decoded bytes are data and the decoder is not
        // expected to end them with a zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)), c.plain);
    }
    unsigned char out[8] = {};
    // The first four characters give the three bytes of "u:p"; the exclamation mark ends decoding,
    // and the valid group after it is not read.
    EXPECT_EQ(HTUU_decode("dTpw!dTpw", out, sizeof out), 3) << "stops outside the alphabet";
    // Sixteen characters would decode to twelve bytes. The size passed is 4 although the array
    // holds 8, so the limit obeyed must be the argument.
    EXPECT_EQ(HTUU_decode("QWxhZGRpbjpvcGVu", out, 4), 4) << "never past the room given";
}

// One end of a connected pair of sockets, the other end written by the test.
struct SocketPair {
    // A value of -1 marks an end that is not open, and the destructor skips it.
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair() {
        for (int fd : ends)
            if (fd >= 0) close(fd);
    }
    // Used before anything reads the other end, in the same thread, so the bytes have to fit in
    // the socket's buffer or the write would block.
    void send(const std::string& bytes) {
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Closing the writing end lets the reader see the end of the data once it has taken the queued
    // bytes. Without it a reader asking for more would wait forever. The -1 keeps the destructor
    // from closing the same descriptor twice.
    void finish() {
        close(ends[1]);
        ends[1] = -1;
    }
};

TEST(HTAAUtil, TheReaderUnfoldsLinesAcrossWhatWasReadAndWhatStillComes) {
    SocketPair pair;
    // The primed bytes stop in the middle of a word, so the second line has to be joined from
    // "Server: t" here and "est" from the socket, and then with its continuation that starts with
    // a tab.
    const std::string primed = "WWW-Authenticate: Basic\r\n  realm=\"x\"\r\nServer: t";
    pair.send("est\r\n\tmore\r\nX: 1\n\r\nbody");
    pair.finish();
    HTAA_setupReader(primed.data(), static_cast<int>(primed.size()), pair.ends[0]);
    // Unfolding drops the line break but keeps the blanks that begin the continuation, hence the
    // two spaces before realm.
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "WWW-Authenticate: Basic  realm=\"x\"");
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "Server: test\tmore");
    // This line ends in a bare line feed, which counts as a line end just as CR LF does.
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "X: 1");
    // The blank line after the headers comes back as an empty string, which is distinct from the
    // null that means there is no more data.
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "");
    // What came off the socket is handed back whole, the page included.
    bool interrupted = true;
    EXPECT_EQ(HTAA_takeReaderBytes(&interrupted), "est\r\n\tmore\r\nX: 1\n\r\nbody");
    // The flag starts out true, so finding it false shows that the call wrote to it.
    EXPECT_FALSE(interrupted);
}

TEST(HTAAUtil, TheReaderEndsWithTheDataAndComplainsWhenCalledAfter) {
    const std::string primed = "A: 1\r\nB: 2";
    // The descriptor -1 means there is no socket to continue from: the primed bytes are the whole
    // input, and the last line counts even without a line end.
    HTAA_setupReader(primed.data(), static_cast<int>(primed.size()), -1);
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "A: 1");
    EXPECT_EQ(take(HTAA_getUnfoldedLine()), "B: 2");
    EXPECT_EQ(HTAA_getUnfoldedLine(), nullptr);
    // Capturing starts after the first null result, so the message checked belongs to the call
    // made once the reader had already finished.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HTAA_getUnfoldedLine(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "HTAA_getUnfoldedLine: buffer not initialized with function HTAA_setupReader()\n");
    // The flag pointer may be null. The result is empty because it covers bytes read from a
    // socket, not the primed ones.
    EXPECT_EQ(HTAA_takeReaderBytes(nullptr), "");
}

// The client's side of an exchange with one server; every test uses a host of
// its own, since what the client learns lasts for the run.
class Exchange : public ::testing::Test {
protected:
    // Asks for the line to send with a request and copies it at once, since the returned pointer
    // refers to storage the library can wipe. The call also sets the request that a following
    // refused() is about, so a test composes first and is refused second.
    std::string compose(const char* host, const char* path, int port = 80) {
        const char* line = HTAA_composeAuth(host, port, path);
        return line ? line : "<none>";
    }
    // Feeds in a server's refusal and tells whether the request should be sent again. No host is
    // passed: the refusal applies to the request last composed. The copy provides a writable
    // buffer, and -1 means the reply is complete as given.
    bool refused(const std::string& headers) {
        std::string copy = headers;
        return HTAA_shouldRetryWithAuth(copy.data(), static_cast<int>(copy.size()), -1) != 0;
    }
    // New for each test, so its questions and messages start empty. A prompt that finds no
    // scripted answer counts as cancelled, which the tests of cancelling rely on.
    ScriptedBridge bridge;
};

// The blank line ends the headers; the page text after it must not be taken for one.
const std::string kBasicX = "WWW-Authenticate: Basic realm=\"x\"\r\n\r\n<html>401</html>";

TEST_F(Exchange, ARefusalIsAnsweredOnceAndTheCredentialsServeTheTemplate) {
    // Nothing is known about this server yet, so no line is sent, but the request has to be made
    // for the refusal below to have something to refer to.
    EXPECT_EQ(compose("one.example", "a/b.html"), "<none>");
    EXPECT_TRUE(refused(kBasicX));
    EXPECT_TRUE(bridge.said("Access without authorization denied -- retrying"));
    bridge.promptAnswers = {"u"};
    bridge.passwordAnswers = {"p"};
    // The coded part is "u:p" in base64: user name, colon, password.
    EXPECT_EQ(compose("one.example", "a/b.html"), "Authorization: Basic dTpw");
    ASSERT_EQ(bridge.questions.size(), 2u);
    EXPECT_EQ(bridge.questions[0], "Document is protected.\nEnter username for x at one.example: ");
    EXPECT_EQ(bridge.questions[1], "Enter password to authenticate yourself: ");

    // The same folder: the stored credentials, no question.
    EXPECT_EQ(compose("one.example", "a/c.html"), "Authorization: Basic dTpw");
    EXPECT_EQ(compose("one.example", "a/d/e.html"), "Authorization: Basic dTpw");
    // Another folder, another port, another host: nothing.
    EXPECT_EQ(compose("one.example", "b/c.html"), "<none>");
    EXPECT_EQ(compose("one.example", "a/c.html", 8080), "<none>");
    // Host names are compared with regard to case, so capitals name a server about which nothing
    // has been learnt.
    EXPECT_EQ(compose("ONE.example", "a/c.html"), "<none>");
    EXPECT_EQ(compose("one.example", "a/c.html", 0), "Authorization: Basic dTpw") << "port 0 is 80";
    EXPECT_EQ(bridge.questions.size(), 2u);
}

TEST_F(Exchange, TheLineIsWipedOnceCopied) {
    EXPECT_EQ(compose("wipe.example", "a/b.html"), "<none>");
    EXPECT_TRUE(refused(kBasicX));
    bridge.promptAnswers = {"u"};
    bridge.passwordAnswers = {"p"};
    // Calls the library directly, because compose() would return a copy and the test needs the
    // original storage.
    char* line = HTAA_composeAuth("wipe.example", 80, "a/b.html");
    ASSERT_NE(line, nullptr);
    const std::string copy = line;
    EXPECT_EQ(copy, "Authorization: Basic dTpw");
    HTAA_clearAuth();
    // Reads through the old pointer after the wipe, so the storage must be overwritten in place
    // and still be allocated. All 25 characters of the line have to be zero.
    EXPECT_EQ(std::string(line, copy.size()), std::string(copy.size(), '\0'));
    // Nothing the library said holds the password or the credentials.
    for (const auto& text : bridge.messages) EXPECT_EQ(text.find("dTpw"), std::string::npos) << text;
}

TEST_F(Exchange, AProtectionTemplateFromTheServerOverridesTheFolder) {
    EXPECT_EQ(compose("two.example", "a/b.html"), "<none>");
    EXPECT_TRUE(refused("www-authenticate: basic realm=x\r\nWWW-Protection-Template: a/*.html\r\n\r\n"));
    bridge.promptAnswers = {"u"};
    bridge.passwordAnswers = {"p"};
    EXPECT_EQ(compose("two.example", "a/b.html"), "Authorization: Basic dTpw");
    EXPECT_EQ(compose("two.example", "a/z.html"), "Authorization: Basic dTpw");
    EXPECT_EQ(compose("two.example", "a/b.gif"), "<none>");
    ASSERT_NE(HTAASetup_lookup("two.example", 80, "a/q.html"), nullptr);
    EXPECT_STREQ(HTAASetup_lookup("two.example", 80, "a/q.html")->path_template, "a/*.html");
}

TEST_F(Exchange, RefusedCredentialsOfferARetryWithTheOldUserName) {
    EXPECT_EQ(compose("three.example", "a/b.html"), "<none>");
    EXPECT_TRUE(refused(kBasicX));
    bridge.promptAnswers = {"u"};
    bridge.passwordAnswers = {"wrong"};
    // A wrong password is stored and sent like a right one; the server's next refusal is what
    // reveals it.
    EXPECT_EQ(compose("three.example", "a/b.html"), "Authorization: Basic " + encoded("u:wrong"));

    // Refused: yes, try again. An empty user name keeps the one offered.
    bridge.confirmAnswers = {1};
    EXPECT_TRUE(refused(kBasicX));
    EXPECT_EQ(bridge.questions.back(), "Authorization failed.  Retry?");
    bridge.promptAnswers = {""};
    bridge.passwordAnswers = {"p"};
    EXPECT_EQ(compose("three.example", "a/b.html"), "Authorization: Basic dTpw");
    // The last question is the password, so the user name prompt is the one before it. On a retry
    // it comes without the "Document is protected." sentence.
    EXPECT_EQ(bridge.questions[bridge.questions.size() - 2], "Enter username for x at three.example: ");

    // Refused again: no. The exchange ends and the page is shown.
    bridge.confirmAnswers = {0};
    EXPECT_FALSE(refused(kBasicX));
    // The next request sends what was stored, without asking.
    const auto asked = bridge.questions.size();
    EXPECT_EQ(compose("three.example", "a/b.html"), "Authorization: Basic dTpw");
    EXPECT_EQ(bridge.questions.size(), asked);
}

TEST_F(Exchange, ACancelledPromptSendsNothingStoresNothingAndAsksAgainNextTime) {
    EXPECT_EQ(compose("four.example", "a/b.html"), "<none>");
    EXPECT_TRUE(refused(kBasicX));
    // The user name prompt cancelled: no Authorization line at all.
    EXPECT_EQ(compose("four.example", "a/b.html"), "<none>");
    // The password is not asked for once the user name has been cancelled.
    ASSERT_EQ(bridge.questions.size(), 1u);
    // The server's second refusal ends the exchange without a "Retry?" question.
    EXPECT_FALSE(refused(kBasicX));
    EXPECT_EQ(bridge.questions.size(), 1u);
    // The setup learnt from the refusal survives the cancelled prompt, but no realm is recorded
    // until both answers are in. The pointer is used again further down, after later attempts.
    HTAASetup* setup = HTAASetup_lookup("four.example", 80, "a/b.html");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(HTAARealm_lookup(setup->server->realms, "x"), nullptr);

    // Next time: asked afresh; the password cancelled is the same as no answer.
    bridge.promptAnswers = {"u"};
    EXPECT_EQ(compose("four.example", "a/c.html"), "<none>");
    // One question from the first attempt and two from this one, whose password prompt had no
    // answer waiting.
    EXPECT_EQ(bridge.questions.size(), 3u);
    EXPECT_EQ(bridge.questions[1], "Document is protected.\nEnter username for x at four.example: ");
    EXPECT_FALSE(refused(kBasicX));
    EXPECT_EQ(HTAARealm_lookup(setup->server->realms, "x"), nullptr);

    bridge.promptAnswers = {"u"};
    bridge.passwordAnswers = {"p"};
    EXPECT_EQ(compose("four.example", "a/c.html"), "Authorization: Basic dTpw");
    HTAARealm* realm = HTAARealm_lookup(setup->server->realms, "x");
    ASSERT_NE(realm, nullptr);
    EXPECT_STREQ(realm->username, "u");
}

TEST_F(Exchange, SchemesThisClientCannotComposeAreNamedAndNothingIsSent) {
    EXPECT_EQ(compose("five.example", "a/b.html"), "<none>");
    // Pubkey is a scheme the parser knows, so the first refusal still asks for a retry; the lack
    // of support shows when the line is to be composed.
    EXPECT_TRUE(refused("WWW-Authenticate: Pubkey realm=x\r\n\r\n"));
    EXPECT_EQ(compose("five.example", "a/b.html"), "<none>");
    EXPECT_TRUE(bridge.said(
        "This client doesn't know how to compose authentication information for scheme `Pubkey'"));
    EXPECT_TRUE(bridge.questions.empty());
    EXPECT_FALSE(refused("WWW-Authenticate: Pubkey realm=x\r\n\r\n")) << "no retry without credentials";

    // Basic beside it is chosen; an unknown scheme is no scheme at all.
    EXPECT_EQ(compose("six.example", "a/b.html"), "<none>");
    // Basic stands last, so it cannot have been chosen for its position. Digest reads as Unknown,
    // and KerberosV4 is recognised but passed over.
    EXPECT_TRUE(
        refused("WWW-Authenticate: Digest realm=y\r\nWWW-Authenticate: KerberosV4 realm=y\r\n"
                "WWW-Authenticate: Basic realm=y\r\n\r\n"));
    HTAASetup* setup = HTAASetup_lookup("six.example", 80, "a/b.html");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(HTAA_selectScheme(setup), HTAAScheme::Basic);
    EXPECT_EQ(HTAA_selectScheme(nullptr), HTAAScheme::Basic);

    EXPECT_EQ(compose("seven.example", "a/b.html"), "<none>");
    // With an unknown scheme alone there is nothing to answer with, so no retry is asked for and
    // no setup is stored.
    EXPECT_FALSE(refused("WWW-Authenticate: Digest realm=z\r\nServer: x\r\n\r\n"));
    EXPECT_EQ(HTAASetup_lookup("seven.example", 80, "a/b.html"), nullptr);
}

TEST_F(Exchange, OnlyTheWholeRealmParameterNamesTheRealm) {
    EXPECT_EQ(compose("eight.example", "a/b.html"), "<none>");
    // The scheme is usable, so a retry is asked for, but a parameter that merely begins with
    // "realm" supplies no realm to ask credentials for.
    EXPECT_TRUE(refused("WWW-Authenticate: Basic realmx=\"wrong\"\r\n\r\n"));
    EXPECT_EQ(compose("eight.example", "a/b.html"), "<none>");
    EXPECT_TRUE(bridge.questions.empty()) << "no realm, no question";
}

// The prompt shows a realm name of a readable length, never cut inside a UTF-8
// character, and without the control characters that would break its lines.
TEST_F(Exchange, ARealmNameIsShownAtAReadableLength) {
    struct Case {
        const char* host;
        std::string realm;
        std::string shown;
    };
    const std::string e = "\xC3\xA9";  // two bytes of one character
    for (const Case& c : {
             Case{"r1.example", std::string(80, 'r'), std::string(80, 'r')},
             Case{"r2.example", std::string(81, 'r'), std::string(80, 'r') + "..."},
             Case{"r3.example", std::string(79, 'r') + e, std::string(79, 'r') + "..."},
             Case{"r4.example", std::string(1 << 20, 'r'), std::string(80, 'r') + "..."},
             Case{"r5.example", "two\tlines\x01", "two lines "},
         }) {
        SCOPED_TRACE(c.host);
        bridge.questions.clear();
        EXPECT_EQ(compose(c.host, "a/b.html"), "<none>");
        EXPECT_TRUE(refused("WWW-Authenticate: Basic realm=\"" + c.realm + "\"\r\n\r\n"));
        bridge.promptAnswers = {std::nullopt};
        compose(c.host, "a/b.html");
        ASSERT_EQ(bridge.questions.size(), 1u);
        EXPECT_EQ(bridge.questions[0],
                  "Document is protected.\nEnter username for " + c.shown + " at " + c.host + ": ");
    }
}

TEST(HTAARealm, AnswersReplaceWhatIsStored) {
    HTList* realms = HTList_new();
    HTAARealm* realm = HTAARealm_new(realms, "r", nullptr, nullptr);
    EXPECT_EQ(realm->username, nullptr);
    // A name already in the list returns the existing entry with the new values put in, not a
    // second entry. In the next call the null user name leaves "u" in place while "q" replaces the
    // password.
    EXPECT_EQ(HTAARealm_new(realms, "r", "u", "p"), realm);
    EXPECT_EQ(HTAARealm_new(realms, "r", nullptr, "q"), realm);
    EXPECT_STREQ(realm->username, "u");
    EXPECT_STREQ(realm->password, "q");
    // Realm names, unlike parameter names, are compared with regard to case.
    EXPECT_EQ(HTAARealm_lookup(realms, "R"), nullptr);
    // The list does not free what it points to, so the strings and then the record are released by
    // hand before the list goes.
    for (void* object : HTListObjects{realms}) {
        auto* r = static_cast<HTAARealm*>(object);
        std::free(r->realmname);
        std::free(r->username);
        std::free(r->password);
        std::free(r);
    }
    HTList_delete(realms);
    // A setup needs both a server and a template that is not empty; lacking either, the result is
    // null.
    EXPECT_EQ(HTAASetup_new(nullptr, "a/*", nullptr, nullptr), nullptr);
    EXPECT_EQ(HTAASetup_new(HTAAServer_new("nine.example", 0), "", nullptr, nullptr), nullptr);
    // The server was made with port 0 and is found under 80, so the default is filled in when it
    // is stored.
    EXPECT_EQ(HTAAServer_lookup("nine.example", 80)->portnumber, 80);
}

}  // namespace
