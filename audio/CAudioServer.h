#pragma once

#include "audio/CAudioMixer.h"
#include "audio/CEventSocketServer.h"
#include "audio/CLevelMeter.h"
#include "platform/Window.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace ovento {

// The recording state word, written by the controller and followed by the receive thread.
constexpr int REC_STATE_RECORDING = 256;
constexpr int REC_STATE_PAUSED = 257;
constexpr int REC_STATE_RESUMED = 258;
constexpr int REC_STATE_STOPPED = 259;
constexpr int REC_STATE_IDLE = 260;

// Receives the two audio streams of a call on 127.0.0.1 (the remote side on one port, my
// side on the other), hands their blocks to the mixer while a recording runs and posts the
// level of each side to the main window. One thread serves both ports: a call's two streams
// are read together, once per gathering tick, so a live call wakes it a few times a second.
class CAudioServer
{
public:
    static constexpr std::uint16_t kMySidePort = 58377;
    static constexpr std::uint16_t kRemoteSidePort = 58376;
    // The longest file name, ".mp3" included, that a recording takes: the system's path limit,
    // so a recording folder as long as the settings can hold still records.
    static constexpr int kMaxFileNameLength = 4095;

    // The process-wide server on the program's ports; created on the first call.
    static CAudioServer* GetInstance();
    // Closes the ports, ends the receive thread, closes an open recording and deletes the instance.
    static void DestroyInstance();

    // A server on other ports (0 lets the system choose one), for tests and tools. quietAfter:
    // how long a connection must have sent nothing before a newer one may take its place.
    explicit CAudioServer(
        std::uint16_t mySidePort = kMySidePort, std::uint16_t remoteSidePort = kRemoteSidePort,
        std::chrono::milliseconds quietAfter = CEventSocketServer::kDefaultQuietAfter);
    ~CAudioServer();
    CAudioServer(const CAudioServer&) = delete;
    CAudioServer& operator=(const CAudioServer&) = delete;

    // Open a port (starting the receive thread with the first); a port that cannot be opened
    // is reported in a message box and stays closed.
    bool StartMySidePort();
    bool StartRemoteSidePort();

    // Opens the recording "<path>.mp3" unless one is in progress. mode: 0 mono, 1 stereo,
    // 2 joint stereo; sampleRate in Hz, bitRate in kbit/s.
    void StartRecording(const QString& path, int sampleRate, int bitRate, int mode);
    // Sets the recording state. Leaving a recording state, the receive thread first takes
    // what the sockets already hold into the recording. Returns once the receive thread works
    // by the new state: it only reads what is there and never waits for the disk meanwhile.
    void ChangeState(int state);
    // Ends the recording in progress (state REC_STATE_STOPPED) as ChangeState does and closes
    // the mixer; the writer stage finishes the file behind it and posts WM_RECORD_FINISHED to
    // the window.
    void StopRecording();

    CAudioMixer* GetMixer() const { return m_pMixer.get(); }
    std::uint16_t MySideListeningPort() const { return m_mySide.listener.ListeningPort(); }
    std::uint16_t RemoteSideListeningPort() const { return m_remoteSide.listener.ListeningPort(); }
    // Connections open on both ports together.
    int ConnectionCount() const;

    std::atomic<int> m_state = REC_STATE_IDLE;
    std::atomic<HWND> m_hNotifyWnd = nullptr;

private:
    struct Port
    {
        Port(std::uint16_t portNumber, UINT message, CAudioMixer::Side mixerSide,
             std::chrono::milliseconds quietAfter)
            : number(portNumber), levelMessage(message), side(mixerSide),
              listener(CAudioMixer::kBlockBytes, quietAfter)
        {}

        const std::uint16_t number;
        const UINT levelMessage;
        const CAudioMixer::Side side;
        CEventSocketServer listener;
        bool started = false;
        // Touched by the receive thread only.
        CLevelMeter meter;
        // Readings not yet posted to the window.
        std::vector<WPARAM> levelsToShow;
        std::uint64_t streamConnection = 0;
        // Blocks of the connection that may take over from the carrying one (a side that
        // reconnects while its old connection stays open), kept until that is decided.
        std::uint64_t candidateConnection = 0;
        std::vector<std::uint8_t> candidateBlocks;
        // The stream's bytes over the last second or so, to tell a paced stream from one that
        // arrives faster than real time.
        std::chrono::steady_clock::time_point paceWindowStart;
        std::int64_t paceWindowBytes = 0;
        bool fasterThanRealTime = false;
    };

    // What one pass over the ready events of both ports found.
    struct Round
    {
        int events = 0;
        // Every event served was a read of a carrying stream at its real-time pace.
        bool onlyPacedStreams = true;
    };

    bool StartPort(Port& port);
    void ReceiveLoop();
    void ApplyStateChange(std::span<std::uint8_t> buffer);
    void AskForStateChange(int state, std::uint64_t recordingToStop);
    void TakeWhatTheSocketsHold(std::span<std::uint8_t> buffer);
    Round ServeReadyEvents(std::span<std::uint8_t> buffer, bool untilEmpty = false);
    bool ServeOne(Port& port, std::span<std::uint8_t> buffer, Round& round);
    void WaitFor(int timeoutMs, bool watchPorts);
    int UntilTheMixerIsDue(int timeoutMs);
    int UntilAcceptingAgain(int timeoutMs);
    void WakeReceiveThread();
    void HandleReceived(Port& port, const SocketPollOutput& output, std::uint8_t* bytes,
                        std::chrono::steady_clock::time_point readTime);
    void TakeBlocks(Port& port, std::uint8_t* bytes, int count,
                    std::chrono::steady_clock::time_point readTime);
    static void HoldForTakeover(Port& port, std::uint64_t connection, const std::uint8_t* bytes,
                                int count);
    static bool CarriesStream(Port& port, std::uint64_t connection);
    static bool IsPacedStreamRead(Port& port, const SocketPollOutput& output);
    static void MeasurePace(Port& port, int bytes);
    static void ReadLevel(Port& port, const CBuffer& block);
    void PostLevels();

    const in_addr_t m_listenAddress;
    Port m_mySide;
    Port m_remoteSide;
    std::unique_ptr<CAudioMixer> m_pMixer;
    // Wakes the receive thread when a port opens or the server ends.
    int m_wakeEvent = -1;
    std::atomic<bool> m_bStopping = false;
    // State changes asked for and carried out by the receive thread, and the recording a stop
    // asked it to close (0 for none).
    std::mutex m_stateLock;
    std::condition_variable m_stateApplied;
    std::uint64_t m_nStateChangesAsked = 0;
    std::uint64_t m_nStateChangesDone = 0;
    std::uint64_t m_recordingToStop = 0;
    // The state the receive thread works by, which follows m_state once the sockets were
    // emptied into the recording.
    int m_appliedState = REC_STATE_IDLE;
    std::thread m_thread;
    // Touched by the receive thread only.
    std::vector<pollfd> m_watchSet;
};

} // namespace ovento
