// Socket input and copying: the character reader, the socket and file copies and
// the parse-and-copy wrappers, over loopback connections the test drives itself.
#include "access/HTFormat.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTTCP.h"
#include "access/HText.h"
#include "RecordingStream.h"
#include "ScriptedBridge.h"
#include "ShortWaits.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using testsupport::RecordingStream;
using testsupport::ScriptedBridge;

namespace {

// Both ends of a TCP connection on 127.0.0.1.
struct TcpPair {
    // -1 marks an end that is not open, which the destructor skips.
    int client = -1;
    int server = -1;
    // Port 0 lets the system choose a free port, and getsockname() reads back which one. connect()
    // can come before accept() in the same thread because the kernel completes the connection in
    // the listener's queue.
    TcpPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~TcpPair() {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
    // With MSG_NOSIGNAL a send to a closed peer returns an error rather than raising SIGPIPE,
    // which would end the test program. The leading :: reaches the system call, not this method.
    void send(const std::string& bytes) const { ::send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // An orderly close: the client can still read what was sent and then sees the end. Setting -1
    // keeps the destructor from closing the number again after it may have been reused.
    void hangUp() {
        close(server);
        server = -1;
    }
    // Lingering switched on with a time of 0 makes close() send a reset, so the client's read
    // fails instead of reporting a normal end.
    void reset() {
        linger hard{1, 0};
        setsockopt(server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        hangUp();
    }
};

// Sends the server's next block from inside each interrupt poll, so that every
// read of the copy receives exactly one block; hangs up after the last.
class FeedingBridge : public ScriptedBridge {
public:
    // Keeps a reference, so the pair must outlive the bridge.
    FeedingBridge(TcpPair& pair, int blocks, int blockSize)
        : pair_(pair), blocks_(blocks), size_(blockSize) {}
    // With blocks 3, polls one to three send a block and the fourth hangs up; later polls find
    // server at -1 and do nothing. The base is called first so that polls and advances are still
    // counted.
    int check_interrupt(int advance) override {
        const int answer = ScriptedBridge::check_interrupt(advance);
        if (blocks_-- > 0)
            pair_.send(std::string(static_cast<std::size_t>(size_), 'x'));
        else if (pair_.server >= 0)
            pair_.hangUp();
        return answer;
    }

private:
    TcpPair& pair_;
    int blocks_;
    int size_;
};

class SocketInput : public ::testing::Test {
protected:
    streamtest::FreshState fresh;
    ScriptedBridge bridge;
};

TEST_F(SocketInput, CharactersSkipCarriageReturnsAndKeepEveryOtherByte) {
    TcpPair pair;
    // The length is explicit because of the NUL inside. Of the 9 bytes, both carriage returns
    // vanish, including the one at the very end, and 7 remain.
    pair.send(std::string("a\r\nb\xff\x80\0c\r", 9));
    pair.hangUp();
    HTInitInput(pair.client);
    std::vector<int> got;
    // c is an int so that byte 0xFF, delivered as 255, stays distinct from -1 for the end.
    for (int c; (c = HTGetCharacter()) != -1;) got.push_back(c);
    EXPECT_EQ(got, (std::vector<int>{'a', '\n', 'b', 0xFF, 0x80, 0, 'c'}));
    EXPECT_EQ(HTInputInterrupted, 0);
}

TEST_F(SocketInput, ReadingAClosedSocketEndsAtOnce) {
    HTInitInput(-1);
    EXPECT_EQ(HTGetCharacter(), -1);
    EXPECT_EQ(HTInputInterrupted, 0);
    EXPECT_EQ(bridge.polls, 0);
}

TEST_F(SocketInput, ALineEndSplitAcrossTwoReadsLosesItsCarriageReturn) {
    TcpPair pair;
    HTInitInput(pair.client);
    pair.send("line\r");
    std::string got;
    // Exactly four characters, which leaves the carriage return pending. A fifth call would skip
    // it and wait for data that has not been sent yet.
    for (int i = 0; i < 4; ++i) got += static_cast<char>(HTGetCharacter());
    pair.send("\nnext");
    pair.hangUp();
    for (int c; (c = HTGetCharacter()) != -1;) got += static_cast<char>(c);
    EXPECT_EQ(got, "line\nnext");
}

// An interrupt stays said until the input is set up again: a reader that reads
// on after a line the interrupt cut off must not read past it.
TEST_F(SocketInput, AnInterruptedCharacterReadIsToldApartFromTheEndAndStaysSaid) {
    TcpPair pair;
    testsupport::ShortWaits waits;
    bridge.interruptOnPoll = 1;
    HTInitInput(pair.client);
    EXPECT_EQ(HTGetCharacter(), -1);
    EXPECT_EQ(HTInputInterrupted, 1);
    // The byte is waiting in the socket, yet the next call still gives -1. It is not lost: after
    // HTInitInput() it is the first character read.
    pair.send("x");
    EXPECT_EQ(HTGetCharacter(), -1);
    EXPECT_EQ(HTInputInterrupted, 1);
    HTInitInput(pair.client);
    EXPECT_EQ(HTInputInterrupted, 0);
    EXPECT_EQ(HTGetCharacter(), 'x');
}

TEST_F(SocketInput, AnEmptyBodyIsCompleteWithoutABlock) {
    TcpPair pair;
    pair.hangUp();
    RecordingStream sink;
    EXPECT_EQ(HTCopy(pair.client, &sink, 0), HT_COPY_DONE);
    EXPECT_EQ(sink.calls, std::vector<std::string>{});
    EXPECT_EQ(bridge.messages.back(), "Data transfer complete.");
    // F_GETFD fails with -1 on a closed descriptor, so any other answer shows that the copy left
    // the socket open.
    EXPECT_NE(fcntl(pair.client, F_GETFD), -1) << "closing the socket is the caller's, once";
}

TEST_F(SocketInput, ProgressCountsAgainstTheAnnouncedLength) {
    TcpPair pair;
    FeedingBridge feeder(pair, 3, 300);
    RecordingStream sink;
    HTContentLength = 1000;
    // The last argument is the number of bytes already read. Counting starts at 100, so blocks of
    // 300 give 400, 700 and 1000, while the sink receives just the 900 new bytes.
    EXPECT_EQ(HTCopy(pair.client, &sink, 100), HT_COPY_DONE);
    EXPECT_EQ(sink.data, std::string(900, 'x'));
    EXPECT_EQ(feeder.messages,
              (std::vector<std::string>{"Read 400 of 1000 bytes of data.", "Read 700 of 1000 bytes of data.",
                                        "Read 1000 of 1000 bytes of data.", "Data transfer complete."}));
    // The length is back to -1, so a following copy does not count against this document's length.
    EXPECT_EQ(HTContentLength, -1);
}

TEST_F(SocketInput, ALengthPast32BitsIsShownWhole) {
    TcpPair pair;
    pair.send("0123456789");
    pair.hangUp();
    RecordingStream sink;
    HTContentLength = 10737418240LL;
    // 2147483647 + 10 is 2147483657, beyond a signed 32-bit integer, and the announced length is
    // 10 GiB. Either number would come out wrong if it were narrowed on the way to the message.
    EXPECT_EQ(HTCopy(pair.client, &sink, 2147483647), HT_COPY_DONE);
    EXPECT_TRUE(bridge.said("Read 2147483657 of 10737418240 bytes of data.")) << bridge.messages.front();
}

TEST_F(SocketInput, InlineImagesSayWhatTheyRead) {
    TcpPair pair;
    RecordingStream sink;
    vl_loading_inline_images = 1;
    pair.send("GIF89a");
    pair.hangUp();
    EXPECT_EQ(HTCopy(pair.client, &sink, 0), HT_COPY_DONE);
    vl_loading_inline_images = 0;
    EXPECT_EQ(bridge.messages.front(), "Read 6 bytes of inlined image data.");
}

TEST_F(SocketInput, AClickInterruptsTheCopyAndIsForgottenAfterwards) {
    TcpPair pair;
    RecordingStream sink;
    pair.send("first");
    bridge.interruptOnPoll = 2;  // the poll before the second read
    EXPECT_EQ(HTCopy(pair.client, &sink, 0), HT_COPY_INTERRUPTED);
    // An interrupted sink is told so by handle_interrupt and gets no normal ending.
    EXPECT_EQ(sink.lifecycle(), std::vector<std::string>{"handle_interrupt"});
    EXPECT_TRUE(bridge.said("Data transfer interrupted."));
    EXPECT_EQ(bridge.clears, 1);  // the copy forgot earlier requests first

    RecordingStream next;
    pair.send("second");
    pair.hangUp();
    EXPECT_EQ(HTCopy(pair.client, &next, 0), HT_COPY_DONE);
    EXPECT_EQ(next.data, "second");
}

TEST_F(SocketInput, PollsAdvanceOncePerTwirlIncrement) {
    TcpPair pair;
    FeedingBridge feeder(pair, 5, 600);
    RecordingStream sink;
    const int saved = twirlIncrement;
    twirlIncrement = 1000;
    EXPECT_EQ(HTCopy(pair.client, &sink, 0), HT_COPY_DONE);
    twirlIncrement = saved;
    // The count at each poll: 0, 600, 1200 (over 1000), 1800, 2400 (over 2000), 3000.
    EXPECT_EQ(feeder.polls, 6);
    // The limit must be passed, not just reached: the last poll stands at exactly 3000 and does
    // not advance a third time.
    EXPECT_EQ(feeder.advances, 2);
}

// A connection reset before the first byte touches neither the sink nor the messages, which leaves
// the caller free to decide what to do about it.
TEST_F(SocketInput, AResetIsReportedToTheCallerOnly) {
    TcpPair pair;
    RecordingStream sink;
    pair.reset();
    EXPECT_EQ(HTCopy(pair.client, &sink, 0), HT_COPY_BROKEN);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(bridge.messages.empty());
}

TEST_F(SocketInput, ASignalDuringAWaitIsNotTheEndOfTheData) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the wait itself sees EINTR
    struct sigaction previous {};
    // The handler goes in before the timer starts, since an unhandled SIGALRM ends the process.
    // For the same reason the timer is stopped below before the previous handler returns.
    sigaction(SIGALRM, &quiet, &previous);
    TcpPair pair;
    itimerval timer{};
    // A signal every 30 ms and data after 200 ms mean that some six signals hit the wait. A read
    // that gave up on EINTR would not return the 4 bytes.
    timer.it_value.tv_usec = 30000;
    timer.it_interval.tv_usec = 30000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pair.send("late");
    });
    char buffer[16];
    const ssize_t got = HTDoRead(pair.client, buffer, sizeof buffer);
    writer.join();
    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST_F(SocketInput, CopiesASocketIntoAFile) {
    testsupport::TempDir dir;
    TcpPair pair;
    // Seven bytes: NUL, 0xFF, a blank and "data". The explicit length carries the NUL through, and
    // the blank ends the hexadecimal escape.
    pair.send(std::string("\0\xff data", 7));
    pair.hangUp();
    FILE* file = std::fopen((dir.path() + "/out").c_str(), "wb");
    EXPECT_EQ(HTCopyToFile(pair.client, file), 0);
    // The copy leaves the file open; closing it writes out the buffered bytes before they are read
    // back.
    std::fclose(file);
    EXPECT_EQ(dir.read("out"), std::string("\0\xff data", 7));
}

TEST_F(SocketInput, CopiesFilesIntoStreamsAndTextBuffers) {
    testsupport::TempDir dir;
    // "end" is a literal of its own because e is a hexadecimal digit and would extend \xff. The
    // total is 70004 bytes, which gives one block of 65536 and one of 4468.
    const std::string content = std::string(70000, 'a') + "\xff" + "end";
    const std::string path = dir.write("in", content);

    RecordingStream sink;
    EXPECT_EQ(HTFileCopy(std::fopen(path.c_str(), "rb"), &sink), 0);
    EXPECT_EQ(sink.data, content);
    EXPECT_EQ(sink.calls.size(), 2u);  // blocks of up to 65536 bytes

    HText* text = vl_htext_new();
    EXPECT_EQ(HTFileCopyToText(std::fopen(path.c_str(), "rb"), text), 0);
    EXPECT_EQ(std::string(text->text, static_cast<std::size_t>(text->length)), content);
}

TEST_F(SocketInput, ParseSocketPresentsTheDataAndRefusesUnknownConversions) {
    TcpPair pair;
    pair.send("<P>hi");
    pair.hangUp();
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("gopher://h/0x"));
    EXPECT_EQ(
        HTParseSocket(HTAtom_for("text/html"), HTAtom_for("www/present"), anchor, pair.client, nullptr, 0),
        HT_LOADED);
    // The current text is taken raw here, so its closing NUL counts: five characters and the NUL
    // make 6.
    EXPECT_EQ(streamtest::takeCurrentText(), std::string("<P>hi\0", 6));

