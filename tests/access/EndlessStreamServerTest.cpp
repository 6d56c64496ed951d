// Servers that never stop sending, or stop half-way and keep silent (the
// scripted endless.py): every load of them ends at a click on the logo, at the
// load's time-out or at the document bound, on every protocol, and a load the
// time-out stopped is a failure.
#include "access/HTAccess.h"
#include "access/HTNews.h"
#include "access/HTTCP.h"
#include "access/HText.h"
#include "EndlessServers.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "StreamTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>

using testsupport::EndlessServer;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A user who clicks on the logo `afterMs` into the load: the first poll after
// that reports the click, and when it came is kept.
class ClickingBridge : public ScriptedBridge {
public:
    explicit ClickingBridge(long long afterMs) : afterMs_(afterMs) {}
    int check_interrupt(int advance) override {
        ScriptedBridge::check_interrupt(advance);
        if (clickedAtMs >= 0 || msSince(start_) < afterMs_) return 0;
        clickedAtMs = msSince(start_);
        return 1;
    }
    long long clickedAtMs = -1;

private:
    Clock::time_point start_ = Clock::now();
    long long afterMs_;
};

long long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class EndlessStream : public ::testing::TestWithParam<EndlessServer> {
protected:
    void SetUp() override {
        server.emplace(ServerProcess::scripted(GetParam().script, {GetParam().mode}));
        ASSERT_FALSE(server->failed()) << server->log();
        HTSetNewsHost(("127.0.0.1:" + std::to_string(server->port())).c_str());
    }
    void TearDown() override {
        HTNews_adoptConnection(-1);
        HTLoadTimeout = 0;
        HTDocumentLimit = savedLimit;
    }
    bool is(const char* scheme) const { return std::string(GetParam().scheme) == scheme; }
    int load(const std::string& path) {
        const int result = HTLoadAbsolute(GetParam().url(*server, path).c_str());
        text = streamtest::takeCurrentText();
        return result;
    }

    streamtest::FreshState fresh;
    std::optional<ServerProcess> server;
    std::string text;
    long long savedLimit = HTDocumentLimit;
};

TEST_P(EndlessStream, AClickOnTheLogoEndsItAtOnce) {
    ClickingBridge bridge(400);
    const auto began = Clock::now();
    EXPECT_EQ(load(GetParam().path), -1);
    const long long endedAtMs = msSince(began);
    ASSERT_GE(bridge.clickedAtMs, 0) << "the interrupt was polled while the data flowed";
    EXPECT_LT(bridge.clickedAtMs, 400 + 150) << "polled at least every 100 ms of reading";
    EXPECT_LT(endedAtMs - bridge.clickedAtMs, 500) << "the click acted at once";
    // The next load is not taken for interrupted.
    EXPECT_EQ(load(is("news") ? "news:some.group" : is("gopher") ? "/1/next" : "/next.txt"), 1);
    EXPECT_LT(text.size(), 4096u) << "the next page is a small one";
}

TEST_P(EndlessStream, TheLoadTimeOutEndsItAsAFailure) {
    ScriptedBridge bridge;
    HTLoadTimeout = 1;
    const auto began = Clock::now();
    EXPECT_EQ(load(GetParam().path), 0);
    EXPECT_LT(msSince(began), 1000 + 500);
    ASSERT_FALSE(bridge.messages.empty());
    EXPECT_EQ(bridge.messages.back(), "The load took longer than 1 seconds and was stopped.");
}

TEST_P(EndlessStream, PastTheDocumentBoundNothingMoreIsRead) {
    ScriptedBridge bridge;
    HTDocumentLimit = 1 << 20;
    HTLoadTimeout = 30;  // a transfer that goes on reading fails the test in time
    EXPECT_EQ(load(GetParam().path), 1) << "what came before the bound is the page";
    EXPECT_FALSE(bridge.said("The load took longer")) << "the bound ended the transfer";
    EXPECT_TRUE(bridge.said("This document is larger than the limit of 1 MB")) << text.size();
    EXPECT_LE(text.size(), (1u << 20) + 1024);
}

INSTANTIATE_TEST_SUITE_P(Servers, EndlessStream, ::testing::ValuesIn(testsupport::kEndlessServers),
                         [](const auto& info) { return std::string(info.param.name); });

// A header block that never ends is refused once it passes 1 MB.
TEST(EndlessHeaderBlock, EndsTheLoadWithAClearError) {
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    auto server = ServerProcess::scripted("endless.py", {"http"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTLoadTimeout = 30;
    EXPECT_EQ(HTLoadAbsolute(server.url("/headers").c_str()), 0);
    HTLoadTimeout = 0;
    EXPECT_FALSE(bridge.said("The load took longer"));
    EXPECT_EQ(bridge.messages.back(), "The server's reply headers are longer than 1 MB; load abandoned.");
    EXPECT_EQ(streamtest::takeCurrentText(), "") << "a refused reply leaves no page";
}

// Servers that send a little and then keep silent: the time-out makes the load
// a failure, whatever the module has of the page.
struct Stall {
    const char* name;
    const char* mode;
    const char* path;
};

const Stall kStalls[] = {
    {"CsoReply", "gopher", "/2/ns?stall"},
    {"NewsArticle", "nntp", "news:stall@x"},
    {"HttpBody", "http", "/stall"},
};

void PrintTo(const Stall& stall, std::ostream* out) { *out << stall.name; }

class StalledStream : public ::testing::TestWithParam<Stall> {};

TEST_P(StalledStream, TheLoadTimeOutIsAFailureWithItsOwnMessage) {
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    auto server = ServerProcess::scripted("endless.py", {GetParam().mode});
    ASSERT_FALSE(server.failed()) << server.log();
    std::string address = GetParam().path;
    if (std::string(GetParam().mode) == "nntp")
        HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    else
        address = std::string(GetParam().mode) + "://127.0.0.1:" + std::to_string(server.port()) + address;
    HTLoadTimeout = 1;
    EXPECT_EQ(HTLoadAbsolute(address.c_str()), 0);
    HTLoadTimeout = 0;
    HTNews_adoptConnection(-1);
    EXPECT_FALSE(bridge.said("Retrieved CSO search results."));
    ASSERT_FALSE(bridge.messages.empty());
    EXPECT_EQ(bridge.messages.back(), "The load took longer than 1 seconds and was stopped.");
}

INSTANTIATE_TEST_SUITE_P(Servers, StalledStream, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

// One body line that never ends is no document that grows: the line is cut at
// 511 characters, and only the time-out ends the read.
TEST(EndlessNewsLine, IsReadInBoundedMemoryUntilTheTimeOut) {
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
    auto server = ServerProcess::scripted("endless.py", {"nntp"});
    ASSERT_FALSE(server.failed()) << server.log();
    HTSetNewsHost(("127.0.0.1:" + std::to_string(server.port())).c_str());
    const long long before = peakRssKb();
    HTLoadTimeout = 2;
    EXPECT_EQ(HTLoadAbsolute("news:line@x"), 0);
    HTLoadTimeout = 0;
    HTNews_adoptConnection(-1);
    EXPECT_LT(peakRssKb() - before, 32 * 1024) << "kilobytes more at the peak";
    EXPECT_EQ(bridge.messages.back(), "The load took longer than 2 seconds and was stopped.");
}

}  // namespace
