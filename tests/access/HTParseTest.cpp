#include "access/HTParse.h"
#include "access/HTUtils.h"
#include "EveryByte.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Gives the result as a std::string, so that expectations compare text and not pointers.
std::string parse(const char* name, const char* related, int wanted) {
    return HTTakeString(HTParse(name, related, wanted), "(null)");
}

// `wanted` is a sum of flags, as the cases show: 16 gives the scheme, 8 the host, 4 the path, 2
// the fragment, and 1 adds the punctuation between them. So 31 asks for the whole address, and 9
// on "//a./" gives "//a".
struct ParseCase {
    const char* name;
    const char* related;
    int wanted;
    const char* expected;
};

// GoogleTest finds this overload by the argument's namespace and uses it to describe a failing
// case. Null pointers are replaced by text, because streaming a null char pointer is undefined and
// one case has both names null.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << (c.name ? c.name : "(null)") << "\" against \"" << (c.related ? c.related : "(null)")
        << "\" with " << c.wanted;
}

class Resolving : public testing::TestWithParam<ParseCase> {};

TEST_P(Resolving, GivesTheWantedParts) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(parse(c.name, c.related, c.wanted), c.expected);
}

// The base loses all after the last "/" of its path, and the name is put there: "../c.html" on
// "/a/b/x.html" makes "/a/b/../c.html", then "/a/c.html". With "../../../c" on "/a/b", the first
// ".." removes "a" and the other two have nothing left to remove, so they stay. An empty name
// gives back the base with its fragment, and two null names give "/".
INSTANTIATE_TEST_SUITE_P(
    RelativeNames, Resolving,
    testing::Values(ParseCase{"b/c.html", "http://h/a/x.html", 31, "http://h/a/b/c.html"},
                    ParseCase{"../c.html", "http://h/a/b/x.html", 31, "http://h/a/c.html"},
                    ParseCase{"./c.html", "http://h/a/x.html", 31, "http://h/a/c.html"},
                    ParseCase{"/c.html", "http://h/a/x.html", 31, "http://h/c.html"},
                    ParseCase{"//other/c.html", "http://h/a/x.html", 31, "http://other/c.html"},
                    ParseCase{"../../../c", "http://h/a/b", 31, "http://h/../../c"},
                    // The base is cut at the last "/" before its query.
                    ParseCase{"c.html", "http://h/cgi/find?q=a/b", 31, "http://h/cgi/c.html"},
                    // A ':' after '/', '?' or '#' starts no scheme.
                    ParseCase{"search?q=a:b", "http://h/dir/page", 31, "http://h/dir/search?q=a:b"},
                    ParseCase{"x/y:z", "http://h/dir/page", 31, "http://h/dir/x/y:z"},
                    ParseCase{"#p:q", "http://h/dir/page", 31, "http://h/dir/page#p:q"},
                    // Dot segments in the query and fragment are data, not path.
                    ParseCase{"q.cgi?up=../x/./y#../z", "http://h/d/e/f", 31,
                              "http://h/d/e/q.cgi?up=../x/./y#../z"},
                    // A base that is only a host stands for its root.
                    ParseCase{"x.html", "http://h", 31, "http://h/x.html"},
                    ParseCase{"http:x.html", "http://h/a/b", 31, "http://h/a/x.html"},
                    ParseCase{"#sec", "http://h/a/b.html", 31, "http://h/a/b.html#sec"},
                    ParseCase{"", "http://h/a/b.html#top", 31, "http://h/a/b.html#top"},
                    ParseCase{"plain", "", 31, "plain"}, ParseCase{nullptr, nullptr, 31, "/"}));

// The base fills in only what comes before the first part the name has itself: "//h" takes the
// scheme, "/other.html" the scheme and host. When only the scheme is wanted, it comes from the
// base, or is empty if the base has none either.
INSTANTIATE_TEST_SUITE_P(
    WhatTheBaseLends, Resolving,
    testing::Values(
        // Another scheme takes nothing but itself from the base.
        ParseCase{"news:comp.x", "http://h/a/b.html#f", 31, "news:comp.x"},
        ParseCase{"ftp://f/x", "http://h/a/b.html#f", 31, "ftp://f/x"},
        // A name with its own host or path takes neither the base's path nor its fragment.
        ParseCase{"http://h", "http://h/a/b.html", 31, "http://h/"},
        ParseCase{"//h", "http://h/a/b.html#f", 31, "http://h/"},
        ParseCase{"/other.html", "http://h/a.html#sec", 31, "http://h/other.html"},
        ParseCase{"x", "", 16, ""}, ParseCase{"x", "http://h/", 16, "http"},
        ParseCase{"x", "file:", 16, "file"}));

