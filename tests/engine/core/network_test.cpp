/*
 * Tests the network handles end to end. The fixture starts the network and a listener on a
 * system-chosen port. Connect, Receive and Exchange drive ConnectNetwork, GetNewAcceptNetwork,
 * SendNetworkData, GetNetworkDataLength and ReadNetworkData through WaitFor, which runs
 * ProcessNetworkMessages(0) between checks. RawPeer connects with plain POSIX sockets so tests can
 * write length words that the handle calls would never produce. ProcessNetworkMessages(1) is used
 * after a connection drops, to have the dropped record removed.
 */
#include "engine/core/network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/core/started_engine.h"

namespace {

// Real loopback sockets: the bytes cross the system's network stack, so the tests wait for
// them by processing the messages until a condition holds (bounded, never timed).
class NetworkTest : public StartedEngineTest {
protected:
    // Listening on port 0 lets the system pick a port, which GetListenNetworkPort then reports.
    void SetUp() override {
        StartedEngineTest::SetUp();
        ASSERT_EQ(StartNetwork(), 0);
        ASSERT_EQ(StartListenNetwork(0), 0);
        port_ = GetListenNetworkPort();
        ASSERT_GT(port_, 0);
    }
    // Raw peers are closed before EndNetwork closes the engine's own handles.
    void TearDown() override {
        for (int fd : rawPeers_)
            ::close(fd);
        EndNetwork();
        StartedEngineTest::TearDown();
    }

    // At most 20000 rounds with 200 µs sleeps between them; false means the condition never held.
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            ProcessNetworkMessages(0);
            if (done()) return true;
            ::usleep(200);
        }
        return false;
    }

    // A connection and its accepted other end.
    void Connect(int* client, int* server) {
        *client = ConnectNetwork("127.0.0.1", port_);
        ASSERT_GE(*client, 0);
        ASSERT_TRUE(WaitFor([&] {
            // *server must start at -1 so that the accepted handle is polled until it appears,
            // alongside the client reporting connected.
            if (*server < 0) *server = GetNewAcceptNetwork();
            return *server >= 0 && IsNetworkConnected(*client) == 1;
        }));
    }

    // The wait uses EXPECT, so a shortfall still reads whatever came and the comparison shows it.
    std::string Receive(int handle, int bytes) {
        EXPECT_TRUE(WaitFor([&] { return GetNetworkDataLength(handle) >= bytes; }))
            << GetNetworkDataLength(handle) << " of " << bytes;
        std::string out(bytes, '\0');
        out.resize(ReadNetworkData(handle, out.data(), bytes));
        return out;
    }

    void Exchange(int from, int to, const std::string& message) {
        ASSERT_EQ(SendNetworkData(from, message.data(), static_cast<int>(message.size())), 0);
        EXPECT_EQ(Receive(to, static_cast<int>(message.size())), message);
    }

    // A peer that writes raw bytes: connected with the system's own sockets.
    int RawPeer(int* accepted) {
        // A blocking connect to the loopback listener; *accepted is set once the engine reports
        // the new accept.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        rawPeers_.push_back(fd);
        *accepted = -1;
        EXPECT_TRUE(WaitFor([&] { return (*accepted = GetNewAcceptNetwork()) >= 0; }));
        return fd;
    }

    static void RawSend(int fd, const std::string& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    static std::string Word(std::int32_t length) {
        std::string word(4, '\0');
        for (int i = 0; i < 4; ++i)
            word[i] = static_cast<char>(static_cast<std::uint32_t>(length) >> (8 * i));
        return word;
    }

    int port_ = 0;
    std::vector<int> rawPeers_;
};

