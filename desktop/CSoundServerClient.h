#pragma once

#include "desktop/CDesktopCallFinder.h"
#include "desktop/CPcmSummer.h"
#include "desktop/SoundStream.h"
#include "platform/Window.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_sink_input_info;
struct pa_source_info;
struct pa_source_output_info;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct pollfd;

namespace ovento {

class CPcmSender;

// The recorder's connection to the desktop's sound server, and the watcher of the calls made
// in other programs through it. Everything runs on the one thread of the server client's
// main loop; the owner's calls take that loop's lock. It never starts a server itself: with
// none it tries again every retry interval, and a server that comes back is picked up.
//
// While a call's streams are sent, the loop wakes at most once per gather interval: the server
// sends a piece of sound whenever the call program's own short fragments are due (about every
// 20 ms), and each wake-up costs far more than the pieces it takes.
//
// Posts WM_DESKTOP_CALL (wParam 1: a program is in a call; 0: its call ended, lParam the
// milliseconds since it let go of its microphone) and WM_SOUND_SERVER (wParam 1: connected,
// 0: no server) to the notify window.
class CSoundServerClient
{
public:
    struct Timings
    {
        std::chrono::milliseconds retry{3000};
        // How long a call's capture stream may be away (a device switch) before the call ends.
        // Nothing of that time reaches the recording unless the capture comes back.
        std::chrono::milliseconds captureGone{2000};
        std::chrono::milliseconds gather{200};
    };

    CSoundServerClient(HWND notifyWnd, const Timings& timings);
    explicit CSoundServerClient(HWND notifyWnd) : CSoundServerClient(notifyWnd, Timings{}) {}
    ~CSoundServerClient();
    CSoundServerClient(const CSoundServerClient&) = delete;
    CSoundServerClient& operator=(const CSoundServerClient&) = delete;

    // Starts the loop's thread and the first attempt to connect.
    bool Start();
    // Ends any streams, the call and the connection (no message is posted for them), and joins
    // the loop's thread. Start connects again.
    void Stop();

    bool IsStarted() const { return m_loop != nullptr; }
    bool IsConnected() const { return m_bConnected; }
    // The program in a call, empty when there is none.
    QString CallProgram() const;
    // A process whose streams are never a call (the attached Skype); 0 forgets the last one.
    void IgnoreProcess(std::int64_t pid);

    // Sends the call's sides to the audio server's ports as a call program's audio
    // connections would: recSide 0 both, 1 my side only, 2 the remote side only.
    void StartStreams(std::uint16_t mySidePort, std::uint16_t remoteSidePort, int recSide);
    void StopStreams();

private:
    void Run();
    // The main loop's wait, without its lock.
    int Poll(pollfd* fds, unsigned long count, int timeout);
    void PauseToGather(std::unique_lock<std::mutex>& lock, int& timeout);

    // Main-loop thread only, or with the loop's lock held.
    void Connect();
    void Disconnect();
    void ScheduleRetry();
    void OnContextState();
    void Refresh();
    // Waits for a list asked of the server (one that could not be asked counts as complete).
    void Await(pa_operation* listing);
    // One item of a list, nullptr when it is complete.
    void TakeSource(const pa_source_info* info);
    void TakeSinkInput(const pa_sink_input_info* info);
    void TakeSourceOutput(const pa_source_output_info* info);
    void OnListComplete();
    void OnSnapshotComplete();
    void FollowCall(const DesktopCallStreams& found);
    void BeginCall(const DesktopCallStreams& found);
    void EndCall();
    void FollowCallStreams();
    void OpenMicrophone(const QString& source);
    void FollowPlayback();
    pa_stream* OpenCapture(const char* name, const QString& device, std::uint32_t monitored);
    void SendRemoteSide(std::span<const std::int16_t> samples);
    void CatchUpToStart(pa_stream* tap, CPcmSender& side, bool& started);
    std::span<const std::int16_t> Mono(std::span<const std::int16_t> frames, int channels);
    void OnMicrophoneData(pa_stream* stream, std::size_t readable);
    void OnRemoteData(pa_stream* stream, std::size_t readable);
    void SendGathered();
    void CloseStreams();
    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0);
    pa_mainloop_api* Api() const;

    static void ContextStateCallback(pa_context* context, void* self);
    static void RetryCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void CaptureGoneCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                    void* self);

    HWND m_hNotifyWnd;
    Timings m_timings;
    pa_mainloop* m_loop = nullptr;
    std::thread m_thread;
    mutable std::mutex m_lock;
    // Wakes the loop from its gathering pause once the streams stop.
    std::condition_variable m_streamsStopped;
    std::chrono::steady_clock::time_point m_lastGather;
    pa_context* m_context = nullptr;
    pa_time_event* m_retryEvent = nullptr;
    pa_time_event* m_captureGoneEvent = nullptr;
    std::atomic<bool> m_bConnected = false;

    CDesktopCallFinder m_finder;
    std::int64_t m_ignoredPid = 0;
    bool m_bRefreshing = false;
    bool m_bRefreshAgain = false;
    int m_nPendingLists = 0;
    SoundStreams m_snapshot;
    std::map<std::uint32_t, QString> m_sourceNames;
    std::map<std::uint32_t, bool> m_sourceIsMonitor;
    std::map<std::uint32_t, QString> m_sinkMonitors;
    // Per source name, its channel map as the server prints it.
    std::map<QString, QByteArray> m_sourceChannels;

    QString m_callProgram;
    DesktopCallStreams m_call;
    // When the call's capture stream went away, while it is away.
    std::optional<std::chrono::steady_clock::time_point> m_captureGoneAt;

    // The streams of a recorded call.
    bool m_bStreaming = false;
    std::unique_ptr<CPcmSender> m_mySide;
    std::unique_ptr<CPcmSender> m_remoteSide;
    pa_stream* m_microphone = nullptr;
    QString m_microphoneSource;
    std::map<std::uint32_t, pa_stream*> m_monitors; // by the sink input they tap
    CPcmSummer m_remoteSum;
    // The remote side since the call's capture went away: sent on once it is back, dropped
    // when the call ended there.
    std::vector<std::int16_t> m_heldRemote;
    // When the streams began to be sent, and whether each side has sent anything since.
    std::chrono::steady_clock::time_point m_streamsStarted;
    bool m_bMySideStarted = false;
    bool m_bRemoteSideStarted = false;
    std::vector<std::int16_t> m_mono;
};

} // namespace ovento