// Host names go to lower case and lose a trailing dot, while the path and the part before "@" keep
// their case. A port is dropped only if it is the default of that scheme: 80 goes for http but
// stays for ftp. For gopher a "+" after the port is removed first, so "70+" also counts as the
// default 70, and "7070+" becomes 7070.
INSTANTIATE_TEST_SUITE_P(
    HostNormalisation, Resolving,
    testing::Values(ParseCase{"http://WWW.Example.COM.:80/Path", "", 31, "http://www.example.com/Path"},
                    ParseCase{"http://Host.:8080/", "", 31, "http://host:8080/"},
                    ParseCase{"http://h:81/", "", 31, "http://h:81/"},
                    ParseCase{"ftp://h:80/", "", 31, "ftp://h:80/"},
                    ParseCase{"gopher://h:70/1", "", 31, "gopher://h/1"},
                    ParseCase{"gopher://h:70+/1", "", 31, "gopher://h/1"},
                    ParseCase{"gopher://h:7070+/1", "", 31, "gopher://h:7070/1"},
                    ParseCase{"http://Joe:Pw@WWW.Host.:80/", "", 31, "http://Joe:Pw@www.host/"},
                    ParseCase{"http://Joe@Host/P", "", 8, "Joe@host"},
                    ParseCase{"http://Host.:8080/", "", 8, "host:8080"}, ParseCase{"//a./", "", 9, "//a"}));

INSTANTIATE_TEST_SUITE_P(
    PartsOfOneURL, Resolving,
    testing::Values(ParseCase{"http://h/a/b?q#f", "", 31, "http://h/a/b?q#f"},
                    ParseCase{"http://h/a/b?q#f", "", 29, "http://h/a/b?q"},
                    ParseCase{"http://h/a/b?q#f", "", 16, "http"}, ParseCase{"http://h/a/b?q#f", "", 8, "h"},
                    ParseCase{"http://h/a/b?q#f", "", 5, "/a/b?q"},
                    ParseCase{"http://h/a/b?q#f", "", 4, "a/b?q"}, ParseCase{"http://h/a/b?q#f", "", 2, "f"},
                    ParseCase{"http://h", "", 31, "http://h/"},
                    // A query right after the host belongs to the root path.
                    ParseCase{"http://H?Q=a/b", "", 31, "http://h/?Q=a/b"},
                    ParseCase{"http://h?q", "", 8, "h"}, ParseCase{"http://h?q", "", 5, "/?q"},
                    ParseCase{"x", "http://h?q", 31, "http://h/x"}, ParseCase{"http://h/p#a#b", "", 2, "a"},
                    // Without a host the fragment stays part of the path.
                    ParseCase{"news:id@host#x", "", 31, "news:id@host#x"},
                    ParseCase{"news:id@host#x", "", 2, ""}, ParseCase{"mailto:a#b#c", "", 4, "a#b#c"}));

// Both arguments are writable arrays, so a routine that cut its input in place would leave a
// change that the comparisons afterwards can see.
TEST(HTParse, LeavesItsArgumentsAlone) {
    char name[] = "../x#f";
    char base[] = "http://H/a/b/c";
    EXPECT_EQ(parse(name, base, 31), "http://h/a/x#f");
    EXPECT_STREQ(name, "../x#f");
    EXPECT_STREQ(base, "http://H/a/b/c");
}

