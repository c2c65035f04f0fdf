/*
 * Checks a server that accepts TCP clients on loopback and hands out their bytes in whole records
 * of kRecord bytes, one connection per Poll call. The fixture listens on a system-chosen port in
 * SetUp. PollOnce appends each pass's bytes to a per-connection vector, so tests can compare what
 * arrived with what each client sent. Accepted connects a client and spends one pass on its accept
 * event, returning the connection number that later outputs refer to. The tests cover port errors,
 * record reassembly, close and reset reporting, fairness, the socket limit, replacing quiet
 * connections, and CloseAll ending a blocked Poll.
 */
#include "audio/CEventSocketServer.h"

#include "platform/SocketError.h"
#include "tests/audio/SocketClient.h"
#include "tests/support/EventLoop.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>

namespace ovento {
namespace {

using test::PatternBytes;
using test::SocketClient;
using test::WaitUntil;

// Record size given to the server; streams sent in these tests are whole multiples of it so every
// byte is expected to come out.
constexpr int kRecord = 320;

class CEventSocketServerTest : public ::testing::Test
{
protected:
    // By default no connection goes quiet during a test.
    explicit CEventSocketServerTest(std::chrono::milliseconds quietAfter = std::chrono::hours(1))
        : m_server(kRecord, quietAfter)
    {}

    // Port 0 lets the system pick a free port, which Port reads back for clients.
    void SetUp() override { ASSERT_EQ(m_server.Listen(htonl(INADDR_LOOPBACK), 0), 0); }

    std::uint16_t Port() const { return m_server.ListeningPort(); }

    // One pass; what it received is appended to that connection's bytes.
    int PollOnce(SocketPollOutput& output)
    {
        // Poll fills m_buffer, and bytesReceived says how many of its leading bytes are new data
        // for output.connection.
        const int result = m_server.Poll(m_buffer, output);
        if (output.bytesReceived > 0)
            m_received[output.connection].insert(m_received[output.connection].end(),
                                                 m_buffer.begin(),
                                                 m_buffer.begin() + output.bytesReceived);
        return result;
    }

    int PollOnce()
    {
        SocketPollOutput output;
        return PollOnce(output);
    }

    // Passes until the connection has received count bytes; the passes it took.
    int PollUntilReceived(std::uint64_t connection, std::size_t count)
    {
        int passes = 0;
        // The 10000-pass cap keeps a stalled server from hanging the run; the caller's comparison
        // then shows the shortfall.
        while (m_received[connection].size() < count && passes < 10000) {
            EXPECT_EQ(PollOnce(), 0);
            ++passes;
        }
        return passes;
    }

    struct Peer
    {
        std::unique_ptr<SocketClient> client;
        std::uint64_t connection;
    };

    // A client connected and accepted, with the number the server gave its connection.
    Peer Accepted()
    {
        auto client = std::make_unique<SocketClient>(Port());
        SocketPollOutput output;
        EXPECT_EQ(PollOnce(output), 0);
        // The accept must be the event this single pass reports, so no other client may have
        // events pending when this is called.
        EXPECT_EQ(output.networkEvents, FD_ACCEPT);
        return {std::move(client), output.connection};
    }

