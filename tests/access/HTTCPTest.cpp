#include "access/HTTCP.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

struct InetCase {
    const char* host;
    int result;
    const char* address;  // expected dotted quad when result is 0
    int port;             // expected port (the default 80 stays when none is named)
};

class HTParseInetTest : public ::testing::TestWithParam<InetCase> {};

TEST_P(HTParseInetTest, FillsAddressAndPort) {
    const InetCase& c = GetParam();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    ASSERT_EQ(HTParseInet(&address, c.host), c.result) << c.host;
    if (c.result != 0) return;
    EXPECT_STREQ(HTInetString(&address), c.address);
    EXPECT_EQ(ntohs(address.sin_port), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    HostTexts, HTParseInetTest,
    ::testing::Values(
        InetCase{"127.0.0.1", 0, "127.0.0.1", 80}, InetCase{"127.0.0.1:8080", 0, "127.0.0.1", 8080},
        InetCase{"127.0.0.1:", 0, "127.0.0.1", 80},      // nothing after ':' keeps the default
        InetCase{"127.0.0.1:http", 0, "127.0.0.1", 80},  // a letter keeps the default
        InetCase{"127.0.0.1:65535", 0, "127.0.0.1", 65535}, InetCase{"127.0.0.1:1", 0, "127.0.0.1", 1},
        InetCase{"localhost:2000", 0, "127.0.0.1", 2000}, InetCase{"127.0.0.1:0", HTInetBadPort, nullptr, 0},
        InetCase{"127.0.0.1:65536", HTInetBadPort, nullptr, 0},
        InetCase{"127.0.0.1:99999999999999999999", HTInetBadPort, nullptr, 0},
        // Every numeric form inet_aton reads, each needing no look-up.
        InetCase{"127.1", 0, "127.0.0.1", 80}, InetCase{"2130706433", 0, "127.0.0.1", 80},
        InetCase{"0x7f.1", 0, "127.0.0.1", 80}, InetCase{"0177.0.0.1:8080", 0, "127.0.0.1", 8080},
        InetCase{"127.1:8080", 0, "127.0.0.1", 8080}, InetCase{"4294967296", -1, nullptr, 0},
        InetCase{"999.1.1.1", -1, nullptr, 0},  // digits and dots but no address
        InetCase{"no-such-host.invalid", -1, nullptr, 0}));

TEST(HTParseInet, RefusesHostNamesLongerThan253Characters) {
    sockaddr_in address{};
    const std::string longest = std::string(249, 'a') + ".com";  // 253
    const std::string tooLong = std::string(250, 'a') + ".com";  // 254
    EXPECT_NE(HTParseInet(&address, longest.c_str()), HTInetNameTooLong);
    EXPECT_EQ(HTParseInet(&address, tooLong.c_str()), HTInetNameTooLong);
    EXPECT_EQ(HTParseInet(&address, (tooLong + ":80").c_str()), HTInetNameTooLong);
}

TEST(HTCardinal, ParsesANumberAndAdvances) {
    struct Case {
        const char* text;
        unsigned max;
        unsigned value;
        int status;
        int advanced;
    };
    for (const Case& c : {Case{"123,rest", 1000, 123, 0, 3}, Case{"0", 10, 0, 0, 1},
                          Case{"x12", 1000, 0, -3, 0}, Case{"", 1000, 0, -3, 0}, Case{"1001", 1000, 0, -4, 4},
                          Case{"99999999999999999999999", 65535, 0, -4, 23}}) {
        char* cursor = const_cast<char*>(c.text);
        int status = 99;
        EXPECT_EQ(HTCardinal(&status, &cursor, c.max), c.value) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_EQ(cursor - c.text, c.advanced) << c.text;
    }
}

TEST(HTHostName, IsTheMachinesName) {
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    EXPECT_STREQ(HTHostName(), name);
    EXPECT_EQ(HTHostName(), HTHostName());  // looked up once
}

TEST(HTInetStatus, ReportsMinusOne) { EXPECT_EQ(HTInetStatus("connect"), -1); }

}  // namespace
