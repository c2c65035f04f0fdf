#pragma once

#include "platform/Event.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <span>
#include <vector>

namespace ovento {

// Network events reported by CEventSocketServer::Poll.
constexpr long FD_READ = 0x01;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CLOSE = 0x20;

// What one pass of Poll did.
struct SocketPollOutput
{
    long networkEvents = 0;
    // Bytes placed at the start of the caller's buffer: whole records only.
    int bytesReceived = 0;
    // The connection the pass served (numbered from 1 in order of acceptance); 0 for none.
    std::uint64_t connection = 0;
    // That connection was closed and removed from the table in this pass.
    bool connectionClosed = false;
    // A quiet connection closed in this pass to make room for the one accepted; 0 for none.
    std::uint64_t replacedConnection = 0;
};

// A TCP listener with its accepted connections, served one event per Poll from the one
// thread that owns the port (it may own several, waiting on all of them at once through their
// watch sets). Another thread can interrupt a blocked Poll and close the port through
// CloseAll. Each connection's bytes are handed out in whole records of a fixed size;
// a record split across reads is kept until it is complete, so nothing is lost or shifted
// however the stream's writes merge or split on the way. A full port makes room for a new
// connection by closing the oldest one that has gone quiet, so idle peers cannot lock out a
// live one.
class CEventSocketServer
{
public:
    // The listening socket included.
    static constexpr int kMaxSockets = 63;
    // The most bytes one pass hands out: a third of a second of a call's stream, so a stream
    // that has gathered for a while is read in one system call.
    static constexpr int kMaxReceive = 10240;

    // How long accepting pauses after the system ran short of descriptors or memory for it.
    static constexpr std::chrono::milliseconds kAcceptBackoff{100};

    // How long a connection must have received nothing to count as quiet.
    static constexpr std::chrono::milliseconds kDefaultQuietAfter{300};

    explicit CEventSocketServer(int recordSize = 1,
                                std::chrono::milliseconds quietAfter = kDefaultQuietAfter);
    ~CEventSocketServer();
    CEventSocketServer(const CEventSocketServer&) = delete;
    CEventSocketServer& operator=(const CEventSocketServer&) = delete;

    // Binds and listens on address (network byte order) and port; 0 or a socket error code.
    int Listen(in_addr_t address, std::uint16_t port);
    // Serves one event; waits up to timeoutMs for one (-1: as long as it takes). 0,
    // kSocketWaitTimeout when none came, kSocketNotConnected when the port is closed, or the
    // error of the event served.
    int Poll(std::span<std::uint8_t> buffer, SocketPollOutput& output, int timeoutMs = -1);
    // Adds what Poll waits on (the wake event and every socket) to set, so that one thread can
    // wait for several ports together and then serve the ready ones; adds nothing while the
    // port is closed.
    void AppendWatchSet(std::vector<pollfd>& set);
    // Closes every socket of the port, interrupting a blocked Poll; 0, or kSocketNotConnected
    // when there was nothing to close.
    int CloseAll();

    // The connection has received nothing for the quiet time and has nothing waiting to be
    // read, or is no longer open. Called between passes by the thread that polls.
    bool IsQuiet(std::uint64_t connection);
    // Closes one connection, if it is still open. Called between passes by the thread that polls.
    void CloseConnection(std::uint64_t connection);

    // Milliseconds until a port that ran short of resources to accept with tries again; -1
    // while it accepts.
    int AcceptResumesIn();

    int SocketCount() const { return m_nSocketCount.load(std::memory_order_relaxed); }
    // The port the listening socket is bound to (the one chosen when Listen was given 0).
    std::uint16_t ListeningPort() const { return m_listeningPort.load(std::memory_order_relaxed); }

private:
    using Clock = std::chrono::steady_clock;

    struct SocketEntry
    {
        int socket = -1;
        std::uint64_t serial = 0;
        std::vector<std::uint8_t> partialRecord;
        // When the connection was accepted or last received bytes.
        Clock::time_point lastReceipt;
    };

    int ChooseSlot(int timeoutMs, int& slot);
    int ServeListener(SocketPollOutput& output);
    void PauseAccepting();
    void ResumeAcceptingWhenDue();
    int ServeConnection(int row, std::span<std::uint8_t> buffer, SocketPollOutput& output);
    bool MakeRoom(SocketPollOutput& output);
    int RowOf(std::uint64_t connection) const;
    bool IsQuietRow(int row, Clock::time_point now) const;
    int FailListen(int error);
    void AppendRow(int socket);
    void RemoveRow(int row);
    void RemoveAllRows();
    void Wake();
    void ConsumeWake();

    unsigned m_nRotation = 0;
    std::atomic<int> m_nSocketCount = 0;
    // Slot 0 is the wake event, slot i + 1 the socket of row i.
    std::array<pollfd, kMaxSockets + 1> m_events{};
    std::array<SocketEntry, kMaxSockets> m_sockets;
    // The control gate.
    std::mutex m_gateMutex;
    int m_wakeEvent = -1;
    int m_wakeError = 0;
    Event m_gateEvent{Event::Mode::ManualReset, true};

    const int m_nRecordSize;
    const std::chrono::milliseconds m_quietAfter;
    std::uint64_t m_nextSerial = 1;
    std::atomic<std::uint16_t> m_listeningPort = 0;
    // While accepting pauses, the listening socket is left out of the waits.
    std::optional<Clock::time_point> m_acceptResumes;
};

} // namespace ovento