// The path after a host is given without its leading "/", but a query that follows the host keeps
// its "?". A "#" splits off the anchor, except after a scheme without a host: "news:a@b#c" keeps
// it in the relative part.
TEST(HTScanURL, CutsTheFiveParts) {
    struct Expected {
        const char* url;
        const char* access;
        const char* host;
        const char* absolute;
        const char* relative;
        const char* anchor;
    };
    const Expected cases[] = {
        {"http://h:8/a/b#f", "http", "h:8", "a/b", nullptr, "f"},
        {"http://h", "http", "h", nullptr, nullptr, nullptr},
        {"http://h:8?q#f", "http", "h:8", "?q", nullptr, "f"},
        {"/abs#x", nullptr, nullptr, "abs", nullptr, "x"},
        {"rel/x", nullptr, nullptr, nullptr, "rel/x", nullptr},
        {"news:a@b#c", "news", nullptr, nullptr, "a@b#c", nullptr},
        {"a:b:c/d", "a", nullptr, nullptr, "c/d", nullptr},
        {"q?x=y:z", nullptr, nullptr, nullptr, "q?x=y:z", nullptr},
        {"http:", "http", nullptr, nullptr, nullptr, nullptr},
        {"#only", nullptr, nullptr, nullptr, nullptr, "only"},
        {"", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // A null part means that it is absent, which is not the same as an empty one. Both sides are
    // tested before the comparison because a std::string can't be made from a null pointer.
    auto same = [](const char* got, const char* want) {
        return (!got && !want) || (got && want && std::string(got) == want);
    };
    for (const Expected& c : cases) {
        // The scan gets a writable copy that stays alive until all five parts are compared, so
        // parts that point into it remain valid.
        std::string text = c.url;
        HTParts parts;
        HTScanURL(text.data(), &parts);
        EXPECT_TRUE(same(parts.access, c.access)) << c.url;
        EXPECT_TRUE(same(parts.host, c.host)) << c.url;
        EXPECT_TRUE(same(parts.absolute, c.absolute)) << c.url;
        EXPECT_TRUE(same(parts.relative, c.relative)) << c.url;
        EXPECT_TRUE(same(parts.anchor, c.anchor)) << c.url;
    }
}

// Each ".." removes the segment before it, working from the left: "/a/b/../../c" becomes "/a/../c"
// and then "/c". At the end of a path no slash is left behind, so "/a/b/.." gives "/a", but the
// root keeps its own: "/a/.." gives "/". Names that merely start with dots, such as "..b", are
// ordinary segments.
TEST(HTSimplify, RemovesDotSegmentsOfThePathOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},
        {"/a/././b", "/a/b"},
        {"/a/b/../../c", "/c"},
        {"a/b/../c", "a/c"},
        {"/a/b/..", "/a"},
        {"/a/..", "/"},
        {"http://h/a/..", "http://h/"},
        {"/a/.", "/a"},
        {"/a/..b/c", "/a/..b/c"},
        {"/a/.b", "/a/.b"},
        // Nothing before it to remove, or the segment before is itself "..".
        {"/../a", "/../a"},
        {"/../../a", "/../../a"},
        {"a/..", "a/.."},
        // The host is no path segment.
        {"http://h/../a", "http://h/../a"},
        {"http://./x", "http://./x"},
        {"//h/..", "//h/.."},
        {"http://h/a/../b", "http://h/b"},
        // Queries and fragments are never touched.
        {"/a/b?x=/../y", "/a/b?x=/../y"},
        {"/a/../b#/./c", "/b#/./c"},
        {"/a/?x/../y", "/a/?x/../y"},
        {"ab", "ab"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        EXPECT_STREQ(HTSimplify(text.data()), want) << in;
    }
}

// The shared start counts only up to a "/": "/a/bc" and "/a/bd/e" have "/a/b" in common but share
// just "/a/". Each further "/" in the other path adds one "../", hence "../bc". With nothing
// shared beyond the root the full path is given, with another host "//g/x", and with another
// scheme the whole address. Slashes in the other address's query or fragment do not count as
// levels.
TEST(HTRelative, ExpressesAnAddressFromAnother) {
    struct Case {
        const char* address;
        const char* related;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h/a/b.html", "http://h/a/c.html", "b.html"},
        {"http://h/a/b.html", "http://h/a/b.html", "b.html"},
        {"http://h/a/b/c.html", "http://h/a/d/e.html", "../b/c.html"},
        {"http://h/a/bc", "http://h/a/bd/e", "../bc"},
        {"http://h/x/y", "http://h/a/b", "/x/y"},
        {"http://g/x", "http://h/x", "//g/x"},
        {"ftp://h/x", "http://h/x", "ftp://h/x"},
        {"http://h/a/b.html", "http://h/a/b.html#x/y", "b.html"},
        {"http://h/a/x", "http://h/a/s?p=/q/r", "x"},
        {"a/b:c", "a/b:d", "a/b:c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTTakeString(HTRelative(c.address, c.related), "(null)"), c.expected)
            << c.address << " from " << c.related;
        // Resolving the relative form against the other address gives the address back.
        const std::string relative = HTTakeString(HTRelative(c.address, c.related), "(null)");
        if (std::string(c.address).find(':') != std::string::npos) {
            EXPECT_EQ(parse(relative.c_str(), c.related, 31), c.address) << relative;
        }
    }
}

// Even "/" is escaped, so this suits a single part of an address and not a whole one. A blank
// becomes %20, while a real "+" must become %2B, because decoding turns "+" into a blank. Hex
// digits are written in upper case.
TEST(HTEscape, EscapesAllButTheSafeCharacters) {
    EXPECT_EQ(HTTakeString(HTEscape("a b"), "(null)"), "a%20b");
    EXPECT_EQ(HTTakeString(HTEscape("/"), "(null)"), "%2F");
    EXPECT_EQ(HTTakeString(HTEscape("\xE9"), "(null)"), "%E9");
    EXPECT_EQ(HTTakeString(HTEscape("azAZ09*-.@_"), "(null)"), "azAZ09*-.@_");
    EXPECT_EQ(HTTakeString(HTEscape("+%:?&=~\t"), "(null)"), "%2B%25%3A%3F%26%3D%7E%09");
    EXPECT_EQ(HTTakeString(HTEscape(""), "(null)"), "");
    EXPECT_EQ(HTEscape(nullptr), nullptr);
}

TEST(HTEscape, EveryByteValue) {
    EXPECT_EQ(
        HTTakeString(HTEscape(testsupport::everyByteBut().c_str()), "(null)"),
        "%01%02%03%04%05%06%07%08%09%0A%0B%0C%0D%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F%20"
        "%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5"
        "B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E%7F%80%81%82%83%84%85%86%87%88%89%8A%8B%8C%8"
        "D%8E%8F%90%91%92%93%94%95%96%97%98%99%9A%9B%9C%9D%9E%9F%A0%A1%A2%A3%A4%A5%A6%A7%A8%A9%AA%AB%AC%A"
        "D%AE%AF%B0%B1%B2%B3%B4%B5%B6%B7%B8%B9%BA%BB%BC%BD%BE%BF%C0%C1%C2%C3%C4%C5%C6%C7%C8%C9%CA%CB%CC%C"
        "D%CE%CF%D0%D1%D2%D3%D4%D5%D6%D7%D8%D9%DA%DB%DC%DD%DE%DF%E0%E1%E2%E3%E4%E5%E6%E7%E8%E9%EA%EB%EC%E"
        "D%EE%EF%F0%F1%F2%F3%F4%F5%F6%F7%F8%F9%FA%FB%FC%FD%FE%FF");
}

// A "%" is decoded only with two hex digits behind it and otherwise stays as it is. In "%%41" the
// first "%" is followed by "%4" and is kept, then "%41" gives "A".
TEST(HTUnEscape, DecodesEscapesAndKeepsBrokenOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {"a+b", "a b"}, {"%41", "A"},     {"%2f%2F", "//"}, {"%e9", "\xE9"},
        {"%", "%"},     {"100%", "100%"}, {"%4", "%4"},     {"%zz", "%zz"},
        {"%4g", "%4g"}, {"%%41", "%A"},   {"50%+", "50% "}, {"plain", "plain"},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        EXPECT_STREQ(HTUnEscape(text.data()), want) << in;
    }
    EXPECT_EQ(HTUnEscape(nullptr), nullptr);
}

TEST(HTUnEscape, UndoesHTEscape) {
    // The samples hold characters that decoding would change if they were not escaped first:
    // "%41+" must become "%2541%2B", or it would come back as "A ". The second covers bytes
    // outside printable ASCII.
    const char* samples[] = {"a b+c%d/e?f=g&h", "\x01\x7F\x80\xFF", "%41+"};
    for (const char* s : samples) {
        std::string escaped = HTTakeString(HTEscape(s), "(null)");
        EXPECT_STREQ(HTUnEscape(escaped.data()), s);
    }
}

// The digit itself is not checked: "g" gives 103 - 87 = 16, one past the largest hex digit. A
// caller has to make sure it has a hex digit before using the value.
TEST(HTHexValue, ReadsBothCasesOfDigit) {
    EXPECT_EQ(HTHexValue('0'), 0);
    EXPECT_EQ(HTHexValue('9'), 9);
    EXPECT_EQ(HTHexValue('A'), 10);
    EXPECT_EQ(HTHexValue('F'), 15);
    EXPECT_EQ(HTHexValue('a'), 10);
    EXPECT_EQ(HTHexValue('f'), 15);
    EXPECT_EQ(HTHexValue('g'), 'g' - 87);
}

// A carriage return is not among the characters cut, so "line\r\n" loses only its line feed. The
// returned pointer is what gets compared, since leading blanks can be skipped by returning a later
// position in the same text.
TEST(HTStrip, CutsBlanksTabsAndLineFeedsAtBothEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a b \t\n", "a b"}, {"\tword", "word"}, {"line\r\n", "line\r"}, {" \n\t ", ""}, {"", ""},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        EXPECT_STREQ(HTStrip(text.data()), want) << in;
    }
}

}  // namespace
