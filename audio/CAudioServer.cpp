#include "CAudioServer.h"

#include "platform/MessageBox.h"
#include "platform/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <new>
#include <pthread.h>

namespace ovento {
namespace {

CAudioServer* g_instance = nullptr;

constexpr int kReceiveBufferSize = CEventSocketServer::kMaxReceive;

// A paced stream delivers one block per 10 ms. Letting six gather before the next read (the
// meter's period, so each read still brings about one level reading) saves most of the thread
// wake-ups, reads and writer hand-overs that one read per block would take.
constexpr std::chrono::milliseconds kGatherTime{60};
// A stream that brings more than half as much again as real time (a backlog, or a sender that
// does not pace itself) is read as fast as it comes.
constexpr std::chrono::seconds kPaceWindow{1};
constexpr double kRealTimeBytesPerSecond = 16000 * 2;
constexpr double kFasterThanRealTime = 1.5;

// The end of the gathering pause: the next multiple of the gather time on the steady clock.
// Both receive threads pause until the same ticks, so they read together: the writer is
// handed the pairs of both sides once per tick and the window gets both levels at once,
// instead of each thread waking the others at a phase of its own.
std::chrono::steady_clock::time_point NextGatherTick()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::steady_clock::time_point((now / kGatherTime + 1) * kGatherTime);
}

bool IsRecordingState(int state)
{
    return state == REC_STATE_RECORDING || state == REC_STATE_RESUMED;
}

bool IsInProgressState(int state)
{
    return IsRecordingState(state) || state == REC_STATE_PAUSED;
}

// A pass whose error closed only the connection it came from leaves the port serving the
// others; the port itself ends only when it has no socket left or fails as a whole.
bool KeepsServing(int result, const SocketPollOutput& output)
{
    switch (result) {
    case kSocketOk:
    case kSocketWouldBlock:
    case kSocketConnectionAborted:
    case kSocketConnectionReset:
    case kSocketConnectionRefused:
        return true;
    case kSocketNotConnected:
        return false;
    default:
        return output.connectionClosed;
    }
}

void ShowPortFailure(std::uint16_t port)
{
    MessageBox(nullptr,
               QStringLiteral("Create socket failed! Please make sure your firewall/anti-virus "
                              "software does NOT block the port '%1'!")
                   .arg(port),
               QStringLiteral("Ovento Recorder"), MessageBoxIcon::Information);
}

} // namespace

CAudioServer* CAudioServer::GetInstance()
{
    if (!g_instance)
        g_instance = new (std::nothrow) CAudioServer();
    return g_instance;
}

void CAudioServer::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CAudioServer::CAudioServer(std::uint16_t mySidePort, std::uint16_t remoteSidePort,
                           std::chrono::milliseconds quietAfter)
    : m_listenAddress(htonl(INADDR_LOOPBACK)),
      m_mySide(mySidePort, WM_AUDIO_LEVEL_MINE, &CAudioMixer::OnMySideBlocks, "ovento-mine",
               quietAfter),
      m_remoteSide(remoteSidePort, WM_AUDIO_LEVEL_REMOTE, &CAudioMixer::OnRemoteSideBlocks,
                   "ovento-remote", quietAfter),
      m_pMixer(std::make_unique<CAudioMixer>())
{}

CAudioServer::~CAudioServer()
{
    for (Port* port : {&m_mySide, &m_remoteSide})
        if (port->listener.SocketCount() > 0)
            port->listener.CloseAll();
    // Each thread ends by itself once its port is closed; the mixer goes only after both
    // have, so no block can reach it while it is being deleted.
    for (Port* port : {&m_remoteSide, &m_mySide})
        if (port->thread.joinable())
            port->thread.join();
    m_pMixer.reset();
}

bool CAudioServer::StartMySidePort()
{
    return StartPort(m_mySide);
}

bool CAudioServer::StartRemoteSidePort()
{
    return StartPort(m_remoteSide);
}

bool CAudioServer::StartPort(Port& port)
{
    if (port.started && port.listener.SocketCount() > 0)
        port.listener.CloseAll();
    if (port.listener.SocketCount() > 0)
        return false;
    // A thread of an earlier start has nothing left to serve and ends at once; it must be
    // gone before the new listening socket appears.
    if (port.thread.joinable())
        port.thread.join();
    if (port.listener.Listen(m_listenAddress, port.number) != 0) {
        ShowPortFailure(port.number);
        port.listener.CloseAll();
        return false;
    }
    port.thread = std::thread(&CAudioServer::ReceiveLoop, this, std::ref(port));
    port.started = true;
    return true;
}