    // Nothing is sent on this pair and it stays open, so the refusal has to come before any read;
    // a read would wait for ever.
    TcpPair other;
    EXPECT_EQ(
        HTParseSocket(HTAtom_for("x-no/such"), HTAtom_for("x-nor/this"), anchor, other.client, nullptr, 0),
        -1);
    EXPECT_TRUE(bridge.said("Sorry, can't convert from x-no/such to x-nor/this."));
}

TEST_F(SocketInput, ParseSocketFailsWhenTheDataBreaksOff) {
    TcpPair pair;
    pair.send("<P>partial");
    // Gives the bytes time to reach the client's end before the reset follows them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.reset();
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("gopher://h/0y"));
    EXPECT_EQ(
        HTParseSocket(HTAtom_for("text/html"), HTAtom_for("www/present"), anchor, pair.client, nullptr, 0),
        -1);
    // Whatever part had arrived must not be presented as a finished page.
    EXPECT_EQ(streamtest::takeCurrentText().find("partial"), std::string::npos);
}

TEST_F(SocketInput, ParseFilePresentsTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.write("a.txt", "plain");
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress("file:///a.txt"));
    EXPECT_EQ(HTParseFile(HTAtom_for("text/plain"), HTAtom_for("www/present"), anchor,
                          std::fopen(path.c_str(), "rb"), nullptr, 0),
              HT_LOADED);
    // The heading line takes 12 bytes, "plain" 5 and the closing NUL 1, together 18.
    EXPECT_EQ(streamtest::takeCurrentText(), std::string("<PLAINTEXT>\nplain\0", 18));
}

}  // namespace
