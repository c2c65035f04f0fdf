/*
 * Serves one TCP port from a fixed table: row 0 is the listening socket and later rows are
 * accepted connections, mirrored in a pollfd array whose slot 0 is an eventfd that wakes the
 * polling thread. Each Poll passes the gate event, takes the gate mutex, waits in poll, then picks
 * one ready slot in rotation and either consumes a wake, accepts, or reads whole records from a
 * connection. CloseAll closes the gate and writes the eventfd so a blocked Poll returns and
 * releases the mutex, then removes every row under that mutex. The socket count is atomic so it
 * can be read without the mutex, but the tables change only under it.
 */
#include "CEventSocketServer.h"

#include "platform/SocketError.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovento {
namespace {

// Connections the kernel may queue before accept; they wait there while accepting is paused.
constexpr int kBacklog = 64;

int LastSocketError()
{
    return SocketErrorFromErrno(errno);
}

// Closes a connection that the port has no room for with a reset, so the peer learns at once.
void Refuse(int socket)
{
    // Lingering on with a zero timeout is what turns close into a reset rather than an orderly
    // shutdown.
    const linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(socket);
}

ssize_t ReceiveOnce(int socket, std::uint8_t* into, std::size_t capacity)
{
    // Retries on EINTR so a signal does not look like a failed read; EAGAIN and other errors reach
    // the caller with errno intact.
    ssize_t received;
    do
        received = ::recv(socket, into, capacity, 0);
    while (received < 0 && errno == EINTR);
    return received;
}

bool IsShortOfResources(int error)
{
    // Failures of accept that a later try may get past, unlike a fault of the connection itself.
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

CEventSocketServer::CEventSocketServer(int recordSize, std::chrono::milliseconds quietAfter)
    : m_nRecordSize(recordSize), m_quietAfter(quietAfter)
{
    // recordSize must fit in one pass's receive, or no whole record could ever be handed out.
    assert(recordSize > 0 && recordSize <= kMaxReceive);
    m_wakeEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // When the eventfd cannot be made, the error is kept and every Poll and CloseAll returns it.
    if (m_wakeEvent < 0)
        m_wakeError = LastSocketError();
    m_events[0] = {m_wakeEvent, POLLIN, 0};
}

CEventSocketServer::~CEventSocketServer()
{
    {
        std::lock_guard guard(m_gateMutex);
        RemoveAllRows();
    }
    if (m_wakeEvent >= 0)
        ::close(m_wakeEvent);
}

int CEventSocketServer::Listen(in_addr_t address, std::uint16_t port)
{
    // A Poll blocked on a non-empty table holds the gate mutex: answer before taking it.
    if (SocketCount() != 0)
        return kSocketAlreadyConnected;
    std::lock_guard guard(m_gateMutex);
    // Checked again under the mutex, since another Listen may have filled the table between the
    // two checks.
    if (SocketCount() != 0)
        return kSocketAlreadyConnected;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return LastSocketError();
    // The listener is row 0 (slot 1) from here on, so a failed bind or listen must remove it again
    // through FailListen.
    AppendRow(listener);
    // Connections the last run closed may linger in TIME_WAIT; they must not keep the port
    // from opening again. A port another program listens on is still refused.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return FailListen(LastSocketError());
    if (::listen(listener, kBacklog) != 0)
        return FailListen(LastSocketError());
    socklen_t length = sizeof local;
    // With port 0 the system chose the port; getsockname reads it back for ListeningPort.
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        m_listeningPort = ntohs(local.sin_port);
    return 0;
}

int CEventSocketServer::FailListen(int error)
{
    RemoveAllRows();
    return error;
}

int CEventSocketServer::Poll(std::span<std::uint8_t> buffer, SocketPollOutput& output,
                             int timeoutMs)
{
    // Cleared first, so every early return reports no event.
    output = {};
    if (m_wakeEvent < 0)
        return m_wakeError;
    // Blocks while CloseAll holds the gate closed, so a new pass cannot take the mutex ahead of
    // it.
    m_gateEvent.Wait();
    std::lock_guard guard(m_gateMutex);
    // After CloseAll the table is empty, and a pass that was woken or held ends here.
    if (SocketCount() == 0)
        return kSocketNotConnected;
    ResumeAcceptingWhenDue();
    int slot = 0;
    if (const int error = ChooseSlot(timeoutMs, slot))
        return error;
    if (slot == 0) {
        // Another thread wants the port.
        ConsumeWake();
        return 0;
    }
    // Slot 1 is row 0, the listener.
    const int row = slot - 1;
    return row == 0 ? ServeListener(output) : ServeConnection(row, buffer, output);
}

// The first ready slot after the one served last, so that one busy connection cannot starve
// the others or the wake event.
int CEventSocketServer::ChooseSlot(int timeoutMs, int& slot)
{
    // Slot 0 plus one slot per row; for example, a listener and two connections give 4 slots.
    const unsigned slots = unsigned(SocketCount()) + 1;
    for (;;) {
        const int ready = ::poll(m_events.data(), slots, timeoutMs);
        // EINTR falls through both checks and loops back to wait again with the full timeout.
        if (ready < 0 && errno != EINTR)
            return LastSocketError();
        if (ready == 0 && timeoutMs >= 0)
            return kSocketWaitTimeout;
        for (unsigned step = 1; ready > 0 && step <= slots; ++step) {
            // With 4 slots and m_nRotation 2, candidates run 3, 0, 1, 2, so the slot served last
            // is tried last.
            const unsigned candidate = (m_nRotation + step) % slots;
            if (m_events[candidate].revents != 0) {
                m_nRotation = candidate;
                slot = int(candidate);
                return 0;
            }
        }
    }
}

void CEventSocketServer::AppendWatchSet(std::vector<pollfd>& set)
{
    std::lock_guard guard(m_gateMutex);
    const int count = SocketCount();
    if (count == 0)
        return;
    ResumeAcceptingWhenDue();
    // Each fd goes in with fresh revents; a paused listener goes in as -1, so the caller's poll
    // skips it as Poll would.
    for (int slot = 0; slot <= count; ++slot)
        set.push_back({m_events[std::size_t(slot)].fd, POLLIN, 0});
}

int CEventSocketServer::ServeListener(SocketPollOutput& output)
{
    output.networkEvents = FD_ACCEPT;
    const int connection =
        ::accept4(m_sockets[0].socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
        // The pending connection stays queued, and the listener leaves the wait until the backoff
        // ends.
        if (IsShortOfResources(errno)) {
            // The connection waits in the backlog until descriptors or memory are free again.
            PauseAccepting();
            return 0;
        }
        // EINTR is reported as would-block so the caller simply polls again; other errno values go
        // through SocketErrorFromErrno.
        return errno == EINTR ? kSocketWouldBlock : LastSocketError();
    }
    // A full table first tries to close the oldest quiet connection; without one, the new
    // connection is reset.
    if (SocketCount() >= kMaxSockets && !MakeRoom(output)) {
        Refuse(connection);
        return kSocketConnectionRefused;
    }
    AppendRow(connection);
    // The new row is the last one, so its serial is the one AppendRow just gave out.
    output.connection = m_sockets[SocketCount() - 1].serial;
    return 0;
}

// A negative descriptor is left out of a wait.
void CEventSocketServer::PauseAccepting()
{
    m_acceptResumes = Clock::now() + kAcceptBackoff;
    // Slot 1 always belongs to the listener, because row 0 never shifts while the port is open.
    m_events[1].fd = -1;
}

void CEventSocketServer::ResumeAcceptingWhenDue()
{
    if (m_acceptResumes && Clock::now() >= *m_acceptResumes) {
        m_acceptResumes.reset();
        m_events[1].fd = m_sockets[0].socket;
    }
}

int CEventSocketServer::AcceptResumesIn()
{
    std::lock_guard guard(m_gateMutex);
    const std::optional<Clock::time_point> resumes = m_acceptResumes;
    if (!resumes)
        return -1;
    // Rounded up, so a caller that waits this long finds the backoff over: 40.2 ms left gives 41,
    // and a time already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*resumes - Clock::now());
    return int(std::max<std::int64_t>(left.count(), 0));
}

// Rows are kept in order of acceptance, so the first quiet row is the oldest quiet connection.
bool CEventSocketServer::MakeRoom(SocketPollOutput& output)
{
    const Clock::time_point now = Clock::now();
    // Starts at row 1, so the listener is never closed to make room.
    for (int row = 1; row < SocketCount(); ++row) {
        if (IsQuietRow(row, now)) {
            output.replacedConnection = m_sockets[row].serial;
            RemoveRow(row);
            return true;
        }
    }
    return false;
}

bool CEventSocketServer::IsQuietRow(int row, Clock::time_point now) const
{
    if (now - m_sockets[row].lastReceipt < m_quietAfter)
        return false;
    int waiting = 0;
    // Unread bytes waiting also count as not quiet; a failing ioctl counts as quiet.
    return ::ioctl(m_sockets[row].socket, FIONREAD, &waiting) != 0 || waiting == 0;
}

int CEventSocketServer::RowOf(std::uint64_t connection) const
{
    // Serials are never reused and the listener is skipped, so a closed connection's serial gives
    // -1.
    for (int row = 1; row < SocketCount(); ++row)
        if (m_sockets[row].serial == connection)
            return row;
    return -1;
}

bool CEventSocketServer::IsQuiet(std::uint64_t connection)
{
    std::lock_guard guard(m_gateMutex);
    const int row = RowOf(connection);
    // A connection no longer in the table counts as quiet.
    return row < 0 || IsQuietRow(row, Clock::now());
}

void CEventSocketServer::CloseConnection(std::uint64_t connection)
{
    std::lock_guard guard(m_gateMutex);
    if (const int row = RowOf(connection); row >= 0)
        RemoveRow(row);
}

int CEventSocketServer::ServeConnection(int row, std::span<std::uint8_t> buffer,
                                        SocketPollOutput& output)
{
    SocketEntry& entry = m_sockets[row];
    output.connection = entry.serial;
    // Capped at kMaxReceive, whatever the size of the caller's buffer.
    const std::size_t capacity = std::min<std::size_t>(buffer.size(), kMaxReceive);
    const std::size_t carried = entry.partialRecord.size();
    // The bytes of an incomplete record kept from the last pass go first, so the new bytes
    // continue it.
    std::copy(entry.partialRecord.begin(), entry.partialRecord.end(), buffer.begin());
    const ssize_t received = ReceiveOnce(entry.socket, buffer.data() + carried, capacity - carried);
    if (received > 0) {
        entry.lastReceipt = Clock::now();
        const std::size_t total = carried + std::size_t(received);
        // Record size 4, with 2 bytes carried and 9 received, gives total 11 and whole 8; bytes 8
        // to 10 are kept for the next pass.
        const std::size_t whole = total - total % std::size_t(m_nRecordSize);
        entry.partialRecord.assign(buffer.begin() + whole, buffer.begin() + total);
        output.networkEvents = FD_READ;
        output.bytesReceived = int(whole);
        return 0;
    }
    // Nothing could be read after all: this is reported as a read of zero bytes, and the row is
    // kept.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        output.networkEvents = FD_READ;
        return 0;
    }
    // The peer closed (every byte it sent has been read) or the connection failed.
    const int error = received == 0 ? 0 : LastSocketError();
    output.networkEvents = FD_CLOSE;
    output.connectionClosed = true;
    RemoveRow(row);
    return error;
}

void CEventSocketServer::AppendRow(int socket)
{
    const int row = SocketCount();
    // Serials count up from 1 over the life of the object.
    m_sockets[row] = {socket, m_nextSerial++, {}, Clock::now()};
    // A partial record is at most recordSize - 1 bytes, so later assigns fit the reserved
    // capacity.
    m_sockets[row].partialRecord.reserve(std::size_t(m_nRecordSize));
    m_events[row + 1] = {socket, POLLIN, 0};
    m_nSocketCount.store(row + 1, std::memory_order_relaxed);
}

void CEventSocketServer::RemoveRow(int row)
{
    const int count = SocketCount();
    ::shutdown(m_sockets[row].socket, SHUT_RDWR);
    ::close(m_sockets[row].socket);
    // Later rows and slots shift down one, keeping acceptance order: removing row 2 of 5 moves
    // rows 3 and 4 to 2 and 3, and slots 4 and 5 to 3 and 4.
    std::move(m_sockets.begin() + row + 1, m_sockets.begin() + count, m_sockets.begin() + row);
    std::move(m_events.begin() + row + 2, m_events.begin() + count + 1, m_events.begin() + row + 1);
    // The vacated last row is reset, so its socket is -1 and its buffer is released.
    m_sockets[count - 1] = {};
    m_nSocketCount.store(count - 1, std::memory_order_relaxed);
}

void CEventSocketServer::RemoveAllRows()
{
    // The backoff ends with the port, so a port opened again starts out accepting.
    m_acceptResumes.reset();
    // Removing from the end means no row is shifted along the way.
    while (SocketCount() > 0)
        RemoveRow(SocketCount() - 1);
}

int CEventSocketServer::CloseAll()
{
    // Checked without the mutex, which a blocked Poll may hold.
    if (SocketCount() == 0)
        return kSocketNotConnected;
    if (m_wakeEvent < 0)
        return m_wakeError;
    // Hold new passes at the gate, wake the one that may be blocked, then take the port.
    m_gateEvent.Reset();
    Wake();
    std::lock_guard guard(m_gateMutex);
    // The gate opens before the rows go; passes that get through find an empty table and return
    // kSocketNotConnected.
    m_gateEvent.Set();
    RemoveAllRows();
    return 0;
}

void CEventSocketServer::Wake()
{
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd counter; slot 0 stays ready until ConsumeWake reads it.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeEvent, &one, sizeof one);
}

void CEventSocketServer::ConsumeWake()
{
    std::uint64_t count = 0;
    // One read returns the whole counter and resets it to zero, so one pass consumes several
    // Wakes.
    [[maybe_unused]] const ssize_t read = ::read(m_wakeEvent, &count, sizeof count);
}

} // namespace ovento