void CAudioServer::StartRecording(const QString& path, int sampleRate, int bitRate, int mode)
{
    if (IsInProgressState(m_state.load(std::memory_order_relaxed)))
        return;
    QString fileName = path + QStringLiteral(".mp3");
    // A name that does not fit is refused as no name at all (the mixer reports it).
    if (fileName.size() > kMaxFileNameLength)
        fileName.clear();
    m_pMixer->Open(mode, fileName, sampleRate, bitRate);
}

int CAudioServer::ConnectionCount() const
{
    int connections = 0;
    for (const Port* port : {&m_mySide, &m_remoteSide})
        connections += std::max(port->listener.SocketCount() - 1, 0);
    return connections;
}

void CAudioServer::ReceiveLoop(Port& port)
{
    pthread_setname_np(pthread_self(), port.threadName);
    std::array<std::uint8_t, kReceiveBufferSize> buffer;
    for (;;) {
        SocketPollOutput output;
        const int result = port.listener.Poll(buffer, output);
        if (result == kSocketWaitTimeout)
            continue;
        // Data that came together with an error is still handled.
        if (output.networkEvents & FD_READ)
            HandleReceived(port, output, buffer.data());
        if ((output.connectionClosed && output.connection == port.streamConnection) ||
            output.replacedConnection == port.streamConnection)
            port.streamConnection = 0;
        if (!KeepsServing(result, output))
            break;
        GatherIfOnlyTheStreamIsBusy(port, output);
    }
    if (port.listener.SocketCount() > 0)
        port.listener.CloseAll();
}

void CAudioServer::HandleReceived(Port& port, const SocketPollOutput& output, std::uint8_t* bytes)
{
    if (output.bytesReceived == 0 || !CarriesStream(port, output.connection))
        return;
    const CBuffer blocks(bytes, output.bytesReceived);
    if (IsRecordingState(m_state.load(std::memory_order_relaxed)))
        (m_pMixer.get()->*port.mixerEntry)(blocks);
    for (int offset = 0; offset < output.bytesReceived; offset += CAudioMixer::kBlockBytes)
        ShowLevel(port, CBuffer(bytes + offset, CAudioMixer::kBlockBytes));
}

// After a read that emptied a paced carrying stream, the thread pauses for a few blocks to
// gather, unless anything else happened on the port since the last pause: other connections
// (strays, floods) are then served at full speed, as the stream is, so none of them lingers.
void CAudioServer::GatherIfOnlyTheStreamIsBusy(Port& port, const SocketPollOutput& output)
{
    if (output.networkEvents == 0)
        return;
    if (output.connection != port.streamConnection) {
        port.otherTraffic = true;
        return;
    }
    MeasurePace(port, output.bytesReceived);
    const bool drained = output.bytesReceived + CAudioMixer::kBlockBytes <= kReceiveBufferSize;
    if (drained && !port.otherTraffic && !port.fasterThanRealTime)
        std::this_thread::sleep_until(NextGatherTick());
    port.otherTraffic = false;
}

void CAudioServer::MeasurePace(Port& port, int bytes)
{
    const auto now = std::chrono::steady_clock::now();
    port.paceWindowBytes += bytes;
    const std::chrono::duration<double> elapsed = now - port.paceWindowStart;
    if (elapsed < kPaceWindow)
        return;
    port.fasterThanRealTime = double(port.paceWindowBytes) >
                              kFasterThanRealTime * kRealTimeBytesPerSecond * elapsed.count();
    port.paceWindowStart = now;
    port.paceWindowBytes = 0;
}

// One connection per port carries the call's audio. A connection that delivers whole blocks
// takes over once the one carrying has gone quiet, which is closed then: a connection left
// open from before the call, or the old one when Skype reconnects a side, cannot silence the
// call. While the carrying stream is live, blocks of any other connection are read and
// dropped, so a stray or hostile connection can neither interleave with the call's stream
// nor move the meter.
bool CAudioServer::CarriesStream(Port& port, std::uint64_t connection)
{
    if (connection == port.streamConnection)
        return true;
    if (port.streamConnection != 0) {
        if (!port.listener.IsQuiet(port.streamConnection))
            return false;
        port.listener.CloseConnection(port.streamConnection);
    }
    port.streamConnection = connection;
    return true;
}

void CAudioServer::ShowLevel(Port& port, const CBuffer& block)
{
    if (const std::optional<int> level = port.meter.OnBlock(block)) {
        if (HWND window = m_hNotifyWnd.load(std::memory_order_relaxed))
            PostMessage(window, port.levelMessage, WPARAM(*level), 0);
    }
}

} // namespace ovento
