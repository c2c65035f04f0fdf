#include "CSoundServerClient.h"

#include "desktop/CPcmSender.h"

#include <algorithm>
#include <poll.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <span>
#include <unistd.h>

namespace ovento {
namespace {

constexpr std::uint32_t kCallRate = 16000;
// More silence than this before a side's first sound means the clock readings were wrong.
constexpr std::int64_t kMostCatchUpSeconds = 2;
// The latency asked of the server for each tap. A tap asks its device for it: a sink renders
// its streams that far ahead (with no low-latency client it renders up to 2 s at once, which
// would reach the recording in bursts, seconds late) and a source hands out its sound that
// often.
constexpr pa_usec_t kTapLatency = 20 * PA_USEC_PER_MSEC;

QString PropertyOf(pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

SoundStream StreamFrom(SoundStream::Kind kind, std::uint32_t index, std::uint32_t device,
                       pa_proplist* properties)
{
    SoundStream stream;
    stream.kind = kind;
    stream.index = index;
    stream.deviceIndex = device;
    stream.program = PropertyOf(properties, PA_PROP_APPLICATION_NAME);
    if (stream.program.isEmpty())
        stream.program = PropertyOf(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.pid = PropertyOf(properties, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
    return stream;
}

pa_time_event* NewTimer(pa_mainloop_api* api, std::chrono::milliseconds after,
                        pa_time_event_cb_t callback, void* self)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(after.count()) * PA_USEC_PER_MSEC);
    return api->time_new(api, &when, callback, self);
}

void FreeTimer(pa_mainloop_api* api, pa_time_event*& event)
{
    if (!event)
        return;
    api->time_free(event);
    event = nullptr;
}

// A device's own channels, so the server only resamples: it would otherwise mix them down to
// one at a level of its own choosing (PipeWire sums them).
pa_channel_map ChannelsOf(const QByteArray& printedMap)
{
    pa_channel_map map;
    if (printedMap.isEmpty() || !pa_channel_map_parse(&map, printedMap.constData()))
        pa_channel_map_init_mono(&map);
    return map;
}

void CloseStream(pa_stream*& stream)
{
    if (!stream)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

bool IsAlive(pa_stream* stream)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_CREATING || state == PA_STREAM_READY;
}

// Hands the pieces that make up the readable bytes to deliver; holes are skipped. Each call
// into the library costs a system call of its own (it checks for a fork), so it is asked for
// no more than the pieces it was said to hold.
template <typename Deliver> void ReadAll(pa_stream* stream, size_t readable, Deliver deliver)
{
    while (readable > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data)
            deliver(std::span(static_cast<const std::int16_t*>(data), bytes / 2));
        pa_stream_drop(stream);
        readable -= std::min(readable, bytes);
    }
}

// A server's list, item by item, to a member of the client; nullptr once it is complete.
template <typename Info, void (CSoundServerClient::*Take)(const Info*)>
void EachListed(pa_context*, const Info* info, int end, void* self)
{
    (static_cast<CSoundServerClient*>(self)->*Take)(end ? nullptr : info);
}

} // namespace

CSoundServerClient::CSoundServerClient(HWND notifyWnd, const Timings& timings)
    : m_hNotifyWnd(notifyWnd), m_timings(timings)
{
    m_finder.IgnoreProcess(::getpid());
}

CSoundServerClient::~CSoundServerClient()
{
    Stop();
}

bool CSoundServerClient::Start()
{
    if (m_loop)
        return true;
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_set_poll_func(
        m_loop,
        [](pollfd* fds, unsigned long count, int timeout, void* self) {
            return static_cast<CSoundServerClient*>(self)->Poll(fds, count, timeout);
        },
        this);
    {
        const std::lock_guard guard(m_lock);
        Connect();
    }
    m_thread = std::thread(&CSoundServerClient::Run, this);
    return true;
}

void CSoundServerClient::Stop()
{
    if (!m_loop)
        return;
    {
        const std::lock_guard guard(m_lock);
        CloseStreams();
        Disconnect();
        FreeTimer(Api(), m_retryEvent);
        FreeTimer(Api(), m_captureGoneEvent);
        // Silently: the owner stops the client and knows its call is gone.
        m_callProgram.clear();
        m_call = {};
        m_captureGoneAt.reset();
        pa_mainloop_quit(m_loop, 0);
    }
    m_thread.join();
    pa_mainloop_free(m_loop);
    m_loop = nullptr;
    m_bConnected = false;
}

void CSoundServerClient::Run()
{
    pthread_setname_np(pthread_self(), "sound-server");
    const std::lock_guard guard(m_lock);
    pa_mainloop_run(m_loop, nullptr);
}

// Called by the loop with its lock held, after it dispatched what the last wait brought. While
// streams are sent, what arrived during a pause is taken in passes without waiting first (a
// connection without shared memory hands over only one piece per pass), and only then does
// the loop pause again.
int CSoundServerClient::Poll(pollfd* fds, unsigned long count, int timeout)
{
    std::unique_lock lock(m_lock, std::adopt_lock);
    int ready = 0;
    if (m_bStreaming) {
        lock.unlock();
        ready = ::poll(fds, count, 0);
        lock.lock();
        if (ready == 0) {
            SendGathered();
            PauseToGather(lock, timeout);
        }
    }
    if (ready == 0) {
        lock.unlock();
        ready = ::poll(fds, count, timeout);
        lock.lock();
    }
    lock.release();
    return ready;
}

// Waits out the rest of the gather interval since the last pause ended (the pieces meanwhile
// wait in the connection), or until the streams stop. Timers fire that much late at most.
void CSoundServerClient::PauseToGather(std::unique_lock<std::mutex>& lock, int& timeout)
{
    const auto start = std::chrono::steady_clock::now();
    auto until = m_lastGather + m_timings.gather;
    if (timeout >= 0)
        until = std::min(until, start + std::chrono::milliseconds(timeout));
    m_streamsStopped.wait_until(lock, until, [this] { return !m_bStreaming; });
    m_lastGather = std::chrono::steady_clock::now();
    if (timeout > 0) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_lastGather - start);
        timeout = std::max(0, timeout - int(waited.count()));
    }
}