    CEventSocketServer m_server;
    std::array<std::uint8_t, 1024> m_buffer{};
    // Everything each connection has delivered so far, keyed by the number the server reported for
    // it.
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_received;
};

TEST(CEventSocketServerPortTest, AnEmptyPortHasNothingToPollOrClose)
{
    CEventSocketServer server;
    std::array<std::uint8_t, 1024> buffer{};
    SocketPollOutput output;
    // A server that never listened has no socket, so both calls report kSocketNotConnected.
    EXPECT_EQ(server.Poll(buffer, output), kSocketNotConnected);
    EXPECT_EQ(server.CloseAll(), kSocketNotConnected);
}

TEST(CEventSocketServerPortTest, APortInUseIsRefusedAndLeavesNoSocket)
{
    CEventSocketServer first;
    ASSERT_EQ(first.Listen(htonl(INADDR_LOOPBACK), 0), 0);
    EXPECT_EQ(first.Listen(htonl(INADDR_LOOPBACK), 0), kSocketAlreadyConnected);
    CEventSocketServer second;
    EXPECT_EQ(second.Listen(htonl(INADDR_LOOPBACK), first.ListeningPort()), kSocketAddressInUse);
    // The failed bind leaves nothing behind: no listening socket is counted.
    EXPECT_EQ(second.SocketCount(), 0);
}

TEST_F(CEventSocketServerTest, RecordsComeOutWholeHoweverTheWritesSplitOrMerge)
{
    auto [a, first] = Accepted();
    auto [b, second] = Accepted();
    const std::vector<std::uint8_t> streamA = PatternBytes(6 * kRecord, 1);
    const std::vector<std::uint8_t> streamB = PatternBytes(3 * kRecord, 2);
    // Writes of every awkward size, the two connections interleaved.
    const int cutsA[] = {1, 159, 160, 640, 7, 313, 640};
    const int cutsB[] = {100, 200, 20, 640};
    std::size_t atA = 0;
    std::size_t atB = 0;
    for (std::size_t i = 0; i < std::size(cutsA); ++i) {
        ASSERT_TRUE(a->Send({streamA.begin() + atA, streamA.begin() + atA + cutsA[i]}));
        atA += std::size_t(cutsA[i]);
        if (i < std::size(cutsB)) {
            ASSERT_TRUE(b->Send({streamB.begin() + atB, streamB.begin() + atB + cutsB[i]}));
            atB += std::size_t(cutsB[i]);
        }
        // One pass per round leaves data behind; the drains below collect the rest.
        PollOnce();
    }
    PollUntilReceived(first, streamA.size());
    PollUntilReceived(second, streamB.size());
    EXPECT_EQ(m_received[first], streamA);
    EXPECT_EQ(m_received[second], streamB);
}

TEST_F(CEventSocketServerTest, AClosedConnectionIsReportedAfterItsLastWholeRecord)
{
    auto [client, connection] = Accepted();
    // 420 bytes: one whole record plus a 100-byte tail that is never delivered because it does not
    // make a record.
    const std::vector<std::uint8_t> bytes = PatternBytes(kRecord + 100, 3);
    ASSERT_TRUE(client->Send(bytes));
    client->Close();
    SocketPollOutput output;
    int result = 0;
    do
        result = PollOnce(output);
    while (!output.connectionClosed);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.networkEvents, FD_CLOSE);
    EXPECT_EQ(output.connection, connection);
    EXPECT_EQ(m_received[connection],
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + kRecord));
    // Only the listening socket is left once the closed connection is removed.
    EXPECT_EQ(m_server.SocketCount(), 1);
}

TEST_F(CEventSocketServerTest, AResetConnectionIsRemovedWithItsError)
{
    auto [client, connection] = Accepted();
    client->Reset();
    SocketPollOutput output;
    // The reset comes back as the pass's result, and the connection is removed at the same time.
    EXPECT_EQ(PollOnce(output), kSocketConnectionReset);
    EXPECT_TRUE(output.connectionClosed);
    EXPECT_EQ(output.connection, connection);
    EXPECT_EQ(m_server.SocketCount(), 1);
}

TEST_F(CEventSocketServerTest, ABusyConnectionDoesNotStarveAnother)
{
    auto [busy, busyConnection] = Accepted();
    auto [quiet, quietConnection] = Accepted();
    // 200 records queued on one connection against one on the other; once the busy one has
    // delivered, the quiet record must arrive within two passes, so Poll does not keep serving the
    // busy connection.
    ASSERT_TRUE(busy->Send(PatternBytes(200 * kRecord, 4)));
    ASSERT_TRUE(quiet->Send(PatternBytes(kRecord, 5)));
    ASSERT_TRUE(WaitUntil([&] {
        PollOnce();
        return !m_received[busyConnection].empty();
    }));
    EXPECT_LE(PollUntilReceived(quietConnection, kRecord), 2);
}

