#include "CAudioServer.h"

#include "platform/MessageBox.h"
#include "platform/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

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
// A second of a stream: more than a connection that takes over has sent while the one it
// replaces went quiet.
constexpr std::size_t kMostBytesHeldForTakeover = 32000;
// Reads per port that emptying the sockets for a pause or stop takes at most: 20 s of a stream.
constexpr int kMostPassesToEmpty = 64;
// The longest a state change waits for the receive thread to take it up.
constexpr std::chrono::milliseconds kStateChangeWait{500};

// The end of the gathering pause: the next multiple of the gather time on the steady clock,
// so the pauses keep a steady phase however long each pass took.
std::chrono::steady_clock::time_point NextGatherTick()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::steady_clock::time_point((now / kGatherTime + 1) * kGatherTime);
}

// Rounded up, so a wait never ends just before its moment and turns into a spin.
int MillisecondsOf(std::chrono::steady_clock::duration duration)
{
    return int(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, duration.zero())).count());
}

// The shorter of two waits in milliseconds, where -1 stands for no limit.
int SoonerOf(int timeoutMs, int otherMs)
{
    if (timeoutMs < 0 || otherMs < 0)
        return std::max(timeoutMs, otherMs);
    return std::min(timeoutMs, otherMs);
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
      m_mySide(mySidePort, WM_AUDIO_LEVEL_MINE, CAudioMixer::Side::Mine, quietAfter),
      m_remoteSide(remoteSidePort, WM_AUDIO_LEVEL_REMOTE, CAudioMixer::Side::Remote, quietAfter),
      m_pMixer(std::make_unique<CAudioMixer>([this](UINT message, WPARAM wParam, LPARAM lParam) {
          if (HWND window = m_hNotifyWnd.load(std::memory_order_relaxed))
              PostMessage(window, message, wParam, lParam);
      })),
      m_wakeEvent(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

CAudioServer::~CAudioServer()
{
    m_bStopping = true;
    WakeReceiveThread();
    if (m_thread.joinable())
        m_thread.join();
    for (Port* port : {&m_mySide, &m_remoteSide})
        if (port->listener.SocketCount() > 0)
            port->listener.CloseAll();
    // The mixer goes only after the thread, so no block can reach it while it is being deleted.
    m_pMixer.reset();
    if (m_wakeEvent >= 0)
        ::close(m_wakeEvent);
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
    if (m_wakeEvent < 0 || port.listener.Listen(m_listenAddress, port.number) != 0) {
        ShowPortFailure(port.number);
        port.listener.CloseAll();
        return false;
    }
    port.started = true;
    if (!m_thread.joinable())
        m_thread = std::thread(&CAudioServer::ReceiveLoop, this);
    // The thread may be waiting on the ports as they were: it has to watch the new socket.
    WakeReceiveThread();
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

void CAudioServer::ChangeState(int state)
{
    AskForStateChange(state, 0);
}

void CAudioServer::StopRecording()
{
    const std::uint64_t recording = m_pMixer->CurrentRecording();
    if (recording == 0) {
        // No file to finish: the writer stage reports that in its turn.
        m_state = REC_STATE_STOPPED;
        m_pMixer->Close();
        return;
    }
    AskForStateChange(REC_STATE_STOPPED, recording);
}

// The wait is bounded: should the receive thread not answer in time, the state still changes
// and the stop is still carried out (by this thread when no receive thread runs).
void CAudioServer::AskForStateChange(int state, std::uint64_t recordingToStop)
{
    std::unique_lock guard(m_stateLock);
    m_state = state;
    if (recordingToStop != 0)
        m_recordingToStop = recordingToStop;
    if (!m_thread.joinable()) {
        guard.unlock();
        if (recordingToStop != 0)
            m_pMixer->CloseRecording(recordingToStop);
        return;
    }
    const std::uint64_t asked = ++m_nStateChangesAsked;
    WakeReceiveThread();
    m_stateApplied.wait_for(guard, kStateChangeWait, [&] { return m_nStateChangesDone >= asked; });
}

int CAudioServer::ConnectionCount() const
{
    int connections = 0;
    for (const Port* port : {&m_mySide, &m_remoteSide})
        connections += std::max(port->listener.SocketCount() - 1, 0);
    return connections;
}

// The audio thread's one loop. Each turn:
// 1. takes up a state change the controller asked for (a pause or stop first takes what the
//    sockets already hold into the recording, and a stop then closes the mixer);
// 2. serves what is ready on both ports: accepts, and reads whose blocks go to the mixer with
//    the time they were read while a recording runs, and to the level meters always;
// 3. lets the mixer write the blocks that have waited long enough for the other side;
// 4. waits: until the next gathering tick after a pass that only read paced call streams (so
//    both are read together a few blocks at a time), or else until anything happens on a
//    port; and never past the moment the mixer has blocks due.
// Nothing here waits for the disk: the mixer hands the encoded audio to its writer stage.
void CAudioServer::ReceiveLoop()
{
    pthread_setname_np(pthread_self(), "ovento-audio");
    std::array<std::uint8_t, kReceiveBufferSize> buffer;
    while (!m_bStopping.load(std::memory_order_relaxed)) {
        ApplyStateChange(buffer);
        const Round round = ServeReadyEvents(buffer);
        m_pMixer->WriteDueBlocks(std::chrono::steady_clock::now());
        if (round.events > 0 && round.onlyPacedStreams) {
            // The streams will have gathered by the tick: serve them then without asking first.
            const auto untilTick = NextGatherTick() - std::chrono::steady_clock::now();
            WaitFor(UntilTheMixerIsDue(UntilAcceptingAgain(MillisecondsOf(untilTick))), false);
            continue;
        }
        WaitFor(UntilTheMixerIsDue(UntilAcceptingAgain(-1)), true);
    }
}

// A pause or a stop takes effect after what reached the sockets before it is in the recording.
void CAudioServer::ApplyStateChange(std::span<std::uint8_t> buffer)
{
    std::unique_lock guard(m_stateLock);
    const int wanted = m_state.load(std::memory_order_relaxed);
    if (wanted != m_appliedState && IsRecordingState(m_appliedState) && !IsRecordingState(wanted)) {
        TakeWhatTheSocketsHold(buffer);
        m_pMixer->WriteWaitingBlocks();
    }
    m_appliedState = wanted;
    if (const std::uint64_t recording = std::exchange(m_recordingToStop, 0))
        m_pMixer->CloseRecording(recording);
    if (m_nStateChangesDone != m_nStateChangesAsked) {
        m_nStateChangesDone = m_nStateChangesAsked;
        m_stateApplied.notify_all();
    }
}

void CAudioServer::TakeWhatTheSocketsHold(std::span<std::uint8_t> buffer)
{
    ServeReadyEvents(buffer, true);
}

// One event per port in turn, so that a busy port cannot starve the other, until each has
// nothing ready or has just emptied its paced stream: blocks of a paced stream that arrive
// while the pass runs wait for the next tick instead of costing a pass of their own. The
// levels a pass read go to the window together, so it wakes once for both sides.
CAudioServer::Round CAudioServer::ServeReadyEvents(std::span<std::uint8_t> buffer, bool untilEmpty)
{
    Round round;
    for (int pass = 0; !m_bStopping.load(std::memory_order_relaxed); ++pass) {
        bool again = false;
        for (Port* port : {&m_mySide, &m_remoteSide}) {
            const int eventsBefore = round.events;
            if (ServeOne(*port, buffer, round))
                again = true;
            again = again || (untilEmpty && round.events > eventsBefore);
        }
        PostLevels();
        // A peer that sends faster than it can be read must not keep a pause or stop waiting.
        if (!again || (untilEmpty && pass >= kMostPassesToEmpty))
            break;
    }
    return round;
}

// Serves one event of the port; true when the port may have more ready at once.
bool CAudioServer::ServeOne(Port& port, std::span<std::uint8_t> buffer, Round& round)
{
    SocketPollOutput output;
    const int result = port.listener.Poll(buffer, output, 0);
    // Every block this read brought had arrived by now.
    const auto readTime = std::chrono::steady_clock::now();
    if (result == kSocketWaitTimeout || result == kSocketNotConnected)
        return false;
    ++round.events;
    // Data that came together with an error is still handled.
    if (output.networkEvents & FD_READ)
        HandleReceived(port, output, buffer.data(), readTime);
    if ((output.connectionClosed && output.connection == port.streamConnection) ||
        output.replacedConnection == port.streamConnection)
        port.streamConnection = 0;
    if (!KeepsServing(result, output))
        port.listener.CloseAll();
    if (!IsPacedStreamRead(port, output)) {
        round.onlyPacedStreams = false;
        return true;
    }
    const bool filledTheBuffer =
        output.bytesReceived + CAudioMixer::kBlockBytes > int(buffer.size());
    return filledTheBuffer;
}

// Waits until the thread is woken, timeoutMs pass (-1: no limit) or, when watchPorts is set,
// one of the ports has an event.
void CAudioServer::WaitFor(int timeoutMs, bool watchPorts)
{
    m_watchSet.assign(1, {m_wakeEvent, POLLIN, 0});
    if (watchPorts)
        for (Port* port : {&m_mySide, &m_remoteSide})
            port->listener.AppendWatchSet(m_watchSet);
    const int ready = ::poll(m_watchSet.data(), m_watchSet.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) {
        // Out of resources for the wait: try again a little later rather than spin.
        std::this_thread::sleep_for(kGatherTime);
        return;
    }
    if (ready > 0 && m_watchSet[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeEvent, &count, sizeof count);
    }
}

// A port that paused accepting has to be served again when the pause ends, even if nothing
// else happens by then.
int CAudioServer::UntilAcceptingAgain(int timeoutMs)
{
    for (Port* port : {&m_mySide, &m_remoteSide})
        timeoutMs = SoonerOf(timeoutMs, port->listener.AcceptResumesIn());
    return timeoutMs;
}

int CAudioServer::UntilTheMixerIsDue(int timeoutMs)
{
    const std::optional<std::chrono::steady_clock::time_point> due = m_pMixer->NextDue();
    if (!due)
        return timeoutMs;
    return SoonerOf(timeoutMs, MillisecondsOf(*due - std::chrono::steady_clock::now()));
}

void CAudioServer::WakeReceiveThread()
{
    if (m_wakeEvent < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeEvent, &one, sizeof one);
}

void CAudioServer::HandleReceived(Port& port, const SocketPollOutput& output, std::uint8_t* bytes,
                                  std::chrono::steady_clock::time_point readTime)
{
    if (output.bytesReceived == 0)
        return;
    if (!CarriesStream(port, output.connection)) {
        HoldForTakeover(port, output.connection, bytes, output.bytesReceived);
        return;
    }
    if (port.candidateConnection == output.connection && !port.candidateBlocks.empty())
        TakeBlocks(port, port.candidateBlocks.data(), int(port.candidateBlocks.size()), readTime);
    port.candidateConnection = 0;
    port.candidateBlocks.clear();
    TakeBlocks(port, bytes, output.bytesReceived, readTime);
}

void CAudioServer::TakeBlocks(Port& port, std::uint8_t* bytes, int count,
                              std::chrono::steady_clock::time_point readTime)
{
    const CBuffer blocks(bytes, count);
    if (IsRecordingState(m_appliedState))
        m_pMixer->OnBlocks(port.side, blocks, readTime);
    for (int offset = 0; offset < count; offset += CAudioMixer::kBlockBytes)
        ReadLevel(port, CBuffer(bytes + offset, CAudioMixer::kBlockBytes));
}

// Only the newest other connection is kept, and only its latest blocks: a stray that never
// takes over costs a bounded buffer.
void CAudioServer::HoldForTakeover(Port& port, std::uint64_t connection, const std::uint8_t* bytes,
                                   int count)
{
    if (connection != port.candidateConnection) {
        port.candidateConnection = connection;
        port.candidateBlocks.clear();
    }
    port.candidateBlocks.insert(port.candidateBlocks.end(), bytes, bytes + count);
    if (port.candidateBlocks.size() > kMostBytesHeldForTakeover)
        port.candidateBlocks.erase(port.candidateBlocks.begin(),
                                   port.candidateBlocks.end() - kMostBytesHeldForTakeover);
}

// A read of the carrying stream at no more than real time: the only kind of event after which
// the thread pauses to gather. Anything else (other connections, strays, floods, a backlog)
// is served at full speed, so none of it lingers.
bool CAudioServer::IsPacedStreamRead(Port& port, const SocketPollOutput& output)
{
    if (output.networkEvents == 0 || output.connection != port.streamConnection)
        return false;
    MeasurePace(port, output.bytesReceived);
    return !port.fasterThanRealTime;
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
// call. While the carrying stream is live, blocks of another connection are held back, so a
// stray or hostile connection can neither interleave with the call's stream nor move the
// meter; when it takes over, its held blocks come first.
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

void CAudioServer::ReadLevel(Port& port, const CBuffer& block)
{
    if (const std::optional<int> level = port.meter.OnBlock(block))
        port.levelsToShow.push_back(WPARAM(*level));
}

void CAudioServer::PostLevels()
{
    HWND window = m_hNotifyWnd.load(std::memory_order_relaxed);
    for (Port* port : {&m_mySide, &m_remoteSide}) {
        if (window)
            for (const WPARAM level : port->levelsToShow)
                PostMessage(window, port->levelMessage, level, 0);
        port->levelsToShow.clear();
    }
}

} // namespace ovento