pa_mainloop_api* CSoundServerClient::Api() const
{
    return pa_mainloop_get_api(m_loop);
}

QString CSoundServerClient::CallProgram() const
{
    if (!m_loop)
        return {};
    const std::lock_guard guard(m_lock);
    return m_callProgram;
}

// Kept while the client is stopped too: Skype may attach before calls in other programs are
// switched on. Skype plays and records from helper processes of its own.
void CSoundServerClient::IgnoreProcess(std::int64_t pid)
{
    const std::lock_guard guard(m_lock);
    m_finder.ForgetIgnoredProcess(m_ignoredPid);
    m_ignoredPid = pid;
    if (pid > 0)
        m_finder.IgnoreProcessTree(pid);
}

void CSoundServerClient::StartStreams(std::uint16_t mySidePort, std::uint16_t remoteSidePort,
                                      int recSide)
{
    if (!m_loop)
        return;
    const std::lock_guard guard(m_lock);
    if (!m_bStreaming && !m_callProgram.isEmpty()) {
        m_bStreaming = true;
        m_streamsStarted = std::chrono::steady_clock::now();
        m_bMySideStarted = false;
        m_bRemoteSideStarted = false;
        if (recSide != 2)
            m_mySide = std::make_unique<CPcmSender>(mySidePort);
        if (recSide != 1)
            m_remoteSide = std::make_unique<CPcmSender>(remoteSidePort);
        FollowCallStreams();
    }
}

void CSoundServerClient::StopStreams()
{
    if (!m_loop)
        return;
    const std::lock_guard guard(m_lock);
    CloseStreams();
}

void CSoundServerClient::Connect()
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ovento Recorder");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.ovento.Recorder");
    m_context = pa_context_new_with_proplist(Api(), "Ovento Recorder", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        ScheduleRetry();
        return;
    }
    pa_context_set_state_callback(m_context, &CSoundServerClient::ContextStateCallback, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Disconnect();
        ScheduleRetry();
    }
}

void CSoundServerClient::Disconnect()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_bRefreshing = false;
    m_bRefreshAgain = false;
}

void CSoundServerClient::ScheduleRetry()
{
    FreeTimer(Api(), m_retryEvent);
    m_retryEvent = NewTimer(Api(), m_timings.retry, &CSoundServerClient::RetryCallback, this);
}

void CSoundServerClient::RetryCallback(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto* client = static_cast<CSoundServerClient*>(self);
    FreeTimer(client->Api(), client->m_retryEvent);
    client->Connect();
}

void CSoundServerClient::ContextStateCallback(pa_context*, void* self)
{
    static_cast<CSoundServerClient*>(self)->OnContextState();
}