// A new accept is reported only once. The 600000 bytes follow i*7 + i/251, so lost, repeated or
// reordered pieces would change them.
TEST_F(NetworkTest, TwoHandlesExchangePackets) {
    int client = -1, server = -1;
    Connect(&client, &server);
    EXPECT_EQ(GetNewAcceptNetwork(), -1);  // reported once
    Exchange(client, server, "hello");
    Exchange(server, client, "world");
    // More than the sockets hold at once: partial sends, the write event again, rings that
    // grow and wrap.
    std::string big(600000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    Exchange(client, server, big);
    Exchange(client, server, "after");
}

TEST_F(NetworkTest, BytesOfAnUnfinishedPacketWait) {
    int accepted;
    int fd = RawPeer(&accepted);
    RawSend(fd, Word(10) + "abcd");
    // Word(10) with 4 bytes leaves receive.expected at 6, and nothing is readable until the other
    // 6 bytes arrive.
    ASSERT_TRUE(WaitFor([&] { return NetworkHandleToRecord(accepted)->receive.expected == 6; }));
    EXPECT_EQ(GetNetworkDataLength(accepted), 0);
    RawSend(fd, "efghij");
    EXPECT_EQ(Receive(accepted, 10), "abcdefghij");
}

TEST_F(NetworkTest, PeerSendingABadLengthIsDroppedAndNothingElseIsHurt) {
    int client = -1, server = -1;
    Connect(&client, &server);
    // Each bad length marks the accepted handle unconnected. ProcessNetworkMessages(1) removes its
    // record, and the raw peer reads end of stream. The first pair keeps working, so only client
    // and server remain, a count of 2.
    for (std::int32_t bad : {-1, INT32_MIN, kMaxNetworkPacketSize + 1}) {
        int accepted;
        int fd = RawPeer(&accepted);
        RawSend(fd, Word(bad) + "junk");
        ASSERT_TRUE(WaitFor([&] { return IsNetworkConnected(accepted) == 0; })) << bad;
        ProcessNetworkMessages(1);
        EXPECT_EQ(NetworkHandleToRecord(accepted), nullptr) << bad;
        // The peer sees its connection end.
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        char byte;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << bad;
        Exchange(client, server, "still fine");
    }
    EXPECT_EQ(NetworkHandleCount(), 2);
}

TEST_F(NetworkTest, ClosedPeerIsClosedByTheMessageStep) {
    int client = -1, server = -1;
    Connect(&client, &server);
    // Closing one's own handle makes it unknown (-1) at once. The peer first shows 0, then is
    // removed by ProcessNetworkMessages(1).
    EXPECT_EQ(CloseNetworkHandle(client), 0);
    EXPECT_EQ(IsNetworkConnected(client), -1);
    ASSERT_TRUE(WaitFor([&] { return IsNetworkConnected(server) == 0; }));
    ProcessNetworkMessages(1);
    EXPECT_EQ(IsNetworkConnected(server), -1);
    EXPECT_EQ(NetworkHandleCount(), 0);
}

TEST_F(NetworkTest, EndClosesEverything) {
    int client = -1, server = -1;
    Connect(&client, &server);
    host_->ClearCalls();
    // EndNetwork logs its start and completion messages in that order and calls WSACleanup. A
    // second call still returns 0.
    EXPECT_EQ(EndNetwork(), 0);
    EXPECT_EQ(NetworkHandleCount(), 0);
    EXPECT_EQ(IsNetworkConnected(client), -1);
    std::string log = LogText();
    std::size_t begin = log.find("ネットワーク関連の終了処理を行います");
    ASSERT_NE(begin, std::string::npos);
    EXPECT_NE(log.find("ネットワーク関連の終了処理は完了しました", begin), std::string::npos);
    auto calls = host_->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "WSACleanup"), calls.end());
    EXPECT_EQ(EndNetwork(), 0);
}

TEST_F(NetworkTest, BadHandlesAndUnknownSocketsChangeNothing) {
    // The bad handles are -1, 0, a network-kind handle with index 5 that was never made, and a
    // handle of kind 7. An event for an unknown socket returns 0 but logs error number 1. An
    // unparsable address is refused.
    for (int bad : {-1, 0, (kNetworkHandleKind << 27) | 5, (7 << 27)}) {
        EXPECT_EQ(SendNetworkData(bad, "x", 1), -1) << bad;
        EXPECT_EQ(GetNetworkDataLength(bad), -1) << bad;
        EXPECT_EQ(CloseNetworkHandle(bad), -1) << bad;
        EXPECT_EQ(RecvSocket(bad), -1) << bad;
    }
    EXPECT_EQ(HandleSocketEvent(1, 123456), 0);
    EXPECT_NE(LogText().find("通信エラー No.1"), std::string::npos);
    EXPECT_EQ(ConnectNetwork("not an address", port_), -1);
}

// Before StartNetwork, each call returns at once, with 0 for processing and ending and -1 for the
// rest.
TEST(NetworkOff, EveryCallReturnsAtOnceUntilStarted) {
    EXPECT_EQ(ProcessNetworkMessages(1), 0);
    EXPECT_EQ(EndNetwork(), 0);
    EXPECT_EQ(StartListenNetwork(0), -1);
    EXPECT_EQ(ConnectNetwork("127.0.0.1", 80), -1);
    EXPECT_EQ(AcceptNetWork(), -1);
    EXPECT_EQ(GetNewAcceptNetwork(), -1);
}

}  // namespace
