#include "access/HTTCP.h"

#include "access/HTAccess.h"
#include "ScriptedBridge.h"
#include "ServerProcess.h"
#include "ShortWaits.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::ListenQueueFiller;
using testsupport::ScriptedBridge;
using testsupport::ServerProcess;
using testsupport::ShortWaits;

namespace {

std::string hostUrl(int port, const std::string& userInfo = "") {
    return "http://" + userInfo + "127.0.0.1:" + std::to_string(port) + "/";
}

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(HTDoConnect, ConnectsToTheUrlsPortAndSaysWhatItDoes) {
    testsupport::TempDir root;
    auto server = ServerProcess::pythonHttp(root.path());
    ASSERT_FALSE(server.failed()) << server.log();
    ScriptedBridge bridge;
    int socket = -1;
    ASSERT_EQ(HTDoConnect(hostUrl(server.port()).c_str(), "HTTP", 1, &socket), 0);
    EXPECT_TRUE(isOpen(socket));
    // Blocking again: a read waits for data rather than failing with EAGAIN.
    EXPECT_EQ(fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    close(socket);
    EXPECT_EQ(bridge.messages,
              (std::vector<std::string>{
                  "Looking up 127.0.0.1:" + std::to_string(server.port()) + ".",
                  "Making HTTP connection to 127.0.0.1:" + std::to_string(server.port()) + "."}));
    EXPECT_EQ(bridge.clears, 1);
}

TEST(HTDoConnect, KeepsCredentialsOutOfLookUpAndMessages) {
    testsupport::TempDir root;
    auto server = ServerProcess::pythonHttp(root.path());
    ASSERT_FALSE(server.failed()) << server.log();
    ScriptedBridge bridge;
    int socket = -1;
    ASSERT_EQ(HTDoConnect(hostUrl(server.port(), "alice:s3cret@").c_str(), "HTTP", 80, &socket), 0);
    close(socket);
    for (const auto& message : bridge.messages) {
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        EXPECT_EQ(message.find("alice"), std::string::npos) << message;
    }
}

TEST(HTDoConnect, ARefusedConnectionFailsAtOnce) {
    ScriptedBridge bridge;
    int socket = 12345;
    EXPECT_EQ(HTDoConnect(hostUrl(testsupport::freePort()).c_str(), "HTTP", 80, &socket), -1);
    EXPECT_EQ(socket, -1);
}

TEST(HTDoConnect, AnUnknownHostCreatesNoSocket) {
    ScriptedBridge bridge;
    int socket = 12345;
    EXPECT_EQ(HTDoConnect("http://no-such-host.invalid/", "HTTP", 80, &socket), HT_NO_HOST);
    EXPECT_EQ(socket, -1);
    EXPECT_EQ(bridge.messages,
              (std::vector<std::string>{"Looking up no-such-host.invalid.",
                                        "Unable to locate remote host no-such-host.invalid."}));
}

TEST(HTDoConnect, RefusesBadPortsAndOverlongHostsWithAClearMessage) {
    for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:0/", "http://127.0.0.1:70000/",
                                                           "http://" + std::string(300, 'h') + "/"}) {
        ScriptedBridge bridge;
        int socket = 12345;
        EXPECT_EQ(HTDoConnect(url.c_str(), "HTTP", 80, &socket), -1) << url;
        EXPECT_EQ(socket, -1);
        EXPECT_TRUE(bridge.said("port") || bridge.said("253 characters")) << url;
    }
}

TEST(HTDoConnect, AClickEndsAConnectionThatNeverCompletes) {
    // A listener that never accepts: once its queue is full, connections hang.
    auto server = ServerProcess::scripted("odd_http.py", {"no-accept"});
    ASSERT_FALSE(server.failed()) << server.log();
    ListenQueueFiller fillers(server.port());
    ShortWaits waits;
    ScriptedBridge bridge;
    bridge.interruptOnPoll = 3;
    int socket = 12345;
    EXPECT_EQ(HTDoConnect(hostUrl(server.port()).c_str(), "HTTP", 80, &socket), HT_INTERRUPTED);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(socket, -1);
    EXPECT_EQ(bridge.polls, 3);
    EXPECT_EQ(bridge.advances, 3);  // every time-out advances the busy animation
}

TEST(HTDoRead, ReturnsWhatArrives) {
    testsupport::TempDir root;
    root.write("a.txt", "hello");
    auto server = ServerProcess::pythonHttp(root.path());
    ASSERT_FALSE(server.failed()) << server.log();
    ScriptedBridge bridge;
    int socket = -1;
    ASSERT_EQ(HTDoConnect(hostUrl(server.port()).c_str(), "HTTP", 80, &socket), 0);
    const std::string request = "GET /a.txt HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = HTDoRead(socket, buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
    close(socket);
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\nhello")) << reply;
}

TEST(HTDoRead, AClickEndsTheWaitOnASilentServer) {
    auto server = ServerProcess::scripted("odd_http.py", {"silent"});
    ASSERT_FALSE(server.failed()) << server.log();
    ShortWaits waits;
    ScriptedBridge bridge;
    int socket = -1;
    ASSERT_EQ(HTDoConnect(hostUrl(server.port()).c_str(), "HTTP", 80, &socket), 0);
    send(socket, "GET / HTTP/1.0\r\n\r\n", 18, 0);
    bridge.interruptOnPoll = bridge.polls + 2;
    char buffer[16];
    EXPECT_EQ(HTDoRead(socket, buffer, sizeof buffer), HT_INTERRUPTED);
    EXPECT_EQ(bridge.polls, bridge.interruptOnPoll);
    close(socket);
}

}  // namespace