void CSoundServerClient::OnContextState()
{
    switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY:
        m_bConnected = true;
        Post(WM_SOUND_SERVER, 1);
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
                static_cast<CSoundServerClient*>(self)->Refresh();
            },
            this);
        pa_operation_unref(
            pa_context_subscribe(m_context,
                                 pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                        PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                                        PA_SUBSCRIPTION_MASK_SOURCE),
                                 nullptr, nullptr));
        Refresh();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // What was captured so far stays in the recording; the call ends with the server.
        const bool wasConnected = m_bConnected.exchange(false);
        CloseStreams();
        EndCall();
        Disconnect();
        if (wasConnected)
            Post(WM_SOUND_SERVER, 0);
        ScheduleRetry();
        break;
    }
    default:
        break;
    }
}

void CSoundServerClient::Refresh()
{
    if (m_bRefreshing) {
        m_bRefreshAgain = true;
        return;
    }
    m_bRefreshing = true;
    m_bRefreshAgain = false;
    m_snapshot.clear();
    m_sourceNames.clear();
    m_sourceIsMonitor.clear();
    m_sinkMonitors.clear();
    m_sourceChannels.clear();
    m_nPendingLists = 3;
    Await(pa_context_get_source_info_list(
        m_context, &EachListed<pa_source_info, &CSoundServerClient::TakeSource>, this));
    Await(pa_context_get_sink_input_info_list(
        m_context, &EachListed<pa_sink_input_info, &CSoundServerClient::TakeSinkInput>, this));
    Await(pa_context_get_source_output_info_list(
        m_context, &EachListed<pa_source_output_info, &CSoundServerClient::TakeSourceOutput>,
        this));
}

void CSoundServerClient::Await(pa_operation* listing)
{
    if (listing)
        pa_operation_unref(listing);
    else
        OnListComplete();
}

