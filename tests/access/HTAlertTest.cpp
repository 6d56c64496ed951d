/*
 * Checks the message, interrupt and question calls against a ScriptedBridge: a test sets the
 * answers first, makes the calls, then compares results and the bridge's records. The last test
 * has no bridge in scope and expects a plain no, zero or null from each question.
 */
#include "access/HTAlert.h"
#include "ScriptedBridge.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testsupport::ScriptedBridge;

namespace {

TEST(HTAlert, MessagesReachTheStatusLine) {
    ScriptedBridge bridge;
    HTAlert("Unable to connect");
    HTProgress("Reading response...");
    EXPECT_EQ(bridge.messages, (std::vector<std::string>{"Unable to connect", "Reading response..."}));
}

TEST(HTAlert, EachInterruptRequestIsReportedOnce) {
    ScriptedBridge bridge;
    // The second check reports the request and the third reads 0 again, so reporting uses it up.
    bridge.interruptOnPoll = 2;
    HTClearInterrupt();
    EXPECT_EQ(HTCheckInterrupt(1), 0);
    EXPECT_EQ(HTCheckInterrupt(0), 1);
    EXPECT_EQ(HTCheckInterrupt(0), 0);
    EXPECT_EQ(bridge.clears, 1);
    EXPECT_EQ(bridge.advances, 1);
}

TEST(HTAlert, ConfirmMapsAnyYesToOne) {
    ScriptedBridge bridge;
    // The answer 7 must come back as exactly 1; the third question finds the queue empty and
    // counts as no.
    bridge.confirmAnswers = {7, 0};
    EXPECT_EQ(HTConfirm("Go on?"), 1);
    EXPECT_EQ(HTConfirm("Go on?"), 0);
    EXPECT_EQ(HTConfirm("No answers left?"), 0);
}

TEST(HTAlert, PromptFallsBackToTheDefault) {
    ScriptedBridge bridge;
    bridge.promptAnswers = {std::string("typed"), std::string(""), std::string(""), std::nullopt};
    char* a = HTPrompt("Name?", "dflt");
    char* b = HTPrompt("Name?", "dflt");
    // With no default to fall back on, an empty answer gives null, so c has nothing to free.
    char* c = HTPrompt("Name?", nullptr);
    char* d = HTPrompt("Name?", "dflt");
    EXPECT_STREQ(a, "typed");
    EXPECT_STREQ(b, "dflt");
    EXPECT_EQ(c, nullptr);
    EXPECT_STREQ(d, "dflt");
    std::free(a);
    std::free(b);
    std::free(d);
}

TEST(HTAlert, WithoutABridgeNothingIsAskedOrInterrupted) {
    EXPECT_EQ(HTConfirm("anyone?"), 0);
    EXPECT_EQ(HTCheckInterrupt(1), 0);
    EXPECT_EQ(HTPromptPassword("secret?"), nullptr);
    HTAlert("nobody hears this");
}

}  // namespace