TEST_F(CEventSocketServerTest, TheSixtyThirdSocketIsRefusedAndRoomComesBack)
{
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < CEventSocketServer::kMaxSockets - 1; ++i)
        clients.push_back(Accepted().client);
    // The listening socket counts too, so kMaxSockets - 1 clients fill the server.
    EXPECT_EQ(m_server.SocketCount(), CEventSocketServer::kMaxSockets);

    SocketClient refused(Port());
    SocketPollOutput output;
    // The extra client is still accepted as an event but answered with kSocketConnectionRefused
    // and dropped; the count does not change.
    EXPECT_EQ(PollOnce(output), kSocketConnectionRefused);
    EXPECT_EQ(output.networkEvents, FD_ACCEPT);
    EXPECT_TRUE(refused.WasDropped());
    EXPECT_EQ(m_server.SocketCount(), CEventSocketServer::kMaxSockets);

    // A slot frees only after the close has been seen by a pass, which the loop waits for before
    // accepting again.
    clients.front()->Close();
    do
        PollOnce(output);
    while (!output.connectionClosed);
    clients.push_back(Accepted().client);
    EXPECT_EQ(m_server.SocketCount(), CEventSocketServer::kMaxSockets);
}

class QuietConnectionTest : public CEventSocketServerTest
{
protected:
    // Connections silent for longer than this count as quiet.
    static constexpr std::chrono::milliseconds kQuietAfter{200};

    QuietConnectionTest() : CEventSocketServerTest(kQuietAfter) {}
};

TEST_F(QuietConnectionTest, AFullPortReplacesItsOldestQuietConnection)
{
    std::vector<Peer> peers;
    for (int i = 0; i < CEventSocketServer::kMaxSockets - 1; ++i)
        peers.push_back(Accepted());
    EXPECT_FALSE(m_server.IsQuiet(peers[0].connection));
    // Waits past the threshold by 50 ms so every connection has been silent long enough.
    test::SpinFor(kQuietAfter + std::chrono::milliseconds(50));
    // Bytes waiting to be read make a connection live, however long it has been silent.
    ASSERT_TRUE(peers[0].client->Send(PatternBytes(kRecord, 6)));
    EXPECT_FALSE(m_server.IsQuiet(peers[0].connection));
    EXPECT_TRUE(m_server.IsQuiet(peers[1].connection));

    SocketClient newcomer(Port());
    SocketPollOutput output;
    do
        ASSERT_EQ(PollOnce(output), 0);
    while (output.networkEvents != FD_ACCEPT);
    // With the server full, the newcomer takes the slot of the oldest quiet connection: peers[0]
    // is older but has unread bytes, so peers[1] is chosen and reported in replacedConnection.
    EXPECT_EQ(output.replacedConnection, peers[1].connection);
    EXPECT_TRUE(peers[1].client->WasDropped());
    EXPECT_EQ(m_server.SocketCount(), CEventSocketServer::kMaxSockets);
    EXPECT_TRUE(m_server.IsQuiet(peers[1].connection)) << "a closed connection counts as quiet";

    // Closing a connection directly drops its client and frees a slot, unlike a replacement, which
    // keeps the count full.
    m_server.CloseConnection(peers[2].connection);
    EXPECT_TRUE(peers[2].client->WasDropped());
    EXPECT_EQ(m_server.SocketCount(), CEventSocketServer::kMaxSockets - 1);
    // The record sent before the replacement is still delivered to peers[0].
    PollUntilReceived(peers[0].connection, kRecord);
    EXPECT_EQ(m_received[peers[0].connection], PatternBytes(kRecord, 6));
}

TEST_F(CEventSocketServerTest, CloseAllWakesABlockedPollAndEndsItsLoop)
{
    const std::unique_ptr<SocketClient> client = Accepted().client;
    std::atomic<bool> ended = false;
    std::atomic<int> lastResult = -1;
    // A second thread polls until the server reports it has no socket, the loop's only exit.
    std::thread loop([&] {
        std::array<std::uint8_t, 1024> buffer{};
        for (;;) {
            SocketPollOutput output;
            lastResult = m_server.Poll(buffer, output);
            if (lastResult == kSocketNotConnected)
                break;
        }
        ended = true;
    });
    // Nothing arrives: the loop sits in its blocking wait (or is about to).
    EXPECT_EQ(m_server.CloseAll(), 0);
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    loop.join();
    EXPECT_EQ(m_server.SocketCount(), 0);
    EXPECT_TRUE(client->WasDropped());
}

} // namespace
} // namespace ovento