void CSoundServerClient::TakeSource(const pa_source_info* info)
{
    if (!info) {
        OnListComplete();
        return;
    }
    const QString name = QString::fromUtf8(info->name);
    m_sourceNames[info->index] = name;
    char channels[PA_CHANNEL_MAP_SNPRINT_MAX];
    m_sourceChannels[name] = pa_channel_map_snprint(channels, sizeof channels, &info->channel_map);
    m_sourceIsMonitor[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        m_sinkMonitors[info->monitor_of_sink] = QString::fromUtf8(info->name);
}

void CSoundServerClient::TakeSinkInput(const pa_sink_input_info* info)
{
    if (!info) {
        OnListComplete();
        return;
    }
    m_snapshot.push_back(
        StreamFrom(SoundStream::Kind::Playback, info->index, info->sink, info->proplist));
}

void CSoundServerClient::TakeSourceOutput(const pa_source_output_info* info)
{
    if (!info) {
        OnListComplete();
        return;
    }
    SoundStream stream =
        StreamFrom(SoundStream::Kind::Capture, info->index, info->source, info->proplist);
    stream.silenced = info->mute || info->corked;
    m_snapshot.push_back(std::move(stream));
}

void CSoundServerClient::OnListComplete()
{
    if (--m_nPendingLists == 0)
        OnSnapshotComplete();
}

void CSoundServerClient::OnSnapshotComplete()
{
    m_bRefreshing = false;
    for (SoundStream& stream : m_snapshot) {
        if (stream.kind == SoundStream::Kind::Capture) {
            stream.device = m_sourceNames[stream.deviceIndex];
            stream.fromMonitor = m_sourceIsMonitor[stream.deviceIndex];
        } else {
            stream.monitorOfDevice = m_sinkMonitors[stream.deviceIndex];
        }
    }
    if (m_callProgram.isEmpty()) {
        const DesktopCallStreams found = m_finder.Find(m_snapshot, nullptr);
        if (!found.program.isEmpty())
            BeginCall(found);
    } else {
        FollowCall(m_finder.Find(m_snapshot, &m_call));
    }
    if (m_bRefreshAgain)
        Refresh();
}

void CSoundServerClient::BeginCall(const DesktopCallStreams& found)
{
    m_callProgram = found.program;
    m_call = found;
    Post(WM_DESKTOP_CALL, 1);
}

// While the call's capture is away, the call may only be switching devices; a call another
// program begins meanwhile ends it at once, where its capture went.
void CSoundServerClient::FollowCall(const DesktopCallStreams& found)
{
    m_call = found;
    if (m_call.capturing) {
        FreeTimer(Api(), m_captureGoneEvent);
        m_captureGoneAt.reset();
    } else {
        if (!m_captureGoneEvent) {
            m_captureGoneAt = std::chrono::steady_clock::now();
            m_captureGoneEvent = NewTimer(Api(), m_timings.captureGone,
                                          &CSoundServerClient::CaptureGoneCallback, this);
        }
        const DesktopCallStreams other = m_finder.Find(m_snapshot, nullptr);
        if (!other.program.isEmpty()) {
            EndCall();
            BeginCall(other);
            return;
        }
    }
    if (m_bStreaming)
        FollowCallStreams();
}

void CSoundServerClient::CaptureGoneCallback(pa_mainloop_api*, pa_time_event*, const timeval*,
                                             void* self)
{
    auto* client = static_cast<CSoundServerClient*>(self);
    client->EndCall();
    // Another program may be in a call already.
    if (client->m_context && client->m_bConnected)
        client->Refresh();
}

// Nothing after the moment the call's capture went away reaches the recording.
void CSoundServerClient::EndCall()
{
    FreeTimer(Api(), m_captureGoneEvent);
    const auto goneAt = std::exchange(m_captureGoneAt, std::nullopt);
    if (m_callProgram.isEmpty())
        return;
    CloseStreams();
    m_callProgram.clear();
    m_call = {};
    const auto sinceGone = goneAt ? std::chrono::steady_clock::now() - *goneAt
                                  : std::chrono::steady_clock::duration::zero();
    Post(WM_DESKTOP_CALL, 0,
         LPARAM(std::chrono::duration_cast<std::chrono::milliseconds>(sinceGone).count()));
}

void CSoundServerClient::FollowCallStreams()
{
    if (m_mySide && !m_call.microphone.isEmpty() &&
        (!m_microphone || !IsAlive(m_microphone) || m_microphoneSource != m_call.microphone))
        OpenMicrophone(m_call.microphone);
    if (m_remoteSide)
        FollowPlayback();
}

pa_stream* CSoundServerClient::OpenCapture(const char* name, const QString& device,
                                           std::uint32_t monitored)
{
    const pa_channel_map channels = ChannelsOf(m_sourceChannels[device]);
    const pa_sample_spec format{PA_SAMPLE_S16LE, kCallRate, channels.channels};
    pa_stream* stream = pa_stream_new(m_context, name, &format, &channels);
    if (!stream)
        return nullptr;
    if (monitored != PA_INVALID_INDEX)
        pa_stream_set_monitor_stream(stream, monitored);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(pa_usec_to_bytes(kTapLatency, &format));
    const QByteArray deviceName = device.toUtf8();
    if (pa_stream_connect_record(
            stream, deviceName.isEmpty() ? nullptr : deviceName.constData(), &attributes,
            pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                              PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE)) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    return stream;
}

void CSoundServerClient::OpenMicrophone(const QString& source)
{
    CloseStream(m_microphone);
    m_microphone = OpenCapture("my side", source, PA_INVALID_INDEX);
    m_microphoneSource = source;
    if (m_microphone)
        pa_stream_set_read_callback(
            m_microphone,
            [](pa_stream* stream, size_t readable, void* self) {
                static_cast<CSoundServerClient*>(self)->OnMicrophoneData(stream, readable);
            },
            this);
}

void CSoundServerClient::FollowPlayback()
{
    // Taps of streams that are gone, or that the server ended (a playback stream that moved
    // to another device), are closed; every playback stream of the call gets one.
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        const bool stillPlays =
            std::any_of(m_call.playback.begin(), m_call.playback.end(),
                        [&](const SoundStream& stream) { return stream.index == it->first; });
        if (stillPlays && IsAlive(it->second)) {
            ++it;
            continue;
        }
        CloseStream(it->second);
        m_remoteSum.Remove(it->first);
        it = m_monitors.erase(it);
    }
    // A stream the server has not placed on a sink yet is tapped once it has: its tap takes
    // the sink's channels.
    for (const SoundStream& playback : m_call.playback) {
        if (m_monitors.contains(playback.index) || playback.monitorOfDevice.isEmpty())
            continue;
        pa_stream* tap = OpenCapture("remote side", playback.monitorOfDevice, playback.index);
        if (!tap)
            continue;
        m_monitors[playback.index] = tap;
        pa_stream_set_read_callback(
            tap,
            [](pa_stream* stream, size_t readable, void* self) {
                static_cast<CSoundServerClient*>(self)->OnRemoteData(stream, readable);
            },
            this);
    }
}

void CSoundServerClient::OnMicrophoneData(pa_stream* stream, size_t readable)
{
    // While the program's own capture is away (between devices, or at the end of its call)
    // the microphone is not its side of the call; while the program mutes it, the other end
    // hears silence.
    const int channels = pa_stream_get_sample_spec(stream)->channels;
    if (m_mySide && m_call.capturing)
        CatchUpToStart(stream, *m_mySide, m_bMySideStarted);
    ReadAll(stream, readable, [&](std::span<const std::int16_t> frames) {
        if (!m_mySide || !m_call.capturing)
            return;
        std::span<const std::int16_t> samples = Mono(frames, channels);
        if (m_call.microphoneSilenced) {
            std::fill(m_mono.begin(), m_mono.end(), 0);
            samples = m_mono;
        }
        m_mySide->Write(samples);
    });
}

// The channels' average: a stream played in one channel is heard at its level in each.
std::span<const std::int16_t> CSoundServerClient::Mono(std::span<const std::int16_t> frames,
                                                       int channels)
{
    m_mono.resize(frames.size() / std::size_t(std::max(channels, 1)));
    for (std::size_t frame = 0; frame < m_mono.size(); ++frame) {
        int sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += frames[frame * std::size_t(channels) + std::size_t(channel)];
        m_mono[frame] = std::int16_t(sum / channels);
    }
    return m_mono;
}

void CSoundServerClient::OnRemoteData(pa_stream* stream, size_t readable)
{
    const auto tap = std::find_if(m_monitors.begin(), m_monitors.end(),
                                  [stream](const auto& entry) { return entry.second == stream; });
    if (tap == m_monitors.end())
        return;
    const std::uint32_t sinkInput = tap->first;
    const int channels = pa_stream_get_sample_spec(stream)->channels;
    if (m_remoteSide)
        CatchUpToStart(stream, *m_remoteSide, m_bRemoteSideStarted);
    ReadAll(stream, readable, [&](std::span<const std::int16_t> frames) {
        m_remoteSum.Add(sinkInput, Mono(frames, channels));
    });
    SendRemoteSide(m_remoteSum.Take());
}

// A side's first sound is placed where it was spoken: a tap hands out what its device heard
// its latency ago (or, tapping what a sink plays, what it will play that much later), and the
// taps begin at different moments. Silence from the start of the streams up to there keeps
// the two sides in step, as the audio server pairs them in order.
void CSoundServerClient::CatchUpToStart(pa_stream* tap, CPcmSender& side, bool& started)
{
    if (started)
        return;
    started = true;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(tap, &latency, &negative) < 0)
        latency = 0;
    const auto spoken =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(negative ? std::int64_t(latency) : -std::int64_t(latency));
    const auto late =
        std::chrono::duration_cast<std::chrono::microseconds>(spoken - m_streamsStarted);
    const auto samples = std::clamp<std::int64_t>(late.count() * kCallRate / 1000000, 0,
                                                  kCallRate * kMostCatchUpSeconds);
    side.Write(std::vector<std::int16_t>(std::size_t(samples), 0));
}

// While the call's capture is away the remote side waits, so a call that ended there ends the
// recording there too.
void CSoundServerClient::SendRemoteSide(std::span<const std::int16_t> samples)
{
    if (!m_remoteSide || samples.empty())
        return;
    if (m_captureGoneAt) {
        m_heldRemote.insert(m_heldRemote.end(), samples.begin(), samples.end());
        const auto held = std::size_t(kCallRate * (m_timings.captureGone.count() + 1000) / 1000);
        if (m_heldRemote.size() > held)
            m_heldRemote.erase(m_heldRemote.begin(), m_heldRemote.end() - std::ptrdiff_t(held));
        return;
    }
    if (!m_heldRemote.empty()) {
        m_remoteSide->Write(m_heldRemote);
        m_heldRemote.clear();
    }
    m_remoteSide->Write(samples);
}

void CSoundServerClient::SendGathered()
{
    if (m_mySide)
        m_mySide->Flush();
    if (m_remoteSide)
        m_remoteSide->Flush();
}

void CSoundServerClient::CloseStreams()
{
    CloseStream(m_microphone);
    m_microphoneSource.clear();
    for (auto& [sinkInput, tap] : m_monitors) {
        CloseStream(tap);
        m_remoteSum.Remove(sinkInput);
    }
    m_monitors.clear();
    m_remoteSum.Take();
    m_heldRemote.clear();
    m_mySide.reset();
    m_remoteSide.reset();
    m_bStreaming = false;
    m_streamsStopped.notify_all();
}

void CSoundServerClient::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessage(m_hNotifyWnd, message, wParam, lParam);
}

} // namespace ovento
